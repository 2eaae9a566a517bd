// JoypadClient: what an owner such as the UI manager holds to receive the joypad messages, with
// left-stick presses turned into d-pad presses when asked, and held buttons of its repeat mask
// repeated: the first repeat "hold_ms" after the press, then one every "repeat_ms", each checked
// at the client poll of a frame. Repeats go to the owner alone.
#pragma once

#include <list>

#include "platform/Joypad.h"
#include "platform/Timer.h"
#include "script/Object.h"

class ButtonDownMsg;
class ButtonUpMsg;

// The repeat of one pad.
struct JoypadRepeat {
  JoypadButton mLastBtn = kPadNumButtons;
  JoypadAction mLastAction = kActionNone;
  int mLastPad = -1;
  Timer mHoldTimer;
  Timer mRepeatTimer;

  void Start(JoypadButton b, JoypadAction a, int pad);
  // Stops only when b is the button repeating.
  void Reset(JoypadButton b);
  void Poll(float holdMs, float repeatMs, Cvn::Object* owner, int index);
  void SendRepeat(Cvn::Object* owner, int index);
  void Stop();
};

class JoypadClient : public virtual Cvn::Object {
  OBJ_CLASS(JoypadClient)
  explicit JoypadClient(Cvn::Object* owner = nullptr);
  ~JoypadClient() override;

  void Init();
  void Poll();
  void SetRepeatMask(int mask) { mBtnMask = mask; }
  void SetVirtualDpad(bool on) { mVirtualDpad = on; }
  int RepeatMask() const { return mBtnMask; }
  float HoldMs() const { return mHoldMs; }
  float RepeatMs() const { return mRepeatMs; }

 private:
  void OnMsg(const ButtonDownMsg& m);
  void OnMsg(const ButtonUpMsg& m);

  Cvn::Object* mOwner;
  int mBtnMask;
  float mHoldMs;
  float mRepeatMs;
  JoypadRepeat mRepeats[kNumJoypads];
  bool mVirtualDpad;
};

// Polls every client, in creation order; from the system poll right after the joypad poll.
void JoypadClientPoll();
// Forgets the default times, so the next client reads them from the configuration again.
void JoypadClientResetDefaults();

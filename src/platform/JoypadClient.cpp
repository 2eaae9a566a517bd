// JoypadClient: forwarding the joypad messages to an owner, the virtual d-pad and repeats.
#include "platform/JoypadClient.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/System.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "util/ServiceLog.h"

namespace {
// Init adds a client and the destructor removes it, so the list holds the live clients in creation
// order. It owns none of them.
std::list<JoypadClient*> gClients;
// Negative means not read yet, and 0 means read with repeating off. Init reads only a negative
// value, so a bad configuration gives its notice once and not for each new client.
float gDefaultHoldMs = -1.0f;
float gDefaultRepeatMs = -1.0f;

bool IsNavAction(JoypadAction a) { return a >= kActionNavUp && a <= kActionNavLeft; }

// Left-stick presses as d-pad presses: 16 to 19 become 12 to 15.
JoypadButton LeftStickToDpad(JoypadButton b) {
  // For example, stick right is 17 - 16 + 12 = 13, d-pad right. Both groups must keep the order
  // up, right, down, left.
  return b >= kPadLStickUp && b <= kPadLStickLeft ? JoypadButton(b - kPadLStickUp + kPadDUp) : b;
}

// A time the configuration lacks (or gives as 0 or less) turns repeating off, with a notice.
float ReadDefault(const char* key) {
  float v = -1.0f;
  if (DataArray* cfg = SystemConfig("joypad")) cfg->FindData(key, v, false);
  if (v <= 0) {
    TheDebug.Notify(kNoticeJoypad, "joypad %s is missing or not positive: held buttons do not repeat", key);
    v = 0;
  }
  return v;
}

float TimerMs(Timer& t) { return t.SplitMs(); }
}  // namespace

void JoypadRepeat::Stop() {
  mHoldTimer.Reset();
  mRepeatTimer.Reset();
}

void JoypadRepeat::Start(JoypadButton b, JoypadAction a, int pad) {
  Stop();
  mHoldTimer.Start();
  mLastBtn = b;
  mLastAction = a;
  mLastPad = pad;
}

void JoypadRepeat::Reset(JoypadButton b) {
  if (mLastBtn == b) Stop();
}

// One timer runs at a time: the hold timer until the first repeat, then the repeat timer,
// restarted at each repeat. With 500 and 100 ms, repeats come at about 500, 600 and 700 ms, later
// by what the frames add. A long frame sends one repeat, not several.
void JoypadRepeat::Poll(float holdMs, float repeatMs, Cvn::Object* owner, int index) {
  float held = TimerMs(mHoldTimer);
  float repeat = TimerMs(mRepeatTimer);
  if (held >= holdMs) {
    SendRepeat(owner, index);
    mHoldTimer.Reset();
    mRepeatTimer.Start();
  } else if (repeat >= repeatMs) {
    SendRepeat(owner, index);
    mRepeatTimer.Reset();
    mRepeatTimer.Start();
  }
}

void JoypadRepeat::SendRepeat(Cvn::Object* owner, int index) {
  // Looked up at each repeat, so the message carries the user the pad has now, not the one it had
  // at the press.
  LocalUser* user = TheUserMgr ? TheUserMgr->GetLocalUserFromPadNum(index) : nullptr;
  ButtonDownMsg msg(user, mLastBtn, mLastAction, mLastPad);
  if (owner) owner->Handle(msg, false);
}

JoypadClient::JoypadClient(Cvn::Object* owner)
    : mOwner(owner), mBtnMask(0), mHoldMs(gDefaultHoldMs), mRepeatMs(gDefaultRepeatMs), mVirtualDpad(false) {
  Init();
}

JoypadClient::~JoypadClient() {
  JoypadUnsubscribe(this);
  gClients.remove(this);
}

void JoypadClient::Init() {
  JoypadSubscribe(this);
  if (gDefaultHoldMs < 0) gDefaultHoldMs = ReadDefault("hold_ms");
  if (gDefaultRepeatMs < 0) gDefaultRepeatMs = ReadDefault("repeat_ms");
  mHoldMs = gDefaultHoldMs;
  mRepeatMs = gDefaultRepeatMs;
  gClients.push_back(this);
}

void JoypadClient::Poll() {
  // A time of 0 must stop here: an idle timer's 0 ms would already satisfy held >= holdMs and send
  // repeats with nothing pressed.
  if (mHoldMs <= 0 || mRepeatMs <= 0) return;
  for (int p = 0; p < kNumJoypads; p++) mRepeats[p].Poll(mHoldMs, mRepeatMs, mOwner, p);
}

void JoypadClient::OnMsg(const ButtonDownMsg& m) {
  LocalUser* user = m.GetUser();
  JoypadButton b = m.GetButton();
  if (mVirtualDpad && b >= kPadLStickUp && b <= kPadLStickLeft) {
    b = LeftStickToDpad(b);
    ButtonDownMsg translated(user, b, m.GetAction(), m.GetPadNum());
    if (mOwner) mOwner->Handle(translated, false);
  } else if (mOwner) {
    mOwner->Handle(m, false);
  }
  if (!user) return;
  // b is already translated here, so a stick press repeats when the mask has the d-pad bit: up
  // becomes 12 and needs 0x1000.
  if (b < 0 || b >= kPadNumButtons || !(mBtnMask & (1 << b))) return;
  int pad = user->GetPadNum();
  if (pad < 0 || pad >= kNumJoypads) return;
  mRepeats[pad].Start(b, m.GetAction(), m.GetPadNum());
  if (!IsNavAction(m.GetAction())) return;
  // One pad at a time repeats navigation.
  for (int q = 0; q < kNumJoypads; q++) {
    if (q == pad) continue;
    JoypadRepeat& r = mRepeats[q];
    // The starting value kPadNumButtons is filtered out before the action lookup. Stopping a
    // repeat that has already ended changes nothing.
    if (r.mLastBtn < kPadNumButtons && IsNavAction(ButtonToAction(r.mLastBtn, JoypadControllerTypePadNum(q)))) r.Stop();
  }
}

void JoypadClient::OnMsg(const ButtonUpMsg& m) {
  LocalUser* user = m.GetUser();
  if (!user) return;
  JoypadButton b = m.GetButton();
  if (mVirtualDpad) b = LeftStickToDpad(b);
  if (mOwner) {
    if (b == m.GetButton()) {
      mOwner->Handle(m, false);
    } else {
      ButtonUpMsg translated(user, b, m.GetAction(), m.GetPadNum());
      mOwner->Handle(translated, false);
    }
  }
  if (b < 0 || b >= kPadNumButtons || !(mBtnMask & (1 << b))) return;
  int pad = user->GetPadNum();
  // Compares the translated button, which is what the press stored, so releasing the stick ends
  // the d-pad repeat it began.
  if (pad >= 0 && pad < kNumJoypads) mRepeats[pad].Reset(b);
}

DataNode JoypadClient::Handle(DataArray* _msg, bool _warn) {
  Symbol type = Cvn::MsgSelector(_msg);
  if (type == ButtonDownMsg::Type()) {
    OnMsg(ButtonDownMsg(_msg));
    return DataNode(0);
  }
  if (type == ButtonUpMsg::Type()) {
    OnMsg(ButtonUpMsg(_msg));
    return DataNode(0);
  }
  if (!mOwner) return DataNode(kDataUnhandled, 0);
  return mOwner->Handle(_msg, false);
}

BEGIN_PROPSYNCS(JoypadClient)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void JoypadClientPoll() {
  ServiceLog("JoypadClientPoll");
  // A client's owner may delete a client while being told of a repeat.
  std::vector<JoypadClient*> clients(gClients.begin(), gClients.end());
  for (JoypadClient* c : clients) {
    // Only the address is compared, so a deleted client is not dereferenced. One created during
    // the pass waits for the next.
    if (std::find(gClients.begin(), gClients.end(), c) != gClients.end()) c->Poll();
  }
}

void JoypadClientResetDefaults() {
  gDefaultHoldMs = -1.0f;
  gDefaultRepeatMs = -1.0f;
}

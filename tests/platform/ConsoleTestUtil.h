// Stand-ins for what the console-event code reaches above and beside it: the joypad layer's
// remotes, a renderer that records its frames (each advancing the manual clock one retrace), a
// recorder of the HOME-menu and disc-error callbacks, and a sink of messages.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformRnd.h"
#include "script/DataArray.h"
#include "script/Object.h"
#include "sdk/os/OS.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "util/String.h"

// Time moves only through sleeps and retraces while it lives.
class ManualClock {
 public:
  ManualClock() {
    OSSetManualClock(true);
    VISetPaced(true);
  }
  ~ManualClock() { OSSetManualClock(false); }
  static void AdvanceMs(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }
};

// The remotes, as a test scripts them.
class FakeJoypad {
 public:
  FakeJoypad() {
    Reset();
    SetPlatformJoypad(&kFuncs);
  }
  ~FakeJoypad() { SetPlatformJoypad(nullptr); }
  static void Reset() {
    sPoll = [] { return 0; };
    sPolls = 0;
    for (int i = 0; i < 4; i++) {
      sProbe[i] = -1;
      sSample[i] = WiiRemoteSample();
    }
    sDisabled.clear();
    sSubscribed.clear();
    sUsbDiscError = false;
    sUsbDiscErrorChanges = 0;
  }
  // What JoypadPollWiiRemotes answers; it may look at the time or count its calls.
  static inline std::function<int()> sPoll;
  // The disc-error thread polls too.
  static inline std::atomic<int> sPolls{0};
  static inline int sProbe[4];
  static inline WiiRemoteSample sSample[4];
  static inline std::vector<int> sDisabled;
  static inline std::vector<Cvn::Object*> sSubscribed;
  static inline bool sUsbDiscError = false;
  static inline int sUsbDiscErrorChanges = 0;

  // A press of the buttons on remote 0 for its next reading.
  static void Press(uint32_t buttons) {
    sProbe[0] = 0;
    sSample[0].mTrig = buttons;
    sSample[0].mHold = buttons;
  }

 private:
  static inline const PlatformJoypadFuncs kFuncs = {
      [](bool) {},
      [] {
        sPolls++;
        return sPoll();
      },
      [](int chan, WiiRemoteSample* s) {
        *s = sSample[chan];
        sSample[chan].mTrig = 0;  // a press is reported once
        return sProbe[chan];
      },
      [](int pad) { sDisabled.push_back(pad); },
      [](Cvn::Object* o) { sSubscribed.push_back(o); },
      [](bool on) {
        sUsbDiscError = on;
        sUsbDiscErrorChanges++;
      },
  };
};

// Frames and what was drawn in them, the time of each frame's end on the manual clock.
class RecordingRnd : public PlatformRnd {
 public:
  RecordingRnd() { SetPlatformRnd(this); }
  ~RecordingRnd() override { SetPlatformRnd(nullptr); }
  struct Frame {
    int blacks = 0;
    std::vector<int> alphas;  // of each texture drawn
    float endMs = 0;
  };
  void PreInit() override { mPreInits++; }
  void SetFullScrProj() override {}
  void DrawBlackBackground() override { Current().blacks++; }
  void BeginDrawing(bool) override {
    mFrames.emplace_back();
    mOpen = true;
  }
  void EndDrawing() override {
    Current().endMs = float(OSTicksToMilliseconds(OSGetTime()));
    mOpen = false;
    VIWaitForRetrace();
  }
  void GXReInit(bool) override { mReInits++; }
  void DrawTexture(const TPLTexture& t, float, float, float, float, uint8_t alpha) override {
    Current().alphas.push_back(alpha);
  }
  int FrameWidth() const override { return 640; }
  int FrameHeight() const override { return 480; }
  void SetOtherThreadDraws(bool on) override { mOtherThread = on; }

  Frame& Current() {
    if (!mOpen) mFrames.emplace_back();  // drawing outside a frame gets a frame of its own
    mOpen = true;
    return mFrames.back();
  }
  std::vector<Frame> mFrames;
  bool mOpen = false;
  int mPreInits = 0;
  int mReInits = 0;
  bool mOtherThread = false;
};

// What the HOME menu and the disc-error screen tell their callbacks, in order.
class CallbackRecorder : public HomeMenu::Callback, public DiscErrorMgrWii::Callback {
 public:
  void HomeMenuOpen(bool f) override { Log(f ? "open true" : "open"); }
  void HomeMenuClose(bool f) override { Log(f ? "close true" : "close"); }
  void HomeMenuDraw() override { Log("draw"); }
  void HomeMenuBannedDraw(short alpha, void*) override { mBanAlphas.push_back(alpha); }
  void SDIconDraw(short alpha, void*) override { mSDAlphas.push_back(alpha); }
  void DiscErrorStart() override { Log("start"); }
  void DiscErrorEnd() override { Log("end"); }
  void DiscErrorDraw(void* picture) override {
    mPictures.push_back(picture);
    Log("error draw");
    if (mOnErrorDraw) mOnErrorDraw(int(mPictures.size()));
  }
  void Log(const char* what) { mLog.push_back(what); }
  // The entries of the log that are this one, counted.
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& s : mLog) n += s == what;
    return n;
  }
  std::vector<std::string> mLog;
  std::vector<void*> mPictures;
  std::vector<short> mBanAlphas;
  std::vector<short> mSDAlphas;
  // Called with the number of error screens drawn so far: the test acts as the player there.
  std::function<void(int)> mOnErrorDraw;
};

// Every message it is sent, printed ("(ui_changed 1)").
class MessageSink : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    // Element 0 is the target slot.
    String s("(");
    for (int i = 1; i < msg->Size(); i++) {
      if (i > 1) s += " ";
      msg->Node(i).Print(s, true);
    }
    s += ")";
    mMessages.push_back(s.c_str());
    return DataNode(0);
  }
  int Count(const std::string& printed) const {
    int n = 0;
    for (const std::string& s : mMessages) n += s == printed;
    return n;
  }
  std::vector<std::string> mMessages;
};

// UIConsole: the front end's UI manager (the band UI, with its synchroniser) over three empty
// screens, for a console of the two-process session tests; each frame polls the network, then
// the UI, and notes the frame in which a lock of the synchroniser ended and the one in which a
// screen was entered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/BandUI.h"
#include "frontend/shell/ShellNet.h"
#include "online/ScreenSync.h"
#include "online/SessionConsole.h"
#include "platform/Joypad.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "ui/UIScreen.h"

// What the band UI reads, ahead of the session's configuration.
inline const char* kUIConsoleConfig = R"(
#define TRACK_SYMBOLS (drum bass guitar vocals none)
#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)
#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)
#define DIFF_SYMBOLS (easy medium hard expert)
(objects (Object (types)) (Cam (types)) (Environ (types)) (Trans (types)) (UIScreen (types (empty (panels)))))
(ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)) (ui_event_mgr (dialog_events) (transition_events)))
(joypad (controllers (none (detect (type 0)))) (button_meanings (none)) (instrument_mapping (none 3)))
(rnd (shadow_plane 0 0 1 0))
)";

class UIConsole {
 public:
  // After the network root's start-up, which hands the shell its synchroniser.
  UIConsole() {
    TheTaskMgr.Init();
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheUI = &mUI;
    TheBandUI = &mUI;
    mUI.Init();
    for (const char* name : {"screen_a", "screen_b", "screen_c"}) {
      auto* s = new UIScreen;
      s->SetName(name, ObjectDir::sMainDir);
      s->SetType(Symbol("empty"));
      mScreens.emplace_back(s);
    }
    mUI.GotoScreen(mScreens[0].get(), false, false);
    for (int i = 0; i < 6; i++) {
      mUI.Poll();
      mUI.Draw();
    }
  }
  ~UIConsole() {
    mUI.Terminate();
    mScreens.clear();
    TheUI = nullptr;
    TheBandUI = nullptr;
    JoypadTerminateCommon();
    TheTaskMgr.Terminate();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
  }
  ScreenSync& Sync() const { return *dynamic_cast<ScreenSync*>(TheNetSync); }
  UIScreen* Screen(const std::string& name) const {
    return ObjectDir::sMainDir->Find<UIScreen>(name.c_str(), false);
  }
  const char* Current() const {
    return mUI.CurrentScreen() && mUI.CurrentScreen()->Name() ? mUI.CurrentScreen()->Name() : "";
  }
  void Frame(SessionEvents& events) {
    mFrame++;
    bool locked = TheNetSync && Sync().LockStep().InLock();
    UIScreen* before = mUI.CurrentScreen();
    events.Poll();
    if (locked && !Sync().LockStep().InLock()) mLockEndFrame = mFrame;
    mUI.Poll();
    mUI.Draw();
    if (locked && !Sync().LockStep().InLock() && mLockEndFrame != mFrame) mLockEndFrame = mFrame;
    if (mUI.CurrentScreen() != before) mEnteredFrame = mFrame;
  }

  BandUI mUI;
  std::vector<std::unique_ptr<UIScreen>> mScreens;
  int mFrame = 0;
  int mLockEndFrame = -1;
  int mEnteredFrame = -1;
};

// UIManager: the screen stack and its transitions, as far as the start-up, main loop and platform
// call it; the object "ui" of the main directory, so that lower layers reach it by name with
// script messages ("microphones_changed", "cheat_invoked") that its type definition answers.
#pragma once

#include "platform/PlatformUI.h"
#include "script/Object.h"

class RndCam;
class RndEnviron;
class UIScreen;

class UIManager : public virtual Cvn::Object, public PlatformUI {
  OBJ_CLASS_NAME(UIManager)

 public:
  ~UIManager() override {}
  // Names the manager "ui" in the main directory, registers the panel class and hands the manager
  // down to the platform layer.
  virtual void Init();
  virtual void Poll();
  void Draw() override;

  // True when there is a current screen with at least one panel and every panel allows the HOME menu.
  bool GetHomeMenuAllowed() const override;
  bool InTransition() const override { return false; }
  void PushScreen(UIScreen* screen);
  void UseJoypad(bool use, bool repeat);

  UIScreen* CurrentScreen() const { return mCurrentScreen; }
  // The low-frame-rate mode ("set_low_frame_rate"); the audio streams decode more per poll while
  // it is on. Going to another screen clears it.
  void SetLowFrameRate(bool on);
  bool GetLowFrameRate() const { return mLowFrameRate; }
  // The camera and environment panels draw with when their scenes bring none; none until the
  // UI's own start-up makes them.
  RndCam* GetCam() const { return mCam; }
  RndEnviron* GetEnv() const { return mEnv; }

 private:
  UIScreen* mCurrentScreen = nullptr;
  RndCam* mCam = nullptr;
  RndEnviron* mEnv = nullptr;
  bool mLowFrameRate = false;
};

extern UIManager* TheUI;

// UIPanel, least form: a panel's life as its screens and the platform manager's dialogs drive it:
// loading, entering, the frame's poll and draw, leaving and unloading, and its paused flag. A
// least panel has no scene, so a load asked for is done at once; the panels of the UI framework
// take its place.
#pragma once

#include "platform/PlatformUI.h"
#include "script/Object.h"

class UIPanel : public virtual Cvn::Object, public PlatformPanel {
  OBJ_CLASS(UIPanel)

 public:
  UIPanel() {}
  ~UIPanel() override {}

  // Starts loading the panel (nothing to wait for without a scene); apart from the saved form's.
  using Cvn::Object::Load;
  virtual void Load();
  // The load asked for is over; a panel never asked to load is not loaded.
  virtual bool IsLoaded() { return mLoading || mState != kUnloaded; }
  // After IsLoaded: the panel is loaded and waits to be entered.
  virtual void FinishLoad();
  virtual void Unload();
  // Loads the panel now when it is not loaded.
  void CheckIsLoaded() override;
  int GetState() const override { return mState; }
  // Up from Enter to Exit.
  bool IsUp() const { return mState == kEntered; }
  void Enter() override;
  void Exit() override;
  // Once a frame while the panel is up.
  virtual void Poll() {}
  void Draw() override;
  virtual void SetPaused(bool paused) { mPaused = paused; }
  bool Paused() const { return mPaused; }

  int Draws() const { return mDraws; }

 private:
  int mState = kUnloaded;
  bool mLoading = false;
  bool mPaused = false;
  int mDraws = 0;
};

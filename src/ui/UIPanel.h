// UIPanel, least form: a panel's loading and entering as the platform manager's dialogs use them
// (the overflow dialog); the panels of the UI framework take its place.
#pragma once

#include "platform/PlatformUI.h"
#include "script/Object.h"

class UIPanel : public virtual Cvn::Object, public PlatformPanel {
  OBJ_CLASS(UIPanel)

 public:
  void CheckIsLoaded() override;
  int GetState() const override { return mState; }
  void Enter() override;
  void Exit() override;
  void Draw() override;

  int Draws() const { return mDraws; }

 private:
  int mState = kUnloaded;
  int mDraws = 0;
};

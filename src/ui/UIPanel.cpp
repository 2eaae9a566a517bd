// UIPanel: loaded at once when asked, entered and left; it draws nothing yet.
#include "ui/UIPanel.h"

void UIPanel::CheckIsLoaded() {
  if (mState == kUnloaded) mState = kUnentered;
}

void UIPanel::Enter() {
  CheckIsLoaded();
  mState = kEntered;
}

void UIPanel::Exit() {
  if (mState == kEntered) mState = kUnentered;
}

void UIPanel::Draw() { mDraws++; }

BEGIN_HANDLERS(UIPanel)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UIPanel)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

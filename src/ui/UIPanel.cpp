// UIPanel: loaded at once when asked, entered and left; it draws nothing yet.
#include "ui/UIPanel.h"

void UIPanel::Load() {
  if (mState == kUnloaded) mLoading = true;
}

void UIPanel::FinishLoad() {
  mLoading = false;
  if (mState == kUnloaded) mState = kUnentered;
}

void UIPanel::Unload() {
  mLoading = false;
  mState = kUnloaded;
}

void UIPanel::CheckIsLoaded() {
  if (mState != kUnloaded) return;
  Load();
  FinishLoad();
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

// ContentLoadingPanel: showing itself for a batch of mounts, and the progress group's glide.
#include "frontend/shell/ContentLoadingPanel.h"

#include <algorithm>

#include "render/Group.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/PanelDir.h"

// Hidden until ShowIfPossible finds both the permission and enough mounts; the registration brings
// in the callbacks that drive the counts.
ContentLoadingPanel::ContentLoadingPanel() {
  SetShowing(false);
  if (TheContentMgr) TheContentMgr->RegisterCallback(this);
}

// Without this the content manager would keep a pointer to a dead panel.
ContentLoadingPanel::~ContentLoadingPanel() {
  if (TheContentMgr) TheContentMgr->UnregisterCallback(this);
}

void ContentLoadingPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// Null before the scene is loaded or when it lacks the group, so callers must check.
RndGroup* ContentLoadingPanel::Progress() const {
  return LoadedDir() ? LoadedDir()->Find<RndGroup>("progress.grp", false) : nullptr;
}

void ContentLoadingPanel::AllowedToShow(bool allowed) {
  mAllowed = allowed;
  if (allowed) ShowIfPossible();
}

// Tried again on each callback, since the permission may come before or after the mounts. A batch
// of 1 never shows.
void ContentLoadingPanel::ShowIfPossible() {
  if (Showing() || !mAllowed || !HasDataToShow()) return;
  CheckIsLoaded();
  Enter();
  SetShowing(true);
}

void ContentLoadingPanel::ContentMountBegun(int count) {
  mTotal = count;
  mDone = 0;
  if (RndGroup* g = Progress()) g->SetFrame(0.0f, 1.0f);
  ShowIfPossible();
}

void ContentLoadingPanel::ContentMounted(const char*, const char*) {
  mDone++;
  ShowIfPossible();
}

void ContentLoadingPanel::ContentFailed(const char*) {
  // A failure counts as done, or the bar would never fill.
  mDone++;
  ShowIfPossible();
}

void ContentLoadingPanel::ContentDone() {
  mTotal = mDone = 0;
  mAllowed = false;
  if (GetState() == kUp && Showing()) {
    Exit();
    SetShowing(false);
  }
}

void ContentLoadingPanel::Poll() {
  UIPanel::Poll();
  RndGroup* g = Progress();
  if (!g) return;
  const float c = g->GetFrame();
  // With 2 of 4 done the target is 55; with 19 of 20 it is 104.5, cut to 100.
  const float target = mTotal > 0 ? std::min(110.0f * float(mDone) / float(mTotal), 100.0f) : 100.0f;
  // A step of at most 1 cannot overshoot the target.
  const float dt = std::clamp(TheTaskMgr.DeltaSeconds(), 0.0f, 1.0f);
  // From frame 0 toward 55, a step of 0.1 s gives 5.5.
  g->SetFrame(mDone == mTotal ? 100.0f : c + dt * (target - c), 1.0f);
}

BEGIN_HANDLERS(ContentLoadingPanel)
  HANDLE_ACTION(allowed_to_show, AllowedToShow(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(ContentLoadingPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

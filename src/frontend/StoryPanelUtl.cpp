// StoryPanelUtl: the story lists' song preview.
#include "frontend/StoryPanelUtl.h"

#include <set>
#include <string>

#include "script/Task.h"

StoryPreview TheStoryPreview;

void StoryPreview::Start(Symbol song) {
  if (song.Null()) {
    mWaiting = false;
    mPending = Symbol();
    mPlaying = Symbol();
    return;
  }
  if (TheTaskMgr.UISeconds() - mLastStart < kThrottleSecs) {
    mPending = song;
    mWaiting = true;
    return;
  }
  mWaiting = false;
  mPending = Symbol();
  mLastStart = TheTaskMgr.UISeconds();
  if (song != mPlaying) mStarted++;
  mPlaying = song;
}

void StoryPreview::Poll() {
  if (mWaiting) Start(mPending);
}

void StoryMissingObject(UIPanel* panel, const char* name) {
  static std::set<std::string> sTold;
  if (!sTold.insert(std::string(panel->ClassName().Str()) + "/" + name).second) return;
  TheDebug.Notify(kNoticeUI, "%s: the scene has no %s", Cvn::PathName(panel), name);
}

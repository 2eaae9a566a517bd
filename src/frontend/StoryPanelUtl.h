// StoryPanelUtl: what the story's panels share: the lookup of their scene's objects (a missing one
// is a data error of the scene, told once per panel and name, and the step that needs it is
// skipped), the performer as the leader's one, and the song preview they ask for.
#pragma once

#include "frontend/Story.h"
#include "frontend/StoryPerformer.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "ui/UIListWidget.h"
#include "ui/UIPanel.h"
#include "util/FilePath.h"
#include "util/MakeString.h"

// Tells once per panel class and name that the scene lacks the object.
void StoryMissingObject(UIPanel* panel, const char* name);

// The object of that name and class in the panel's scene; null, with a notice, when absent.
template <class T>
T* StoryFind(UIPanel* panel, const char* name) {
  ObjectDir* dir = panel ? panel->DataDir() : nullptr;
  T* obj = dir ? dir->Find<T>(name, false) : nullptr;
  if (!obj && dir) StoryMissingObject(panel, name);
  return obj;
}

// The song preview the story's song lists ask for: a start asked within 1.5 UI seconds of the
// last start waits and is retried from the poll, so fast scrolling starts nothing until the
// highlight rests; the empty symbol stops it. The lists renew the last start on every highlight.
class StoryPreview {
 public:
  static constexpr float kThrottleSecs = 1.5f;
  void Start(Symbol song);
  void Poll();
  // The song playing (started), and the one waiting for the window to pass.
  Symbol Playing() const { return mPlaying; }
  Symbol Pending() const { return mPending; }
  int NumStarted() const { return mStarted; }

  float mLastStart = -1e9f;

 private:
  Symbol mPlaying;
  Symbol mPending;
  bool mWaiting = false;
  int mStarted = 0;
};
extern StoryPreview TheStoryPreview;

// The story being played on this console: its performer and its band's record; null without.
inline StoryPerformer* StoryCurrentPerformer() { return TheStory ? TheStory->GetPerformer() : nullptr; }
inline StoryProgress* StoryCurrentProgress() { return TheStory ? TheStory->GetProgress() : nullptr; }

// A list row's slot of that name.
inline bool StorySlotIs(const UIListSlot* slot, const char* name) { return slot && slot->Matches(name); }

// The story's performer when it is the leader's (it alone selects), else null.
inline StoryPerformerLocal* StoryLocalPerformer() {
  return TheStory ? dynamic_cast<StoryPerformerLocal*>(TheStory->GetPerformer()) : nullptr;
}

// A picture path of the story's art, resolved against the root of the file system.
inline FilePath StoryArtPath(const char* format, const char* name) {
  FilePath path;
  path.Set(FilePath::sRoot.c_str(), MakeString(format, name));
  return path;
}

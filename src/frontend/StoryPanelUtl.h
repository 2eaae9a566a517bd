// StoryPanelUtl: what the story's panels share: the lookup of their scene's objects (a missing one
// is a data error of the scene, told once per panel and name, and the step that needs it is
// skipped), the performer as the leader's one, and song selection's preview as they ask for it.
#pragma once

#include <vector>

#include "frontend/Story.h"
#include "frontend/StoryPerformer.h"
#include "frontend/songselect/SongPreview.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "ui/UIListWidget.h"
#include "ui/UIList.h"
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

// Song selection's preview, as the story's lists ask for it: every highlight renews its
// 1.5-second throttle, so fast scrolling starts nothing until the highlight rests; the empty
// symbol stops it.
inline void StoryPlayPreview(Symbol song) {
  TheSongPreview.SetThrottleTime(TheTaskMgr.UISeconds());
  TheSongPreview.Start(song);
}
inline void StoryStopPreview() { TheSongPreview.Start(Symbol()); }

// The story being played on this console: its performer and its band's record; null without.
inline StoryPerformer* StoryCurrentPerformer() { return TheStory ? TheStory->GetPerformer() : nullptr; }
inline StoryProgress* StoryCurrentProgress() { return TheStory ? TheStory->GetProgress() : nullptr; }

// The first row, k = first ... n - 1 steps of step (1 or -1) around the n rows from the row at,
// that passes the test; at itself when none does.
template <class Test>
int StoryFindAround(int at, int n, int step, int first, Test test) {
  for (int k = first; k < n; k++) {
    const int i = ((at + step * k) % n + n) % n;
    if (test(i)) return i;
  }
  return at;
}

// Selects the list's first row, from the top, that the band's record holds as a new item; the
// first row when none is (or without a record).
void StorySelectFirstNew(UIList* list, const UIListProvider* rows);

// The first of the songs the song library lacks, refused with a notice and the story's dialog
// naming it (the set chosen before stays, and nothing plays); the empty symbol when it has them
// all.
Symbol StoryRefuseMissingSong(const std::vector<Symbol>& songs, Symbol chapter);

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
// The same when the data root holds the picture; otherwise the empty path (no picture), told once
// per file as a fault of the story's data.
FilePath StoryArtFile(const char* format, const char* name, const Cvn::Object* who);

// StoryPanelUtl: what the story's panels share.
#include "frontend/StoryPanelUtl.h"

#include <set>
#include <string>

#include "frontend/shell/UIEventMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/File.h"
#include "render/Utl.h"
#include "script/Msg.h"
#include "script/Task.h"

// Holds the story panels' shared answers to absent data: a missing scene object, picture or song
// gives a notice and a result the caller can go on with. Object and picture notices are told once
// per run, from sets that are never emptied, while a missing song is told at each refusal. One
// more function places a list on its first new item.
void StoryMissingObject(UIPanel* panel, const char* name) {
  static std::set<std::string> sTold;
  if (!sTold.insert(std::string(panel->ClassName().Str()) + "/" + name).second) return;
  TheDebug.Notify(kNoticeUI, "%s: the scene has no %s", Cvn::PathName(panel), name);
}

FilePath StoryArtFile(const char* format, const char* name, const Cvn::Object* who) {
  FilePath path = StoryArtPath(format, name);
  CacheResourceResult result;
  const char* converted = CacheResource(path.c_str(), result);
  // The converted file is the one that must exist, but the caller gets the unconverted path back.
  if (converted && FileGetStat(converted, nullptr) == 0) return path;
  static std::set<std::string> sTold;
  if (sTold.insert(path.c_str()).second) {
    TheDebug.Notify(kNoticeStory, "%s: the data root has no picture %s; it is shown empty", Cvn::PathName(who),
                    path.c_str());
  }
  return FilePath();
}

Symbol StoryRefuseMissingSong(const std::vector<Symbol>& songs, Symbol chapter) {
  static const Symbol kEvent("story_song_missing"), kInit("init");
  for (Symbol s : songs) {
    // Empty symbols are skipped, and without a song library no song counts as missing.
    if (s.Null() || !TheSongMgr || TheSongMgr->HasSong(s)) continue;
    TheDebug.Notify(kNoticeStory, "the chapter %s names %s, which the song library does not have; it is not played",
                    chapter.Str(), s.Str());
    if (TheUIEventMgr) {
      Message args(kInit, DataNode(s.Str()));
      TheUIEventMgr->TriggerEvent(kEvent, args);
    }
    return s;
  }
  return Symbol();
}

void StorySelectFirstNew(UIList* list, const UIListProvider* rows) {
  if (!list || !rows) return;
  StoryProgress* p = StoryCurrentProgress();
  int pos = 0;
  for (int i = 0; p && i < rows->NumData(); i++) {
    if (p->IsBonusItemNew(rows->DataSymbol(i))) {
      pos = i;
      break;
    }
  }
  list->SetSelected(pos, -1);
}

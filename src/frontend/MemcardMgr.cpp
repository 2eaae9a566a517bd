// MemcardMgr: the song library's record of the save file.
#include "frontend/MemcardMgr.h"

#include "gameplay/SongMgr.h"
#include "platform/Debug.h"

MemcardMgr TheMemcardMgr;

void MemcardMgr::SaveLastRecord(BinStream& s) { TheSongMgr->SaveCachedSongInfo(s); }

bool MemcardMgr::LoadLastRecord(BinStream& s, int version) {
  if (version < kOldestVersion || version > kSaveVersion) {
    TheDebug.Notify(kNoticePlatform, "a save of version %d cannot be read", version);
    return false;
  }
  return TheSongMgr->LoadCachedSongInfo(s);
}

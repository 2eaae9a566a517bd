// MetaPanel: until the front end's panels are built, its start-up hands the song library what it
// asks of profiles, song selection and the jukebox.
#include "frontend/MetaPanel.h"

#include "frontend/Jukebox.h"
#include "frontend/MetaPerformer.h"
#include "frontend/ProfileMgr.h"
#include "gameplay/SongMgrServices.h"
#include "util/ServiceLog.h"

namespace {
bool IsSongUnlocked(Symbol song) { return TheProfileMgr.IsSongUnlocked(song); }
bool AllSongsUnlocked() { return TheProfileMgr.AllSongsUnlocked(); }
const MetaPerformer* CurrentPerformer() { return MetaPerformer::Current(); }
bool SongInSet(const MetaPerformer* p, Symbol song) { return p && p->SongInSet(song); }
bool IsSetPlayableWithParts(const MetaPerformer* p, bool drum, bool vocals, bool guitar, bool bass) {
  return !p || p->IsSetPlayableWithParts(drum, vocals, guitar, bass);
}
Symbol PickSong(const std::vector<Symbol>& candidates) { return LibraryJukebox().Pick(candidates); }
void PlaySong(Symbol song) { LibraryJukebox().Play(song); }
}  // namespace

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  TheSongMgrServices.isSongUnlocked = IsSongUnlocked;
  TheSongMgrServices.allSongsUnlocked = AllSongsUnlocked;
  TheSongMgrServices.currentPerformer = CurrentPerformer;
  TheSongMgrServices.songInSet = SongInSet;
  TheSongMgrServices.isSetPlayableWithParts = IsSetPlayableWithParts;
  TheSongMgrServices.pickSong = PickSong;
  TheSongMgrServices.playSong = PlaySong;
}

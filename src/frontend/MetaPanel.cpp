// MetaPanel: the front-end shell's services handed down and the game mode made; until the front
// end's panels are built, its start-up also hands gameplay the least profiles and the song
// library its jukebox, and makes the story model.
#include "frontend/MetaPanel.h"

#include "frontend/FrontEndShell.h"
#include "frontend/shell/Jukebox.h"
#include "frontend/PracticePanel.h"
#include "frontend/ProfileMgr.h"
#include "frontend/StorePanel.h"
#include "frontend/Story.h"
#include "frontend/shell/BandScreen.h"
#include "frontend/shell/EventDialogPanel.h"
#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SongMgrServices.h"
#include "platform/System.h"
#include "util/ServiceLog.h"

namespace {
Symbol PickSong(const std::vector<Symbol>& candidates) { return LibraryJukebox().Pick(candidates); }
void PlaySong(Symbol song) { LibraryJukebox().Play(song); }
}  // namespace

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  // The front end's classes by name, in their fixed order; those not built yet keep no place.
  REGISTER_OBJ_FACTORY(BandScreen);
  REGISTER_OBJ_FACTORY(EventDialogPanel);
  REGISTER_OBJ_FACTORY(HelpBarPanel);
  FrontEndShellInit();
  PracticePanelInit();
  StorePanelInit();
  TheProfileMgr = &TheFrontEndProfileMgr;
  // The story model lives for the whole run, read once from the configuration.
  if (!TheStory && TheSongMgr && TheBandUserMgr) new Story(SystemConfig("story"), *TheSongMgr, *TheBandUserMgr, true);
  TheSongMgrServices.pickSong = PickSong;
  TheSongMgrServices.playSong = PlaySong;
  GameModeInit();
  UtlInit();
  // The front end's own label takes the band label's class name: every "BandLabel" made from
  // here on, in scenes and by the widgets, is one.
  TqLabel::Init();
}

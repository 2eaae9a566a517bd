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
#include "frontend/matchmaking/MicInputPanel.h"
#include "frontend/shell/EventDialogPanel.h"
#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/GameFlowPanels.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/MultiSelectListPanel.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "ui/HeldButtonPanel.h"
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

const std::vector<MetaPanelClass>& MetaPanel::Classes() {
  static const std::vector<MetaPanelClass> sClasses = {
      {"AccomplishmentPanel", nullptr},
      {"AutoloadScreen", nullptr},
      {"BandScreen", BandScreen::NewObject},
      {"BandSelectPanel", nullptr},
      {"CalibrationPanel", nullptr},
      {"CalibrationWelcomePanel", nullptr},
      {"ContentLoadingPanel", nullptr},
      {"CreditsPanel", nullptr},
      {"DrumTrainerPanel", nullptr},
      {"DrumTrainerLoopPanel", nullptr},
      {"DrumTutorialPanel", nullptr},
      {"EventDialogPanel", EventDialogPanel::NewObject},
      {"FreestylePanel", nullptr},
      {"GameTimePanel", GameTimePanel::NewObject},
      {"GuitarTutorialPanel", nullptr},
      {"H2HEndGamePanel", H2HEndGamePanel::NewObject},
      {"HeldButtonPanel", HeldButtonPanel::NewObject},
      {"HelpBarPanel", HelpBarPanel::NewObject},
      {"LoadingPanel", nullptr},
      {"MatchmakingScreen", nullptr},
      {"MetaPanel", nullptr},
      {"MicInputPanel", MicInputPanel::NewObject},
      {"MoviePanel", nullptr},
      {"MultiFocusScreen", nullptr},
      {"MultiSelectListPanel", MultiSelectListPanel::NewObject},
      {"NetworkBusyPanel", nullptr},
      {"NextSongPanel", NextSongPanel::NewObject},
      {"PassiveMessagesPanel", PassiveMessagesPanel::NewObject},
      {"PracticePanel", PracticePanel::NewObject},
      {"PreloadPanel", nullptr},
      {"RetryAudioPanel", nullptr},
      {"SaveScreen", nullptr},
      {"SessionFindingPanel", nullptr},
      {"SessionPanel", nullptr},
      {"SigninScreen", nullptr},
      {"SongSelectPanel", nullptr},
      {"SongSyncPanel", nullptr},
      {"StoreHeldButtonPanel", nullptr},
      {"StoreMainPanel", nullptr},
      {"StorePanel", nullptr},
      {"StoreUIPanel", nullptr},
      {"StoryChapterChallengeSelectPanel", nullptr},
      {"StoryChapterSongSelectPanel", nullptr},
      {"StoryChapterSetCompletePanel", nullptr},
      {"StoryChapterListPanel", nullptr},
      {"StoryMemorabiliaPanel", nullptr},
      {"StoryMusicPanel", nullptr},
      {"StoryPrizePanel", nullptr},
      {"StoryMediaPanel", nullptr},
      {"TexLoadPanel", nullptr},
      {"TutorialChallenge", nullptr},
      {"TutorialLesson", nullptr},
      {"TutorialPanel", nullptr},
      {"VocalsTutorialPanel", nullptr},
      {"VoiceoverPanel", nullptr},
  };
  return sClasses;
}

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  for (const MetaPanelClass& c : Classes()) {
    if (c.mFactory) Cvn::Object::RegisterFactory(Symbol(c.mName), c.mFactory);
  }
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

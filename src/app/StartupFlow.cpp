// StartupFlow: the save screens or the save jobs, the front end's first screen, and the autosave
// at a song's end.
#include "app/StartupFlow.h"

#include <cstring>

#include "app/HostMovie.h"
#include "app/HostSong.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "ui/UIManager.h"
#include "util/Option.h"

namespace {
bool gScreens = false;
bool gAutosaving = false;
bool gAutosaveEntered = false;

SaveScreen* FindSaveScreen() {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false) : nullptr;
}
}  // namespace

void StartupFlowInit() {
  const bool frontEnd = !HostSongNamed() && !HostMovieNamed();
  const char* saves = OptionStr("host_saves", nullptr);
  if (!saves) {
    gScreens = frontEnd && !SystemHeadless();
  } else if (std::strcmp(saves, "screens") == 0 || std::strcmp(saves, "jobs") == 0) {
    gScreens = saves[0] == 's';
  } else {
    TheDebug.Notify(kNoticeSystem, "host_saves %s: not screens or jobs", saves);
    TheDebug.Exit(1, true);
    return;
  }
  if (gScreens && !FindSaveScreen()) {
    TheDebug.Notify(kNoticeSystem, "the data root makes no save screen (save_screen); the saves ask nothing");
    gScreens = false;
  }
  // What the save holds is in before anything plays: loaded (or first made) on the worker thread
  // here, unless the title's autoload will do it with the player.
  if (!gScreens || !frontEnd) {
    SaveJobsStart();
    SaveJobsFinish();
  }
  // Nothing to play at once: the front end's first screen, which the "ui" block names.
  if (frontEnd) {
    static Message& sEnter = *new Message("enter_front_end");
    TheUI->Handle(sEnter, false);
  }
}

bool StartupSaveScreens() { return gScreens; }

void StartupFlowPoll() {
  if (!gScreens) SaveJobsPoll();
}

void StartupSavesFinish() {
  if (!gScreens) SaveJobsFinish();
}

bool StartupAutosaveBegin() {
  SaveScreen* save = gScreens ? FindSaveScreen() : nullptr;
  if (!save || !TheUI) return false;
  // A player who chose to go on without saving keeps the save there was: nothing is written.
  FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
  if (!save->IsReasonToAutosave() || (profile && profile->GetSaveState() == 2)) return false;
  const DataNode* active = save->Property(Symbol("is_active"), false);
  if (active && active->Type() == kDataInt && active->Int() != 0) return false;
  static Message& sInit = *new Message(Symbol("saveload_init"), DataNode(0), DataNode(0));
  save->Handle(sInit, true);
  save->SetProperty(Symbol("mode"), DataNode(int(SaveScreen::kModeAutosave)));
  // In the in-game screen's place: its HUD draws over anything pushed on it.
  TheUI->GotoScreen(save, false, false);
  gAutosaving = true;
  gAutosaveEntered = false;
  return true;
}

bool StartupAutosaveDone() {
  SaveScreen* save = FindSaveScreen();
  if (!gAutosaving || !save) return true;
  const SaveScreen::State s = save->GetState();
  if (s != SaveScreen::kIdle) gAutosaveEntered = true;
  const bool over = s == SaveScreen::kDone || s == SaveScreen::kExiting || s == SaveScreen::kIdle;
  return gAutosaveEntered && over && !save->OperationPending();
}

// The save screens as a player meets them: on an empty flash folder the title's first autoload
// warns about autosaving, finds no save and makes one with the "no save data" message up for its
// second; a damaged save is written over only when the player chooses it; a song's end autosaves
// with the saving message. The runs' clock moves a sixtieth of a second a pass, so every run sees
// the same times; the dialogs are drawn on the software rasteriser against golden pictures
// (tests/data/golden/save_*.png; ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/PadPresses.h"
#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
// Passes a dialog has been up before its picture is taken, drawn on OpenGL from the first.
constexpr int kShotAfter = 24;

struct SaveRun {
  // The dialog titles shown, in order, each once as it came up.
  std::vector<std::string> titles;
  // The state whose picture to take (and where to write it); the answers to give, by title.
  std::vector<std::pair<SaveScreen::State, std::string>> shots;
  std::vector<std::pair<std::string, std::vector<const char*>>> answers;
  bool clockDuringSong = false;
  int pad = -1;
} gSave;

SaveScreen* FindSaveScreen() { return ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false); }
UILabel* SaveDialogLabel(const char* name) {
  UIPanel* panel = ObjectDir::sMainDir->Find<UIPanel>("save_panel", false);
  return panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UILabel>(name, false) : nullptr;
}
std::string SaveRunScreen() {
  UIScreen* s = TheUI ? TheUI->CurrentScreen() : nullptr;
  return s ? s->Name() : "";
}

// Once a pass: the clock on a sixtieth of a second (in a song only once the save screen is up),
// the dialog titles noted, a picture of each state asked for, and the player's answers pressed as
// a person would, once each dialog has been seen.
class SavePlayer : public Task {
  OBJ_ABSTRACT_CLASS(SavePlayer)
  void Poll(float) override {
    SaveScreen* save = FindSaveScreen();
    const bool up = save && TheUI->CurrentScreen() == save;
    if (!gSave.clockDuringSong || up) OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (!save) return;
    UIPanel* panel = ObjectDir::sMainDir->Find<UIPanel>("save_panel", false);
    UILabel* title = SaveDialogLabel("title.lbl");
    std::string shown = up && panel && panel->Showing() && title ? title->TextToken().Str() : "";
    if (!shown.empty() && (gSave.titles.empty() || gSave.titles.back() != shown)) gSave.titles.push_back(shown);
    // Drawn on OpenGL from the save screen's entry, so the pictures' frames are whole.
    if (up && GXHostRunningExecutor() != kGXHostGL && !gSave.shots.empty()) GXHostSetExecutor(kGXHostGL);
    if (save->GetState() != mState) {
      mState = save->GetState();
      mInState = 0;
    }
    mInState++;
    for (auto& shot : gSave.shots) {
      if (shot.first == mState && mInState == kShotAfter) VIHostWriteScanout(shot.second.c_str());
    }
    UIComponent* focus = panel && panel->LoadedDir() ? panel->LoadedDir()->FocusComponent() : nullptr;
    std::string seen = shown + ":" + std::to_string(int(mState)) + ":" + (focus ? focus->Name() : "");
    if (mPresses.Busy(gSave.pad, seen) || mInState < kShotAfter + 2) return;
    for (auto& answer : gSave.answers) {
      if (answer.first != shown || answer.second.empty()) continue;
      const char* button = answer.second.front();
      answer.second.erase(answer.second.begin());
      mPresses.Hold(gSave.pad, button, seen);
      return;
    }
  }
  SaveScreen::State mState = SaveScreen::kIdle;
  int mInState = 0;
  PadPresses mPresses;
};
BEGIN_HANDLERS(SavePlayer)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SavePlayer)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

SavePlayer* gSavePlayer = nullptr;

void StartPlayerTask() {
  gSavePlayer = new SavePlayer;
  TheTaskMgr.Start(gSavePlayer, kTaskUISeconds, 0);
}

void StartSavePlayer() {
  gSave.pad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  // The game's entry clears every task: a song's run starts the player as it enters.
  if (gSave.clockDuringSong) {
    HostSongSetEnterHook(StartPlayerTask);
  } else {
    StartPlayerTask();
  }
}

// What the run ends on: the dialogs seen, the screen, the profile's save state, the save's size.
void RecordSaves() {
  std::ofstream out(gAppRunResult);
  std::string titles;
  for (const std::string& t : gSave.titles) titles += (titles.empty() ? "" : " ") + t;
  out << "titles " << titles << "\n";
  out << "screen " << SaveRunScreen() << "\n";
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  out << "state " << (p ? int(p->GetSaveState()) : -1) << "\n";
  out << "saved " << TheMemcardMgr.SaveFileExists() << "\n";
  // The player plays to the run's end; the task manager lets go of it as it goes.
  delete gSavePlayer;
  gSavePlayer = nullptr;
}

std::vector<std::string> RunSaves(std::vector<const char*> args, int frames) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  std::string count = std::to_string(frames);
  args.insert(args.end(), {"-host_headless", "-host_audio", "pump", "-host_saves", "screens", "-host_frames",
                           count.c_str()});
  if (!gSave.shots.empty()) args.insert(args.end(), {"-host_gfx", "gl"});
  return RunAppRecording(args, RecordSaves, 0, "", StartSavePlayer);
}

std::string ReadSaveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// The first autoload of a run on an empty flash folder: the warning, answered; no save is found,
// so one is made under its own message, which stays up a second; then the title again.
TEST(SaveScreens, AnEmptyFlashFolderWarnsThenMakesTheSaveUnderTheNoSaveMessage) {
  TempDir dir, flash;
  const std::string warning = dir.File("warning.png"), creating = dir.File("creating.png");
  gSave.shots = {{SaveScreen::kAutosaveWarning, warning}, {SaveScreen::kSaveNew, creating}};
  gSave.answers = {{"save_warning_title", {"a"}}};
  std::vector<std::string> lines = RunSaves({"-host_nand", flash.Path().c_str()}, 420);
  EXPECT_EQ(lines, (std::vector<std::string>{"titles save_warning_title save_loading_title save_creating_title",
                                             "screen title_screen", "state 1", "saved 1"}));
  EXPECT_EQ(ReadSaveFile(flash.File(MemcardMgr::kSaveFile)).size(), size_t(MemcardMgr::kSaveFileSize));
  for (const auto& [name, path] : {std::pair{"save_autoload_warning", warning}, std::pair{"save_no_save", creating}}) {
    GXHostImage img = ReadAppShot(path);
    ASSERT_EQ(img.width, 608) << name;
    EXPECT_TRUE(MatchesGolden(name, img, 4, 0.01)) << name;
  }
}

// A damaged save: the player is asked, chooses to go on without saving (the second choice), is
// told autosave is off, and the file is left as it was.
TEST(SaveScreens, ADamagedSaveIsKeptWhenThePlayerGoesOnWithoutSaving) {
  TempDir flash;
  const std::string damaged = "a save cut short";
  std::ofstream(flash.File(MemcardMgr::kSaveFile), std::ios::binary) << damaged;
  gSave.shots.clear();
  gSave.answers = {{"save_warning_title", {"a"}},
                   {"save_corrupt_title", {"dpdown", "a"}},
                   {"save_autosave_off_title", {"a"}}};
  std::vector<std::string> lines = RunSaves({"-host_nand", flash.Path().c_str()}, 500);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "titles save_warning_title save_loading_title save_corrupt_title save_autosave_off_title",
                       "screen title_screen", "state 2", "saved 0"}));
  EXPECT_TRUE(ReadSaveFile(flash.File(MemcardMgr::kSaveFile)) == damaged) << "the damaged save was written over";
}

// A song's end: the autosave in the in-game screen's place, its message up at least a second,
// then the program leaves with the song's results saved.
TEST(SaveScreens, ASongsEndAutosavesUnderTheSavingMessage) {
  TempDir dir, flash;
  const std::string saving = dir.File("saving.png");
  gSave.shots = {{SaveScreen::kSave, saving}};
  gSave.answers.clear();
  gSave.clockDuringSong = true;
  std::vector<std::string> lines =
      RunSaves({"-host_nand", flash.Path().c_str(), "-host_song", "demo", "-host_autoplay"}, 20000);
  gSave.clockDuringSong = false;
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "titles save_saving_title");
  EXPECT_EQ(lines[2], "state 1");
  EXPECT_EQ(lines[3], "saved 1");
  GXHostImage img = ReadAppShot(saving);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("save_saving", img, 4, 0.01));
}

// "host_saves" takes screens or jobs; anything else is refused, as every option is.
TEST(SaveScreens, AnUnknownSavesChoiceIsRefused) {
  RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_saves", "sometimes"}, [] {}, 1,
                  "host_saves sometimes: not screens or jobs");
}

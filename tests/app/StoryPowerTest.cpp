// The power cut while the story saves: the program, its band on the story's chapter strip, plays
// the garage's demo again and again, each time with a better score, and saves after each as it
// does after a story set; it is killed (SIGKILL) at a random moment of those saves, 50 times over
// the same flash folder. Every run loads what the last one left: a save that loads, holding the
// last save the killed run finished or the one it was writing, never less, with the story's stars.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/AppRun.h"
#include "app/MenuHands.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/Story.h"
#include "frontend/StoryProgress.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"

namespace {
constexpr int kCuts = 50;
constexpr int kStars = 3;
std::string gPowerLog;
int gPowerPad = -1;

// One line of the run's log, whole on the disc before the next step (the run may die any time).
void PowerLog(const std::string& line) {
  int fd = open(gPowerLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string l = line + "\n";
  if (write(fd, l.data(), l.size()) != ssize_t(l.size())) std::_Exit(4);
  close(fd);
}

// Takes the menus to the story's strip; there tells what the run loaded, then plays and saves
// for ever, telling each save finished.
class PowerVisitor : public Task {
  OBJ_ABSTRACT_CLASS(PowerVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPass < 40 || mMenu.Busy()) return;
    const std::string screen = MenuScreenName();
    if (screen == "title_screen" || screen == "main_menu_screen") {
      mMenu.Choose("main_story");
      return;
    }
    StoryProgress* progress = TheStory ? TheStory->GetProgress() : nullptr;
    FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
    StoryChapter* garage = TheStory ? TheStory->FindChapter(Symbol("chapter_garage")) : nullptr;
    if (screen != "story_chapter_screen" || !progress || !profile || !garage || SaveJobsBusy()) return;
    const Symbol demo("demo");
    const int id = TheSongMgr->GetSongIDFromShortName(demo, false);
    if (!mLoaded) {
      mScore = profile->GetSongHighScore(id, kScoreBand);
      PowerLog("loaded state " + std::to_string(int(profile->GetSaveState())) + " score " + std::to_string(mScore) +
               " stars " + std::to_string(progress->ChapterSongStars(garage, demo)));
      mLoaded = true;
    } else if (mSaving) {
      PowerLog("saved " + std::to_string(mScore) + " unsaved " + std::to_string(profile->IsUnsaved()));
    }
    // The next set: the autosave it makes due starts at the next poll.
    mScore = std::max(mScore, 1000) + 1;
    profile->UpdateScore(id, kScoreBand, kDifficultyExpert, mScore, kStars, 1, true);
    progress->HandleCompleteSongSet(garage, demo, kStars, mScore, kDifficultyExpert, 1, 1, false);
    mSaving = true;
  }

 public:
  int mPass = 0;
  int mScore = 0;
  bool mLoaded = false;
  bool mSaving = false;
  MenuHands mMenu{gPowerPad};
};
BEGIN_HANDLERS(PowerVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(PowerVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

std::vector<std::string> ReadLog() {
  std::ifstream in(gPowerLog);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Field(const std::string& line, const std::string& name) {
  size_t at = line.find(name + " ");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 1);
}
}  // namespace

TEST(StoryPower, TheProgramKilledWhileItSavesTheStoryLoadsTheLastSaveOrTheNewOneNext) {
  TempDir flash;
  std::vector<const char*> args = {"zora", "-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()};
  AppRunRoots roots(args);
  gPowerLog = AppRunPath("story_power.log");
  std::mt19937 random(124);
  int saved = -1;  // the last save a killed run finished; none before the first run
  int inFlight = 0;
  for (int run = 0; run <= kCuts; run++) {
    std::remove(gPowerLog.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppRunDeadline();
      OSSetManualClock(true);
      App app(int(args.size()), const_cast<char**>(args.data()));
      gPowerPad = HostVirtualPadAttach("Zora Test Gamepad");
      HostControllersInit();
      TheTaskMgr.Start(new PowerVisitor, kTaskUISeconds, 0);
      app.Run();
      std::_Exit(3);
    }
    // Once it has loaded and finished a save of its own, a random moment of its later saves.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < limit) {
      lines = ReadLog();
      if (lines.size() >= 2 || (!lines.empty() && Field(lines[0], "state") != 1 && saved >= 0)) break;
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (child) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    lines = ReadLog();
    ASSERT_FALSE(lines.empty()) << "run " << run << " never reached the story";
    const std::string& loaded = lines[0];
    if (saved >= 0) {
      ASSERT_EQ(Field(loaded, "state"), 1) << "run " << run << ": " << loaded;
      int score = Field(loaded, "score");
      ASSERT_TRUE(score == saved || score == saved + 1) << "run " << run << " after save " << saved << ": " << loaded;
      inFlight += score == saved + 1;
      EXPECT_EQ(Field(loaded, "stars"), kStars) << "run " << run << ": " << loaded;
    }
    if (run == kCuts) break;
    ASSERT_GE(lines.size(), 2u) << "run " << run << " finished no save: " << lines.back();
    saved = Field(lines.back(), "saved");
    EXPECT_EQ(Field(lines.back(), "unsaved"), 0) << lines.back();
  }
  std::remove(gPowerLog.c_str());
  // Informational: cuts that came after a save was in place and before the run told it.
  RecordProperty("in_flight_loads", inFlight);
}

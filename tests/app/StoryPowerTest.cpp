// The power cut while the story saves: the program, its band on the story's chapter strip, plays
// the garage's demo again and again, each time with a better score, and saves after each as it
// does after a story set; it is killed (SIGKILL) at a random moment of those saves, 50 times over
// the same flash folder. Every run loads what the last one left: a save that loads, holding the
// last save the killed run finished or the one it was writing, never less, with the story's stars.
// Then the same across installing a bought song: the player buys it in the music store (or, owned
// and not installed, downloads it again), and the program is killed at a random moment from the
// press to the save that follows. The next run finds the song's two contents both whole or both
// absent, its points spent only for a song it owns, an owned song it lacks offered again, and its
// save loading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/AppRun.h"
#include "app/MenuHands.h"
#include "app/StoreShopper.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/StorePanel.h"
#include "frontend/store/StoreOffer.h"
#include "frontend/Story.h"
#include "frontend/StoryProgress.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/ContentMgr.h"
#include "platform/HostControllers.h"
#include "platform/WiiCommerceMgr.h"
#include "sdk/HostStore.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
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

// The program in a child process of its own on the manual clock, a virtual pad plugged in and
// the task `visitor` makes once the program is up run by the UI; the child's id.
pid_t StartPowerRun(const std::vector<const char*>& args, Task* (*visitor)()) {
  pid_t child = fork();
  if (child != 0) return child;
  AppRunDeadline();
  OSSetManualClock(true);
  App app(int(args.size()), const_cast<char**>(args.data()));
  gPowerPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(visitor(), kTaskUISeconds, 0);
  app.Run();
  std::_Exit(3);
}

// The word after a name in a line of the log, "" when the name is not there; as a number, -1.
std::string Text(const std::string& line, const std::string& name) {
  size_t at = line.find(name + " ");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return line.substr(at, line.find(' ', at) - at);
}

int Field(const std::string& line, const std::string& name) {
  const std::string word = Text(line, name);
  return word.empty() ? -1 : std::atoi(word.c_str());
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
    pid_t child = StartPowerRun(args, [] { return static_cast<Task*>(new PowerVisitor); });
    ASSERT_GE(child, 0);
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

namespace {
constexpr int kInstallCuts = 50;
constexpr const char* kBought = "night_ferry";
// The kill, armed at the press: at this store step (a file or folder put in place, a folder
// synced), or, when 0, by the test after a random time.
std::atomic<int> gKillAtStep{0};
std::atomic<int> gStoreSteps{0};
std::atomic<bool> gArmed{false};

void CountStep() {
  if (!gArmed.load()) return;
  const int n = ++gStoreSteps;
  if (gKillAtStep.load() == n) kill(getpid(), SIGKILL);
}
bool StepHook(int) {
  CountStep();
  return true;
}
void SyncWatch(const std::string&) { CountStep(); }

// Every file below a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return files;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(it->path(), root, ec).string()] = bytes.str();
  }
  return files;
}

// The song's two contents in the flash folder, each against the shop's copy: "whole" when both
// are, "absent" when neither is there, else what each is.
std::string BoughtContents(const std::string& flash) {
  const std::string sold = std::string(TestBuiltDataRoot()) + "/store/shop/sold/night_ferry/";
  std::string each[2];
  const char* halves[2][2] = {{"title/HOST/023", "list"}, {"title/HOST/024", "song"}};
  for (int i = 0; i < 2; i++) {
    const std::filesystem::path at = std::filesystem::path(flash) / halves[i][0];
    std::error_code ec;
    if (!std::filesystem::exists(at, ec)) each[i] = "absent";
    else each[i] = Tree(at) == Tree(sold + halves[i][1]) ? "whole" : "torn";
  }
  return each[0] == each[1] ? each[0] : each[0] + "+" + each[1];
}

// Which of the song's two items the shop's account holds: "list+song", "list", "song" or "none".
std::string ItemsOwned(const std::string& flash) {
  std::ifstream in(flash + "/shop/account.txt");
  std::stringstream text;
  text << in.rdbuf();
  const bool list = text.str().find("owned 3023\n") != std::string::npos;
  const bool song = text.str().find("owned 3024\n") != std::string::npos;
  return list && song ? "list+song" : list ? "list" : song ? "song" : "none";
}

// The menus to the bought song's page in the store; there tells what the run found, then buys it
// (or downloads it again) and tells when it is installed and the save after it written.
class InstallVisitor : public Task {
  OBJ_ABSTRACT_CLASS(InstallVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPass < 40 || !mHands.Free() || mMenu.Busy()) return;
    const std::string screen = StoreScreenName();
    StorePanel* store = StorePanel::Instance();
    switch (mStep) {
      case 0:
        if ((screen == "title_screen" || screen == "main_menu_screen") && mMenu.Choose("main_store")) mStep++;
        break;
      case 1:
        if (screen == "store_main_screen" && store && store->LoadOk() && mHands.Choose(StoreList("store_menu_panel"), "all_music")) {
          mStep++;
        }
        break;
      case 2:
        if (screen == "store_browse_screen" && mHands.Choose(StoreList("store_browse_panel"), kBought)) mStep++;
        break;
      case 3: {
        if (screen != "store_info_screen" || !store || store->IsEnumerating() || !TheContentMgr->RefreshDone()) break;
        StoreOffer* offer = store->FindOffer(Symbol(kBought));
        StoreListPanel* info = StoreList("store_info_panel");
        UIListProvider* rows = info ? info->Provider() : nullptr;
        if (!offer || !rows || SaveJobsBusy()) break;
        FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
        mAction = rows->DataIndex(Symbol("store_buy_now")) >= 0        ? "store_buy_now"
                  : rows->DataIndex(Symbol("store_download_again")) >= 0 ? "store_download_again"
                                                                           : "none";
        PowerLog("loaded state " + std::to_string(profile ? int(profile->GetSaveState()) : -1) + " points " +
                 std::to_string(TheWiiCommerceMgr.CurrentPoints()) + " owned " + std::to_string(offer->IsOwned()) +
                 " installed " + std::to_string(offer->IsInstalled()) + " items " + ItemsOwned(NANDRoot()) + " library " +
                 std::to_string(TheSongMgr->HasSong(Symbol(kBought))) + " contents " + BoughtContents(NANDRoot()) + " offers " +
                 mAction);
        if (offer->IsOwned() && offer->IsInstalled()) TheDebug.Exit(0, true);
        mStep++;
        break;
      }
      case 4:
        if (mHands.Choose(StoreList("store_info_panel"), mAction.c_str())) {
          PowerLog("pressed " + mAction);
          gArmed = true;
          mStep++;
        }
        break;
      case 5:
        if (store && !store->InCheckout() && !store->ReenumeratePending() && !store->IsEnumerating() &&
            TheContentMgr->RefreshDone() && TheSongMgr->HasSong(Symbol(kBought)) && !SaveJobsBusy()) {
          gArmed = false;
          PowerLog("installed steps " + std::to_string(gStoreSteps.load()));
          TheDebug.Exit(0, true);
        }
        break;
      default:
        break;
    }
  }

 public:
  int mPass = 0, mStep = 0;
  std::string mAction;
  StoreHands mHands{gPowerPad};
  MenuHands mMenu{gPowerPad};
};
BEGIN_HANDLERS(InstallVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(InstallVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

}  // namespace

TEST(StoryPower, TheProgramKilledWhileItInstallsABoughtSongLeavesItWholeOrAbsentAndPaidOnlyWhenOwned) {
  TempDir flash;
  std::vector<const char*> args = {"zora", "-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()};
  AppRunRoots roots(args);
  gPowerLog = AppRunPath("install_power.log");
  std::mt19937 random(1240);
  // From an uncut run: how many store steps an install takes, and how long from the press.
  int steps = 0;
  std::chrono::microseconds took{0};
  int cut = 0, again = 0, runs = 0;
  for (; cut <= kInstallCuts && runs < 3 * kInstallCuts; runs++) {
    std::remove(gPowerLog.c_str());
    // The first run is never cut; then every other moment is a store step, the rest a time.
    const bool first = runs == 0;
    const int atStep = first || cut % 2 ? 0 : 1 + int(random() % uint32_t(steps + 1));
    const auto after = std::chrono::microseconds(first ? 0 : random() % uint64_t(took.count() + 1));
    gKillAtStep = atStep;
    pid_t child = StartPowerRun(args, [] {
      HostStoreSetHook(StepHook);
      HostStoreSetSyncWatch(SyncWatch);
      return static_cast<Task*>(new InstallVisitor);
    });
    ASSERT_GE(child, 0);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::vector<std::string> lines;
    int status = 0;
    bool ended = false;
    std::chrono::steady_clock::time_point pressed{};
    while (std::chrono::steady_clock::now() < limit && !ended) {
      lines = ReadLog();
      if (lines.size() >= 2 && pressed == std::chrono::steady_clock::time_point{}) {
        pressed = std::chrono::steady_clock::now();
      }
      if (!first && atStep == 0 && lines.size() >= 2 && std::chrono::steady_clock::now() - pressed >= after) break;
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    lines = ReadLog();
    ASSERT_FALSE(lines.empty()) << "run " << runs << " never reached the song's page";
    const std::string& loaded = lines[0];
    SCOPED_TRACE("run " + std::to_string(runs) + ": " + loaded);
    // What the last run left, as this one found it.
    const std::string contents = Text(loaded, "contents");
    ASSERT_TRUE(contents == "whole" || contents == "absent");
    EXPECT_EQ(Field(loaded, "library"), contents == "whole");
    EXPECT_EQ(Field(loaded, "installed"), contents == "whole");
    // The song's two items are bought one after the other: each one owned is paid for (50 and 30
    // points), and the song is owned once both are. Half of it is offered for sale again, the
    // owned half then charged nothing.
    const int owned = Field(loaded, "owned");
    const std::string items = Text(loaded, "items");
    const bool list = items == "list+song" || items == "list", song = items == "list+song" || items == "song";
    EXPECT_EQ(Field(loaded, "points"), 1000 - 50 * list - 30 * song);
    EXPECT_EQ(owned, list && song);
    EXPECT_EQ(Text(loaded, "offers"), owned ? "store_download_again" : "store_buy_now");
    if (!first) { EXPECT_EQ(Field(loaded, "state"), 1); }
    again += owned && contents == "absent";
    if (first) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lines.back();
      ASSERT_EQ(lines.size(), 3u);
      ASSERT_EQ(lines[1], "pressed store_buy_now");
      steps = Field(lines[2], "steps");
      took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pressed);
      ASSERT_GT(steps, 0);
    } else if (lines.size() >= 2) {
      cut++;
    }
    // Bought whole (by this run or the last): the next moment buys it afresh.
    const bool done = lines.back().rfind("installed", 0) == 0 || (owned && contents == "whole");
    if (done) {
      if (lines.back().rfind("installed", 0) == 0) {
        EXPECT_EQ(BoughtContents(flash.Path()), "whole");
        EXPECT_NE(flash.Read("shop/account.txt").find("3024"), std::string::npos);
      }
      std::filesystem::remove_all(flash.File("title/HOST"));
      std::remove(flash.File("shop/account.txt").c_str());
    }
  }
  EXPECT_GT(cut, kInstallCuts) << "moments cut in " << runs << " runs";
  std::remove(gPowerLog.c_str());
  RecordProperty("owned_not_installed", again);
}

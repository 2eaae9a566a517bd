// A song played from the menus ends on the results screen: from the title through the main menu's
// Quickplay to song selection, the demo song chosen and played by the automatic band, then its
// results, whose figures are the game's own printed ones (each player's score, notes hit of the
// notes there were and longest streak; the band's score), pictured against a golden one
// (tests/data/golden/menus_results.png; ZORA_UPDATE_GOLDEN=1 writes it afresh). Confirm goes back
// to song selection; the profile's best score for the song is the band's, and a second run on
// the same flash folder loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/MetaPerformer.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UILabel.h"

namespace {
constexpr int kResultsStill = 90, kResultsDrawnPasses = 20;
int gResultsPad = -1;
std::string gResultsShot;
std::vector<std::string>& ResultsLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

// The text of a label of the results panel, "-" when it is not shown.
std::string ResultsText(const std::string& name) {
  UIScreen* screen = TheUI->CurrentScreen();
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  UILabel* label = dir ? dir->Find<UILabel>(name.c_str(), false) : nullptr;
  return label && label->Showing() ? label->Text().c_str() : "-";
}

std::string SongSeen() { return MenuScreenName() + " " + std::to_string(SongSelectCursor()); }

class ResultsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(ResultsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 40000) TheDebug.Exit(2, true);
    if (mMenu.Busy() || mSongs.Busy(gResultsPad, SongSeen())) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && mResultsSeen) {
      ResultsLines().push_back("back on song_select_screen");
      TheDebug.Exit(0, true);
    } else if (on == "song_select_screen" && TheSongSortMgr) {
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      mSongs.Hold(gResultsPad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", SongSeen());
    } else if (on == "results_screen") {
      if (mStill == kResultsStill - kResultsDrawnPasses) GXHostSetExecutor(kGXHostGL);
      if (mStill++ < kResultsStill) return;
      Record();
      GXHostSetExecutor(kGXHostNull);
      mResultsSeen = true;
      mSongs.Hold(gResultsPad, "a", SongSeen());
    }
  }
  void Record() {
    ResultsLines().push_back("song " + ResultsText("song.lbl") + ", band " + ResultsText("band_score.lbl"));
    for (int i = 0; i < 4; i++) {
      const std::string n = std::to_string(i);
      ResultsLines().push_back("player " + ResultsText("inst_" + n + ".lbl") + " " + ResultsText("diff_" + n + ".lbl") +
                               ": " + ResultsText("score_" + n + ".lbl") + ", " + ResultsText("notes_" + n + ".lbl") +
                               ", " + ResultsText("count_" + n + ".lbl") + ", " + ResultsText("streak_" + n + ".lbl"));
    }
    ResultsLines().push_back(std::string("results ") + (VIHostWriteScanout(gResultsShot.c_str()) ? "shot" : "not shot"));
  }

 public:
  MenuHands mMenu{gResultsPad};
  PadPresses mSongs;
  int mPasses = 0, mStill = 0;
  bool mResultsSeen = false;
};
BEGIN_HANDLERS(ResultsVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ResultsVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartVisitor() { TheTaskMgr.Start(new ResultsVisitor, kTaskUISeconds, 0); }

void StartResultsVisit() {
  gResultsPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  StartVisitor();
  // The game's screen ends every task as it enters: the visitor comes back with the song, the
  // confirm that chose it let go.
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gResultsPad, "a", false);
    StartVisitor();
  });
}

// What the run saw, the printed results, and the profile's best band score for the demo song.
void RecordResults() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : ResultsLines()) out << line << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  const int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(Symbol("demo"), false) : 0;
  out << "best " << (p ? p->GetSongHighScore(id, kScoreBand) : -1) << "\n";
}

// A set list of two songs from song selection (the list as its rows would fill it, then moved on
// as song selection's confirm does): each song's results, then the next song by the same band,
// then song selection once the set is done.
class SetListVisitor : public Task {
  OBJ_ABSTRACT_CLASS(SetListVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 60000) TheDebug.Exit(2, true);
    if (mMenu.Busy() || mSongs.Busy(gResultsPad, SongSeen())) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && sResults > 0) {
      ResultsLines().push_back("back on song_select_screen");
      TheDebug.Exit(0, true);
    } else if (on == "song_select_screen" && TheSongSortMgr && mStill++ > 30 && !sStarted) {
      TheQuickplayPerformer().ResetSongs();
      TheQuickplayPerformer().SelectSong(0, Symbol("rumble"));
      TheQuickplayPerformer().SelectSong(1, Symbol("demo"));
      DataArray* cmd = DataReadString("{host_play_setlist}");
      sStarted = cmd->Command(0)->Execute().Int() == 1;
      cmd->Release();
    } else if (on == "results_screen" && mStill++ > 30) {
      ResultsLines().push_back("results of " + ResultsText("song.lbl") + " played by " + ResultsText("inst_0.lbl"));
      sResults++;
      mSongs.Hold(gResultsPad, "a", SongSeen());
    }
  }

 public:
  static inline int sResults = 0;
  static inline bool sStarted = false;
  MenuHands mMenu{gResultsPad};
  PadPresses mSongs;
  int mPasses = 0, mStill = 0;
};
BEGIN_HANDLERS(SetListVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SetListVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartSetListVisitor() { TheTaskMgr.Start(new SetListVisitor, kTaskUISeconds, 0); }

void StartSetListVisit() {
  gResultsPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  StartSetListVisitor();
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gResultsPad, "a", false);
    StartSetListVisitor();
  });
}

void RecordSetList() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : ResultsLines()) out << line << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

// "1,234" as 1234.
int Figure(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.empty() ? -1 : std::stoi(digits);
}
}  // namespace

TEST(ResultsScreen, ASongFromTheMenusEndsOnItsResultsThenSongSelectionAndTheBestScoreIsKept) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir, flash;
  gResultsShot = dir.File("results.png");
  ResultsLines().clear();
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", flash.Path().c_str(),
                       "-host_autoplay"},
                      RecordResults, 0, "", StartResultsVisit);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_GE(lines.size(), 14u) << all;
  EXPECT_EQ(lines[0].rfind("song Demo Song, band ", 0), 0u) << all;
  EXPECT_EQ(lines[5], "results shot") << all;
  EXPECT_EQ(lines[6], "back on song_select_screen") << all;
  // The printed lines: the song, four players, the band, the game's end.
  std::vector<std::string> printed(lines.begin() + 7, lines.end() - 1);
  ASSERT_EQ(printed.size(), 7u) << all;
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const std::string& shown = lines[size_t(1 + i)];
    const std::string& line = printed[size_t(1 + i)];
    int score = -1, stars = -1, hit = -1, of = -1, streak = -1;
    const size_t at = line.find("score ");
    ASSERT_NE(at, std::string::npos) << line;
    const bool sung = line.find("phrases hit") != std::string::npos;
    ASSERT_EQ(std::sscanf(line.c_str() + at, sung ? "score %d, %d stars, %d of %d phrases hit, longest streak %d"
                                                  : "score %d, %d stars, %d of %d notes hit, longest streak %d",
                          &score, &stars, &hit, &of, &streak),
              5)
        << line;
    const std::string figures = shown.substr(shown.find(": ") + 2);
    EXPECT_EQ(Figure(figures.substr(0, figures.find(", "))), score) << shown;
    EXPECT_NE(shown.find(", " + std::to_string(hit) + " of " + std::to_string(of) + ", "), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::to_string(hit * 100 / of) + "% "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Longest streak " + std::to_string(streak)), std::string::npos) << shown;
  }
  int band = -1, bandStars = -1;
  ASSERT_EQ(std::sscanf(printed[5].c_str() + printed[5].find("the band: "), "the band: score %d, %d stars", &band, &bandStars),
            2)
      << printed[5];
  EXPECT_EQ(Figure(lines[0].substr(lines[0].find("band "))), band) << lines[0];
  EXPECT_EQ(lines.back(), "best " + std::to_string(band));
  GXHostImage img = ReadAppShot(gResultsShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menus_results", img, 4, 0.01));

  // The next run on the same flash folder loads the best score.
  ResultsLines().clear();
  std::vector<std::string> again = RunAppRecording(
      {"-host_frames", "300", "-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordResults);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back(), "best " + std::to_string(band));
}

TEST(ResultsScreen, ASetListsSongsArePlayedOneAfterTheOtherEachWithItsResultsThenSongSelection) {
  TempDir flash;
  ResultsLines().clear();
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_autoplay"}, RecordSetList, 0,
      "", StartSetListVisit);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_GE(lines.size(), 3u) << all;
  EXPECT_EQ(lines[0], "results of Rumble played by Guitar") << all;
  EXPECT_EQ(lines[1], "results of Demo Song played by Guitar") << all;
  EXPECT_EQ(lines[2], "back on song_select_screen") << all;
  EXPECT_NE(all.find("host_song rumble: player 1 (guitar"), std::string::npos) << all;
  EXPECT_NE(all.find("host_song demo: player 1 (guitar"), std::string::npos) << all;
}

// The movie screen of the data root, gone to straight from the title once it is at rest, with the
// subtitles option on: the story's opening (the video kit's test card, movies/demo.bik) over the
// whole screen with its first subtitle along the bottom and the pause hint a button showed, then
// paused under the pause menu (the movie holds its frame) until confirm goes on, in pictures against
// golden ones (tests/data/golden/movie_subtitles.png, movie_paused.png; ZORA_UPDATE_GOLDEN=1 writes
// them afresh); at its end the panel's script takes the run to the main menu (no screen to return
// to was set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "frontend/MoviePanel.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/TqLabel.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
// Passes of the main loop: a button that shows the pause hint, the first subtitle under it, start
// pausing under the menu, the menu's picture, confirm going on.
constexpr int kHint = 140, kMovieShot = 160, kPause = 175, kPausedShot = 190, kResume = 250, kMovieEnd = 700;

const char* MovieScreenName() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "-";
}

// Moves the run's clock on by a sixtieth of a second a pass, goes to the movie once the title has
// settled, keeps the subtitles it saw and the highest frame, and ends on the main menu.
class MovieVisitor : public Task {
  OBJ_ABSTRACT_CLASS(MovieVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    const std::string screen = MovieScreenName();
    auto* panel = ObjectDir::sMainDir->Find<MoviePanel>("movie_panel", false);
    if (screen == "movie_screen" && panel && panel->IsUp()) {
      sFrame = std::max(sFrame, panel->GetMovie().GetFrame());
      auto* label = panel->LoadedDir() ? panel->LoadedDir()->Find<TqLabel>("subtitles.lbl", false) : nullptr;
      std::string text = label ? label->Text().c_str() : "";
      if (!text.empty() && (sSeen.empty() || sSeen.back() != text)) sSeen.push_back(text);
    }
    auto press = [&](int action) {
      if (panel) panel->Handle(Message(Symbol("button_down"), 0, 0, action, 0), false);
    };
    if (mPass == kHint) press(3);
    if (mPass == kPause) press(4);
    if (mPass == kPausedShot && panel) sPausedFrame = panel->GetMovie().GetFrame();
    if (mPass == kResume) {
      sFrameAfterPause = panel ? panel->GetMovie().GetFrame() : -1;
      press(1);
    }
    if (mGone && screen == "main_menu_screen" && !TheUI->InTransition()) {
      sBack = true;
      End();
      return;
    }
    if (mGone || mPass < 40 || TheUI->InTransition() || screen != "title_screen") return;
    TheFrontEndProfileMgr.SetSubtitles(true);
    if (auto* movies = ObjectDir::sMainDir->Find<UIScreen>("movie_screen", false)) TheUI->GotoScreen(movies, false, false);
    mGone = true;
  }

 public:
  int mPass = 0;
  bool mGone = false;
  static inline int sFrame = 0;
  static inline int sPausedFrame = -1, sFrameAfterPause = -2;
  static inline bool sBack = false;
  static inline std::vector<std::string> sSeen;
};
BEGIN_HANDLERS(MovieVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MovieVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void VisitMovieScreen() { TheTaskMgr.Start(new MovieVisitor, kTaskUISeconds, 0); }

void RecordMovieScreen() {
  std::ofstream out(gAppRunResult);
  out << "screen " << MovieScreenName() << " back " << MovieVisitor::sBack << "\n";
  out << "frames " << (MovieVisitor::sFrame >= 110) << " held while paused "
      << (MovieVisitor::sPausedFrame == MovieVisitor::sFrameAfterPause) << "\n";
  for (const std::string& s : MovieVisitor::sSeen) out << "subtitle " << s << "\n";
}
}  // namespace

TEST(MovieScreen, TheOpeningPlaysWithItsSubtitlesAndGoesToTheMainMenu) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png"), at = std::to_string(kMovieShot), frames = std::to_string(kMovieEnd);
  std::string paused = dir.File("paused.png"), pausedAt = std::to_string(kPausedShot);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       frames.c_str(), "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str(), "-host_shot_at",
       pausedAt.c_str(), paused.c_str()},
      RecordMovieScreen, 0, "", VisitMovieScreen);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen main_menu_screen back 1", "frames 1 held while paused 1",
                                             "subtitle Every band starts with a count-in.",
                                             "subtitle One, two, three, four!"}));
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("movie_subtitles", img, 4, 0.01));
  GXHostImage menu = ReadAppShot(paused);
  ASSERT_EQ(menu.width, 608);
  EXPECT_TRUE(MatchesGolden("movie_paused", menu, 4, 0.01));
}

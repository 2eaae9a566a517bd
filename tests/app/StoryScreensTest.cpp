// The story as a player reaches it from the main menu: its Story entry starts the story with the
// player's band and shows the chapter strip, the first chapter
// selected; the picture against a golden one (tests/data/golden/story_chapters.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh). Then the whole way through a chapter song: the chapter
// chosen, its first song chosen, played by the automatic band, and the set-complete screen with
// the song's stars in the band's progress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "app/PadPresses.h"
#include "frontend/Story.h"
#include "frontend/StoryChapterListPanel.h"
#include "frontend/StoryPerformer.h"
#include "frontend/StoryProgress.h"
#include "frontend/shell/InputMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kStoryPress = 40, kStoryShot = 240;
int gStoryPad = -1;

const char* StoryScreenName() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen ? screen->Name() : "-";
}

// Presses as a person would (PadPresses), only on a screen at rest: on the title a press takes the
// menus and opens the main menu, whose Story entry starts the story; on the chapter strip and the chapter's
// songs the green fret chooses. A run that plays ends once the set-complete screen is up.
class StoryVisitor : public Task {
  OBJ_ABSTRACT_CLASS(StoryVisitor)
  void Poll(float) override {
    // The manual clock moves a frame a pass, so that the menus' cursor moves as on the TV.
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    const std::string screen = StoryScreenName();
    if (mPlays && screen == "story_set_complete_screen") TheDebug.Exit(0, true);
    if (!mPlays && screen == "story_chapter_screen") {
      End();
      return;
    }
    if (mPresses.Busy(gStoryPad, Seen()) || mMenu.Busy()) return;
    if (mPass < kStoryPress) return;
    if (screen == "title_screen" || screen == "main_menu_screen") {
      mMenu.Choose("main_story");
    } else if (mPlays && (screen == "story_chapter_screen" || screen == "story_song_screen")) {
      mPresses.Hold(gStoryPad, "a", Seen());
    }
  }
  // What a press changes: the screen, and on the title whether the menus have their user.
  static std::string Seen() {
    return std::string(StoryScreenName()) + (TheInputMgr && TheInputMgr->GetUser() ? " user" : "");
  }

 public:
  explicit StoryVisitor(bool plays, int pass = 0) : mPlays(plays), mPass(pass) {}
  bool mPlays;
  int mPass;
  PadPresses mPresses;
  MenuHands mMenu{gStoryPad};
};
BEGIN_HANDLERS(StoryVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(StoryVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

bool gStoryPlays = false;
void PlugAndVisitStory() {
  gStoryPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new StoryVisitor(gStoryPlays), kTaskUISeconds, 0);
  // The game's screen clears every task as it enters: the visitor comes back with the song, to
  // see the screen the set ends on.
  HostSongSetEnterHook([] { TheTaskMgr.Start(new StoryVisitor(gStoryPlays, kStoryPress), kTaskUISeconds, 0); });
}

// The screen, the strip's chapter, the performer's chapter and set, the set's songs played and
// the first chapter song's stars in the progress.
void RecordStory() {
  std::ofstream out(gAppRunResult);
  out << "screen " << StoryScreenName() << "\n";
  auto* strip = ObjectDir::sMainDir->Find<StoryChapterListPanel>("story_chapter_panel", false);
  out << "strip " << (strip ? strip->GetCurrentChapter() : -1) << "\n";
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  StoryChapter* chapter = perf ? perf->CurChapter() : nullptr;
  out << "set " << (chapter ? chapter->ChapterName().Str() : "-") << " " << (perf ? perf->CurSongSet().Str() : "-")
      << " played " << (perf ? perf->NumCompleted() : -1) << " of " << (perf ? perf->NumSongs() : -1) << "\n";
  StoryProgress* progress = perf ? perf->GetProgress() : nullptr;
  out << "demo stars " << (progress && chapter ? progress->ChapterSongStars(chapter, Symbol("demo")) : -1) << "\n";
}
}  // namespace

TEST(StoryScreens, TheMainMenusStoryStartsTheStoryOnTheChapterStrip) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  gStoryPlays = false;
  TempDir dir;
  std::string shot = dir.File("shot.png"), at = std::to_string(kStoryShot), frames = std::to_string(kStoryShot + 1);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       frames.c_str(), "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str()},
      RecordStory, 0, "", PlugAndVisitStory);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen story_chapter_screen");
  EXPECT_EQ(lines[1], "strip 0");
  EXPECT_EQ(lines[2], "set chapter_garage  played 0 of 0");
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_chapters", img, 4, 0.01));
}

TEST(StoryScreens, AChapterSongChosenIsPlayedAndEndsOnTheSetCompleteScreen) {
  gStoryPlays = true;
  TempDir dir;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_autoplay"}, RecordStory, 0,
      "", PlugAndVisitStory);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen story_set_complete_screen");
  EXPECT_EQ(lines[2], "set chapter_garage demo played 1 of 1");
  EXPECT_EQ(lines[3].rfind("demo stars ", 0), 0u);
  EXPECT_NE(lines[3], "demo stars 0") << "the band's stars are the progress's";
  EXPECT_NE(lines[3], "demo stars -1");
}

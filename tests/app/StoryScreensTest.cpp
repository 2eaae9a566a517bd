// The story as a player reaches it from the title: the controller's Y (the guitar's blue fret)
// starts the story with the player's band and shows the chapter strip, the first chapter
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
#include "frontend/Story.h"
#include "frontend/StoryChapterListPanel.h"
#include "frontend/StoryPerformer.h"
#include "frontend/StoryProgress.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kStoryPress = 40, kStoryShot = 110;
int gStoryPad = -1;

const char* StoryScreenName() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen ? screen->Name() : "-";
}

// Presses a button for two passes once the screen is up and its transition over.
class StoryVisitor : public Task {
  OBJ_ABSTRACT_CLASS(StoryVisitor)
  void Poll(float) override {
    int pass = ++mPass;
    if (mHeld) {
      if (pass - mHeld == 2) {
        HostVirtualPadButton(gStoryPad, mButton, false);
        mHeld = 0;
        mStep++;
      }
      return;
    }
    // The title, the chapter strip, the chapter's songs; then the set plays and ends.
    static const char* const kSteps[][2] = {
        {"title_screen", "y"}, {"story_chapter_screen", "a"}, {"story_song_screen", "a"}};
    if (pass < kStoryPress || TheUI->InTransition()) return;
    if (mStep < (mPlays ? 3 : 1) && std::string(StoryScreenName()) == kSteps[mStep][0] && pass - mStepPass > 20) {
      mButton = kSteps[mStep][1];
      HostVirtualPadButton(gStoryPad, mButton, true);
      mHeld = pass;
      mStepPass = pass;
    }
    if (mPlays && std::string(StoryScreenName()) == "story_set_complete_screen") TheDebug.Exit(0, true);
    if (!mPlays && mStep == 1) End();
  }

 public:
  explicit StoryVisitor(bool plays) : mPlays(plays) {}
  bool mPlays;
  int mPass = 0, mHeld = 0, mStep = 0, mStepPass = 0;
  const char* mButton = "";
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

TEST(StoryScreens, TheTitlesBlueFretStartsTheStoryOnTheChapterStrip) {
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

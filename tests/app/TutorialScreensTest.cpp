// The guitar tutorial as a player reaches it with the keyboard seated as the guitar: the first key
// takes the menus, the tutorial menu is gone to (as the training menu will), its first level
// confirmed; the level's lessons are played on the keys (every fret held alone and strummed three
// times, then three hammer-on runs), its voice-over is heard in the mix before the drill, and the
// menu comes back with the level marked complete in the profile. The tuning lesson's picture, its
// arrow beside the frets, against a golden one (tests/data/golden/tutorial_tuning.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh). A level whose song is not in the library is not played,
// and one whose timeline is missing stops and brings the menu back, which says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/TutorialHands.h"
#include "frontend/ProfileMgr.h"
#include "frontend/tutorial/GuitarTutorialPanel.h"
#include "frontend/tutorial/TutorialLevelProvider.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "script/DataRead.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kFretKey = TutorialHands::kFretKey;
// The main loop's pass of the picture: the tuning drill under way, its arrow grown.
constexpr int kTakeMenus = 30, kGoToMenu = 45, kTuningShot = 740;

const char* ScreenName() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen ? screen->Name() : "-";
}

// What the run saw: the passes the lesson's voice-over began and its timeline, the states in
// order, the pass the picture is taken at.
struct Seen {
  int pass = 0;
  int introPass = -1, timelinePass = -1;
  std::vector<std::string> states;
  // Levels begun; the second is given a timeline its level does not have.
  int runs = 0;
  bool inLevel = false, confirmed = false, broken = false;
  // The menu's answer to a level whose song is not in the library, and what the menu then said
  // after the broken level.
  int missingSong = -1;
  std::string message = "-";
} gSeen;

TutorialHands& TheHands() {
  static auto* sHands = new TutorialHands;
  return *sHands;
}

// In game, each pass of the song: the states seen, the lesson's keys played once its drill runs.
void PlayTutorialLevel(GuitarTutorialPanel* p, int pass) {
  const char* state = TutorialPanel::GetTutorialStateString(p->GetTutorialState());
  if (gSeen.states.empty() || gSeen.states.back() != state) {
    gSeen.states.push_back(state);
    if (gSeen.states.back() == "lesson_intro" && gSeen.introPass < 0) gSeen.introPass = pass;
    if (gSeen.states.back() == "timeline" && gSeen.timelinePass < 0) gSeen.timelinePass = pass;
  }
  TheHands().Play(*p);
}

// In the menus: the first key takes them, the tutorial menu is gone to and its first level
// confirmed; back in the menu after the level, the run ends.
class TutorialVisitor : public Task {
  OBJ_ABSTRACT_CLASS(TutorialVisitor)
  void Poll(float) override {
    const int pass = ++gSeen.pass;
    const std::string screen = ScreenName();
    if (pass == kTakeMenus) HostKeysPushKey(kFretKey, true, false);
    if (pass == kTakeMenus + 2) HostKeysPushKey(kFretKey, false, false);
    if (pass == kGoToMenu) TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("tutorial_screen", false), false, false);
    if (screen == "tutorial_screen" && !TheUI->InTransition()) {
      gSeen.inLevel = false;
      if (gSeen.runs == 2) {
        UIPanel* menu = ObjectDir::sMainDir->Find<UIPanel>("tutorial_level_panel", false);
        PanelDir* dir = menu ? menu->LoadedDir() : nullptr;
        UILabel* label = dir ? dir->Find<UILabel>("message.lbl", false) : nullptr;
        gSeen.message = label ? label->TextToken().Str() : "-";
        TheDebug.Exit(0, true);
      }
      if (gSeen.runs == 1 && gSeen.missingSong < 0) {
        DataArray* play = DataReadString("{play_tutorial_level no_such_song guitar guitar_tutorial_screen tutorial_screen}");
        gSeen.missingSong = play->Node(0).Evaluate().Int();
        play->Release();
        gSeen.confirmed = false;
      }
      if (!gSeen.confirmed && pass > kGoToMenu + 30) {
        gSeen.confirmed = true;
        TheHands().Tap(kFretKey);
      }
    }
    TheHands().Push();
  }
};
BEGIN_HANDLERS(TutorialVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(TutorialVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartPlayer() {
  TheTaskMgr.Start(new TutorialVisitor, kTaskUISeconds, 0);
  HostSongSetPlayHook([] {
    GuitarTutorialPanel* p = TheGuitarTutorialPanel;
    if (!p || !p->IsUp()) return;
    if (!gSeen.inLevel) {
      gSeen.inLevel = true;
      gSeen.runs++;
      // The game's screen cleared the menus' tasks as it entered: the visitor comes back for the
      // menu the level returns to.
      TheTaskMgr.Start(new TutorialVisitor, kTaskUISeconds, 0);
    }
    if (gSeen.runs == 2) {
      if (!gSeen.broken && p->GetTutorialState() == TutorialPanel::kLessonIntro) {
        gSeen.broken = true;
        p->SetTimelineName(Symbol("nowhere_tl"));
        p->SetTutorialState(TutorialPanel::kTimeline);
      }
      return;
    }
    // The tutorial's clock is the machine's: a 60th of a second a pass, as the TV's frames.
    OSAdvanceClock(OSMillisecondsToTicks(1000) / 60);
    PlayTutorialLevel(p, ++gSeen.pass);
  });
}

void RecordTutorial() {
  std::ofstream out(gAppRunResult);
  out << "screen " << ScreenName() << "\n";
  FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
  out << "complete " << (profile && profile->IsLessonComplete(Symbol("tut_level_guitar"))) << "\n";
  const bool marked = sTutorialLevelProvider && sTutorialLevelProvider->NumData() > 0 &&
                      sTutorialLevelProvider->Levels()[0].mCompleted;
  out << "marked " << marked << "\n";
  out << "states";
  for (const std::string& s : gSeen.states) out << " " << s;
  out << "\n";
  out << "passes " << gSeen.introPass << " " << gSeen.timelinePass << "\n";
  out << "missing song " << gSeen.missingSong << "\n";
  out << "message " << gSeen.message << "\n";
}

// The mix's level (RMS of both channels) over passes [from, to), 800 frames a pass.
double MixLevel(const std::string& wav, int from, int to) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kHeader = 44, kFramesPerPass = 800;
  double sum = 0;
  size_t n = 0;
  for (size_t frame = size_t(from) * kFramesPerPass; frame < size_t(to) * kFramesPerPass; frame++) {
    for (size_t c = 0; c < 2; c++) {
      size_t at = kHeader + (frame * 2 + c) * 2;
      if (at + 1 >= bytes.size()) return n ? std::sqrt(sum / double(n)) : 0;
      int16_t s = int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8);
      sum += double(s) * s;
      n++;
    }
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}
}  // namespace

TEST(TutorialScreens, TheGuitarLevelIsPlayedOnTheKeysAndMarkedComplete) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  std::string mix = dir.File("mix.wav"), audio = "pump:" + mix;
  PinSoftwareRasteriser();
  const std::string shot = dir.File("shot.png"), at = std::to_string(kTuningShot);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", audio.c_str(), "-host_nand", dir.Path().c_str(),
       "-host_seat", "guitar=keyboard", "-host_frames", "20000", "-host_shot_lead", "20", "-host_shot_at", at.c_str(),
       shot.c_str()},
      RecordTutorial, 0, "", StartPlayer);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "screen tutorial_screen");
  EXPECT_EQ(lines[1], "complete 1");
  EXPECT_EQ(lines[2], "marked 1") << "the menu's list shows the level done";
  EXPECT_EQ(lines[3], "states lesson_intro timeline challenge post_success enter lesson_intro timeline "
                      "challenge post_success level_outro");
  int intro = -1, timeline = -1;
  ASSERT_EQ(std::sscanf(lines[4].c_str(), "passes %d %d", &intro, &timeline), 2) << lines[4];
  ASSERT_GT(timeline, intro + 60) << "the timeline waits for the spoken introduction";
  // The song is silent under the lessons and the menus' music is gone: what is heard to the end
  // of the introduction is the voice-over.
  EXPECT_GT(MixLevel(mix, intro + 10, timeline - 10), 300.0);
  EXPECT_GT(MixLevel(mix, timeline - 120, timeline - 10), 300.0);
  // A level whose song is not in the library is not played; one whose timeline is missing stops
  // and brings the menu back, which says so.
  EXPECT_EQ(lines[5], "missing song 0");
  EXPECT_EQ(lines[6], "message tut_msg_stopped");
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("tutorial_tuning", img, 4, 0.01));
}

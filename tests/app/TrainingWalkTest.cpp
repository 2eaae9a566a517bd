// Training as a person goes through it on the keyboard's guitar, from the title: the main menu's
// Training, its Tutorials, the guitar level played to its end and back to Training; Calibration,
// its manual tests played a beat at a time 40 ms late, and back; the drum trainer's menu, the
// trainer confirmed there (its first pattern copied ahead, its welcome spoken), left with start,
// and back; practice's menu, the demo's chorus chosen at 80% and played with the metronome's
// clicks, and back; free drumming looked into and left. Training still answers after each. The
// program then starts again on the same flash folder: the profile holds the lesson done and the
// measured delays, and the demo song played then runs on them. Each menu screen on the way is
// pictured (into ZORA_KEEP_SHOT, a folder, when it is set) and must not be black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "app/TutorialHands.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "frontend/tutorial/GuitarTutorialPanel.h"
#include "gameplay/Game.h"
#include "platform/Debug.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "songdata/MidiParser.h"
#include "sdk/gx/GXHost.h"
#include "frontend/shell/UIEventMgr.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSPower.h"
#include "sdk/vi/VIHost.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"

namespace {
constexpr float kWalkLateMs = 40;

// The keyboard's guitar in the menus: 1 confirms, 2 goes back, Up and Down move.
// In practice's menu the option button (3) moves to the next section, the blue fret (4) to the next
// speed; start (Return) leaves the drum trainer.
void WalkKey(int, const char* button, bool down) {
  const std::string b = button;
  const int usage = b == "a" ? 0x1E : b == "b" ? 0x1F : b == "option" ? 0x20 : b == "blue" ? 0x21 : b == "start" ? 0x28
                    : b == "dpup" ? 0x52 : 0x51;
  HostKeysPushKey(usage, down, false);
}

bool InLevel() { return TheGuitarTutorialPanel && TheGuitarTutorialPanel->IsUp(); }

// Each menu screen of the walk is pictured once, a while after it is up, into this folder ("" for
// none): its file is the screen's name.
std::string gWalkShots;
constexpr int kWalkShotAt = 40, kWalkDrawn = 20;

struct WalkSeen {
  std::vector<std::string> lines;
  float songToTaskBefore = 0;
  int calPresses = 0, backs = 0;
  // Where the walk stands: a walker made afresh after the game's screen takes it on.
  int step = 0;
  // The step's game (the level, the section, the trainer) has begun.
  bool played = false;
  int clicks = 0;
  // The level is left with start once its first drill runs, and the walk ends back on Training.
  bool leaveMidway = false;
  int startHeld = -1;
  // The window is closed once the level's first drill runs.
  bool closeMidway = false;
  // The keyboard's guitar is pulled out once the level's first drill runs, then put back, the
  // dialog confirmed and the level left with start.
  bool pullMidway = false;
  std::string shots;  // the screens pictured, " a  b "

} gWalk;

CalibrationPanel* WalkTestPanel(const std::string& screen) {
  const char* name = screen == "calibration_video_screen"   ? "calibration_video_panel"
                     : screen == "calibration_audio_screen" ? "calibration_audio_panel"
                                                            : nullptr;
  return name ? ObjectDir::sMainDir->Find<CalibrationPanel>(name, false) : nullptr;
}

// Training's entries in turn; each step is done once its screen is left for Training again.
enum WalkStep { kTutorial, kCalibration, kDrumTrainer, kPractice, kFreeDrum, kWalked };
const char* const kWalkEntries[] = {"training_tutorials", "training_calibration", "training_drum_trainer",
                                    "training_practice", "training_free_drum"};
const char* const kWalkScreens[] = {"tutorial_screen", "calibration_screen", "drum_trainer_screen", "practice_screen",
                                    "free_drum_screen"};

class TrainingWalker : public Task {
  OBJ_ABSTRACT_CLASS(TrainingWalker)
  void Poll(float) override {
    // The level's passes are the song's, which its own hook clocks.
    if (InLevel()) return;
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 60000) TheDebug.Exit(2, true);
    if (mHeld > 0 && --mHeld == 0) WalkKey(0, mButton, false);
    if (mHeld > 0 || mMenu.Busy()) return;
    const std::string on = MenuScreenName();
    if (on != mOn) {
      mOn = on;
      mWait = 0;
      if (mShotWait >= kWalkShotAt - kWalkDrawn) GXHostSetExecutor(kGXHostNull);
      mShotWait = 0;
    }
    // Nothing is pressed on a menu screen until its picture is taken.
    if (Picture(on)) return;
    if (on == "title_screen" || on == "main_menu_screen") {
      if (TheProfileMgr && gWalk.step == kTutorial && !mInStep) gWalk.songToTaskBefore = TheProfileMgr->GetSongToTaskMgrMs(0);
      mMenu.Choose("main_training");
    } else if (on == "training_screen") {
      if (gWalk.backs < gWalk.step) {
        gWalk.backs++;
        gWalk.lines.push_back("back on training_screen");
      }
      if (gWalk.leaveMidway && gWalk.step > kTutorial) gWalk.step = kWalked;
      if (gWalk.step == kWalked) {
        gWalk.lines.push_back("training " + MenuEntries());
        TheDebug.Exit(0, true);
      } else if (mMenu.Choose(kWalkEntries[gWalk.step])) {
        mInStep = true;
      }
    } else if (mInStep && on == kWalkScreens[gWalk.step]) {
      mStill = 0;
      Step(on);
    } else if (gWalk.step == kCalibration) {
      Calibrate(on);
    } else if (gWalk.step == kDrumTrainer && on == "drum_trainer_game_screen") {
      Train();
    }
  }

  void Step(const std::string& on) {
    if (gWalk.step == kTutorial) {
      // Confirm the first level once; back on the list after it, back to Training.
      if (!mLevelPlayed && mWait++ == 30) Hold("a");
      if (mLevelPlayed && mWait == 30 && gWalk.leaveMidway) {
        UIPanel* menu = ObjectDir::sMainDir->Find<UIPanel>("tutorial_level_panel", false);
        PanelDir* dir = menu ? menu->LoadedDir() : nullptr;
        UILabel* label = dir ? dir->Find<UILabel>("message.lbl", false) : nullptr;
        gWalk.lines.push_back(std::string("tutorial message ") + (label && !label->TextToken().Null() ? label->TextToken().Str() : "none"));
      }
      if (mLevelPlayed && mWait++ == 30) Leave();
      return;
    }
    if (gWalk.step == kCalibration) {
      if (mCalibrated) {
        if (mWait++ == 30) Leave();
        return;
      }
      auto* welcome = ObjectDir::sMainDir->Find<UIPanel>("calibration_welcome_panel", false);
      ObjectDir* dir = welcome ? welcome->DataDir() : nullptr;
      UIList* modes = dir ? dir->Find<UIList>("modes.lst", false) : nullptr;
      if (modes && mWait++ > 20 && mMenu.StrumReady()) Hold(modes->SelectedPos() == 1 ? "a" : "dpdown");
      return;
    }
    if (gWalk.step == kPractice && !mLevelPlayed) {
      // The chorus (one section on from the verse), 80% (two speeds on from 100%), then played.
      static const char* const kChoice[] = {"option", "blue", "blue", "a"};
      if (mChosen < 4 && ++mWait > 30 && mMenu.StrumReady()) Hold(kChoice[mChosen++]);
      return;
    }
    if (gWalk.step == kDrumTrainer && !mLevelPlayed) {
      if (mWait++ == 30) Hold("a");
      return;
    }
    // Back from its game, or a screen only looked into: back to Training.
    if (mWait++ == 30) Leave();
  }

  // The trainer as it plays: its pattern copied ahead and its welcome spoken, then start.
  void Train() {
    DrumTrainerPanel* dt = TheDrumTrainerPanel;
    if (!dt) return;
    if (mWait++ == 60) {
      const bool spoken = dt->Handle(Message(Symbol("is_vo_playing")), true).Int() != 0;
      gWalk.lines.push_back(std::string("trainer ") + (dt->CopyPosition() > 0 ? "copied ahead" : "not copied") + ", " +
                            (spoken ? "speaking" : "silent"));
      Hold("start");
    }
  }

  // Each test started, then pressed once a beat 40 ms after it; both played, the welcome again.
  void Calibrate(const std::string& on) {
    CalibrationPanel* panel = WalkTestPanel(on);
    if (!panel) return;
    mWait = 0;
    if (on != mTestScreen) {
      mTestScreen = on;
      mStarted = false;
      mIdle = 0;
    }
    if (!mStarted) {
      if (panel->TestState() == CalibrationPanel::kIdle && ++mIdle > 20) {
        Hold("a");
        mStarted = true;
        mLastRep = -1;
        if (on == "calibration_audio_screen") mCalibrated = true;
      }
      return;
    }
    if (panel->TestState() != CalibrationPanel::kRunning) return;
    const float cycle = 755, sinceBeat = std::fmod(panel->GetAudioTimeMs() + cycle, cycle);
    const int rep = panel->GetTestRep();
    if (rep >= 5 && rep != mLastRep && sinceBeat >= kWalkLateMs && sinceBeat < cycle / 2) {
      mLastRep = rep;
      Hold("dpdown", 3);
      gWalk.calPresses++;
    }
  }

  // True while the screen's picture is still to be taken.
  bool Picture(const std::string& on) {
    if (gWalkShots.empty() || on.empty() || on == "title_screen" || on.find("game") != std::string::npos ||
        gWalk.shots.find(" " + on + " ") != std::string::npos || TheUI->InTransition()) {
      return false;
    }
    ++mShotWait;
    if (mShotWait == kWalkShotAt - kWalkDrawn) GXHostSetExecutor(kGXHostGL);
    if (mShotWait < kWalkShotAt) return true;
    gWalk.shots += " " + on + " ";
    VIHostWriteScanout((gWalkShots + "/" + on + ".png").c_str());
    GXHostSetExecutor(kGXHostNull);
    return false;
  }

  void Hold(const char* button, int passes = 6) {
    WalkKey(0, button, true);
    mButton = button;
    mHeld = passes;
  }
  void Leave() {
    Hold("b");
    gWalk.played = false;
    mLevelPlayed = false;
    gWalk.step++;
    mInStep = false;
    mWait = 0;
    mStill = 0;
  }

 public:
  MenuHands mMenu{0, WalkKey};
  int mChosen = 0, mPasses = 0, mHeld = 0, mWait = 0, mStill = 0, mIdle = 0, mLastRep = -1;
  bool mInStep = false, mLevelPlayed = false, mCalibrated = false, mStarted = false;
  const char* mButton = "a";
  int mShotWait = 0;
  std::string mTestScreen, mOn;
};
BEGIN_HANDLERS(TrainingWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(TrainingWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

TutorialHands& WalkHands() {
  static auto* sHands = new TutorialHands;
  return *sHands;
}

void StartWalker() {
  auto* walker = new TrainingWalker;
  // Back from the step's game: its menu again, the game played.
  walker->mInStep = gWalk.played;
  walker->mLevelPlayed = gWalk.played;
  TheTaskMgr.Start(walker, kTaskUISeconds, 0);
}

// Counts the practice metronome's clicks.
class WalkClicks : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    static const Symbol kMetronome("practice_metronome");
    if (msg->Size() >= 3 && msg->Sym(1) == kMetronome) gWalk.clicks++;
    return DataNode(0);
  }
};

void StartWalk() {
  GXHostSetExecutor(kGXHostNull);
  StartWalker();
  // The game's screen ends every task as it enters: the walker comes back with the game.
  HostSongSetEnterHook([] {
    WalkKey(0, "a", false);
    gWalk.played = true;
    static const char* const kGames[] = {"level begun", "", "trainer begun", "practice begun", ""};
    gWalk.lines.push_back(kGames[gWalk.step]);
    StartWalker();
  });
  HostSongSetPlayHook([] {
    if (gWalk.step == kPractice) {
      static WalkClicks* ear = nullptr;
      auto* metronome = ObjectDir::sMainDir->Find<MidiParser>("practice_metronome", false);
      if (metronome && !ear) {
        ear = new WalkClicks;
        metronome->AddSink(ear);
      }
    }
    if (!InLevel()) return;
    // The tutorial's clock is the machine's: a 60th of a second a pass, as the TV's frames.
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (gWalk.pullMidway) {
      if (gWalk.startHeld < 0 && TheGuitarTutorialPanel->IsTuning()) gWalk.startHeld = 0;
      if (gWalk.startHeld < 0) return;
      const int at = gWalk.startHeld++;
      if (at == 0) HostPadsUnseatKeyboard();
      // Confirmed a while after it is back, as a player would; the dialog holds till then.
      if (at == 30) {
        gWalk.lines.push_back(std::string("pulled: ") + (TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : "-"));
        HostPadsSeatKeyboard(HostPadAs::kGuitar);
      }
      if (at == 100) WalkKey(0, "a", true);
      if (at == 106) WalkKey(0, "a", false);
      if (at == 130) {
        const Symbol event = TheUIEventMgr ? TheUIEventMgr->CurrentEvent() : Symbol();
        gWalk.lines.push_back(std::string("put back: ") + (event.Null() ? "none" : event.Str()));
        WalkKey(0, "start", true);
      }
      if (at == 133) WalkKey(0, "start", false);
      return;
    }
    if (gWalk.closeMidway) {
      if (gWalk.startHeld < 0 && TheGuitarTutorialPanel->IsTuning()) {
        gWalk.startHeld = 0;
        OSHostPressPower();
      }
      return;
    }
    if (gWalk.leaveMidway) {
      if (gWalk.startHeld < 0 && TheGuitarTutorialPanel->IsTuning()) {
        gWalk.startHeld = 0;
        WalkKey(0, "start", true);
      } else if (gWalk.startHeld >= 0 && ++gWalk.startHeld == 3) {
        WalkKey(0, "start", false);
      }
      return;
    }
    WalkHands().Play(*TheGuitarTutorialPanel);
  });
}

std::string Profiled() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  return std::string("lesson ") + (p && p->IsLessonComplete(Symbol("tut_level_guitar")) ? "complete" : "not complete") +
         ", audio " + std::to_string(std::lround(TheFrontEndProfileMgr.GetAudioDelay())) + ", video " +
         std::to_string(std::lround(TheFrontEndProfileMgr.GetVideoDelay()));
}

void RecordWalk() {
  std::ofstream out(gAppRunResult);
  for (const std::string& l : gWalk.lines) out << l << "\n";
  for (const std::string& l : HostSongReport()) {
    if (l.find("practice of") != std::string::npos) out << l.substr(l.find("practice of")) << ", " << (gWalk.clicks > 0 ? "clicks" : "no clicks") << "\n";
  }
  out << "screen " << MenuScreenName() << "\n";
  out << Profiled() << "\n";
  out << "presses " << gWalk.calPresses << "\n";
  out << "clock " << std::lround(gWalk.songToTaskBefore) << " -> " << std::lround(TheProfileMgr ? TheProfileMgr->GetSongToTaskMgrMs(0) : 0)
      << "\n";
}

// The second start: the profile as loaded, and the song's offset of the game's clock.
float gSongOffset = 0;
void RecordAgain() {
  std::ofstream out(gAppRunResult);
  out << Profiled() << "\n";
  out << "song offset " << std::lround(gSongOffset) << ", profile's " << std::lround(TheProfileMgr ? TheProfileMgr->GetSongToTaskMgrMs(0) : 0)
      << "\n";
}
}  // namespace

TEST(TrainingWalk, EachTrainingScreenFromTheMenusAndWhatItLeavesKeptAcrossARestart) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir flash, shots;
  const char* keep = std::getenv("ZORA_KEEP_SHOT");
  gWalkShots = keep ? keep : shots.Path();
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_seat",
       "guitar=keyboard", "-host_frames", "60000"},
      RecordWalk, 0, "", StartWalk);
  gWalkShots.clear();
  // Each menu screen pictured, not black.
  for (const char* screen : {"main_menu_screen", "training_screen", "tutorial_screen", "calibration_screen",
                             "calibration_video_screen", "calibration_audio_screen", "drum_trainer_screen",
                             "practice_screen", "free_drum_screen"}) {
    SCOPED_TRACE(screen);
    GXHostImage img = ReadAppShot((keep ? std::string(keep) : shots.Path()) + "/" + screen + ".png");
    ASSERT_EQ(img.width, 608);
    size_t lit = 0;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) lit += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2] > 120;
    EXPECT_GT(lit, img.rgba.size() / 4 / 20) << "a twentieth of the picture lit at least";
  }
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_EQ(lines.size(), 15u) << all;
  const std::vector<std::string> walked = {
      "level begun",
      "back on training_screen",
      // the calibration
      "back on training_screen",
      "trainer begun",
      "trainer copied ahead, speaking",
      "back on training_screen",
      "practice begun",
      "back on training_screen",
      // free drumming
      "back on training_screen",
      "training training_tutorials training_practice training_drum_trainer training_free_drum training_calibration",
      "practice of chorus, 24.0 s to 40.0 s, at 80%, clicks",
      "screen training_screen",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), walked) << all;
  int audio = -1000, video = -1000, presses = 0, before = 0, after = 0;
  ASSERT_EQ(std::sscanf(lines[12].c_str(), "lesson complete, audio %d, video %d", &audio, &video), 2) << all;
  EXPECT_NEAR(video, kWalkLateMs, 17);
  EXPECT_NEAR(audio, kWalkLateMs + CalibrationPanel::kLoopPerceptualOffset, 17);
  ASSERT_EQ(std::sscanf(lines[13].c_str(), "presses %d", &presses), 1);
  EXPECT_EQ(presses, 64) << "both tests, each ended by its 32nd press";
  ASSERT_EQ(std::sscanf(lines[14].c_str(), "clock %d -> %d", &before, &after), 2);
  EXPECT_NE(before, after) << "the measured delays move the song's clock";

  // Started again on the same flash folder, with a song: the profile as it was left, and the song
  // runs on the game's clock moved by the delays.
  std::vector<std::string> again = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_song", "demo", "-host_seat",
       "guitar=auto", "-host_frames", "400"},
      RecordAgain, 0, "", [] {
        HostSongSetPlayHook([] {
          if (TheGame) gSongOffset = TheGame->GetSongToTaskMgrMs();
        });
      });
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], lines[12]) << "the profile after the restart";
  EXPECT_EQ(again[1], "song offset " + std::to_string(after) + ", profile's " + std::to_string(after));
}

namespace {
// A walk from the title on the keyboard's guitar as `how` asks, on the flash folder: its lines,
// and all of them joined for a failure's message.
std::vector<std::string> WalkAs(const std::string& flash, const WalkSeen& how, std::string& all) {
  gWalk = how;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", flash.c_str(), "-host_seat", "guitar=keyboard",
       "-host_frames", "30000"},
      RecordWalk, 0, "", StartWalk);
  gWalk = WalkSeen();
  all.clear();
  for (const std::string& l : lines) all += l + "\n";
  return lines;
}

WalkSeen Midway(bool WalkSeen::*leave, bool alsoLeave = false) {
  WalkSeen how;
  how.*leave = true;
  how.leaveMidway = how.leaveMidway || alsoLeave;
  return how;
}
}  // namespace

// Start pressed during the level's first drill: its menu comes back with nothing to tell, the
// lesson is not recorded, and Training answers again.
TEST(TrainingWalk, ATutorialLevelLeftMidwayRecordsNothing) {
  TempDir flash;
  std::string all;
  std::vector<std::string> lines = WalkAs(flash.Path(), Midway(&WalkSeen::leaveMidway), all);
  ASSERT_EQ(lines.size(), 8u) << all;
  EXPECT_EQ(lines[0], "level begun");
  EXPECT_EQ(lines[1], "tutorial message none");
  EXPECT_EQ(lines[2], "back on training_screen");
  EXPECT_EQ(lines[4], "screen training_screen");
  EXPECT_EQ(lines[5], "lesson not complete, audio 0, video 0");
}

// The window closed during the level's first drill: the program ends, and started again on the
// same flash folder its profile has no lesson done; Training's menu answers again.
TEST(TrainingWalk, ATutorialLevelEndedByClosingTheWindowRecordsNothing) {
  TempDir flash;
  std::string all;
  std::vector<std::string> lines = WalkAs(flash.Path(), Midway(&WalkSeen::closeMidway), all);
  ASSERT_GE(lines.size(), 2u) << all;
  EXPECT_EQ(lines[0], "level begun") << all;
  EXPECT_EQ(lines[1], "screen guitar_tutorial_screen") << "the program ended in the level";
  std::vector<std::string> again = WalkAs(flash.Path(), Midway(&WalkSeen::leaveMidway), all);
  ASSERT_EQ(again.size(), 8u) << all;
  EXPECT_EQ(again[0], "level begun");
  EXPECT_EQ(again[2], "back on training_screen");
  EXPECT_EQ(again[5], "lesson not complete, audio 0, video 0");
}

// The keyboard's guitar pulled out during the level's first drill: the "pad_lost" dialog stands
// over it until the controller is back and confirm is pressed; start then leaves the level with
// nothing recorded, and Training answers.
TEST(TrainingWalk, ATutorialLevelsControllerPulledAndPutBackThenLeftRecordsNothing) {
  TempDir flash;
  std::string all;
  std::vector<std::string> lines = WalkAs(flash.Path(), Midway(&WalkSeen::pullMidway, true), all);
  ASSERT_EQ(lines.size(), 10u) << all;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"level begun", "pulled: pad_lost", "put back: none", "tutorial message none",
                                      "back on training_screen"}))
      << all;
  EXPECT_EQ(lines[6], "screen training_screen");
  EXPECT_EQ(lines[7], "lesson not complete, audio 0, video 0");
}

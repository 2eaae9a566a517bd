// The latency calibration as a player goes through it on a controller: the welcome's manual mode,
// the video test and then the audio test, each press made 40 ms after the beat the test's clock
// (the metronome's play time) has reached; the delays the two tests measured are the profile's
// once the welcome is back. A test cancelled midway keeps the delays as they were. The pictures
// of the welcome and of the video test against golden ones (tests/data/golden/
// calibration_welcome.png and calibration_video.png; ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/CalibratedGem.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr float kCalLateMs = 40;
int gCalPad = -1;
// Cancel the video test after this many presses (0: play both tests through).
int gCalCancelAfter = 0;
// The hand is the keyboard's guitar (seated) rather than a virtual game controller.
bool gCalOnKeys = false;
void CalButton(int pad, const char* button, bool down) {
  if (!gCalOnKeys) {
    HostVirtualPadButton(pad, button, down);
    return;
  }
  // The keyboard profile's keys, by USB usage: 1 confirms, 2 goes back, Down and Up strum.
  const int usage = std::string(button) == "a"        ? 0x1E
                    : std::string(button) == "b"      ? 0x1F
                    : std::string(button) == "dpdown" ? 0x51
                                                      : 0x52;
  HostKeysPushKey(usage, down, false);
}
// The welcome's row chosen: 1 the manual tests, 2 entering the numbers.
int gCalMode = 1;
// The first test starts no earlier than this pass, and the welcome is left at half of it.
int gCalStartAt = 0;
// What the hand did: the tests started, the presses made in them, the cancels.
int gCalTests = 0, gCalPresses = 0, gCalCancels = 0;

std::string CalScreenName() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen && screen->Name() ? screen->Name() : "-";
}

CalibrationPanel* CalTestPanel() {
  const std::string screen = CalScreenName();
  const char* name = screen == "calibration_video_screen"   ? "calibration_video_panel"
                     : screen == "calibration_audio_screen" ? "calibration_audio_panel"
                                                            : nullptr;
  return name ? ObjectDir::sMainDir->Find<CalibrationPanel>(name, false) : nullptr;
}

// Takes the menus on the title, goes to the welcome, chooses the manual mode and plays each test
// a press a beat, 40 ms late; a press is held for two passes.
class Calibrator : public Task {
  OBJ_ABSTRACT_CLASS(Calibrator)
  void Poll(float) override {
    ++mPass;
    if (mHeld && --mHeld == 0) {
      CalButton(gCalPad, mButton, false);
      mRest = mRestAfter;
    }
    if (mRest > 0) mRest--;
    if (mHeld || mRest || mPass < 40 || TheUI->InTransition() || TheUI->InComponentSelect()) return;
    const std::string screen = CalScreenName();
    // The title's first press takes the menus and opens the main menu; the test goes to the
    // welcome from there.
    if (screen == "title_screen" || screen == "main_menu_screen") {
      if (!(TheInputMgr && TheInputMgr->GetUser())) {
        Press("a");
      } else if (!mWentToWelcome) {
        mWentToWelcome = true;
        TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("calibration_screen", false), false, false);
      }
      return;
    }
    if (screen == "calibration_screen") {
      // Ended once the delays the tests stored are saved, for the next start to find them.
      if (mTestsPlayed > 0 && ++mWelcomePasses > 30 && !SaveJobsBusy() &&
          !TheFrontEndProfileMgr.GlobalOptionsNeedsSave()) {
        TheDebug.Exit(0, true);
        return;
      }
      if (mTestsPlayed > 0 || mPass < gCalStartAt / 2) return;
      auto* welcome = ObjectDir::sMainDir->Find<UIPanel>("calibration_welcome_panel", false);
      ObjectDir* dir = welcome ? welcome->DataDir() : nullptr;
      UIList* modes = dir ? dir->Find<UIList>("modes.lst", false) : nullptr;
      if (!modes) return;
      Press(modes->SelectedPos() == gCalMode ? "a" : "dpdown");
      return;
    }
    if (screen == "calibration_numbers_screen") {
      // Up three times, right twice, then back to the welcome.
      static const char* const kKeys[] = {"dpup", "dpup", "dpup", "dpright", "dpright", "b"};
      if (mNumberKeys < 6) Press(kKeys[mNumberKeys++]);
      mTestsPlayed = 1;
      return;
    }
    CalibrationPanel* panel = CalTestPanel();
    if (!panel) return;
    if (screen != mTestScreen) {
      mTestScreen = screen;
      mStarted = false;
      mPresses = 0;
    }
    if (!mStarted) {
      if (panel->TestState() == CalibrationPanel::kIdle && ++mIdlePasses > 20 && mPass >= gCalStartAt) {
        Press("a");
        mStarted = true;
        mIdlePasses = 0;
        mTestsPlayed++;
        gCalTests++;
        mLastRep = -1;
      }
      return;
    }
    if (panel->TestState() != CalibrationPanel::kRunning) {
      // Cancelled: back to the welcome once the panel rests.
      if (gCalCancelAfter && mPresses >= gCalCancelAfter && panel->TestState() == CalibrationPanel::kIdle) Press("b");
      return;
    }
    const int rep = panel->GetTestRep();
    const float cycle = 755;
    const float sinceBeat = std::fmod(panel->GetAudioTimeMs() + cycle, cycle);
    if (rep >= 5 && rep != mLastRep && sinceBeat >= kCalLateMs && sinceBeat < cycle / 2) {
      mLastRep = rep;
      if (gCalCancelAfter && mPresses >= gCalCancelAfter) {
        Press("b");
        gCalCancels++;
      } else {
        // An unpaced run's passes come faster than real time; the metronome's time goes by the
        // passes, so the wait in Press moves no press off its beat.
        Press("dpdown", 3, 0);
        mPresses++;
        gCalPresses++;
      }
    }
  }
  // A menu press is held a while and rested after; a test's press only briefly, so the next beat
  // finds the hand free.
  void Press(const char* button, int held = 6, int rest = 6) {
    // The menus take two strums (the d-pad's up and down) within 50 ms of real time for one.
    std::this_thread::sleep_until(mLastStrum + std::chrono::milliseconds(80));
    mLastStrum = std::chrono::steady_clock::now();
    CalButton(gCalPad, button, true);
    mButton = button;
    mHeld = held;
    mRestAfter = rest;
  }

 public:
  int mNumberKeys = 0;
  int mPass = 0, mHeld = 0, mRest = 0, mRestAfter = 0, mTestsPlayed = 0, mWelcomePasses = 0, mIdlePasses = 0, mLastRep = -1, mPresses = 0;
  bool mWentToWelcome = false, mStarted = false;
  const char* mButton = "a";
  std::chrono::steady_clock::time_point mLastStrum;
  std::string mTestScreen;
};
BEGIN_HANDLERS(Calibrator)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(Calibrator)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

Task* gCalibrator = nullptr;
void PlugAndCalibrate() {
  gCalTests = gCalPresses = gCalCancels = 0;
  // The keyboard's seat opened the host's controllers already.
  if (!gCalOnKeys) {
    gCalPad = HostVirtualPadAttach("Zora Test Gamepad");
    HostControllersInit();
  }
  gCalibrator = new Calibrator;
  TheTaskMgr.Start(gCalibrator, kTaskUISeconds, 0);
}

void RecordDelays() {
  // A run that ends by its frames still has the hand in the task list.
  delete gCalibrator;
  gCalibrator = nullptr;
  std::ofstream out(gAppRunResult);
  out << "screen " << CalScreenName() << "\n";
  out << "audio " << std::lround(TheFrontEndProfileMgr.GetAudioDelay()) << "\n";
  out << "video " << std::lround(TheFrontEndProfileMgr.GetVideoDelay()) << "\n";
  out << "tests " << gCalTests << " presses " << gCalPresses << " cancels " << gCalCancels << "\n";
}
}  // namespace

// Pressing 40 ms after every beat: the video delay is 40 ms, give or take the frame in which a
// press is read; the audio test's presses, made alike, less the clap's perceptual offset (the ear
// hears a click 6 ms sooner).
TEST(CalibrationScreens, TheManualTestsPlayedLateStoreTheirDelaysInTheProfile) {
  TempDir dir;
  gCalCancelAfter = 0;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames", "9000"},
      RecordDelays, 0, "", PlugAndCalibrate, false);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen calibration_screen");
  // Both tests, each ended by its 32nd press.
  EXPECT_EQ(lines[3], "tests 2 presses 64 cancels 0");
  const int audio = std::stoi(lines[1].substr(6)), video = std::stoi(lines[2].substr(6));
  EXPECT_NEAR(video, kCalLateMs, 17);
  EXPECT_NEAR(audio, kCalLateMs + CalibrationPanel::kLoopPerceptualOffset, 17);
}

namespace {
// Both tests played on the keyboard's guitar, seated for the menus, on the flash folder.
std::vector<std::string> CalibrateOnKeys(const std::string& flash) {
  gCalOnKeys = true;
  std::vector<std::string> lines = RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand",
                                                    flash.c_str(), "-host_seat", "guitar=keyboard", "-host_frames",
                                                    "9000"},
                                                   RecordDelays, 0, "", PlugAndCalibrate, false);
  gCalOnKeys = false;
  return lines;
}
}  // namespace

// The same on the keyboard's guitar, seated for the menus.
TEST(CalibrationScreens, TheManualTestsPlayedOnTheKeyboardStoreTheirDelays) {
  TempDir dir;
  std::vector<std::string> lines = CalibrateOnKeys(dir.Path());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen calibration_screen");
  EXPECT_EQ(lines[3], "tests 2 presses 64 cancels 0");
  EXPECT_NEAR(std::stoi(lines[2].substr(6)), kCalLateMs, 17);
  EXPECT_NEAR(std::stoi(lines[1].substr(6)), kCalLateMs + CalibrationPanel::kLoopPerceptualOffset, 17);
}

// Calibrated on the keyboard, then the program started again on the same flash folder: the
// profile holds both delays, and the demo played then is drawn and judged with them. Its gem
// crosses the now bar the audio delay later in the mix and the video delay sooner on the screen,
// and keyed the audio delay late it is judged as if keyed on time.
TEST(CalibrationScreens, TheDelaysKeptAcrossARestartJudgeTheNextSong) {
  TempDir dir;
  std::vector<std::string> lines = CalibrateOnKeys(dir.Path());
  ASSERT_EQ(lines.size(), 4u);
  ASSERT_EQ(lines[3], "tests 2 presses 64 cancels 0");
  const int audio = std::stoi(lines[1].substr(6)), video = std::stoi(lines[2].substr(6));
  ASSERT_GT(audio, 10);
  ASSERT_GT(video, 10);
  const calibrated_gem::CalibratedRun played = calibrated_gem::PlayCalibrated(float(audio), false, dir.Path());
  EXPECT_NEAR(played.delay, audio, 1) << "the restarted game's profile";
  EXPECT_NEAR(played.cross, calibrated_gem::kCalGemMs + audio - video, 1000.0f / 60);
  ASSERT_GT(played.judged, -1000) << "keyed as late as measured, the gem is a hit";
  EXPECT_NEAR(played.judged, played.press - audio - calibrated_gem::kCalGemMs, 2);
}

// Entering the numbers: the d-pad moves each delay a millisecond a press.
TEST(CalibrationScreens, TheNumbersEnteredByHandAreTheProfilesDelays) {
  TempDir dir;
  gCalMode = 2;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames", "9000"},
      RecordDelays, 0, "", PlugAndCalibrate, false);
  gCalMode = 1;
  EXPECT_EQ(lines, (std::vector<std::string>{"screen calibration_screen", "audio 3", "video 2",
                                             "tests 0 presses 0 cancels 0"}));
}

TEST(CalibrationScreens, ATestCancelledMidwayKeepsTheDelays) {
  TempDir dir;
  gCalCancelAfter = 10;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames", "9000"},
      RecordDelays, 0, "", PlugAndCalibrate, false);
  gCalCancelAfter = 0;
  EXPECT_EQ(lines, (std::vector<std::string>{"screen calibration_screen", "audio 0", "video 0",
                                             "tests 1 presses 10 cancels 1"}));
}

// The video test's screen is shot before its start, while the ball rests on the line: where a
// running test stands at a pass depends on how soon the controller's presses are read.
TEST(CalibrationScreens, TheWelcomeAndTheVideoTestAsDrawn) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gCalCancelAfter = 0;
  gCalStartAt = 400;
  const std::string welcome = dir.File("welcome.png"), video = dir.File("video.png");
  RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(),
                   "-host_frames", "9000", "-host_shot_lead", "20", "-host_shot_at", "180", welcome.c_str(),
                   "-host_shot_at", "380", video.c_str()},
                  RecordDelays, 0, "", PlugAndCalibrate, false);
  gCalStartAt = 0;
  // The run is on the host's clock: the menu background's light beams drift a few levels with the
  // machine's load.
  EXPECT_TRUE(MatchesGolden("calibration_welcome", ReadAppShot(welcome), 12, 0.01));
  EXPECT_TRUE(MatchesGolden("calibration_video", ReadAppShot(video), 12, 0.01));
}

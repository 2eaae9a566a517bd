// Free drumming as the training menu reaches it: its screen over the menus' background, the
// drummer's own controller made for the player taking part, and the metronome's clicks at the
// screen's tempo once it is switched on (on the menus' clock: the run keeps real time). A drum
// kit's pad hits sound the kit's drums in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MixLevel.h"
#include "frontend/trainer/FreestylePanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

namespace {
constexpr int kFreeGoTo = 30, kFreeMetronomeOn = 60, kFreeShot = 140;
int gFreeClicks = 0;

FreestylePanel* FreePanel() { return ObjectDir::sMainDir->Find<FreestylePanel>("free_drum_panel", false); }

class FreeDrumVisitor : public Task {
  OBJ_ABSTRACT_CLASS(FreeDrumVisitor)
  void Poll(float) override {
    int pass = ++mPass;
    if (pass == kFreeGoTo) {
      // The player of the menus takes the drums, as the band's set-up would seat them.
      BandUser* user = TheBandUserMgr->GetLocalBandUsers()[0];
      user->SetTrackType(kTrackDrum);
      TheBandUserMgr->SetSlot(user->GetUserGuid(), 0);
      TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("free_drum_screen", false), false, false);
    }
    if (pass == kFreeMetronomeOn && FreePanel()) FreePanel()->Handle(Message(Symbol("set_metronome"), 1), true);
    if (pass > kFreeMetronomeOn && FreePanel() && FreePanel()->MetronomeTimer() > mLastTimer) gFreeClicks++;
    if (FreePanel()) mLastTimer = FreePanel()->MetronomeTimer();
    if (pass == kFreeShot) End();
  }
  int mPass = 0;
  float mLastTimer = 0;
};
BEGIN_HANDLERS(FreeDrumVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(FreeDrumVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void FreeVisit() { TheTaskMgr.Start(new FreeDrumVisitor, kTaskUISeconds, 0); }

void RecordFreeDrum() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  FreestylePanel* panel = FreePanel();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  out << "controller " << (panel && panel->Controller() ? "made" : "none") << ", beat "
      << MakeString("%.2f s", panel ? panel->BeatPeriod() : 0.0f) << ", clicks " << (gFreeClicks > 0 ? "heard" : "none") << "\n";
}
}  // namespace

TEST(FreeDrumScreen, ThePlayersKitAndTheMetronomeOverTheMenus) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png"), at = std::to_string(kFreeShot - 10), frames = std::to_string(kFreeShot + 1);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "null", "-host_nand", dir.Path().c_str(), "-host_frames", frames.c_str(),
       "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str()},
      RecordFreeDrum, 0, "", FreeVisit);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "screen free_drum_screen");
  EXPECT_EQ(lines[1], "controller made, beat 0.60 s, clicks heard");
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  if (const char* keep = std::getenv("ZORA_KEEP_SHOT")) std::system((std::string("cp ") + shot + " " + keep).c_str());
}

namespace {
// The kit's passes: the menus taken with the kit's confirm, free drumming gone to, then the
// yellow pad and the kick hit together, once.
constexpr int kKitTakeMenus = 20, kKitGoTo = 40, kKitHit = 120, kKitEnd = 200;
int gKitPad = -1;

class KitVisitor : public Task {
  OBJ_ABSTRACT_CLASS(KitVisitor)
  void Poll(float) override {
    const int pass = ++mPass;
    if (pass == kKitTakeMenus) HostVirtualPadButton(gKitPad, "b", true);
    if (pass == kKitTakeMenus + 2) HostVirtualPadButton(gKitPad, "b", false);
    if (pass == kKitGoTo) {
      BandUser* user = TheBandUserMgr->GetLocalBandUsers()[0];
      user->SetTrackType(kTrackDrum);
      TheBandUserMgr->SetSlot(user->GetUserGuid(), 0);
      TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("free_drum_screen", false), false, false);
    }
    if (pass == kKitHit) {
      HostVirtualPadButton(gKitPad, "y", true);
      HostVirtualPadButton(gKitPad, "leftshoulder", true);
    }
    if (pass == kKitHit + 2) {
      HostVirtualPadButton(gKitPad, "y", false);
      HostVirtualPadButton(gKitPad, "leftshoulder", false);
    }
    if (pass == kKitEnd) End();
  }
  int mPass = 0;
};
BEGIN_HANDLERS(KitVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(KitVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void KitVisit() {
  gKitPad = HostVirtualPadAttach("Zora Test Drum");
  HostControllersInit();
  TheTaskMgr.Start(new KitVisitor, kTaskUISeconds, 0);
}

void RecordKit() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  FreestylePanel* panel = FreePanel();
  out << "screen " << (screen ? screen->Name() : "-") << ", controller " << (panel && panel->Controller() ? "made" : "none") << "\n";
}

// The mix's level over passes [from, to) of 800 stereo frames.
double KitLevel(const std::string& wav, int from, int to) { return MixLevel(wav, int64_t(from) * 800, int64_t(to) * 800); }
}  // namespace

TEST(FreeDrumScreen, AKitsPadHitsSoundItsDrumsInTheMix) {
  TempDir dir;
  const std::string mix = dir.File("mix.wav"), audio = "pump:" + mix, frames = std::to_string(kKitEnd + 1);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", audio.c_str(), "-host_nand", dir.Path().c_str(), "-host_frames", frames.c_str()},
      RecordKit, 0, "", KitVisit);
  ASSERT_EQ(lines, std::vector<std::string>{"screen free_drum_screen, controller made"});
  // The screen's own sounds (the menus' music, the clicks of a metronome) stay well under the
  // drums struck together: the loudest tenth of a second of the second before the hit, against
  // the hit's.
  double before = 0;
  for (int p = kKitHit - 60; p < kKitHit; p += 5) before = std::max(before, KitLevel(mix, p, p + 5));
  EXPECT_GT(KitLevel(mix, kKitHit, kKitHit + 5), 3 * before) << "before the hit " << before;
}

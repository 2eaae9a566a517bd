// Free drumming as the training menu reaches it: its screen over the menus' background, the
// drummer's own controller made for the player taking part, and the metronome's clicks at the
// screen's tempo once it is switched on (on the menus' clock: the run keeps real time).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "frontend/trainer/FreestylePanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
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

// The accomplishments' screen as a player reaches it: from the title, the main menu's
// Accomplishments entry opens it, over the menus' background. The profile has earned two goals
// beforehand, so the list shows the unearned ones first (the secret ones after them) and the
// earned ones last, each row with its medal, title, how-to or description and meter; the selected
// set lists its songs, the one played marked done. Its picture
// against a golden one (tests/data/golden/menu_accomplishments.png; ZORA_UPDATE_GOLDEN=1 writes it
// afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/AccomplishmentPanel.h"
#include "frontend/ProfileMgr.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kVisitEarn = 20, kVisitPress = 40, kVisitStill = 70;
int gVisitorPad = -1;
std::string gVisitorShot;

class AccomplishmentVisitor : public Task {
  OBJ_ABSTRACT_CLASS(AccomplishmentVisitor)
  void Poll(float) override {
    // The manual clock moves a sixtieth of a second a pass, so that the menus' cursor moves as on
    // the TV.
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    int pass = ++mPass;
    // Straight into the profile, so that no notice lies over the list in the picture.
    if (pass == kVisitEarn && TheFrontEndProfileMgr.TheProfile()) {
      TheFrontEndProfileMgr.TheProfile()->EarnAccomplishment(Symbol("acc_first_gig"));
      TheFrontEndProfileMgr.TheProfile()->EarnAccomplishment(Symbol("acc_guitar_career"));
      // A band result of the demo song (id 1): the garage set's first song is done.
      TheFrontEndProfileMgr.TheProfile()->GetSongStatus()->UpdateSong(1, kScoreBand, 5000, 3, 2, 5, true);
    }
    if (pass < kVisitPress || mMenu.Busy()) return;
    if (MenuScreenName() == "accomplishments_screen") {
      if (++mStill == kVisitStill) {
        VIHostWriteScanout(gVisitorShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    mMenu.Choose("main_accomplishments");
  }
  int mPass = 0, mStill = 0;
  MenuHands mMenu{gVisitorPad};
};
BEGIN_HANDLERS(AccomplishmentVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(AccomplishmentVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugAndVisit() {
  gVisitorPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new AccomplishmentVisitor, kTaskUISeconds, 0);
}

// The screen, the selected accomplishment and the list's first rows in order.
void RecordPanel() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  auto* panel = ObjectDir::sMainDir->Find<AccomplishmentPanel>("accomplishment_panel", false);
  out << "selected " << (panel ? panel->SelectedAccomplishment().Str() : "-") << "\n";
  const AccomplishmentProvider* rows = panel ? panel->ListProvider() : nullptr;
  out << "rows";
  if (rows) {
    for (Symbol n : rows->Names()) out << " " << n.Str();
  }
  out << "\n";
}
}  // namespace

TEST(AccomplishmentPanel, TheMainMenusEntryOpensTheListUnearnedFirstSecretAfterEarnedLast) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png");
  gVisitorShot = shot;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       "3000"},
      RecordPanel, 0, "", PlugAndVisit);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "screen accomplishments_screen");
  EXPECT_EQ(lines[1], "selected acc_garage_set");
  // Not earned and not secret, in the configuration's order; then the secret ones (whose
  // prerequisites are not earned); the earned ones last.
  EXPECT_EQ(lines[2].rfind("rows acc_garage_set acc_demo_five_stars acc_crowd_pleaser", 0), 0u) << lines[2];
  const std::string tail = " acc_photoalbum_all acc_first_gig acc_guitar_career";
  ASSERT_GE(lines[2].size(), tail.size());
  EXPECT_EQ(lines[2].substr(lines[2].size() - tail.size()), tail) << lines[2];
  EXPECT_LT(lines[2].find("acc_story_garage_played"), lines[2].find("acc_garage_challenge"))
      << "the challenge waits, secret, for the garage's first show";
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menu_accomplishments", img, 4, 0.01));
}

// The front end as a player meets it: the program starts on the title screen, a press on a game
// controller makes its player the one who drives the menus, and pulling that controller out brings
// up the "pad_lost" dialog over the title, drawn on the software rasteriser against a golden
// picture (tests/data/golden/menu_pad_lost.png; ZORA_UPDATE_GOLDEN=1 writes it afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kPress = 40, kRelease = 42, kPull = 60, kShot = 90;
int gPad = -1;

// Presses A on the controller, lets go, then pulls it out, at fixed passes of the main loop.
class MenuPlayer : public Task {
  OBJ_ABSTRACT_CLASS(MenuPlayer)
  void Poll(float) override {
    int pass = ++mPass;
    if (pass == kPress) HostVirtualPadButton(gPad, "a", true);
    if (pass == kRelease) HostVirtualPadButton(gPad, "a", false);
    if (pass == kPull) {
      HostVirtualPadDetach(gPad);
      End();
    }
  }
  int mPass = 0;
};
BEGIN_HANDLERS(MenuPlayer)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MenuPlayer)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugAndPlay() {
  gPad = HostVirtualPadAttach("Zora Test Gamepad");
  // A headless run opens no controllers of its own.
  HostControllersInit();
  TheTaskMgr.Start(new MenuPlayer, kTaskUISeconds, 0);
}

void RecordMenus() {
  std::ofstream out(gAppRunResult);
  out << "ui " << TheUI->ClassName().Str() << "\n";
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  out << "event " << TheUIEventMgr->CurrentEvent().Str() << "\n";
  UIPanel* dialog = TheBandUI->EventDialog();
  out << "dialog " << (dialog && dialog->GetState() == UIPanel::kUp ? "up" : "down") << "\n";
  BandUser* user = TheInputMgr->GetUser();
  out << "user " << (user ? user->UserName().c_str() : "-") << "\n";
}
}  // namespace

TEST(MenuDialog, APulledControllerBringsUpPadLostOverTheTitle) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("pad_lost.png");
  std::string at = std::to_string(kShot), frames = std::to_string(kShot + 1);
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_frames", frames.c_str(),
                       "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str()},
                      RecordMenus, 0, "", PlugAndPlay);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ui BandUI");
  EXPECT_EQ(lines[1], "screen title_screen");
  EXPECT_EQ(lines[2], "event pad_lost");
  EXPECT_EQ(lines[3], "dialog up");
  EXPECT_EQ(lines[4].rfind("user Player", 0), 0u) << lines[4];
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  // The dialog's title in yellow across the middle of the screen.
  int yellow = 0;
  for (int y = img.height / 3; y < img.height / 2; y++) {
    for (int x = img.width / 4; x < img.width * 3 / 4; x++) {
      const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
      yellow += p[0] > 180 && p[1] > 150 && p[2] < 90;
    }
  }
  EXPECT_GT(yellow, 200);
  EXPECT_TRUE(MatchesGolden("menu_pad_lost", img, 4, 0.01));
}

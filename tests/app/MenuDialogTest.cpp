// The front end as a player meets it: the program starts on the title screen, whose help bar
// shows the button icons of the controllers in play beside its legend; a press on a game
// controller makes its player the one who drives the menus, and pulling that controller out brings
// up the "pad_lost" dialog over the title. Both are drawn on the software rasteriser against
// golden pictures (tests/data/golden/menu_*.png; ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UILabel.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kPress = 40, kRelease = 42, kPull = 60, kShot = 90;
int gPad = -1;

// Presses B on the controller (which takes the menus but leaves the title, where confirm would
// open the main menu), lets go, then pulls it out, at fixed passes of the main loop.
class MenuPlayer : public Task {
  OBJ_ABSTRACT_CLASS(MenuPlayer)
  void Poll(float) override {
    int pass = ++mPass;
    if (pass == kPress) HostVirtualPadButton(gPad, "b", true);
    if (pass == kRelease) HostVirtualPadButton(gPad, "b", false);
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

// Runs the program headless on the software rasteriser until just past frame `at`, recording the
// lines `record` writes as it ends and the picture of frame `at`.
std::vector<std::string> RunAndShoot(int at, Debug::ExitCallbackFunc* record, void (*started)(), GXHostImage& img) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png");
  std::string atArg = std::to_string(at), frames = std::to_string(at + 1);
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_frames", frames.c_str(),
                       "-host_shot_lead", "20", "-host_shot_at", atArg.c_str(), shot.c_str()},
                      record, 0, "", started);
  img = ReadAppShot(shot);
  return lines;
}

// The pixels of the picture's rectangle [x0, x1) x [y0, y1) the test passes.
template <typename Test>
int CountPixels(const GXHostImage& img, int x0, int x1, int y0, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) n += test(&img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4]) ? 1 : 0;
  }
  return n;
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
  GXHostImage img;
  std::vector<std::string> lines = RunAndShoot(kShot, RecordMenus, PlugAndPlay, img);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ui BandUI");
  EXPECT_EQ(lines[1], "screen title_screen");
  EXPECT_EQ(lines[2], "event pad_lost");
  EXPECT_EQ(lines[3], "dialog up");
  EXPECT_EQ(lines[4].rfind("user Player", 0), 0u) << lines[4];
  ASSERT_EQ(img.width, 608);
  // The dialog's title in yellow across the middle of the screen.
  EXPECT_GT(CountPixels(img, img.width / 4, img.width * 3 / 4, img.height / 3, img.height / 2,
                        [](const uint8_t* p) { return p[0] > 180 && p[1] > 150 && p[2] < 90; }),
            200);
  EXPECT_TRUE(MatchesGolden("menu_pad_lost", img, 4, 0.01));
}

namespace {
void PlugGamepadAndDrums() {
  HostVirtualPadAttach("Zora Test Gamepad");
  HostVirtualPadAttach("Zora Test Drum Kit");
  HostControllersInit();
}

void RecordHelpBar() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  HelpBarPanel* bar = TheBandUI->HelpBar();
  HelpBarWidget* confirm = bar ? bar->FindWidget(Symbol("confirm")) : nullptr;
  out << "confirm " << (confirm && confirm->Shown() ? confirm->CurrentText().ForceSym().Str() : "-") << "\n";
  for (HelpBarWidget::Icon i : {HelpBarWidget::kIconFret, HelpBarWidget::kIconDrum, HelpBarWidget::kIconVocal}) {
    UILabel* icon = confirm ? confirm->IconLabel(i) : nullptr;
    out << "icon " << (icon && icon->Showing() ? "shown" : "hidden") << "\n";
  }
}
}  // namespace

TEST(MenuDialog, TheTitlesHelpBarShowsTheButtonsOfTheControllersInPlay) {
  GXHostImage img;
  std::vector<std::string> lines = RunAndShoot(80, RecordHelpBar, PlugGamepadAndDrums, img);
  // The remote counts as a guitar: its fret icon (the A button) and the kit's pad show; no singer.
  EXPECT_EQ(lines, (std::vector<std::string>{"screen title_screen", "confirm helpbar_start", "icon shown",
                                             "icon shown", "icon hidden"}));
  ASSERT_EQ(img.width, 608);
  // The icons' green in the bar's left end.
  EXPECT_GT(CountPixels(img, 0, img.width / 6, img.height * 9 / 10, img.height,
                        [](const uint8_t* p) { return p[1] > 150 && p[0] < 120 && p[2] < 120; }),
            60);
  EXPECT_TRUE(MatchesGolden("menu_title_helpbar", img, 4, 0.01));
}

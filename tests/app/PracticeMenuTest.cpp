// Practice as the training menu reaches it: its menu over the menus' background, the option
// button choosing the demo song's chorus, and confirm playing that section on the practice mode's in-game screen
// by the player of the menus, who comes back to the menu once it is over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
// Drives the practice menu with a scripted virtual pad and checks what the run leaves behind. A
// task counts its polls and, at fixed passes, presses buttons, switches to the practice screen and
// notes which screen is up. The recorder then writes that note, the screen current when it runs
// and the song report to the results file, whose lines the test checks by position. The pass
// numbers must keep their order, with more than two passes between presses.
constexpr int kPracticeTakeMenus = 20, kGoToPractice = 40, kPracticeDown = 80, kPracticeShot = 100, kPracticeConfirm = 110;
int gPracticePad = -1;
std::string gPracticeMenu;

// Meant to be called on every pass: the button goes down when pass equals at and up two passes
// later, so a press at 80 is let go at 82.
void PracticePress(int pass, int at, const char* button) {
  if (pass == at) HostVirtualPadButton(gPracticePad, button, true);
  if (pass == at + 2) HostVirtualPadButton(gPracticePad, button, false);
}

class PracticeMenuVisitor : public Task {
  OBJ_ABSTRACT_CLASS(PracticeMenuVisitor)
  void Poll(float) override {
    int pass = ++mPass;
    PracticePress(pass, kPracticeTakeMenus, "a");
    if (pass == kGoToPractice) TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("practice_screen", false), false, false);
    PracticePress(pass, kPracticeDown, "x");
    // Noted on the pass that presses confirm, before the press, so it names the screen the confirm
    // acts on.
    if (pass == kPracticeConfirm) gPracticeMenu = TheUI->CurrentScreen() ? TheUI->CurrentScreen()->Name() : "-";
    PracticePress(pass, kPracticeConfirm, "a");
    // Confirm is let go by the call above on this same pass, 112; ending any earlier would leave
    // the button held.
    if (pass == kPracticeConfirm + 2) End();
  }
  int mPass = 0;
};
BEGIN_HANDLERS(PracticeMenuVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(PracticeMenuVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugAndVisitPractice() {
  // The pad number has to be set before the visitor starts, since its presses use it.
  gPracticePad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new PracticeMenuVisitor, kTaskUISeconds, 0);
}

void RecordPracticeMenu() {
  std::ofstream out(gAppRunResult);
  out << "menu " << gPracticeMenu << "\n";
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

TEST(PracticeMenu, TheChosenSectionIsPlayedAndTheMenuComesBack) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("practice.png"), at = std::to_string(kPracticeShot);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames", "6000",
       "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str()},
      RecordPracticeMenu, 0, "", PlugAndVisitPractice);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "menu practice_screen");
  // Back on the menu after the section.
  EXPECT_EQ(lines[1], "screen practice_screen");
  // The recorder's own two lines come first, so index 3 is the song report's second line.
  EXPECT_NE(lines[3].find("practice of chorus"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("at 100%"), std::string::npos) << lines[3];
  // Only the picture's width is checked here, not its contents.
  EXPECT_EQ(ReadAppShot(shot).width, 608);
  if (const char* keep = std::getenv("ZORA_KEEP_SHOT")) std::system((std::string("cp ") + shot + " " + keep).c_str());
}

// The drum trainer as the training menu reaches it: its menu over the menus' background, and
// confirm there plays the trainer's song on the trainer's in-game screen, the player of the menus
// on the drums (a person: nobody plays for them) and the first pattern copied onto the board;
// start leaves the trainer for its menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Player.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "track/GemTrack.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

namespace {
// The first four count the visitor's polls, but kLeave counts calls of the play hook, so 200 there
// is not 100 passes after the confirm. kMenuShot has to fall between kGoToTrainer and
// kTrainerConfirm, or the picture is not of the trainer's menu.
constexpr int kTrainerTakeMenus = 20, kGoToTrainer = 40, kMenuShot = 90, kTrainerConfirm = 100, kLeave = 200;
int gTrainerPad = -1;
std::string gMenuScreen;
std::vector<std::string> gTrainerLines;

// The trainer as it plays, before start leaves it.
void Note() {
  UIScreen* screen = TheUI->CurrentScreen();
  gTrainerLines.push_back(std::string("screen ") + (screen ? screen->Name() : "-"));
  DrumTrainerPanel* dt = TheDrumTrainerPanel;
  GemTrack* track = dt ? dt->GetTrack() : nullptr;
  BandUser* drummer = track ? dynamic_cast<BandUser*>(track->GetUser()) : nullptr;
  // With no panel both numbers are -1, and a track user that is not a BandUser reads "none". A
  // copy position of 0 counts as not copied.
  gTrainerLines.push_back(MakeString("patterns %d, pattern %d %s, drummer %s", dt ? dt->GetNumBeats() : -1, dt ? dt->GetBeatIndex() : -1,
                                     dt && dt->CopyPosition() > 0 ? "copied ahead" : "not copied",
                                     drummer ? (drummer->GetAutoplay() ? "automatic" : "a person") : "none"));
}

// Drives the menus by counting its own polls. Each press is held for two passes, as with the
// confirm at 20 let go at 22, so that polls in between can see the button down.
class TrainerMenuVisitor : public Task {
  OBJ_ABSTRACT_CLASS(TrainerMenuVisitor)
  void Poll(float) override {
    int pass = ++mPass;
    if (pass == kTrainerTakeMenus) HostVirtualPadButton(gTrainerPad, "a", true);
    if (pass == kTrainerTakeMenus + 2) HostVirtualPadButton(gTrainerPad, "a", false);
    if (pass == kGoToTrainer) TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("drum_trainer_screen", false), false, false);
    if (pass == kTrainerConfirm) {
      // Read before the press, since the confirm moves on from this screen.
      gMenuScreen = TheUI->CurrentScreen() ? TheUI->CurrentScreen()->Name() : "-";
      HostVirtualPadButton(gTrainerPad, "a", true);
    }
    if (pass == kTrainerConfirm + 2) {
      HostVirtualPadButton(gTrainerPad, "a", false);
      // Ends only after the release; ended sooner, the task would leave the button held down.
      End();
    }
  }
  int mPass = 0;
};
BEGIN_HANDLERS(TrainerMenuVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(TrainerMenuVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// Passes of the song: the trainer noted, then start pressed.
void TrainerPlaying() {
  // Counts from the hook's first call: the state is noted at 199, start goes down at 200 and up at
  // 202. Noting it any later could describe the screen that start leads to.
  static int pass = 0;
  ++pass;
  if (pass == kLeave - 1) Note();
  if (pass == kLeave) HostVirtualPadButton(gTrainerPad, "start", true);
  if (pass == kLeave + 2) HostVirtualPadButton(gTrainerPad, "start", false);
}

// The pad is attached first because both the visitor and the hook press buttons through
// gTrainerPad, which is -1 until then.
void PlugAndVisitTrainer() {
  gTrainerPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  HostSongSetPlayHook(TrainerPlaying);
  TheTaskMgr.Start(new TrainerMenuVisitor, kTaskUISeconds, 0);
}

// Writes four lines when all went well: the menu, the two from Note and the screen at the end. If
// the song never played, Note's two are absent.
void RecordTrainerMenu() {
  std::ofstream out(gAppRunResult);
  out << "menu " << gMenuScreen << "\n";
  for (const std::string& l : gTrainerLines) out << l << "\n";
  UIScreen* screen = TheUI->CurrentScreen();
  out << "after start " << (screen ? screen->Name() : "-") << "\n";
}
}  // namespace

TEST(DrumTrainerMenu, ConfirmPlaysTheTrainerWithThePlayerOfTheMenusOnTheDrums) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string menuShot = dir.File("menu.png"), gameShot = dir.File("game.png"), menuAt = std::to_string(kMenuShot);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "null", "-host_nand", dir.Path().c_str(), "-host_frames", "900",
       "-host_shot_lead", "20", "-host_shot_at", menuAt.c_str(), menuShot.c_str(), "-host_shot_at", "480",
       gameShot.c_str()},
      RecordTrainerMenu, 0, "", PlugAndVisitTrainer);
  // Stops here on a wrong count, as the checks below index all four lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "menu drum_trainer_screen");
  EXPECT_EQ(lines[1], "screen drum_trainer_game_screen");
  EXPECT_EQ(lines[2], "patterns 4, pattern 0 copied ahead, drummer a person");
  EXPECT_EQ(lines[3], "after start drum_trainer_screen");
  EXPECT_EQ(ReadAppShot(menuShot).width, 608);
  EXPECT_EQ(ReadAppShot(gameShot).width, 608);
  // With the variable set to "/tmp/x", the pictures are kept as /tmp/x_menu.png and
  // /tmp/x_game.png.
  if (const char* keep = std::getenv("ZORA_KEEP_SHOT")) {
    std::system((std::string("cp ") + menuShot + " " + keep + "_menu.png; cp " + gameShot + " " + keep + "_game.png").c_str());
  }
}

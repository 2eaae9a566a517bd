// The whole walk in a real window on a virtual X server, as a player on the keyboard goes: the
// title, the autoload's notice, the main menu, the band join screen, song selection, the demo
// played, its results, driven by a script of inputs (-host_inputs). Each screen at rest is read back through the X
// server (xwd) and held against a golden picture (tests/data/golden/walk_*.png;
// ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "platform/Debug.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "support/Golden.h"
#include "support/TempDir.h"
#include "support/VirtualX.h"

namespace {
// Passes a screen is left at rest before its picture: fewer than the script waits on each.
constexpr int kWindowWalkStillPasses = 60;
const char* const kWindowWalkScreens[] = {"save_screen",      "title_screen",       "main_menu_screen",
                                          "band_join_screen", "song_select_screen", "results_screen"};
std::string gWindowWalkDir;

// Once a pass: a screen of the walk that has rested is read back from the window (the last rest
// on it wins: the title rests again after the autoload); the run ends with the results' picture.
class WindowWalker : public Task {
  OBJ_ABSTRACT_CLASS(WindowWalker)
  void Poll(float) override {
    const std::string name = MenuScreenName();
    if (name != mScreen) {
      mScreen = name;
      mStill = 0;
      mSeen.push_back(name);
      if (name == "main_menu_screen") std::ofstream(gWindowWalkDir + "/menus") << "menus\n";
    }
    if (++mStill != kWindowWalkStillPasses) return;
    for (const char* want : kWindowWalkScreens) {
      if (name != want) continue;
      const std::string out = gWindowWalkDir + "/" + name + ".xwd";
      if (std::system(("xwd -silent -name Zora -out " + out).c_str()) != 0) mSeen.push_back("no picture of " + name);
    }
    if (name != "results_screen") return;
    {
      // Closed before the exit, which leaves without unwinding.
      std::ofstream out(gAppRunResult);
      for (const std::string& s : mSeen) out << s << "\n";
      for (const std::string& line : HostSongReport()) out << line << "\n";
    }
    TheDebug.Exit(0, true);
  }

 public:
  // Kept across the watchers: the game's screen ends every task as it enters, and a new one goes on.
  static inline std::string mScreen;
  static inline int mStill = 0;
  static inline std::vector<std::string> mSeen;
};
BEGIN_HANDLERS(WindowWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(WindowWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void WatchWindowWalk() { TheTaskMgr.Start(new WindowWalker, kTaskUISeconds, 0); }
void StartWindowWalk() {
  WatchWindowWalk();
  HostSongSetEnterHook(WatchWindowWalk);
}
}  // namespace

TEST(Window, TheKeyboardWalksFromTheTitleThroughTheBandJoinAndTheDemoToItsResults) {
  FreshAppRuns fresh;
  VirtualX x(!fresh.InProgram());
  if (x.Display().empty()) GTEST_SKIP() << "no virtual X server to open a window on: " << x.Why();
  x.OpenWindowsHere();
  TempDir dir = fresh.Folder("window_walk");
  gWindowWalkDir = dir.Path();
  const std::string walk = dir.File("walk.txt");
  if (!fresh.InProgram()) {
    // The seated guitar's profile: the green fret confirms, the strum moves.
    std::ofstream(walk) << "screen save_screen  # the autoload's notice on a fresh flash\n"
                           "wait 90\n"
                           "key 1\n"
                           "screen title_screen\n"
                           "wait 90\n"
                           "key 1\n"
                           "screen main_menu_screen\n"
                           "wait 90\n"
                           "key 1   # quickplay\n"
                           "screen band_join_screen\n"
                           "wait 90\n"
                           "key 1   # join\n"
                           "key Down\n"
                           "key Up  # back to the guitar\n"
                           "key 1   # the guitar\n"
                           "key Down\n"
                           "key 1   # medium\n"
                           "wait 90\n"
                           "key 1   # song selection\n"
                           "screen song_select_screen\n"
                           "wait 90\n"
                           "key Down\n"
                           "key Down\n"
                           "key Down\n"
                           "key 1   # the demo song\n"
                           "screen results_screen\n"
                           "wait 120\n";
    // The wrist strap's screen waits in a window for a key: one through the X server every half
    // second until the menus are up (a key the menus leave alone).
    const std::string presser = "for i in $(seq 120); do [ -e " + dir.File("menus") +
                                " ] && break; xdotool key shift; sleep 0.5; done >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(presser.c_str()), 0);
  }
  std::vector<std::string> lines =
      RunAppRecording({"-host_audio", "pump", "-host_seat", "guitar=keyboard", "-host_autoplay", "-host_inputs",
                       walk.c_str()},
                      [] {}, 0, "", StartWindowWalk, false);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().find("no picture"), std::string::npos) << all;
  EXPECT_NE(all.find("band_join_screen\nsong_select_screen\n"), std::string::npos) << all;
  EXPECT_NE(all.find("player 1 (guitar, medium): score "), std::string::npos) << all;
  EXPECT_NE(all.find("game over, result 2"), std::string::npos) << all;
  for (const char* name : kWindowWalkScreens) {
    SCOPED_TRACE(name);
    GXHostImage img;
    ASSERT_TRUE(ReadXwd(dir.File(std::string(name) + ".xwd"), img.width, img.height, img.rgba));
    ASSERT_EQ(img.width, 640);
    // As the window's own picture against the frame: the host's clock moves the menus'
    // background a little between runs.
    EXPECT_TRUE(MatchesGolden((std::string("walk_") + name).c_str(), img, 24, 0.03));
  }
}

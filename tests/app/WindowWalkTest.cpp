// The whole walk in a real window on a virtual X server, as a player on the keyboard goes: the
// title, the autoload's notice, the main menu, the band join screen, song selection, the demo's
// loading screen, the song, its pause menu, its results, driven by a script of inputs
// (-host_inputs). Each screen is read back through the X server (xwd) at a set pass after it came
// up and held against a golden picture (tests/data/golden/walk_*.png; ZORA_UPDATE_GOLDEN=1 writes
// them afresh).
//
// The run is on the manual clock, moved on a sixtieth of a second by each retrace, so that the
// menus' drifting background, the song and the results' passive messages stand at the same moment
// in every run at the same pass; before each picture the window is let catch up with the frame
// last drawn. The song's passes that nobody pictures are drawn by the null executor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "support/VirtualX.h"

namespace {
// Each screen pictured, in the walk's order, and the pass after its coming up that it is
// pictured at: fewer than the script rests on it (the loading screen is up only while the song
// loads; the song is pictured 5 s in, before the script pauses it). Song selection is pictured
// once the cursor has come onto the demo and its preview has begun.
struct WalkPicture {
  const char* screen;
  int pass;
  bool (*ready)() = nullptr;
};
bool OnTheDemo() {
  return TheSongSortMgr && SongSelectCursor() >= 0 && SongSelectCursor() == TheSongSortMgr->DataIndex(Symbol("demo"));
}
const WalkPicture kWindowWalkPictures[] = {
    {"save_screen", 60},       {"title_screen", 60},       {"main_menu_screen", 60},
    {"band_join_screen", 60},  {"song_select_screen", 90, OnTheDemo}, {"loading_screen", 4},
    {"game_screen", 300},      {"pause_screen", 40},       {"results_screen", 60}};
// The passes before the song's pictures that OpenGL draws again, the null executor having drawn
// the passes before them.
constexpr int kWindowWalkDrawnLead = 30;
std::string gWindowWalkDir;

// The window shows the display copy of the frame last drawn once the graphics thread is idle and
// the copy's read-back is in; the host's time, not the run's, goes by meanwhile.
bool PictureWindow(const std::string& out) {
  GXDrawDone();
  for (int i = 0; i < 10; i++) {
    usleep(20000);
    VIHostPoll();
  }
  return std::system(("xwd -silent -name Zora -out " + out).c_str()) == 0;
}

// Once a pass: the screen up, and the picture of it at its pass (each once, in the walk's order:
// the title is up before the autoload's notice too); the run ends with the results' picture.
class WindowWalker : public Task {
  OBJ_ABSTRACT_CLASS(WindowWalker)
  void Poll(float) override {
    const std::string name = MenuScreenName();
    // The rest begins again when the screen changes, or song selection's cursor moves.
    const std::string state = name + " " + std::to_string(SongSelectCursor());
    if (state != mState) mPasses = 0;
    mState = state;
    if (name != mScreen) {
      mScreen = name;
      mSeen.push_back(name);
      if (name == "main_menu_screen") std::ofstream(gWindowWalkDir + "/menus") << "menus\n";
      // The song's passes go through the null executor but for the lead to its picture; the
      // screens over it and after it are drawn.
      if (name == "game_screen") GXHostSetExecutor(kGXHostNull);
      if (name == "pause_screen" || name == "results_screen") GXHostSetExecutor(kGXHostGL);
    }
    ++mPasses;
    if (mNext >= std::size(kWindowWalkPictures)) return;
    const WalkPicture& want = kWindowWalkPictures[mNext];
    if (name != want.screen || (want.ready && !want.ready())) return;
    if (name == "game_screen" && mPasses == want.pass - kWindowWalkDrawnLead) GXHostSetExecutor(kGXHostGL);
    if (mPasses != want.pass) return;
    if (!PictureWindow(gWindowWalkDir + "/" + name + ".xwd")) mSeen.push_back("no picture of " + name);
    mSeen.push_back("pictured " + name);
    mNext++;
    if (name == "game_screen" || name == "pause_screen") GXHostSetExecutor(kGXHostNull);
    if (name == "results_screen") TheDebug.Exit(0, true);
  }

 public:
  // Kept across the watchers: the game's screen ends every task as it enters, and a new one goes on.
  static inline std::string mScreen, mState;
  static inline int mPasses = 0;
  static inline size_t mNext = 0;
  static inline std::vector<std::string> mSeen;
};
BEGIN_HANDLERS(WindowWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(WindowWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// At the exit, whichever way the program leaves: how far the walk went, the song's lines, and
// whether the program was switched off from outside (a signal, or the window closed).
void RecordWindowWalk() {
  std::ofstream out(gAppRunResult);
  if (ThePlatformMgr.IsShuttingDown()) out << "switched off\n";
  for (const std::string& s : WindowWalker::mSeen) out << s << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

void WatchWindowWalk() { TheTaskMgr.Start(new WindowWalker, kTaskUISeconds, 0); }
void StartWindowWalk() {
  // The loading screen's tip, else one at random.
  *DataVariable(Symbol("force_loading_tip")) = DataNode(Symbol("tip_star_power"));
  WatchWindowWalk();
  HostSongSetEnterHook(WatchWindowWalk);
}
}  // namespace

TEST(Window, TheKeyboardWalksFromTheTitleThroughTheBandJoinAndTheDemoWithAPauseToItsResults) {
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
                           "wait 30\n"
                           "key Down\n"
                           "key Down\n"
                           "key Down\n"
                           "wait 120  # its preview\n"
                           "key 1   # the demo song\n"
                           "screen game_screen\n"
                           "wait 420\n"
                           "key Return  # the pause menu\n"
                           "screen pause_screen\n"
                           "wait 60\n"
                           "key 1   # resume\n"
                           "screen results_screen\n"
                           "wait 120\n";
    // The wrist strap's screen waits in a window for a key: one through the X server every half
    // second until the menus are up (a key the menus leave alone).
    const std::string presser = "for i in $(seq 120); do [ -e " + dir.File("menus") +
                                " ] && break; xdotool key shift; sleep 0.5; done >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(presser.c_str()), 0);
  }
  PinSoftwareRasteriser();
  std::vector<std::string> lines =
      RunAppRecording({"-host_audio", "pump", "-host_seat", "guitar=keyboard", "-host_autoplay", "-host_inputs",
                       walk.c_str()},
                      RecordWindowWalk, 0, "", StartWindowWalk);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(all.find("no picture"), std::string::npos) << all;
  EXPECT_EQ(all.find("switched off"), std::string::npos) << all;
  EXPECT_NE(all.find("band_join_screen\nsong_select_screen\n"), std::string::npos) << all;
  EXPECT_NE(all.find("pictured pause_screen\ngame_screen\nresults_screen\n"), std::string::npos) << all;
  EXPECT_NE(all.find("player 1 (guitar, medium): score "), std::string::npos) << all;
  EXPECT_NE(all.find("game over, result 2"), std::string::npos) << all;
  for (const WalkPicture& want : kWindowWalkPictures) {
    SCOPED_TRACE(want.screen);
    GXHostImage img;
    ASSERT_TRUE(ReadXwd(dir.File(std::string(want.screen) + ".xwd"), img.width, img.height, img.rgba)) << all;
    ASSERT_EQ(img.width, 640);
    EXPECT_TRUE(MatchesGolden((std::string("walk_") + want.screen).c_str(), img, 4, 0.01));
  }
}

// The program in a real window on a virtual X server (Xvfb), a person's keys coming through the X
// server: the demo's guitar seated on the keyboard, its first verse note played with keys the
// X server's test extension sends (xdotool), the game paused, and the window read back through
// the X server (xwd). The window shows the frame "-host_shot" writes as the program ends in the
// same pass, scaled into the window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/Player.h"
#include "sdk/png/Png.h"
#include "support/TempDir.h"
#include "support/VirtualX.h"

namespace {
// The demo at 120 beats a minute: its second chord, green and yellow.
constexpr float kWindowNoteMs = 2000;
constexpr float kWindowFrameMs = 1000.0f / 60;
constexpr float kWindowPauseMs = 3000;
// Passes the paused picture is left to settle into the window.
constexpr int kWindowStillPasses = 20;

std::string gWindowXwd;
// Made once the song plays: the start-up's screens are over.
std::string gWindowPlaying;

// Keys through the X server, given the time to reach the window's connection: the pump's clock
// does not move meanwhile.
void WindowKeys(const char* keys) {
  EXPECT_EQ(std::system((std::string("xdotool ") + keys).c_str()), 0) << keys;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// Once a pass: the green and yellow frets held, a strum a frame before the chord, let go; then
// the game paused, and once its picture has settled the window read back and the program ended.
void WindowPlay() {
  static int step = 0, still = 0, hits = -1;
  if (step == 0) std::ofstream(gWindowPlaying) << "playing\n";
  float now = TheGame->SongMs();
  if (step == 0 && now >= kWindowNoteMs - 12 * kWindowFrameMs) {
    WindowKeys("keydown 1 keydown 3");
    step++;
  } else if (step == 1 && now >= kWindowNoteMs - 1.5f * kWindowFrameMs) {
    WindowKeys("keydown Down");
    step++;
  } else if (step == 2 && now >= kWindowNoteMs + 3 * kWindowFrameMs) {
    WindowKeys("keyup Down keyup 1 keyup 3");
    step++;
  } else if (step == 3 && now >= kWindowPauseMs) {
    hits = TheGame->GetActivePlayer(0)->GetStats().mHitCount;
    TheGamePanel->CheatPause(true);
    step++;
  } else if (step == 4 && ++still == kWindowStillPasses) {
    EXPECT_EQ(std::system(("xwd -silent -name Zora -out " + gWindowXwd).c_str()), 0);
    std::ofstream(gAppRunResult) << "hits " << hits << "\n";
    TheDebug.Exit(0, true);
  }
}

}  // namespace

TEST(Window, TheWindowShowsTheShotsFrameAndTheXServersKeysPlayTheKeyboardsGuitar) {
  FreshAppRuns fresh;
  VirtualX x(!fresh.InProgram());
  if (x.Display().empty()) GTEST_SKIP() << "no virtual X server to open a window on: " << x.Why();
  x.OpenWindowsHere();
  TempDir dir = fresh.Folder("window_run");
  gWindowXwd = dir.File("window.xwd");
  const std::string shot = dir.File("shot.png");
  gWindowPlaying = dir.File("playing");
  // The wrist strap's screen waits in a window for a key: one a second until the song plays (a
  // key the guitar's profile leaves alone), through the X server too.
  const std::string presser = "for i in $(seq 40); do [ -e " + gWindowPlaying +
                              " ] && break; xdotool key shift; sleep 0.5; done >/dev/null 2>&1 &";
  if (!fresh.InProgram()) { ASSERT_EQ(std::system(presser.c_str()), 0); }
  std::vector<std::string> lines = RunAppRecording(
      {"-host_audio", "pump", "-host_song", "demo", "-host_seat", "guitar=keyboard:expert", "-host_shot", shot.c_str()},
      [] {}, 0, "joypad: pad [0-3] is keyboard \\(keyboard_guitar\\)", [] { HostSongSetPlayHook(WindowPlay); },
      false);
  // The verse's first note: the keys reached the seated guitar.
  EXPECT_EQ(lines, std::vector<std::string>{"hits 1"});

  int ww = 0, wh = 0, sw = 0, sh = 0;
  std::vector<uint8_t> window, frame;
  ASSERT_TRUE(ReadXwd(gWindowXwd, ww, wh, window)) << gWindowXwd;
  EXPECT_EQ(ww, 640);
  EXPECT_EQ(wh, 480);
  std::ifstream in(shot, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  ASSERT_TRUE(PngDecode(png.data(), png.size(), sw, sh, frame, error)) << error;
  // Each pixel of the frame against the window's at the same place of the picture, which fills
  // the window (both are 4:3); the scaling moves edges by a pixel.
  int differing = 0, lit = 0;
  for (int y = 0; y < sh; y++) {
    for (int x = 0; x < sw; x++) {
      const uint8_t* f = &frame[(size_t(y) * size_t(sw) + size_t(x)) * 4];
      int wx = int((x + 0.5) * ww / sw), wy = int((y + 0.5) * wh / sh);
      const uint8_t* p = &window[(size_t(wy) * size_t(ww) + size_t(wx)) * 4];
      int d = 0;
      for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(f[c]) - int(p[c])));
      differing += d > 24;
      lit += std::max({f[0], f[1], f[2]}) > 40;
    }
  }
  EXPECT_LT(differing, sw * sh * 3 / 100) << "of " << sw * sh;
  // The track and its gems, not a black screen.
  EXPECT_GT(lit, sw * sh / 25);
}

// In a window as headless: a song played to its end leaves the program (its results in the
// terminal), and every option the program refuses leaves it with status 1 and a notice saying
// what and why, rather than a window that never closes. The boot screen's wait for a key is
// answered through the X server.
TEST(Window, ASongsEndAndEveryRefusedOptionLeaveTheProgram) {
  FreshAppRuns fresh;
  VirtualX x(!fresh.InProgram());
  if (x.Display().empty()) GTEST_SKIP() << "no virtual X server to open a window on: " << x.Why();
  x.OpenWindowsHere();
  TempDir dir = fresh.Folder("window_runs");
  const std::string done = dir.File("done");
  const std::string presser = "for i in $(seq 120); do [ -e " + done +
                              " ] && break; xdotool key shift; sleep 0.5; done >/dev/null 2>&1 &";
  if (!fresh.InProgram()) { ASSERT_EQ(std::system(presser.c_str()), 0); }
  const struct {
    std::vector<const char*> options;
    int status;
    const char* notice;
  } kCases[] = {
      {{"-host_song", "rumble", "-host_autoplay"}, 0, "host_song rumble: game over, result 2"},
      {{"-host_song", "nosuch"}, 1, "host_song: the song library has no song \"nosuch\""},
      {{"-host_song", "demo", "-host_seat", "guitar=keyboard:insane"}, 1,
       "host_seat guitar=keyboard:insane: no difficulty \"insane\""},
      {{"-host_seat", "guitar=auto"}, 1, "host_seat: no song to play: name it with -host_song NAME"},
      {{"-host_mode", "h2h"}, 1, "host_mode: no song to play"},
      {{"-host_data", "/nonexistent/zora", "-host_song", "demo"}, 1,
       "there is no data root at /nonexistent/zora: scripts/run builds the game's, -host_data DIR names another"},
  };
  for (const auto& c : kCases) {
    std::vector<const char*> args = {"-host_audio", "pump", "-host_gfx", "null"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunAppRecording(args, [] {}, c.status, c.notice, nullptr, false);
  }
  std::ofstream(done) << "done\n";
}

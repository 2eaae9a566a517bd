// The console's buttons on the host as a user presses them: a power or reset signal, whenever it
// comes, ends the program through its exit path, which closes what it writes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/AppRun.h"
#include "platform/PlatformMgr.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSPower.h"
#include "sdk/vi/VI.h"

namespace {
uint32_t LE32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

void RecordExit() { std::ofstream(gAppRunResult) << "exit path\n"; }

OSTime gChildStart = 0;  // the manual clock when the child began

// Runs the program with the arguments (without its name) on the manual clock, to the status;
// `press` runs first thing in the child, `later` is raised on a thread of its own once the
// program has mixed some audio. Gives the lines `record` wrote at the exit.
std::vector<std::string> RunChild(std::vector<const char*> args, Debug::ExitCallbackFunc* record, int status,
                                  void (*press)() = nullptr, int later = 0) {
  gAppRunResult = AppRunPath("power_result.txt");
  std::remove(gAppRunResult.c_str());
  AppRunRoots roots(args);
  args.insert(args.begin(), "zora");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AppRunDeadline();
        OSSetManualClock(true);
        gChildStart = OSGetTime();
        TheDebug.AddExitCallback(record);
        if (press) press();
        if (later) {
          // Once the output is open, time moves for it until it has mixed a little; then the button.
          std::thread([later] {
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!AICheckInit() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
            while (AIHostFramesMixed() < 4 * AI_HOST_BLOCK_FRAMES && std::chrono::steady_clock::now() < limit) {
              OSAdvanceClock(OSMillisecondsToTicks(1));
              std::this_thread::yield();
            }
            raise(later);
          }).detach();
        }
        App app(int(args.size()), const_cast<char**>(args.data()));
        app.Run();
      },
      testing::ExitedWithCode(status), "");
  std::ifstream in(gAppRunResult);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(gAppRunResult.c_str());
  return lines;
}

// The program writing its mix to `wav`, ended by a signal.
std::vector<std::string> RunAndSignal(const std::string& wav, int status, void (*press)(), int later) {
  std::remove(wav.c_str());
  std::string out = "wav:" + wav;
  return RunChild({"-host_headless", "-host_audio", out.c_str()}, RecordExit, status, press, later);
}
}  // namespace

TEST(Power, APowerOrResetSignalEndsTheProgramThroughItsExitPathWithItsMixWhole) {
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGHUP, 0}, {SIGUSR1, OS_HOST_RESTART_STATUS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    std::string wav = AppRunPath("power_mix.wav");
    EXPECT_EQ(RunAndSignal(wav, c.status, nullptr, c.signal), std::vector<std::string>{"exit path"});
    std::ifstream in(wav, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(wav.c_str());
    // No ASSERT here: a death test's child runs the loop again up to its own case.
    EXPECT_GT(b.size(), 44u);
    if (b.size() < 44) continue;
    EXPECT_EQ(LE32At(b, 4), b.size() - 8);
    EXPECT_EQ(LE32At(b, 40), b.size() - 44);
  }
}

TEST(Power, ASignalBeforeTheBootSplashIsCarriedOutTheSameWay) {
  // The button pressed as the program starts (the buttons are the program's first concern), before
  // anything else is up.
  std::string wav = AppRunPath("early_mix.wav");
  auto early = [] {
    ThePlatformMgr.SystemInitPowerCallbacks();
    raise(SIGTERM);
  };
  EXPECT_EQ(RunAndSignal(wav, 0, early, 0), std::vector<std::string>{"exit path"});
  std::remove(wav.c_str());
}

namespace {
void RecordPacing() { std::ofstream(gAppRunResult) << (VIHostPaced() ? "paced" : "unpaced") << "\n"; }
}  // namespace

// Headless, a paced output (the null one, the default, or a WAV file) keeps the main loop at the
// TV's rate, so it sleeps between frames instead of spinning; the pump plays as fast as the
// machine allows.
TEST(Frames, HeadlessTheMainLoopKeepsTheTVRateUnlessThePumpPlays) {
  struct Case {
    std::vector<const char*> args;
    const char* pacing;
  } cases[] = {
      {{"-host_headless"}, "paced"},
      {{"-host_headless", "-host_audio", "null"}, "paced"},
      {{"-host_headless", "-host_audio", "pump"}, "unpaced"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.end(), {"-host_frames", "2"});
    EXPECT_EQ(RunChild(args, RecordPacing, 0), std::vector<std::string>{c.pacing}) << c.args.size();
  }
}

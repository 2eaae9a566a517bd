// The game's frame on the in-game screen, the venue behind the HUD: the program itself, in a child
// process, plays the demo song with four automatic players (guitar, bass, drums, three singers) on
// the pump output, the venue director showing the song in the foundry (the stage, its reflection,
// eleven spotlights, the video screens, the crowd of 88 fans in billboards from two templates,
// and the band when the data root holds it). A hook on every pass of its main loop times the
// passes from 10 s into the song (the verse) for 300 frames: the whole pass (the UI's and the
// game's polls, the venue's, the drawing, the graphics executor's run), wall time and CPU time over
// every thread. Through the OpenGL executor on Mesa's software rasteriser with 2 threads (aim: 33
// ms or less), and through the null executor (aim: 2 ms or less).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCpu.h"
#include "app/App.h"
#include "app/HostSong.h"
#include "platform/Debug.h"
#include "sdk/os/OS.h"
#include "support/SoftwareGL.h"

namespace {
constexpr int kFirstPass = 600;  // 10 s at 60 frames a second
constexpr int kPasses = 300;

struct VenueFrames {
  double wallMs = 0;
  double cpuMs = 0;
};

int gVenuePipe = -1;
int gVenuePass = 0;
std::chrono::steady_clock::time_point gVenueStart;
double gVenueCpuStart = 0;

void VenueTime() {
  gVenuePass++;
  if (gVenuePass == kFirstPass) {
    gVenueStart = std::chrono::steady_clock::now();
    gVenueCpuStart = ProcessCpuSeconds();
  } else if (gVenuePass == kFirstPass + kPasses) {
    VenueFrames f;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gVenueStart).count() / kPasses;
    f.cpuMs = (ProcessCpuSeconds() - gVenueCpuStart) * 1000 / kPasses;
    (void)!write(gVenuePipe, &f, sizeof(f));
    _exit(0);
  }
}

// The passes' mean times in a run of the program through the executor; zero when it failed.
VenueFrames VenueRun(const char* gfx) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    gVenuePipe = fds[1];
    PinSoftwareRasteriser();
    OSSetManualClock(true);
    std::string frames = std::to_string(kFirstPass + kPasses + 60);
    std::vector<const char*> args = {"zora", "-host_song", "demo", "-host_autoplay", "-host_headless", "-host_audio",
                                     "pump", "-host_gfx", gfx, "-host_frames", frames.c_str()};
    HostSongSetPlayHook(VenueTime);
    App app(int(args.size()), const_cast<char**>(args.data()));
    app.Run();
    _exit(1);
  }
  close(fds[1]);
  VenueFrames f;
  if (read(fds[0], &f, sizeof(f)) != ssize_t(sizeof(f))) f = {};
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

void BM_GameFrameWithTheVenue(benchmark::State& state, const char* gfx) {
  for (auto _ : state) {
    VenueFrames f = VenueRun(gfx);
    if (f.wallMs <= 0) {
      state.SkipWithError("the program did not play the demo through the frames timed");
      return;
    }
    state.SetIterationTime(f.wallMs / 1000);
    state.counters["cpu_ms"] = f.cpuMs;
  }
}

BENCHMARK_CAPTURE(BM_GameFrameWithTheVenue, gl, "gl")->UseManualTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GameFrameWithTheVenue, null, "null")->UseManualTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);
}  // namespace

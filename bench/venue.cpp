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

#include "BenchAppFrames.h"

namespace {
constexpr int kFirstPass = 600;  // 10 s at 60 frames a second
constexpr int kPasses = 300;

void BM_GameFrameWithTheVenue(benchmark::State& state, const char* gfx) {
  for (auto _ : state) {
    AppFrameTimes f = TimeAppFrames({"-host_song", "demo", "-host_autoplay", "-host_gfx", gfx}, kFirstPass, kPasses, 60);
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

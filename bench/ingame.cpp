// The in-game screen's whole frame, the venue behind the HUD: the program plays the demo song
// with four automatic players (guitar, bass, drums and a vocal player of three singers), and the
// passes of its main loop are timed from 10 s into the song (the verse) for 300 frames: the UI's
// and the game's polls, the HUD's (three gem tracks, the vocal track, the meters, the scoreboard),
// the drawing and the graphics executor's run. Through the OpenGL executor on Mesa's software
// rasteriser with 2 threads (aim: 16 ms or less), and through the null executor (aim: 1 ms or
// less).
#include <benchmark/benchmark.h>

#include "BenchAppFrames.h"

namespace {
void BM_InGameFrameFourPlayers(benchmark::State& state, const char* gfx) {
  for (auto _ : state) {
    AppFrameTimes f = TimeAppFrames({"-host_song", "demo", "-host_autoplay", "-host_gfx", gfx}, 600, 300);
    if (f.wallMs <= 0) {
      state.SkipWithError("the program did not play the demo through the frames timed");
      return;
    }
    state.SetIterationTime(f.wallMs / 1000);
    state.counters["cpu_ms"] = f.cpuMs;
  }
}

BENCHMARK_CAPTURE(BM_InGameFrameFourPlayers, gl, "gl")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InGameFrameFourPlayers, null, "null")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
}  // namespace

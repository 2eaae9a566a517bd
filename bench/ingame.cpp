// The in-game screen's whole frame, the venue behind the HUD: the program plays the demo song
// with four automatic players (guitar, bass, drums and a vocal player of three singers), and the
// passes of its main loop are timed from 10 s into the song (the verse) for 300 frames: the UI's
// and the game's polls, the HUD's (three gem tracks, the vocal track, the meters, the scoreboard),
// the drawing and the graphics executor's run. Through the OpenGL executor on Mesa's software
// rasteriser with 2 threads (aim: 16.7 ms or less at the median, 25 ms at the 95th percentile),
// headless and in a window on a virtual X server (every frame read back and shown, as a player
// sees it), and through the null executor (aim: 1 ms or less).
//
// And a first play's first frames in a window: the in-game screen's first 60 passes with the
// driver's shader cache as a player's machine has it before the game ever ran (an empty folder),
// then again on the cache the first run left (aim: no frame over 100 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "BenchAppFrames.h"
#include "support/TempDir.h"
#include "support/VirtualX.h"

namespace {
void Report(benchmark::State& state, const AppFrameTimes& f) {
  state.SetIterationTime(f.wallMs / 1000);
  state.counters["cpu_ms"] = f.cpuMs;
  state.counters["rast_cpu_ms"] = f.rastMs;
  state.counters["median_ms"] = f.Quantile(0.5);
  state.counters["p95_ms"] = f.Quantile(0.95);
  state.counters["worst_ms"] = f.Worst();
  state.counters["draws"] = f.draws;
  state.counters["gl_draws"] = f.glDraws;
}

void BM_InGameFrameFourPlayers(benchmark::State& state, const char* gfx) {
  for (auto _ : state) {
    AppFrameTimes f = TimeAppFrames({"-host_song", "demo", "-host_autoplay", "-host_gfx", gfx}, 600, 300);
    if (f.wallMs <= 0) {
      state.SkipWithError("the program did not play the demo through the frames timed");
      return;
    }
    Report(state, f);
  }
}

// The boot splash waits in a window for a button: a key through the X server each half second
// until the song plays (the file `playing` made). False when the presser cannot start.
bool PressUntilPlaying(const VirtualX& x, const std::string& playing) {
  std::string presser = "DISPLAY=" + x.Display() + " sh -c 'for i in $(seq 60); do [ -e " + playing +
                        " ] && break; xdotool key shift; sleep 0.5; done' >/dev/null 2>&1 &";
  return std::system(presser.c_str()) == 0;
}

// The demo in a window on the X server from `firstPass` for `passes`.
AppFrameTimes TimeInWindow(const VirtualX& x, int firstPass, int passes, int tail, const char* shaderCache = nullptr) {
  TempDir dir;
  std::string playing = dir.File("playing");
  if (!PressUntilPlaying(x, playing)) return {};
  AppFrameRun run;
  run.display = x.Display().c_str();
  run.playing = playing.c_str();
  run.shaderCache = shaderCache;
  return TimeAppFrames({"-host_song", "demo", "-host_autoplay", "-host_gfx", "gl"}, firstPass, passes, tail, run);
}

// The X server the environment names, or one of the benchmark's own.
bool OwnServer() { return std::getenv("DISPLAY") == nullptr; }

void BM_InGameFrameFourPlayersWindow(benchmark::State& state) {
  VirtualX x(OwnServer());
  if (x.Display().empty()) {
    state.SkipWithError(x.Why().c_str());
    return;
  }
  for (auto _ : state) {
    AppFrameTimes f = TimeInWindow(x, 600, 300, 600);
    if (f.wallMs <= 0) {
      state.SkipWithError("the program did not play the demo through the frames timed");
      return;
    }
    Report(state, f);
  }
}

// A player's first play in a window: the first 60 passes of the in-game screen from its entering,
// on a shader cache made empty before the first run and kept for the second.
void BM_FirstInGameFramesWindow(benchmark::State& state) {
  VirtualX x(OwnServer());
  if (x.Display().empty()) {
    state.SkipWithError(x.Why().c_str());
    return;
  }
  TempDir cache;
  int run = 0;
  for (auto _ : state) {
    AppFrameTimes f = TimeInWindow(x, 0, 60, 60, cache.Path().c_str());
    if (f.wallMs <= 0) {
      state.SkipWithError("the program did not play the demo through the frames timed");
      return;
    }
    Report(state, f);
    state.counters[run == 0 ? "cold_worst_ms" : "warm_worst_ms"] = f.Worst();
    state.counters[run == 0 ? "cold_start_ms" : "warm_start_ms"] = f.startMs;
    // The pass the worst was, counted from the screen's entering: where the freeze falls.
    auto worst = std::max_element(f.passMs.begin(), f.passMs.end());
    state.counters[run == 0 ? "cold_worst_pass" : "warm_worst_pass"] = double(worst - f.passMs.begin() + 1);
    run++;
  }
}

BENCHMARK_CAPTURE(BM_InGameFrameFourPlayers, gl, "gl")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InGameFrameFourPlayersWindow)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InGameFrameFourPlayers, null, "null")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstInGameFramesWindow)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
}  // namespace

// The whole headless program, from its start to its exit, playing a song on autoplay with the
// pumped mix (`zora -host_song NAME -host_autoplay -host_headless -host_audio pump`), run as a
// player would run it (exec'd afresh: the dynamic linker, the boot, the loading, the song, the
// exit; ZORA_BENCH_PROGRAM names another build of it to measure). Each iteration runs the demo
// (48.0 s of song) and rumble (20.6 s) one after the other:
// the whole program's real-time ratio for the demo (aim: 100× or more) beside the marginal one,
// the demo's extra song over rumble's divided by its extra time (aim: 250× or more).
// ZORA_BENCH_PEER names another build (the code before a change) run the same way in the same
// iterations, alternating with the measured one, so that both meet the same load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/SoftwareGL.h"

extern char** environ;

namespace {
constexpr double kDemoSeconds = 48.0;
constexpr double kRumbleSeconds = 20.6;

// The program's wall time in seconds; negative when it did not exit cleanly.
double RunProgram(const char* program, const char* song) {
  const char* argv[] = {program, "-host_song", song, "-host_autoplay", "-host_headless", "-host_audio", "pump", nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int failed = posix_spawn(&pid, argv[0], &files, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}

struct Figures {
  double demo = 0, rumble = 0;
  bool Ran() const { return demo > 0 && rumble > 0; }
  double Ratio() const { return kDemoSeconds / demo; }
  double Marginal() const { return demo > rumble ? (kDemoSeconds - kRumbleSeconds) / (demo - rumble) : 0; }
};

Figures RunPair(const char* program) {
  Figures f;
  f.demo = RunProgram(program, "demo");
  f.rumble = RunProgram(program, "rumble");
  return f;
}

void BM_WholeProgramDemo(benchmark::State& state) {
  PinSoftwareRasteriser();
  const char* named = std::getenv("ZORA_BENCH_PROGRAM");
  const char* program = named && *named ? named : ZORA_PROGRAM;
  const char* peer = std::getenv("ZORA_BENCH_PEER");
  if (peer && !*peer) peer = nullptr;
  // Each repetition is a call of its own.
  static int round = 0;
  for (auto _ : state) {
    // The peer goes first every other iteration, so neither always meets a warmer cache.
    Figures other;
    if (peer && round % 2 == 1) other = RunPair(peer);
    Figures ours = RunPair(program);
    if (peer && round % 2 == 0) other = RunPair(peer);
    round++;
    if (!ours.Ran() || (peer && !other.Ran())) {
      state.SkipWithError("the program did not play the song through");
      return;
    }
    state.SetIterationTime(ours.demo);
    state.counters["realtime_x"] = ours.Ratio();
    state.counters["rumble_s"] = ours.rumble;
    state.counters["marginal_x"] = ours.Marginal();
    if (peer) {
      state.counters["peer_demo_s"] = other.demo;
      state.counters["peer_realtime_x"] = other.Ratio();
      state.counters["peer_marginal_x"] = other.Marginal();
    }
  }
}
BENCHMARK(BM_WholeProgramDemo)->UseManualTime()->Iterations(1)->Repetitions(8)->Unit(benchmark::kMillisecond);
}  // namespace

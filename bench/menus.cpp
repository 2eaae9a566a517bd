// The menus, timed in the program itself as a player meets them (exec'd afresh, headless, the mix
// pumped, the keyboard seated for the menus, driven by a script of inputs, -host_inputs, whose
// steps the program prints (to its error output) as they happen; ZORA_BENCH_PROGRAM names another build of it):
// from the program's start to the title up and settled (aim: 3 s or less); from the confirm that
// chooses the demo in song selection (after the title, the main menu, the band join) to the
// in-game screen up with its boards (aim: 2 s or less to the first gem).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/SoftwareGL.h"
#include "support/TempDir.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Runs the program on the script until its output has the line `until`; the seconds from the
// start (or from the line `from`, when given) to it, negative when it never came.
double TimeScript(const char* script, const char* from, const char* until) {
  TempDir dir, flash;
  const std::string path = dir.File("inputs.txt");
  std::ofstream(path) << script;
  const char* program = std::getenv("ZORA_BENCH_PROGRAM");
  const char* argv[] = {program && *program ? program : ZORA_PROGRAM, "-host_headless", "-host_audio", "pump",
                        "-host_nand", flash.Path().c_str(), "-host_seat", "guitar=keyboard", "-host_autoplay",
                        "-host_inputs", path.c_str(), nullptr};
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The program prints to its error output, unbuffered.
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], 2);
  posix_spawn_file_actions_addclose(&files, out[0]);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&files);
  close(out[1]);
  if (failed) {
    close(out[0]);
    return -1;
  }
  FILE* lines = fdopen(out[0], "r");
  Clock::time_point begin = start;
  double secs = -1;
  char line[1024];
  while (fgets(line, sizeof line, lines)) {
    if (from && std::strstr(line, from)) begin = Clock::now();
    if (std::strstr(line, until)) {
      secs = std::chrono::duration<double>(Clock::now() - begin).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fclose(lines);
  return secs;
}

void BM_StartToTitle(benchmark::State& state) {
  PinSoftwareRasteriser();
  for (auto _ : state) {
    const double secs = TimeScript("screen title_screen\n", nullptr, "title_screen is up");
    if (secs < 0) {
      state.SkipWithError("the title never came");
      return;
    }
    state.SetIterationTime(secs);
  }
}
BENCHMARK(BM_StartToTitle)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_ChooseSongToInGameScreen(benchmark::State& state) {
  PinSoftwareRasteriser();
  for (auto _ : state) {
    const double secs = TimeScript(
        "screen title_screen\nwait 60\nkey 1\nscreen main_menu_screen\nkey 1\nscreen band_join_screen\n"
        "key 1\nkey 1\nkey 1\nkey 1\nscreen song_select_screen\nwait 60\nkey Down\nkey Down\nkey Down\n"
        "key 1 # the demo\nscreen game_screen\n",
        "line 16: key 1 pressed", "game_screen is up");
    if (secs < 0) {
      state.SkipWithError("the in-game screen never came");
      return;
    }
    state.SetIterationTime(secs);
  }
}
BENCHMARK(BM_ChooseSongToInGameScreen)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}  // namespace

// BenchAppFrames: the program itself, in a child process, plays a song on the pump output while a
// hook on every pass of its main loop times a stretch of passes (the whole pass: the UI's and the
// game's polls, the drawing, the graphics executor's run), wall time and CPU time over every
// thread. The child forks so that each run boots afresh and the benchmark's process keeps no
// engine state.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchCpu.h"
#include "app/App.h"
#include "app/HostSong.h"
#include "sdk/os/OS.h"
#include "support/SoftwareGL.h"

struct AppFrameTimes {
  double wallMs = 0;  // a pass's mean; zero when the program never reached the last pass timed
  double cpuMs = 0;
};

namespace bench_app_frames {
inline int gPipe = -1;
inline int gPass = 0;
inline int gFirst = 0;
inline int gCount = 0;
inline std::chrono::steady_clock::time_point gStart;
inline double gCpuStart = 0;

inline void Time() {
  gPass++;
  if (gPass == gFirst) {
    gStart = std::chrono::steady_clock::now();
    gCpuStart = ProcessCpuSeconds();
  } else if (gPass == gFirst + gCount) {
    AppFrameTimes f;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart).count() / gCount;
    f.cpuMs = (ProcessCpuSeconds() - gCpuStart) * 1000 / gCount;
    (void)!write(gPipe, &f, sizeof(f));
    _exit(0);
  }
}
}  // namespace bench_app_frames

// `args` without the program's name, the pump and the frame count; passes are counted from the
// song's start (60 a second). The program is given `tail` passes more than it needs before it
// stops of itself.
inline AppFrameTimes TimeAppFrames(std::vector<const char*> args, int firstPass, int passes, int tail = 600) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    bench_app_frames::gPipe = fds[1];
    bench_app_frames::gFirst = firstPass;
    bench_app_frames::gCount = passes;
    PinSoftwareRasteriser();
    OSSetManualClock(true);
    std::string frames = std::to_string(firstPass + passes + tail);
    args.insert(args.begin(), "zora");
    args.insert(args.end(), {"-host_headless", "-host_audio", "pump", "-host_frames", frames.c_str()});
    HostSongSetPlayHook(bench_app_frames::Time);
    App app(int(args.size()), const_cast<char**>(args.data()));
    app.Run();
    _exit(1);
  }
  close(fds[1]);
  AppFrameTimes f;
  if (read(fds[0], &f, sizeof(f)) != ssize_t(sizeof(f))) f = {};
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

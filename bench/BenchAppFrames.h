// BenchAppFrames: the program itself, in a child process, plays a song on the pump output while a
// hook on every pass of its main loop times a stretch of passes (the whole pass: the UI's and the
// game's polls, the drawing, the graphics executor's run), wall time and CPU time over every
// thread, and each pass's own wall time. The child forks so that each run boots afresh and the
// benchmark's process keeps no engine state. A run may show its frames in a window on an X
// server the caller started, and may keep the driver's shader cache in a folder, as a player's
// machine does, instead of compiling every program afresh.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchCpu.h"
#include "app/App.h"
#include "app/HostSong.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OS.h"
#include "support/SoftwareGL.h"

struct AppFrameTimes {
  double wallMs = 0;  // a pass's mean; zero when the program never reached the last pass timed
  double cpuMs = 0;
  double rastMs = 0;  // of it, the software rasteriser's threads' (zero on another driver)
  double startMs = 0;  // from the child's start to the in-game screen's entering
  double draws = 0, glDraws = 0;  // a pass's recorded draws, and the executor's own draws for them
  std::vector<double> passMs;  // each pass timed

  // The passes' time at quantile q (0.5 the median).
  double Quantile(double q) const {
    if (passMs.empty()) return 0;
    std::vector<double> sorted = passMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
  }
  double Worst() const { return passMs.empty() ? 0 : *std::max_element(passMs.begin(), passMs.end()); }
};

struct AppFrameRun {
  const char* display = nullptr;      // shown in a window on this X display, not headless
  const char* shaderCache = nullptr;  // the driver's shader cache kept in this folder, not off
  const char* playing = nullptr;      // a file made once the song plays
  // Called once the program is made, before its main loop, in place of the song's hooks: it has
  // bench_app_frames::Time() called once a pass from the pass it counts as 0 (a menu screen's).
  void (*started)() = nullptr;
};

namespace bench_app_frames {
inline int gPipe = -1;
inline int gPass = -1;
inline int gFirst = 0;
inline int gCount = 0;
inline std::chrono::steady_clock::time_point gBoot, gStart, gLast;
inline double gCpuStart = 0;
inline double gRastStart = 0;
inline double gStartMs = 0;
inline GXHostStats gStatsStart;
inline const char* gPlaying = nullptr;
inline std::vector<double> gPassMs;

inline double MsSince(std::chrono::steady_clock::time_point t, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration<double, std::milli>(now - t).count();
}

// Pass 0 is the one the in-game screen enters in, its first frame drawn before pass 1's hook.
inline void Time() {
  gPass++;
  auto now = std::chrono::steady_clock::now();
  if (gPass == 0) {
    gStartMs = MsSince(gBoot, now);
    if (gPlaying) std::ofstream(gPlaying) << "playing\n";
  }
  if (gPass > gFirst && gPass <= gFirst + gCount) gPassMs.push_back(MsSince(gLast, now));
  gLast = now;
  if (gPass == gFirst) {
    gStart = now;
    gCpuStart = ProcessCpuSeconds();
    gRastStart = RasteriserCpuSeconds();
    gStatsStart = GXHostGetStats();
  } else if (gPass == gFirst + gCount) {
    GXHostStats stats = GXHostGetStats();
    double head[6] = {MsSince(gStart, now) / gCount, (ProcessCpuSeconds() - gCpuStart) * 1000 / gCount, gStartMs,
                      double(stats.draws - gStatsStart.draws) / gCount, double(stats.batches - gStatsStart.batches) / gCount,
                      (RasteriserCpuSeconds() - gRastStart) * 1000 / gCount};
    (void)!write(gPipe, head, sizeof(head));
    (void)!write(gPipe, gPassMs.data(), gPassMs.size() * sizeof(double));
    _exit(0);
  }
}
}  // namespace bench_app_frames

// `args` without the program's name, the pump and the frame count; passes are counted from the
// in-game screen's entering (60 a second), the first frame it draws being pass 1's. The program is given `tail` passes more than it needs before it
// stops of itself.
inline AppFrameTimes TimeAppFrames(std::vector<const char*> args, int firstPass, int passes, int tail = 600,
                                   AppFrameRun run = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    bench_app_frames::gBoot = std::chrono::steady_clock::now();
    bench_app_frames::gPipe = fds[1];
    bench_app_frames::gFirst = firstPass;
    bench_app_frames::gCount = passes;
    bench_app_frames::gPlaying = run.playing;
    bench_app_frames::gPassMs.reserve(size_t(passes));
    PinSoftwareRasteriser();
    if (run.shaderCache) {
      unsetenv("MESA_SHADER_CACHE_DISABLE");
      setenv("MESA_SHADER_CACHE_DIR", run.shaderCache, 1);
    }
    if (run.display) {
      setenv("DISPLAY", run.display, 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    OSSetManualClock(true);
    std::string frames = std::to_string(firstPass + passes + tail);
    args.insert(args.begin(), "zora");
    if (!run.display) args.push_back("-host_headless");
    args.insert(args.end(), {"-host_audio", "pump", "-host_frames", frames.c_str()});
    if (!run.started) {
      HostSongSetPlayHook(bench_app_frames::Time);
      HostSongSetEnterHook(bench_app_frames::Time);
    }
    App app(int(args.size()), const_cast<char**>(args.data()));
    if (run.started) run.started();
    app.Run();
    _exit(1);
  }
  close(fds[1]);
  AppFrameTimes f;
  double head[6];
  if (read(fds[0], head, sizeof(head)) == ssize_t(sizeof(head))) {
    f.wallMs = head[0], f.cpuMs = head[1], f.startMs = head[2], f.draws = head[3], f.glDraws = head[4];
    f.rastMs = head[5];
    f.passMs.resize(size_t(passes));
    size_t want = f.passMs.size() * sizeof(double), got = 0;
    auto* to = reinterpret_cast<char*>(f.passMs.data());
    for (ssize_t n; got < want && (n = read(fds[0], to + got, want - got)) > 0;) got += size_t(n);
    if (got < want) f = {};
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

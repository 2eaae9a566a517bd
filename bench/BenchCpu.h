// BenchCpu: the CPU time of every thread of the process, for benchmarks whose work is spread over
// threads (the graphics thread, the software rasteriser's) on a machine others share.
#pragma once

#include <ctime>

inline double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// BenchCpu: the CPU time of every thread of the process, for benchmarks whose work is spread over
// threads (the graphics thread, the software rasteriser's) on a machine others share.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

inline double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The run time of the software rasteriser's own threads (named "llvmpipe-N"), summed: the pixels'
// share, which the process's CPU hides while another thread is the limit.
inline double RasteriserCpuSeconds() {
  double sum = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::string dir = std::string("/proc/self/task/") + e->d_name;
    char name[32] = {};
    if (FILE* f = std::fopen((dir + "/comm").c_str(), "r")) {
      if (!std::fgets(name, sizeof(name), f)) name[0] = 0;
      std::fclose(f);
    }
    if (std::strncmp(name, "llvmpipe", 8) != 0) continue;
    unsigned long long ns = 0;
    if (FILE* f = std::fopen((dir + "/schedstat").c_str(), "r")) {
      if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    sum += double(ns) * 1e-9;
  }
  closedir(tasks);
  return sum;
}

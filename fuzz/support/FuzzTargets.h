// The fuzz targets of a program that holds them all, each under its own name (the build renames
// each target's entry point and writes the table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using FuzzTargetFunc = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;
  FuzzTargetFunc func;
};

extern const FuzzTarget gFuzzTargets[];
extern const int gNumFuzzTargets;

inline FuzzTargetFunc FindFuzzTarget(const char* name) {
  for (int i = 0; i < gNumFuzzTargets; i++) {
    if (std::strcmp(gFuzzTargets[i].name, name) == 0) return gFuzzTargets[i].func;
  }
  return nullptr;
}

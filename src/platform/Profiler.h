// Profiler: a named accumulator of the minimum, maximum and average time of a measured span,
// reported every so many samples.
#pragma once

#include "platform/Timer.h"

class Profiler {
 public:
  Profiler(const char* name, int samplesPerReport);

  // Nested spans count as one: the outermost Start takes the time and the matching Stop takes
  // the sample.
  void Start();
  void Stop();

  float MinMs() const { return mMin; }
  float MaxMs() const { return mMax; }
  float TotalMs() const { return mSum; }
  int Count() const { return mCount; }

 private:
  const char* mName;
  Timer mTimer;
  float mMin;
  float mMax;
  float mSum;
  int mCount;
  int mCountMax;
};

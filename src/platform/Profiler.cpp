// Profiler: samples banked at the outermost Stop, a report to the debug output every so many.
#include "platform/Profiler.h"

#include <cfloat>

#include "platform/Debug.h"
#include "util/MakeString.h"

Profiler::Profiler(const char* name, int samplesPerReport)
    : mName(name ? name : ""), mMin(FLT_MAX), mMax(0), mSum(0), mCount(0), mCountMax(samplesPerReport) {}

void Profiler::Start() { mTimer.Start(); }

void Profiler::Stop() {
  mTimer.Stop();
  // An inner Stop of nested spans takes no sample: the span is still running.
  if (mTimer.Running()) return;
  float ms = mTimer.Ms();
  if (ms < mMin) mMin = ms;
  if (ms > mMax) mMax = ms;
  mSum += ms;
  mCount++;
  if (mCount >= mCountMax) {
    if (mCountMax <= 1) {
      TheDebug << MakeString("%s: %s\n", mName, FormatTime(mMin));
    } else {
      TheDebug << MakeString("%s: avg %s max %s min %s\n", mName, FormatTime(mSum / float(mCount)),
                             FormatTime(mMax), FormatTime(mMin));
    }
    mMin = FLT_MAX;
    mMax = 0;
    mSum = 0;
    mCount = 0;
  }
  mTimer.Reset();
}

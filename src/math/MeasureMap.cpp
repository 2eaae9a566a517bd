// MeasureMap: adding time signatures and locating ticks in measures.
#include "math/MeasureMap.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "util/MakeString.h"

namespace {

// Locates ticks in measures from a list of time-signature changes, each stored with the tick its
// measure starts at. Adding a change works out that tick from the change before it, and a lookup
// searches the list by tick, then divides the distance from the change found by its measure
// length. The constructor puts in the first change and nothing takes entries out, so the last
// change can be read without a check.
constexpr int kTicksPerWhole = 4 * kTicksPerBeat;

int64_t MeasureLength(const MeasureMap::TimeSigChange& c) {
  return int64_t(c.numerator) * kTicksPerWhole / c.denominator;
}

}  // namespace

MeasureMap::MeasureMap() { mChanges.push_back({0, 4, 4, 0}); }

bool MeasureMap::AddTimeSignature(int measure, int num, int den, bool force) {
  // A measure length later serves as a divisor, so one that truncates to 0 ticks must not get in:
  // 1/1921 gives 1920 / 1921 = 0.
  if (num <= 0 || den <= 0 || int64_t(num) * kTicksPerWhole > INT_MAX ||
      int64_t(num) * kTicksPerWhole / den == 0) {
    TheDebug.Notify(kNoticeMath, "time signature refused: its measure would be shorter than a tick");
    return false;
  }
  TimeSigChange& last = mChanges.back();
  if (measure == 0) {
    if (mChanges.size() > 1 && !force) return false;
    last = {0, num, den, 0};
    return true;
  }
  if (measure <= last.measure && !force) return false;
  // With 4/4 from measure 0, a change at measure 4 starts at tick 4 × 1920 = 7680. The sum is
  // 64-bit so that the range test below sees the true value.
  int64_t tick = last.tick + (int64_t(measure) - last.measure) * MeasureLength(last);
  if (tick < INT_MIN || tick > INT_MAX) {
    TheDebug.Notify(kNoticeMath, "time signature refused: its measure is out of reach");
    return false;
  }
  mChanges.push_back({measure, num, den, int(tick)});
  return true;
}

void MeasureMap::TickToMeasureBeatTick(int tick, int& measure, int& beat, int& tickInBeat,
                                       int& beatsPerMeasure) const {
  // Finds the first change starting after the tick; the one before it governs, so a tick exactly
  // on a change belongs to that change.
  auto it = std::upper_bound(mChanges.begin(), mChanges.end(), tick,
                             [](int t, const TimeSigChange& c) { return t < c.tick; });
  const TimeSigChange& c = it == mChanges.begin() ? *it : *(it - 1);
  int64_t length = MeasureLength(c);
  int64_t d = int64_t(tick) - c.tick;
  measure = int(c.measure + d / length);
  // With 3/4 (1440 ticks) from measure 4 at tick 7680, tick 9700 is 2020 ticks in: measure 5,
  // remainder 580, so beat 1 and tick 100.
  int64_t r = d % length;
  beat = int(r / kTicksPerBeat);
  tickInBeat = int(r % kTicksPerBeat);
  beatsPerMeasure = int(length / kTicksPerBeat);
}

void MeasureMap::TickToMeasureBeatTick(int tick, int& measure, int& beat,
                                       int& tickInBeat) const {
  int beatsPerMeasure;
  TickToMeasureBeatTick(tick, measure, beat, tickInBeat, beatsPerMeasure);
}

const char* TickFormat(int tick, const MeasureMap& map) {
  if (tick < 0) return "negative tick";
  int measure, beat, tickInBeat;
  map.TickToMeasureBeatTick(tick, measure, beat, tickInBeat);
  return MakeString("%d:%d:%03d", measure + 1, beat + 1, tickInBeat);
}

// TempoMap: the multi-tempo map's searches and the current map.
#include "math/TempoMap.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"

SimpleTempoMap gDefaultTempoMap(1000.0f / kTicksPerBeat);
TempoMap* TheTempoMap = &gDefaultTempoMap;

void SetTheTempoMap(TempoMap* map) { TheTempoMap = map ? map : &gDefaultTempoMap; }
void ResetTheTempoMap() { TheTempoMap = &gDefaultTempoMap; }

void MultiTempoTempoMap::AddTempoInfoPoint(int tick, int tempo) {
  if (tempo <= 0) {
    TheDebug.Notify(kNoticeMath, "tempo change with a tempo that is not positive ignored");
    return;
  }
  mPoints.push_back({TickToTime(float(tick)), tick, tempo});
}

void MultiTempoTempoMap::WipeTempoInfoPoints(int tick) {
  while (!mPoints.empty() && mPoints.back().tick >= tick) mPoints.pop_back();
}

// The last point at or before the value, or the first for earlier values.
const MultiTempoTempoMap::TempoInfoPoint& MultiTempoTempoMap::PointForTick(float tick) const {
  auto it = std::upper_bound(mPoints.begin(), mPoints.end(), tick,
                             [](float t, const TempoInfoPoint& p) { return t < float(p.tick); });
  return it == mPoints.begin() ? *it : *(it - 1);
}

const MultiTempoTempoMap::TempoInfoPoint& MultiTempoTempoMap::PointForTime(float ms) const {
  auto it = std::upper_bound(mPoints.begin(), mPoints.end(), ms,
                             [](float t, const TempoInfoPoint& p) { return t < p.time; });
  return it == mPoints.begin() ? *it : *(it - 1);
}

// Both ways are worked in double and rounded once, so that a tick's time, held as a float, comes
// back as that very tick: a time within the float's own precision of a whole tick is that tick.
float MultiTempoTempoMap::TickToTime(float tick) const {
  if (tick == 0) return 0;
  if (mPoints.empty()) return gDefaultTempoMap.TickToTime(tick);
  const TempoInfoPoint& p = PointForTick(tick);
  return float(double(p.time) + double(p.tempo) * (double(tick) - p.tick) / (kTicksPerBeat * 1000.0));
}

float MultiTempoTempoMap::TimeToTick(float ms) const {
  if (ms == 0) return 0;
  if (mPoints.empty()) return gDefaultTempoMap.TimeToTick(ms);
  const TempoInfoPoint& p = PointForTime(ms);
  double ticksPerMs = kTicksPerBeat * 1000.0 / p.tempo;
  double tick = p.tick + (double(ms) - p.time) * ticksPerMs;
  double whole = std::nearbyint(tick);
  // The rounding of this time and of the point's own, in ticks.
  double slack = (double(std::nextafter(std::fabs(ms), INFINITY)) - std::fabs(ms)) * ticksPerMs;
  return float(std::fabs(tick - whole) <= slack ? whole : tick);
}

float MultiTempoTempoMap::GetTempo(int tick) const {
  if (mPoints.empty()) return gDefaultTempoMap.GetTempo(tick);
  return float(PointForTick(float(tick)).tempo) / 1000;
}

float MultiTempoTempoMap::GetTempoBPM(int tick) const { return 60000 / GetTempo(tick); }

int MultiTempoTempoMap::GetTempoChangePoint(int index) const {
  if (index < 0 || index >= int(mPoints.size())) return 0;
  return mPoints[size_t(index)].tick;
}

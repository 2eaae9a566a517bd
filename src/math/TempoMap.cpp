// TempoMap: the multi-tempo map's searches and the current map.
#include "math/TempoMap.h"

#include <algorithm>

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

float MultiTempoTempoMap::TickToTime(float tick) const {
  if (tick == 0) return 0;
  if (mPoints.empty()) return gDefaultTempoMap.TickToTime(tick);
  const TempoInfoPoint& p = PointForTick(tick);
  return p.time + float(p.tempo) * ((tick - float(p.tick)) / kTicksPerBeat) / 1000;
}

float MultiTempoTempoMap::TimeToTick(float ms) const {
  if (ms == 0) return 0;
  if (mPoints.empty()) return gDefaultTempoMap.TimeToTick(ms);
  const TempoInfoPoint& p = PointForTime(ms);
  return float(p.tick) + kTicksPerBeat * (1000 * (ms - p.time) / float(p.tempo));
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

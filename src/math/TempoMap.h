// TempoMap: MIDI ticks (480 to a beat) to and from milliseconds through a song's tempo changes,
// and the current tempo map that every conversion goes through.
#pragma once

#include <vector>

constexpr int kTicksPerBeat = 480;

class TempoMap {
 public:
  virtual ~TempoMap() {}
  virtual float TickToTime(float tick) const = 0;  // milliseconds
  virtual float TimeToTick(float ms) const = 0;
  virtual float GetTempo(int tick) const = 0;  // milliseconds per beat
  virtual float GetTempoBPM(int tick) const = 0;
  virtual int GetNumTempoChangePoints() const = 0;
  virtual int GetTempoChangePoint(int index) const = 0;  // its tick
  virtual void Finalize() {}
};

// One tempo throughout.
class SimpleTempoMap : public TempoMap {
 public:
  // A tick length that is not positive gives the default 60 beats per minute.
  constexpr explicit SimpleTempoMap(float msPerTick)
      : mMsPerTick(msPerTick > 0 ? msPerTick : 1000.0f / kTicksPerBeat) {}
  float TickToTime(float tick) const override { return tick * mMsPerTick; }
  float TimeToTick(float ms) const override { return ms / mMsPerTick; }
  float GetTempo(int) const override { return kTicksPerBeat * mMsPerTick; }
  float GetTempoBPM(int) const override { return 60000 / (kTicksPerBeat * mMsPerTick); }
  int GetNumTempoChangePoints() const override { return 1; }
  int GetTempoChangePoint(int) const override { return 0; }

 private:
  float mMsPerTick;
};

// A song's tempo changes, in increasing tick order. Ticks and times before the first point
// extrapolate from it; with no points at all it keeps the default 60 beats per minute.
class MultiTempoTempoMap : public TempoMap {
 public:
  struct TempoInfoPoint {
    float time;  // milliseconds
    int tick;
    int tempo;  // microseconds per beat
  };

  // Appends a change; its time follows from the points already present. A tempo that is not
  // positive is refused.
  void AddTempoInfoPoint(int tick, int tempo);
  // Removes the points at or after tick (−1 removes all).
  void WipeTempoInfoPoints(int tick);

  float TickToTime(float tick) const override;
  float TimeToTick(float ms) const override;
  float GetTempo(int tick) const override;
  float GetTempoBPM(int tick) const override;
  int GetNumTempoChangePoints() const override { return int(mPoints.size()); }
  // 0 for an index out of range.
  int GetTempoChangePoint(int index) const override;
  void Finalize() override { mPoints.shrink_to_fit(); }

 private:
  const TempoInfoPoint& PointForTick(float tick) const;
  const TempoInfoPoint& PointForTime(float ms) const;

  std::vector<TempoInfoPoint> mPoints;
};

// 60 beats per minute.
extern SimpleTempoMap gDefaultTempoMap;
// The current map; never null.
extern TempoMap* TheTempoMap;

// Installs a map owned by the caller (null restores the default); nothing is copied.
void SetTheTempoMap(TempoMap* map);
void ResetTheTempoMap();

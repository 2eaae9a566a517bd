// TrackWatcherParent: what a track watcher asks of its beat matcher: the frame's song time, the
// whammy bar, pitch bend, fills, solos and the coda, and the drum sounds of fill hits.
#pragma once

#include "util/Symbol.h"

class TrackWatcherParent {
 public:
  virtual ~TrackWatcherParent() {}
  // The song ms of the current frame and its tick.
  virtual float GetNow() const = 0;
  virtual int GetTick() const = 0;
  // From -1 (pressed all the way) to 0; 0 while the whammy is off.
  virtual float GetWhammyBar() const = 0;
  virtual void SetPitchBend(int track, float semitones, bool external) = 0;
  virtual void ResetPitchBend(int track) = 0;
  virtual bool InFillNow() const = 0;
  virtual bool InFill(int tick, bool includeEnd) const = 0;
  virtual bool FillsEnabled(int tick) const = 0;
  virtual bool InSolo(int tick) const = 0;
  virtual bool InCoda(int tick) const = 0;
  // In the coda and inside one of its fills: the player plays freely.
  virtual bool InCodaFreestyle(int tick, bool includeEnd) const = 0;
  virtual void SetButtonMashingMode(bool on) = 0;
  virtual int GetVelocityBucket(int slot) const = 0;
  virtual int GetVirtualSlot(int slot) const = 0;
  virtual void PlayDrum(int slot, bool inFill, float db, Symbol sampleSet) = 0;
};

// BeatMatchControllerSink: what a controller tells its listener (the player's beat matcher, or a
// tutorial or trainer screen): swings, fret changes, hammer-on attempts, tilt and track changes.
// Every call does nothing unless a listener overrides it; Swing answers false.
#pragma once

#include <cstdint>

class BeatMatchController;

class BeatMatchControllerSink {
 public:
  virtual ~BeatMatchControllerSink() {}
  // A strum (up tells its direction) or a hit or press of a lane; soloButton marks a tap of a
  // shifted solo fret. The answer says whether the swing was taken.
  virtual bool Swing(int slot, bool strum, bool up, bool soloButton) { return false; }
  // The strum bar came back.
  virtual void ReleaseSwing() {}
  // A fret pressed (down) or let go with others still held: a hammer-on or pull-off maybe.
  virtual void NonStrumSwing(int slot, bool down) {}
  // A raw tilt reading, judged by the listener's filter.
  virtual void MercurySwitch(float raw) {}
  virtual void ForceMercurySwitch(bool on) {}
  // -1 or +1.
  virtual void ChangeTrack(int direction) {}
  virtual void SetTrack(int track) {}
  virtual void FretButtonDown(int slot) {}
  virtual void FretButtonUp(int slot) {}
  // The controller attaching itself (null when the user's controller type has no controller).
  virtual void SetController(BeatMatchController* controller) {}
  virtual void Sweep(unsigned char value) {}

  // The events that follow were played at this host time (OS ticks), when their controller was
  // read: a listener that judges catches up to it first, as far as its song clock has run since.
  virtual void InputTime(int64_t hostTicks) {}
  // The input log's replay: the events that follow happened at ms, the song time of their lines,
  // so a listener that judges catches up to it first.
  virtual void ReplayTime(float ms) {}
  // A replayed swing with the strength its controller gave it.
  virtual bool ReplaySwing(int slot, bool strum, bool up, int velocityBucket) { return Swing(slot, strum, up, false); }
};

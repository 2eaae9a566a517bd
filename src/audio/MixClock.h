// MixClock: a pausable clock for what the audio does over time (streams, fades, envelopes): real
// time at a speed or, on the pump output, which mixes the frames asked for however long the
// machine takes over them, the frames mixed, so a pumped mix is the same on every run.
#pragma once

#include <cstdint>

#include "util/VarTimer.h"

class MixClock {
 public:
  void Start();
  void Stop();
  void Reset(float ms);
  void SetSpeed(float speed);
  float Ms();
  bool Running() const { return mRunning; }
  // Whether audio time is the frames pumped (the pump output) rather than real time.
  static bool Pumped();

 private:
  void Bank();

  VarTimer mReal;
  bool mRunning = false;
  float mSpeed = 1.0f;
  double mPumpMs = 0;
  int64_t mFrames = 0;
};

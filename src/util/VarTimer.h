// VarTimer: a timer whose time runs at a settable speed.
#pragma once

#include "platform/Timer.h"

class VarTimer {
 public:
  VarTimer() : mAccumMs(0.0f), mSpeed(1.0f) {}

  void Start();
  void Stop();
  void Reset(float ms);
  void SetSpeed(float speed);
  float Speed() const { return mSpeed; }
  bool Running() const { return mRawTimer.Running(); }
  float Ms();

 private:
  Timer mRawTimer;
  float mAccumMs;  // banked at earlier speeds
  float mSpeed;
};

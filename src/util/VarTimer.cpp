// VarTimer: time banked at each speed plus the running time at the current one.
#include "util/VarTimer.h"

void VarTimer::Start() {
  if (!mRawTimer.Running()) mRawTimer.Start();
}

void VarTimer::Stop() {
  if (mRawTimer.Running()) mRawTimer.Stop();
  mAccumMs += mSpeed * mRawTimer.Ms();
  mRawTimer.Reset();
}

void VarTimer::Reset(float ms) {
  bool running = mRawTimer.Running();
  mRawTimer.Reset();
  mAccumMs = ms;
  if (running) mRawTimer.Start();
}

void VarTimer::SetSpeed(float speed) {
  bool running = mRawTimer.Running();
  if (running) Stop();
  mSpeed = speed;
  if (running) Start();
}

float VarTimer::Ms() { return mAccumMs + mSpeed * mRawTimer.SplitMs(); }

// MixClock: real time, or the frames the pump has mixed.
#include "audio/MixClock.h"

#include "sdk/ai/AI.h"

bool MixClock::Pumped() { return AIHostOutput() == kAIOutputPump; }

void MixClock::Bank() {
  int64_t frames = AIHostFramesMixed();
  // The count starts again when the output is opened again.
  if (mRunning && frames > mFrames) mPumpMs += double(mSpeed) * 1000.0 * double(frames - mFrames) / AI_HOST_RATE;
  mFrames = frames;
}

void MixClock::Start() {
  mReal.Start();
  Bank();
  mRunning = true;
}

void MixClock::Stop() {
  mReal.Stop();
  Bank();
  mRunning = false;
}

void MixClock::Reset(float ms) {
  mReal.Reset(ms);
  Bank();
  mPumpMs = ms;
}

void MixClock::SetSpeed(float speed) {
  mReal.SetSpeed(speed);
  Bank();
  mSpeed = speed;
}

float MixClock::Ms() {
  if (!Pumped()) return mReal.Ms();
  Bank();
  return float(mPumpMs);
}

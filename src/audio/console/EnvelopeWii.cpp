// EnvelopeWii: the two ramps.
#include "audio/console/EnvelopeWii.h"

#include "audio/ADSR.h"

void EnvelopeWii::SetADSR(const ADSR& env) {
  mAttackMs = 1000.0f * env.GetAttackRate();
  mReleaseMs = 1000.0f * env.GetReleaseRate();
}

// A restart runs the timer whatever it was doing, so the envelope is no longer paused.
void EnvelopeWii::StartAttack() {
  mReleasing = false;
  mPaused = false;
  mTimer.Reset(0.0f);
  mTimer.Start();
}

void EnvelopeWii::StartRelease() {
  mReleaseStartLevel = GetValueAtOffset(0.0f);
  mReleasing = true;
  mPaused = false;
  mTimer.Reset(0.0f);
  mTimer.Start();
}

float EnvelopeWii::GetValueAtOffset(float ms) {
  float t = ElapsedMs() + ms;
  if (mReleasing) return t < mReleaseMs ? mReleaseStartLevel * (1.0f - t / mReleaseMs) : 0.0f;
  return t < mAttackMs ? t / mAttackMs : 1.0f;
}

bool EnvelopeWii::IsDone() { return mReleasing && ElapsedMs() > mReleaseMs; }

void EnvelopeWii::Pause() {
  if (mPaused) return;
  mTimer.Stop();
  mPaused = true;
}

void EnvelopeWii::Resume() {
  if (!mPaused) return;
  mTimer.Start();
  mPaused = false;
}

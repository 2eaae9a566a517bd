// EnvelopeWii: a console voice's volume envelope: a linear attack from silence and a linear
// release to silence, timed on a pausable clock of the mix
// (real time, or the frames pumped).
#pragma once

#include "audio/MixClock.h"

class ADSR;

// Read by the audio-frame callback and changed from the main thread: its owner (the voice)
// touches it only with interrupts disabled.
class EnvelopeWii {
 public:
  // The attack and release rates (seconds); decay and sustain are not used on this console.
  void SetADSR(const ADSR& env);
  void StartAttack();
  void StartRelease();
  // The level (0 to 1) ms after now.
  float GetValueAtOffset(float ms);
  bool IsDone();
  void Pause();
  void Resume();

  float AttackMs() const { return mAttackMs; }
  float ReleaseMs() const { return mReleaseMs; }
  bool Releasing() const { return mReleasing; }

 private:
  float ElapsedMs() { return mTimer.Ms(); }

  MixClock mTimer;
  float mAttackMs = 5.0f;
  float mReleaseMs = 5.0f;
  bool mReleasing = false;
  bool mPaused = false;
  float mReleaseStartLevel = 0.0f;
};

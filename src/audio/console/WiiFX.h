// WiiFX: the console's effect set-up, TheWiiFX: a reverb, a delay and two choruses of the
// console's effects library with fixed settings. They are never attached to an auxiliary bus,
// so what voices send there is not heard.
#pragma once

#include "sdk/ax/AXFX.h"

class DataArray;

class WiiFX {
 public:
  // The four effects with their settings.
  WiiFX();
  // Detaches the auxiliary-bus callbacks and shuts the effects down.
  ~WiiFX();
  WiiFX(const WiiFX&) = delete;
  WiiFX& operator=(const WiiFX&) = delete;

  // Keeps "synth" "fx"; nothing reads it.
  void Init();
  void Terminate() {}

  DataArray* Config() const { return mConfig; }
  const AXFX_REVERBHI& Reverb() const { return mReverb; }
  const AXFX_DELAY& Delay() const { return mDelay; }
  const AXFX_CHORUS& Chorus() const { return mChorus; }
  const AXFX_CHORUS_EXP& ChorusExp() const { return mChorusExp; }

 private:
  DataArray* mConfig = nullptr;
  AXFX_REVERBHI mReverb;
  AXFX_DELAY mDelay;
  AXFX_CHORUS mChorus;
  AXFX_CHORUS_EXP mChorusExp;
};

// Kept for the whole run: never destroyed, like the engine's other singletons under the exit.
extern WiiFX& TheWiiFX;

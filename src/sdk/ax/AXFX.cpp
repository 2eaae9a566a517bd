// AXFX: each effect only records whether it is set up.
#include "sdk/ax/AXFX.h"

namespace {
// Touches mActive alone, so the caller's parameters survive both Init and Shutdown. False means a
// null pointer, not an unchanged state.
template <class T>
bool Activate(T* fx, bool on) {
  if (!fx) return false;
  fx->mActive = on;
  return true;
}

// The null test must come first, as it guards the read of mActive. Nothing is stored: after Init
// this gives true, after Shutdown false.
template <class T>
bool Update(T* fx) {
  return fx && fx->mActive;
}
}  // namespace

bool AXFXReverbHiInit(AXFX_REVERBHI* fx) { return Activate(fx, true); }
bool AXFXReverbHiSettings(AXFX_REVERBHI* fx) { return Update(fx); }
bool AXFXReverbHiShutdown(AXFX_REVERBHI* fx) { return Activate(fx, false); }
bool AXFXDelayInit(AXFX_DELAY* fx) { return Activate(fx, true); }
bool AXFXDelaySettings(AXFX_DELAY* fx) { return Update(fx); }
bool AXFXDelayShutdown(AXFX_DELAY* fx) { return Activate(fx, false); }
bool AXFXChorusInit(AXFX_CHORUS* fx) { return Activate(fx, true); }
bool AXFXChorusSettings(AXFX_CHORUS* fx) { return Update(fx); }
bool AXFXChorusShutdown(AXFX_CHORUS* fx) { return Activate(fx, false); }
bool AXFXChorusExpInit(AXFX_CHORUS_EXP* fx) { return Activate(fx, true); }
bool AXFXChorusExpSettings(AXFX_CHORUS_EXP* fx) { return Update(fx); }
// Shutting down an effect that was never set up still returns true.
bool AXFXChorusExpShutdown(AXFX_CHORUS_EXP* fx) { return Activate(fx, false); }

// Synth: a synth that plays nothing until the audio engine is built.
#include "audio/Synth.h"

#include "util/ServiceLog.h"

Synth* TheSynth = nullptr;

void Synth::Poll() { ServiceLog("Synth::Poll"); }

// No effect on this console.
void Synth::SetDolby(bool dolby, bool save) { ServiceLog("Synth::SetDolby"); }

void SynthInit() {
  ServiceLog("SynthInit");
  static Synth sSynth;
  TheSynth = &sSynth;
}

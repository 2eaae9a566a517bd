// MidiInstrumentMgr: the current instrument by name, unloading and the per-frame poll.
#include "audio/MidiInstrumentMgr.h"

#include "audio/Synth.h"

MidiInstrumentMgr::~MidiInstrumentMgr() { UnloadInstrument(); }

void MidiInstrumentMgr::LoadInstrument(const char* name) {
  mInstrument = TheSynth ? TheSynth->Find<MidiInstrument>(name) : nullptr;
}

void MidiInstrumentMgr::UnloadInstrument() {
  if (mInstrument) mInstrument->KillAllVoices();
  mInstrument = nullptr;
}

void MidiInstrumentMgr::Poll() {
  if (mInstrument) mInstrument->Poll();
}

// MidiInstrumentMgr: the synth's current MIDI instrument, found by name in the sound banks and
// polled every frame. The vocal guide tone plays through it.
#pragma once

#include "audio/MidiInstrument.h"
#include "script/Dir.h"
#include "script/ObjDirPtr.h"

class MidiInstrumentMgr {
 public:
  MidiInstrumentMgr() = default;
  // Unloads the instrument; the scene directory, never filled here, is let go.
  ~MidiInstrumentMgr();
  MidiInstrumentMgr(const MidiInstrumentMgr&) = delete;
  MidiInstrumentMgr& operator=(const MidiInstrumentMgr&) = delete;

  void Init() {}
  // The first MidiInstrument of that name in the banks, in bank order (none when no bank has
  // one). The previous instrument's voices sound on.
  void LoadInstrument(const char* name);
  // Cuts the current instrument's voices and lets it go.
  void UnloadInstrument();
  void Poll();

  // Read by the callers right after LoadInstrument.
  MidiInstrument* Instrument() const { return mInstrument; }

 private:
  ObjPtr<MidiInstrument> mInstrument;
  ObjDirPtr<ObjectDir> mDir;
};

// MidiSynth: the synth's 16 MIDI channels. Made and kept by the synth; nothing in the engine reads
// or changes them yet, so their values have no meaning of their own.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

struct MidiChannel {
  struct Note {};

  int32_t mValue0 = 0;
  int32_t mValue1 = 0;
  float mScale = 1.0f;
  float mFloat0 = 0.0f;
  float mFloat1 = 0.0f;
  std::list<Note> mNotes;
};

class MidiSynth {
 public:
  MidiSynth() : mChannels(16) {}

  std::vector<MidiChannel> mChannels;
};

// Synth: the audio engine's singleton, as far as the start-up and main loop call it.
#pragma once

class Synth {
 public:
  virtual ~Synth() {}
  virtual void Poll();
  virtual void SetDolby(bool dolby, bool save);
};

extern Synth* TheSynth;

// Creates TheSynth and starts it.
void SynthInit();

// Sample tests: sample files written byte by byte as a converter would store them, and the
// console synth on the pump output with a sound bank of samples and sound effects on a disc of
// the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioTestUtil.h"
#include "audio/Sfx.h"
#include "audio/SynthSample.h"
#include "support/DspAdpcm.h"
#include "support/PumpedAudio.h"
#include "support/TempDisc.h"

std::string BE16(uint16_t v);
std::string BE32(uint32_t v);
// 16-bit samples, big-endian.
std::string Pcm16Bytes(const std::vector<int16_t>& samples);
// A sample file of the current revision (or another one; revisions below 11 have no data flag).
std::string SampleFile(int format, int count, int rate, const std::string& data, int rev = 13, bool hasData = true);
std::string Pcm16File(const std::vector<int16_t>& samples, int rate);
std::string AdpcmFile(const DspAdpcmSound& sound, int rate);
// A constant level: what comes out shows the gain the voice is given exactly.
std::vector<int16_t> Level(int16_t value, int count);

class ConsoleAudioTest : public AudioTest {
 protected:
  // extraSynth: entries of the synth configuration in place of the tests' defaults.
  explicit ConsoleAudioTest(const char* extraSynth = "", const char* output = "pump")
      : AudioTest(extraSynth, true, output) {}

  // The sample named name in the bank, reading the file "sfx/gen/<name>.wav_wii" written with
  // the bytes.
  SynthSample* Sample(const char* name, const std::string& file, bool looped = false, int loopStart = 0,
                      int loopEnd = -1);
  // A sound effect of one map per sample, default settings.
  Sfx* SfxOf(const char* name, const std::vector<SynthSample*>& samples);
  // Frames of the mix, interleaved stereo.
  std::vector<float> Pump(int frames);
  // Moves the clocks by one block, then pumps it: time and the mix advance together.
  std::vector<float> PumpBlocks(int blocks);
  // A game frame: moves the clocks, mixes that much audio, then polls as the game's loop would
  // with the mixer running beside it (PollFrame: the synth).
  std::vector<float> PumpFrame(int frames = 800);
  virtual void PollFrame();
  // Frames until done() holds, at most limit; the number run.
  template <class F>
  int FramesUntil(F done, int limit = 600) {
    int n = 0;
    for (; n < limit && !done(); n++) PumpFrame();
    return n;
  }

  TempDisc mDisc;
};

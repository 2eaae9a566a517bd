// PumpedAudio: the audio stand-ins started on the pump output for a test's lifetime, voices
// programmed as the console's voice code programs them, and measures of what was mixed.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/ax/AX.h"
#include "support/DspAdpcm.h"

// AI on the pump output, AX with all 96 voices, MIX; stopped again (and the output put back to
// null) at destruction.
class PumpedAudio {
 public:
  PumpedAudio();
  ~PumpedAudio();
  PumpedAudio(const PumpedAudio&) = delete;
  PumpedAudio& operator=(const PumpedAudio&) = delete;

  // `frames` frames of the mix, interleaved stereo.
  std::vector<float> Pump(int frames);
};

struct VoiceSetup {
  int mRate = 32000;            // the sample's rate
  float mSpeed = 1.0f;          // the ratio is rate × speed / 32000
  uint32_t mSrcType = AX_SRC_TYPE_LINEAR;
  float mPan = 63.5f;
  int mInput = 0;
  int mFader = 0;
  uint32_t mPriority = 15;
  AXVoiceCallback mCallback = nullptr;
};

// A running PCM16 voice over the samples (which must outlive it), looping from loopStart to
// loopEnd when loopStart >= 0; null when no voice is free.
AXVPB* StartPcm16Voice(const std::vector<int16_t>& samples, const VoiceSetup& setup, int loopStart = -1,
                       int loopEnd = -1);
// A running DSP-ADPCM voice over the sound's data, looping as the sound says.
AXVPB* StartAdpcmVoice(const DspAdpcmSound& sound, const VoiceSetup& setup);

// One channel (0 left, 1 right) of interleaved stereo frames [first, first + count).
std::vector<float> Channel(const std::vector<float>& stereo, int channel, int first = 0, int count = -1);
double Rms(const std::vector<float>& samples);
double Db(double ratio);
// The frequency of a tone from its rising zero crossings (interpolated between samples).
double ToneFrequency(const std::vector<float>& samples, int rate);
// A sine of `amplitude` (full scale 32767) at `hz`, `count` samples at `rate`.
std::vector<int16_t> Sine(double hz, int rate, int count, double amplitude = 0.5);

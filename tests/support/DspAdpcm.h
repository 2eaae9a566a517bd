// DspAdpcm: an encoder of our own for DSP-ADPCM fixtures, the 96-byte big-endian header that
// sample files carry before the data, and a plain reference decoder to check decoders against.
#pragma once

#include <cstdint>
#include <vector>

struct DspAdpcmSound {
  std::vector<uint8_t> mData;  // 8-byte frames: a header byte, then 14 nibbles
  int16_t mCoefs[16] = {};
  uint16_t mPredScale = 0;     // the first frame's header byte
  int mSamples = 0;
  bool mLoop = false;
  int mLoopStart = 0;          // samples
  int mLoopEnd = 0;            // the last sample played
  uint16_t mLoopPredScale = 0; // the state to start the loop again from
  int16_t mLoopYn1 = 0;
  int16_t mLoopYn2 = 0;
};

// The nibble address of a sample, counting from the first frame's header.
uint32_t DspAdpcmNibble(int sample);

// Encodes the samples frame by frame, choosing for each the predictor and scale that decode
// closest to the input. Without a loop, mLoopEnd is the last sample.
DspAdpcmSound DspAdpcmEncode(const std::vector<int16_t>& pcm, bool loop = false, int loopStart = 0,
                             int loopEnd = -1);

// The 96-byte header (big-endian) followed by the data.
std::vector<uint8_t> DspAdpcmFile(const DspAdpcmSound& sound, int sampleRate);

// Every sample once through, without looping.
std::vector<int16_t> DspAdpcmDecode(const DspAdpcmSound& sound);

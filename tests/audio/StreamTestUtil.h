// Stream tests: WAV and Bink fixtures made in code with a sine of its own on every channel, and
// a stream that records what its decoder hands over instead of playing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/StandardStream.h"

typedef std::vector<int16_t> Samples;
typedef std::vector<uint8_t> Bytes;

// Channel c is a sine of 220 × (c + 2) / 2 Hz at half scale, so no two share a frequency.
std::vector<Samples> Sines(int channels, int rate, int frames);

// The fields of a WAV header, for files the reader should refuse.
struct WavFormat {
  int16_t mFormat = 1;
  int16_t mChannels = 2;
  int32_t mRate = 32000;
  int16_t mBits = 16;
  int16_t mBlockAlign = -1;  // -1: channels × bits / 8
  int32_t mDataBytes = -1;   // -1: the samples' bytes
};
// The channels interleaved as 16-bit little-endian samples under the header.
Bytes WavBytes(const std::vector<Samples>& channels, WavFormat format);
Bytes WavBytes(const std::vector<Samples>& channels, int rate);
// A Bink file of one mono track per stem at the rate, 30 frames a second.
Bytes BinkBytes(const std::vector<Samples>& stems, int rate);
// Every track of a Bink file decoded through the kit, to the end of its last frame.
std::vector<Samples> DecodeBink(const Bytes& file);
std::string AsString(const Bytes& b);

// A stream with no decoder of its own ("none"): tests put a reader on it, which reports to it
// and offers it data. It takes at most mTake frames an offer (all when negative).
class RecordingStream : public StandardStream {
 public:
  RecordingStream();
  void InitInfo(int channels, int sampleRate, bool floatSamples) override;
  int ConsumeData(void** buffers, int frames, int start) override;

  struct Offer {
    int mFrames;
    int mStart;
    int mTaken;
  };
  int mChannels = 0;
  int mRate = 0;
  int mInfos = 0;
  int mTake = -1;
  // What was taken, per channel, with the file frame of each channel's first sample.
  std::vector<Samples> mData;
  int mFirst = -1;
  std::vector<Offer> mOffers;
};

// BinkAudio: one mono Bink audio (DCT) track decoded by libavcodec, packet by packet, into 16-bit
// samples. Every block of the bitstream decodes to BinkAudioBlockSamples(rate) samples.
#pragma once

#include <cstdint>
#include <vector>

// The samples one block gives at the rate: its transform length less the overlap of 1/16.
int BinkAudioBlockSamples(int rate);
// The decoder's samples (full scale 1.0) as 16-bit ones: rounded to nearest, clamped, NaN as 0.
void BinkAudioToSamples(const float* in, int n, int16_t* out);

class BinkAudioDecoder {
 public:
  BinkAudioDecoder() {}
  ~BinkAudioDecoder();
  BinkAudioDecoder(const BinkAudioDecoder&) = delete;
  BinkAudioDecoder& operator=(const BinkAudioDecoder&) = delete;

  // The file's first four bytes tell the decoder the bitstream's revision. False (with the
  // reason in `error`) when libavcodec has no decoder for it.
  bool Open(int rate, const unsigned char signature[4], const char*& error);
  void Close();
  bool IsOpen() const { return mImpl != nullptr; }

  // Decodes one packet (from its decoded-size word on) and appends its samples. Returns the
  // blocks decoded, maxBlocks + 1 when it holds more (their samples are not all appended), or
  // -1 when the packet is damaged; the decoder is flushed after either.
  int Decode(const unsigned char* packet, int bytes, int maxBlocks, std::vector<int16_t>& out);
  // Forgets the previous block, so the next one is not cross-faded into it (after a jump).
  void Flush();

 private:
  struct Impl;
  Impl* mImpl = nullptr;
};

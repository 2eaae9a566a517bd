// BinkVideo: the kit's video decoded by libavcodec, one frame's packet at a time, into 8-bit
// planes: luma, the two chroma planes at half size each way (rounded up), and alpha when the
// file has it.
#pragma once

#include <cstdint>

#include "sdk/bink/Bink.h"

// The largest picture the kit decodes.
constexpr uint32_t BINK_MAX_WIDTH = 7680;
constexpr uint32_t BINK_MAX_HEIGHT = 4800;

enum { BINK_PLANE_Y = 0, BINK_PLANE_CR = 1, BINK_PLANE_CB = 2, BINK_PLANE_A = 3, BINK_PLANES = 4 };

// A decoded picture: each plane's rows, `mPitch` bytes apart; null for a plane the file lacks
// (alpha without the flag; chroma of a grey file). Valid until the next decode.
struct BinkVideoPicture {
  const uint8_t* mPlanes[BINK_PLANES] = {};
  int mPitch[BINK_PLANES] = {};
};

class BinkVideoDecoder {
 public:
  BinkVideoDecoder() {}
  ~BinkVideoDecoder();
  BinkVideoDecoder(const BinkVideoDecoder&) = delete;
  BinkVideoDecoder& operator=(const BinkVideoDecoder&) = delete;

  // The signature (the file's first four bytes) tells the decoder the bitstream's revision.
  // False, with the reason in `error`, when libavcodec cannot decode it.
  bool Open(uint32_t width, uint32_t height, const unsigned char signature[4], uint32_t flags, const char*& error);
  void Close();
  bool IsOpen() const { return mImpl != nullptr; }

  // Decodes one frame's packet (a frame that is not a key frame builds on the one decoded
  // before it). False for a damaged packet, after which the decoder is flushed.
  bool Decode(const unsigned char* packet, uint32_t bytes, bool key, BinkVideoPicture& out);
  // Forgets the frame decoded last, before decoding afresh from a key frame.
  void Flush();

 private:
  struct Impl;
  Impl* mImpl = nullptr;
};

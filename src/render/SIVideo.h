// SIVideo: a short uncompressed video: its header and all its frames in one buffer, read from a
// stream in the stream's byte order (big-endian on the disc). Movie textures show its frames.
#pragma once

#include <cstdint>

class BinStream;

class SIVideo {
 public:
  // The current form's first word: the letters S, I, V and an underscore.
  static constexpr uint32_t kMagic = 0x5349565F;
  // The format of 4 bits a pixel; any other is 8.
  static constexpr int kFormat4Bit = 8;

  SIVideo() = default;
  ~SIVideo() { Reset(); }
  SIVideo(const SIVideo&) = delete;
  SIVideo& operator=(const SIVideo&) = delete;

  void Reset();
  // The current form ("SIV_", revision, width, height, frame count, format, frames) or the
  // older one (width, height, frame count, five words ignored, frames; always 4 bits). Any
  // earlier frames are freed first. False, with a notice and the video reset, for a header
  // whose sizes are negative or overflow, or a stream that ends before its frames; the frames
  // are read as they arrive, so a damaged count costs no more memory than the stream holds.
  bool Load(BinStream& s, bool headerOnly);

  int Bpp() const { return mFormat == kFormat4Bit ? 4 : 8; }
  int FrameSize() const { return int(int64_t(mWidth) * mHeight * Bpp() / 8); }
  // Frame i of the loaded frames (i is not checked); null when none are loaded.
  uint8_t* Frame(int i) const { return mFrames ? mFrames + int64_t(i) * FrameSize() : nullptr; }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int NumFrames() const { return mNumFrames; }
  int Format() const { return mFormat; }

 private:
  int mWidth = 0;
  int mHeight = 0;
  int mNumFrames = 0;
  int mFormat = 0;
  uint8_t* mFrames = nullptr;
};

// BinkContainer: the Bink file's header, track table and frame index, read through the
// file-reading hook and checked before anything is decoded; where each frame's audio lies.
//
// The file, little-endian throughout: the 44-byte main header (4 more for revisions with an extra
// word), then per track its largest per-frame decoded size, its rate and flags, and its id; then
// the offsets of the frames (bit 0 flags a key frame); then the frames, each holding per track a
// 32-bit size and that many bytes of packet (its decoded-size word, then the blocks), and the
// video after them.
//
// Where the audio lies. The audio of frame n is [BinkFrameSample(n), BinkFrameSample(n + 1))
// (Bink.h); a track holds BinkFrameSample(frames + 1) samples in all. Its blocks (each
// BinkAudioBlockSamples long) go in the packet of the frame in whose audio they start, so the
// decoded audio of frames 1..n always reaches the end of frame n's audio, and a jump to frame n
// decodes from the frame that holds the block under n's first sample.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/bink/Bink.h"

struct BinkTrackInfo {
  uint32_t mMaxSize = 0;  // the largest decoded bytes of one frame
  uint32_t mRate = 0;
  uint32_t mFlags = 0;
  uint32_t mId = 0;
};

enum : uint32_t {
  BINK_TRACK_DCT = 0x1000,
  BINK_TRACK_STEREO = 0x2000,
  BINK_TRACK_16BIT = 0x4000,
};

constexpr uint32_t BINK_MAX_FRAMES = 1000000;

struct BinkHeader {
  unsigned char mSignature[4] = {};
  uint32_t mFileSize = 0;  // the whole file, as the header says
  uint32_t mFrames = 0;
  uint32_t mLargestFrame = 0;  // checked against the header's, then the largest in the index
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mFpsNumerator = 0;
  uint32_t mFpsDenominator = 0;
  uint32_t mVideoFlags = 0;
  uint32_t mNumTracks = 0;
  BinkTrackInfo mTracks[BINK_MAX_TRACKS];
  std::vector<uint32_t> mOffsets;  // per frame, key-frame bit cleared; then the file's end
  std::vector<uint8_t> mKeyFrames;  // per frame: its video builds on no other (always the first)

  uint32_t FrameOffset(uint32_t frame) const { return mOffsets[frame - 1]; }
  uint32_t FrameBytes(uint32_t frame) const { return mOffsets[frame] - mOffsets[frame - 1]; }
};

// Reads the header, the track table and the index through the opened hook and checks them
// against each other, against what the kit can decode and against the file's real end. False
// with the reason in `error` (a text of the kit's, kept until the next call).
bool BinkReadHeader(BINKIO& io, uint32_t openFlags, BinkHeader& out, const char*& error);

// Where a track's frames lie, for one rate.
class BinkAudioLayout {
 public:
  BinkAudioLayout(const BinkHeader& header, uint32_t rate);

  int64_t FrameSample(uint32_t n) const;
  // Where frame n's packet starts decoding: the first block starting in its audio.
  int64_t PacketSample(uint32_t n) const;
  int Blocks(uint32_t n) const { return int((PacketSample(n + 1) - PacketSample(n)) / mBlock); }
  // The frame to decode from for frame n's audio after a jump.
  uint32_t StartFrame(uint32_t n) const;
  // The bytes of the largest frame's audio.
  uint32_t LargestFrameBytes() const { return uint32_t(2 * FrameSample(2)); }
  int BlockSamples() const { return mBlock; }

 private:
  uint32_t mNumerator;
  uint32_t mDenominator;
  uint32_t mRate;
  int mBlock;
};

// The file-reading hook over a whole file in memory that is already in the kit's word order
// (BINK_OPEN_FROM_MEMORY): it reads no further than the file its header describes. False when
// the memory does not begin with a Bink header.
bool BinkMemoryImageOpen(BINKIO* io, const char* image);

// BinkContainer: reading and checking the header and the frame index; the audio layout.
#include "sdk/bink/BinkContainer.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "sdk/bink/BinkAudio.h"

namespace {
// Turns the start of a movie, read through a BINKIO, into a BinkHeader, and supplies a BINKIO over
// memory so that both sources take the same path. BinkReadHeader reads strictly forwards: main
// header, track table, then index, each checked before its numbers size or place the next. Tracks
// are checked through BinkAudioLayout, whose positions all come from BinkFrameSample. Failure
// texts share one static buffer, so a new failure overwrites the last.
char gContainerError[256];

const char* Fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* Fail(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(gContainerError, sizeof(gContainerError), fmt, args);
  va_end(args);
  return gContainerError;
}

uint32_t ContainerLe32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The signatures whose audio is the normal bitstream, and which of them add a word to the header.
bool KnownSignature(const unsigned char* s, bool& extraWord) {
  // strchr also finds the terminating zero of its list, so a zero fourth byte has to be turned
  // away separately.
  if (std::memcmp(s, "BIK", 3) == 0 && std::strchr("dfghik", s[3]) && s[3]) {
    extraWord = s[3] == 'k';
    return true;
  }
  if (std::memcmp(s, "KB2", 3) == 0 && std::strchr("adfghijk", s[3]) && s[3]) {
    // Here i, j and k all carry the extra word, where among the BIK letters only k does.
    extraWord = s[3] >= 'i';
    return true;
  }
  return false;
}

// Reads bytes (a multiple of 4) of the header in file order.
bool ReadHeaderPart(BINKIO& io, int32_t n, void* dest, uint32_t bytes) {
  if (bytes == 0) return true;
  uint32_t got = io.mReadHeader(&io, n, dest, bytes);
  if (got != bytes || io.mReadError) return false;
  // The hook delivers words in the kit's order; swapping them back lets ContainerLe32 and the
  // signature test work on bytes as they lie in the file.
  BinkReverseWords(dest, bytes);
  return true;
}

// Lives inside the BINKIO's own mPrivate, so nothing is allocated and MemoryClose has nothing to
// free. mFileOrder says that the bytes still need swapping into the kit's order on each read.
struct MemoryFile {
  const unsigned char* mData;
  uint32_t mSize;
  uint32_t mPosition;
  bool mFileOrder;
};
static_assert(sizeof(MemoryFile) <= sizeof(BINKIO::mPrivate));

MemoryFile& Memory(BINKIO* io) { return *reinterpret_cast<MemoryFile*>(io->mPrivate); }

uint32_t MemoryRead(BINKIO* io, uint32_t offset, void* dest, uint32_t bytes) {
  MemoryFile& m = Memory(io);
  // Comparing with the space left avoids offset + bytes, which could wrap; testing offset first
  // keeps the subtraction from going below zero. An error sticks: once mReadError is set, each
  // later read returns 0.
  if (io->mReadError || offset > m.mSize || bytes > m.mSize - offset) {
    io->mReadError = 1;
    return 0;
  }
  std::memcpy(dest, m.mData + offset, bytes);
  if (m.mFileOrder) BinkReverseWords(dest, bytes);
  // Header reads carry on from here, which is how successive ReadHeaderPart calls walk through the
  // file. A frame read moves the position too.
  m.mPosition = offset + bytes;
  io->mBytesRead += bytes;
  return bytes;
}
uint32_t MemoryReadHeader(BINKIO* io, int32_t, void* dest, uint32_t bytes) {
  return MemoryRead(io, Memory(io).mPosition, dest, bytes);
}
uint32_t MemoryReadFrame(BINKIO* io, uint32_t, int32_t offset, void* dest, uint32_t bytes) {
  if (offset < 0) {
    io->mReadError = 1;
    return 0;
  }
  return MemoryRead(io, uint32_t(offset), dest, bytes);
}
uint32_t MemoryBufferSize(BINKIO*, uint32_t) { return 4; }
void MemorySetInfo(BINKIO*, void*, uint32_t, uint32_t, uint32_t) {}
uint32_t MemoryIdle(BINKIO*) { return 0; }
void MemoryClose(BINKIO*) {}
uint32_t MemoryBGControl(BINKIO* io, uint32_t flags) {
  if (flags & BINK_BG_SUSPEND) io->mSuspended = 1;
  else if (flags & BINK_BG_RESUME) io->mSuspended = 0;
  return io->mSuspended;
}

constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 96000;
constexpr uint32_t kMaxFps = 1000;
}  // namespace

void BinkReverseWords(void* data, uint32_t bytes) {
  // Whole words through the byte swap, which the compiler turns into vector shuffles: every frame
  // read goes through here, some 400 KB of a raw frame.
  unsigned char* p = static_cast<unsigned char*>(data);
  // A tail shorter than a word is left as it is. Swapping twice restores the data, so the same
  // call converts in both directions.
  for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(p + i, &w, 4);
  }
}

// The result is reset first and filled as the checks go, so after a failure it may hold part of a
// header and must not be used.
bool BinkReadHeader(BINKIO& io, uint32_t openFlags, BinkHeader& out, const char*& error) {
  out = BinkHeader();
  unsigned char h[48];
  if (!ReadHeaderPart(io, 0, h, 44)) {
    error = Fail("the header is cut short");
    return false;
  }
  bool extraWord = false;
  if (!KnownSignature(h, extraWord)) {
    error = Fail("not a Bink file the kit reads (signature %02x %02x %02x %02x)", h[0], h[1], h[2], h[3]);
    return false;
  }
  if (extraWord && !ReadHeaderPart(io, 0, h + 44, 4)) {
    error = Fail("the header is cut short");
    return false;
  }
  std::memcpy(out.mSignature, h, 4);
  // The stored size leaves out the first 8 bytes: a field of 1000 means a file of 1008. The sum is
  // 64-bit so that a huge field cannot wrap to a small size.
  uint64_t fileSize = uint64_t(ContainerLe32(h + 4)) + 8;
  out.mFrames = ContainerLe32(h + 8);
  out.mLargestFrame = ContainerLe32(h + 12);
  out.mWidth = ContainerLe32(h + 20);
  out.mHeight = ContainerLe32(h + 24);
  out.mFpsNumerator = ContainerLe32(h + 28);
  out.mFpsDenominator = ContainerLe32(h + 32);
  out.mVideoFlags = ContainerLe32(h + 36);
  out.mNumTracks = ContainerLe32(h + 40);
  uint32_t headerEnd = extraWord ? 48 : 44;

  // Frame offsets reach the read hook as int32_t, and the word swap needs whole words, hence both
  // limits.
  if (fileSize > 0x7FFFFFFF || fileSize % 4 != 0) {
    error = Fail("damaged header: a file size of %llu bytes", (unsigned long long)fileSize);
    return false;
  }
  out.mFileSize = uint32_t(fileSize);
  if (out.mFrames == 0 || out.mFrames > BINK_MAX_FRAMES) {
    error = Fail("damaged header: %u frames", out.mFrames);
    return false;
  }
  uint64_t num = out.mFpsNumerator, den = out.mFpsDenominator;
  // Allows 1 to 1000 frames a second, compared by multiplication to avoid rounding: 30000/1001
  // passes, as 30000 lies between 1001 and 1001000.
  if (num == 0 || den == 0 || num < den || num > kMaxFps * den) {
    error = Fail("damaged header: a frame rate of %u/%u", out.mFpsNumerator, out.mFpsDenominator);
    return false;
  }
  if (out.mNumTracks > BINK_MAX_TRACKS) {
    error = Fail("%u audio tracks, more than the %d the kit plays", out.mNumTracks, BINK_MAX_TRACKS);
    return false;
  }
  if (out.mLargestFrame > out.mFileSize) {
    error = Fail("sizes that lie: a largest frame of %u bytes in a file of %u", out.mLargestFrame, out.mFileSize);
    return false;
  }

  uint32_t t = out.mNumTracks;
  // The table is three runs, not one record per track. With two tracks the sizes are at 0 and 4,
  // the rates and flags at 8 and 12, the ids at 16 and 20. The track count was checked above, so
  // it fits.
  unsigned char tracks[12 * BINK_MAX_TRACKS];
  if (!ReadHeaderPart(io, 0, tracks, 12 * t)) {
    error = Fail("the track table is cut short");
    return false;
  }
  headerEnd += 12 * t;
  for (uint32_t i = 0; i < t; i++) {
    BinkTrackInfo& info = out.mTracks[i];
    info.mMaxSize = ContainerLe32(tracks + 4 * i);
    uint32_t rateFlags = ContainerLe32(tracks + 4 * t + 4 * i);
    info.mRate = rateFlags & 0xFFFF;
    info.mFlags = rateFlags >> 16;
    info.mId = ContainerLe32(tracks + 8 * t + 4 * i);
    if (info.mRate < kMinRate || info.mRate > kMaxRate) {
      error = Fail("track %u: a rate of %u Hz", i, info.mRate);
      return false;
    }
    if (openFlags & BINK_OPEN_TRACK_AUDIO) {
      if (info.mFlags & BINK_TRACK_STEREO) {
        error = Fail("track %u is stereo, where every track must be mono", i);
        return false;
      }
      if (!(info.mFlags & BINK_TRACK_DCT)) {
        error = Fail("track %u is in the older transform, which the kit does not decode", i);
        return false;
      }
    }
    BinkAudioLayout layout(out, info.mRate);
    if (layout.FrameSample(out.mFrames + 1) > 0x7FFFFFFF) {
      error = Fail("track %u: more samples than a stream can count", i);
      return false;
    }
    // The size bounds the caller's buffer: never less than a frame's audio, nor past twice it.
    uint32_t need = layout.LargestFrameBytes();
    // Halving the stated size avoids overflow in doubling the need. At 30 frames a second and
    // 48000 Hz the first frame takes 37600 samples, 75200 bytes, so 75200 to 150401 is accepted.
    if (info.mMaxSize < need || info.mMaxSize / 2 > need) {
      error = Fail("sizes that lie: track %u says %u bytes a frame, its frames take %u", i, info.mMaxSize, need);
      return false;
    }
  }

  // Done before the vectors are sized, so a false frame count is refused without allocating for
  // it.
  if (uint64_t(headerEnd) + 4ull * out.mFrames > out.mFileSize) {
    error = Fail("damaged frame index: %u frames cannot fit a file of %u bytes", out.mFrames, out.mFileSize);
    return false;
  }
  out.mOffsets.resize(size_t(out.mFrames) + 1);
  out.mKeyFrames.assign(out.mFrames, 1);
  if (!ReadHeaderPart(io, 0, out.mOffsets.data(), 4 * out.mFrames)) {
    error = Fail("the frame index is cut short");
    return false;
  }
  uint32_t indexEnd = headerEnd + 4 * out.mFrames;
  uint32_t largest = 0;
  for (uint32_t f = 0; f <= out.mFrames; f++) {
    uint32_t offset = out.mFileSize;
    if (f < out.mFrames) {
      // The index was read straight into mOffsets, so each entry is decoded from its file bytes
      // and then overwritten in place by the plain number.
      offset = ContainerLe32(reinterpret_cast<unsigned char*>(&out.mOffsets[f]));
      if (f > 0) out.mKeyFrames[f] = offset & 1;
      offset &= ~1u;
    }
    out.mOffsets[f] = offset;
    // Every frame holds at least its tracks' sizes, and at least one word.
    uint64_t floor = f == 0 ? indexEnd : uint64_t(out.mOffsets[f - 1]) + (t ? 4 * t : 4);
    // The extra pass at f == mFrames uses the file's end as offset, which checks the last frame's
    // length as well. With two tracks, a frame at 1000 must be followed by an offset of at least
    // 1008.
    if (offset % 4 != 0 || offset < floor || offset > out.mFileSize) {
      error = Fail("damaged frame index: frame %u at offset %u (index ends at %u, the file at %u)", f + 1, offset,
                   indexEnd, out.mFileSize);
      return false;
    }
    if (f > 0 && offset - out.mOffsets[f - 1] > largest) largest = offset - out.mOffsets[f - 1];
  }
  if (largest > out.mLargestFrame) {
    error = Fail("sizes that lie: a frame of %u bytes, larger than the largest frame size %u", largest,
                 out.mLargestFrame);
    return false;
  }
  out.mLargestFrame = largest;
  // The frames may point past the real end of the file, which the header alone cannot tell.
  unsigned char last[4];
  // Reads the file's last word as part of the last frame; the hook counts frames from 0 here.
  if (io.mReadFrame(&io, out.mFrames - 1, int32_t(out.mFileSize - 4), last, 4) != 4 || io.mReadError) {
    error = Fail("the file is shorter than the %u bytes its header says", out.mFileSize);
    return false;
  }
  return true;
}

BinkAudioLayout::BinkAudioLayout(const BinkHeader& header, uint32_t rate)
    : mNumerator(header.mFpsNumerator),
      mDenominator(header.mFpsDenominator),
      mRate(rate),
      mBlock(BinkAudioBlockSamples(int(rate))) {}

int64_t BinkAudioLayout::FrameSample(uint32_t n) const { return BinkFrameSample(mNumerator, mDenominator, mRate, n); }

// Rounds up to a block boundary: with blocks of 1000 samples, a frame starting at 2500 has its
// packet start at 3000, one at 3000 stays there.
int64_t BinkAudioLayout::PacketSample(uint32_t n) const {
  int64_t a = FrameSample(n);
  return (a + mBlock - 1) / mBlock * mBlock;
}

// Rounds down to the block under frame n's first sample, then steps back to the frame in whose
// audio that block starts. With blocks of 1000 and a start of 2500 the block is at 2000: a frame
// starting at 2100 is passed over, one at 1900 is the answer.
uint32_t BinkAudioLayout::StartFrame(uint32_t n) const {
  int64_t block = FrameSample(n) / mBlock * mBlock;
  while (n > 1 && FrameSample(n) > block) n--;
  return n;
}

// The first frame carries an extra 0.75 seconds of audio. At 30 frames a second and 48000 Hz,
// frame 2 starts at sample 37600 and frame 3 at 39200. Scaling by 4 * fpsNumerator leaves one
// division, so no error builds up over frames; 128 bits hold the product.
int64_t BinkFrameSample(uint32_t fpsNumerator, uint32_t fpsDenominator, uint32_t rate, uint32_t n) {
  if (n <= 1 || fpsNumerator == 0) return 0;
  // (0.75 + (n - 1) * den / num) * rate, exactly.
  unsigned __int128 x = (unsigned __int128)(3ull * fpsNumerator + 4ull * (n - 1) * fpsDenominator) * rate;
  return int64_t(x / (4ull * fpsNumerator));
}

// The data is pointed to, not copied, so it must outlive the BINKIO.
void BinkMemoryIO(BINKIO* io, const void* data, uint32_t size, bool fileOrder) {
  std::memset(io, 0, sizeof(*io));
  Memory(io) = {static_cast<const unsigned char*>(data), size, 0, fileOrder};
  io->mReadHeader = MemoryReadHeader;
  io->mReadFrame = MemoryReadFrame;
  io->mGetBufferSize = MemoryBufferSize;
  io->mSetInfo = MemorySetInfo;
  io->mIdle = MemoryIdle;
  io->mClose = MemoryClose;
  io->mBGControl = MemoryBGControl;
}

// A non-null image must have at least 8 readable bytes, since the length is only known from them.
bool BinkMemoryImageOpen(BINKIO* io, const char* image) {
  std::memset(io, 0, sizeof(*io));
  if (!image) return false;
  unsigned char start[8];
  std::memcpy(start, image, 8);
  BinkReverseWords(start, 8);
  bool extraWord = false;
  if (!KnownSignature(start, extraWord)) return false;
  // Capped so that the cast cannot wrap; BinkReadHeader still refuses a header claiming more than
  // this.
  uint64_t size = std::min<uint64_t>(uint64_t(ContainerLe32(start + 4)) + 8, 0x7FFFFFFF);
  BinkMemoryIO(io, image, uint32_t(size), false);
  return true;
}

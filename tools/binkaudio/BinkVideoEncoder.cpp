// BinkVideoEncoder: planes cut into solid and raw blocks, their types and colours batched row by
// row.
#include "binkaudio/BinkVideoEncoder.h"

#include <algorithm>
#include <cassert>

#include "binkaudio/BinkBitWriter.h"

namespace {
enum : uint32_t { kSolidBlock = 6, kRawBlock = 9 };
const uint32_t kBinkVideoEncoderGrayFlag = 0x00020000;
const uint32_t kBinkVideoEncoderAlphaFlag = 0x00100000;

int Log2(uint32_t x) {
  int r = -1;
  for (; x; x >>= 1) r++;
  return r;
}

// The bits of a batch's count for a stream, from the plane's coded width and its blocks a row.
struct CountBits {
  int mTypes, mSubTypes, mColours, mPatterns, mOffsets, mRuns;
  CountBits(uint32_t codedWidth, uint32_t blocksWide) {
    uint32_t w = (std::max<uint32_t>(codedWidth, 8) + 7) & ~7u;
    mTypes = Log2((w >> 3) + 511) + 1;
    mSubTypes = Log2((w >> 4) + 511) + 1;
    mColours = Log2(blocksWide * 64 + 511) + 1;
    mPatterns = Log2((blocksWide << 3) + 511) + 1;
    mOffsets = mTypes;  // also the DC values'
    mRuns = Log2(blocksWide * 48 + 511) + 1;
  }
};

// A batch of 4-bit codes (block types) or of colours (two codes each).
void PutBatch(BitWriter& w, const std::vector<uint8_t>& values, int countBits, bool colours) {
  assert(!values.empty() && values.size() < (size_t(1) << countBits));
  w.Put(uint32_t(values.size()), countBits);
  bool same = std::all_of(values.begin(), values.end(), [&](uint8_t v) { return v == values[0]; });
  w.Put(same ? 1 : 0, 1);
  for (size_t i = 0; i < (same ? 1 : values.size()); i++) {
    if (colours) {
      w.Put(values[i] >> 4, 4);
      w.Put(values[i] & 15, 4);
    } else {
      w.Put(values[i], 4);
    }
  }
}

// One plane of width × height samples (edges repeated out to whole blocks), in blocksWide ×
// blocksHigh blocks; codedWidth is the width the decoder sizes the plane's counts by.
void EncodePlane(BitWriter& w, const uint8_t* samples, uint32_t width, uint32_t height, uint32_t blocksWide,
                 uint32_t blocksHigh, uint32_t codedWidth) {
  CountBits bits(codedWidth, blocksWide);
  for (int table = 0; table < 7 + 16; table++) w.Put(0, 4);
  auto at = [&](uint32_t x, uint32_t y) {
    return samples[size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)];
  };
  std::vector<uint8_t> types, colours;
  for (uint32_t by = 0; by < blocksHigh; by++) {
    types.clear();
    colours.clear();
    for (uint32_t bx = 0; bx < blocksWide; bx++) {
      uint8_t first = at(bx * 8, by * 8);
      bool solid = true;
      for (uint32_t i = 0; i < 64 && solid; i++) solid = at(bx * 8 + i % 8, by * 8 + i / 8) == first;
      types.push_back(solid ? kSolidBlock : kRawBlock);
      if (solid) colours.push_back(first);
      else
        for (uint32_t i = 0; i < 64; i++) colours.push_back(at(bx * 8 + i % 8, by * 8 + i / 8));
    }
    // Every row uses types and colours; the other streams end at the first row.
    PutBatch(w, types, bits.mTypes, false);
    if (by == 0) w.Put(0, bits.mSubTypes);
    PutBatch(w, colours, bits.mColours, true);
    if (by == 0) {
      w.Put(0, bits.mPatterns);
      for (int stream = 0; stream < 4; stream++) w.Put(0, bits.mOffsets);
      w.Put(0, bits.mRuns);
    }
  }
  w.PadToWord();
}

void BinkVideoEncoderSet32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
}  // namespace

BinkVideoEncoder::BinkVideoEncoder(uint32_t width, uint32_t height, uint32_t flags)
    : mWidth(width), mHeight(height), mAlpha((flags & kBinkVideoEncoderAlphaFlag) != 0), mGray((flags & kBinkVideoEncoderGrayFlag) != 0) {}

BinkVideoFrame BinkVideoEncoder::Blank() const {
  BinkVideoFrame f;
  size_t luma = size_t(mWidth) * mHeight, chroma = size_t((mWidth + 1) / 2) * ((mHeight + 1) / 2);
  f.mY.assign(luma, 16);
  f.mCr.assign(chroma, 128);
  f.mCb.assign(chroma, 128);
  if (mAlpha) f.mA.assign(luma, 255);
  return f;
}

void BinkVideoEncoder::EncodeFrame(const BinkVideoFrame& frame, std::vector<uint8_t>& out) {
  uint32_t lumaWide = (mWidth + 7) >> 3, lumaHigh = (mHeight + 7) >> 3;
  uint32_t chromaWide = (mWidth + 15) >> 4, chromaHigh = (mHeight + 15) >> 4;
  uint32_t cw = (mWidth + 1) / 2, ch = (mHeight + 1) / 2;
  assert(frame.mY.size() == size_t(mWidth) * mHeight);
  if (mAlpha) {
    assert(frame.mA.size() == frame.mY.size());
    size_t word = out.size();
    BitWriter w(out);
    w.Put(0, 32);
    EncodePlane(w, frame.mA.data(), mWidth, mHeight, lumaWide, lumaHigh, mWidth);
    BinkVideoEncoderSet32(out, word, uint32_t(out.size() - word - 4));
  }
  size_t word = out.size();
  BitWriter w(out);
  w.Put(0, 32);
  EncodePlane(w, frame.mY.data(), mWidth, mHeight, lumaWide, lumaHigh, mWidth);
  if (!mGray) {
    assert(frame.mCr.size() == size_t(cw) * ch && frame.mCb.size() == size_t(cw) * ch);
    EncodePlane(w, frame.mCr.data(), cw, ch, chromaWide, chromaHigh, mWidth >> 1);
    EncodePlane(w, frame.mCb.data(), cw, ch, chromaWide, chromaHigh, mWidth >> 1);
  }
  BinkVideoEncoderSet32(out, word, uint32_t(out.size() - word - 4));
}

// BinkBitWriter: the kit's bitstreams, audio and video alike, are read with a little-endian bit
// reader: fields go in from the lowest bit of each byte up, a field's first bit its lowest.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : mOut(out) {}
  // At most 32 bits.
  void Put(uint32_t value, int bits) {
    mAcc |= uint64_t(value) << mCount;
    mCount += bits;
    mTotal += bits;
    while (mCount >= 8) {
      mOut.push_back(uint8_t(mAcc));
      mAcc >>= 8;
      mCount -= 8;
    }
  }
  // Zero bits up to a whole 32-bit word, counted from where the writer began.
  void PadToWord() {
    if (mTotal % 32) Put(0, int(32 - mTotal % 32));
  }

 private:
  std::vector<uint8_t>& mOut;
  uint64_t mAcc = 0;
  int mCount = 0;
  int64_t mTotal = 0;
};

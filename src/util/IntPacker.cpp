// IntPacker: bit k of the stream is bit k % 8 of byte k / 8.
#include "util/IntPacker.h"

#include <cstring>

IntPacker::IntPacker(void* buffer, unsigned int bytes)
    : mBuffer(static_cast<uint8_t*>(buffer)), mPos(0), mSize(buffer ? bytes : 0) {
  if (mSize) std::memset(mBuffer, 0, mSize);
}

// A byte's run of bits at a time, not bit by bit: patches pack hundreds of fields.
void IntPacker::Add(unsigned int value, unsigned int bits) {
  if (bits > 32) bits = 32;
  uint64_t v = value;
  while (bits > 0) {
    const unsigned int byte = mPos / 8, offset = mPos % 8;
    const unsigned int take = bits < 8 - offset ? bits : 8 - offset;
    if (byte < mSize) {
      const uint8_t mask = uint8_t(((1u << take) - 1) << offset);
      mBuffer[byte] = uint8_t((mBuffer[byte] & ~mask) | ((unsigned(v) << offset) & mask));
    }
    v >>= take;
    bits -= take;
    mPos += take;
  }
}

unsigned int IntPacker::ExtractU(unsigned int bits) {
  if (bits > 32) bits = 32;
  uint64_t value = 0;
  unsigned int done = 0;
  while (done < bits) {
    const unsigned int byte = mPos / 8, offset = mPos % 8;
    const unsigned int take = bits - done < 8 - offset ? bits - done : 8 - offset;
    if (byte < mSize) value |= uint64_t((mBuffer[byte] >> offset) & ((1u << take) - 1)) << done;
    done += take;
    mPos += take;
  }
  return unsigned(value);
}

int IntPacker::ExtractS(unsigned int bits) {
  if (bits > 32) bits = 32;
  int64_t value = ExtractU(bits);
  if (bits > 0 && value >= (int64_t(1) << (bits - 1))) value -= int64_t(1) << bits;
  return int(value);
}

// IntPacker: bit k of the stream is bit k % 8 of byte k / 8.
#include "util/IntPacker.h"

#include <cstring>

IntPacker::IntPacker(void* buffer, unsigned int bytes)
    : mBuffer(static_cast<uint8_t*>(buffer)), mPos(0), mSize(buffer ? bytes : 0) {
  if (mSize) std::memset(mBuffer, 0, mSize);
}

void IntPacker::Add(unsigned int value, unsigned int bits) {
  if (bits > 32) bits = 32;
  for (unsigned int i = 0; i < bits; i++, mPos++) {
    unsigned int byte = mPos / 8;
    if (byte >= mSize) continue;
    uint8_t mask = uint8_t(1u << (mPos % 8));
    if ((value >> i) & 1) {
      mBuffer[byte] |= mask;
    } else {
      mBuffer[byte] &= uint8_t(~mask);
    }
  }
}

unsigned int IntPacker::ExtractU(unsigned int bits) {
  if (bits > 32) bits = 32;
  unsigned int value = 0;
  for (unsigned int i = 0; i < bits; i++, mPos++) {
    unsigned int byte = mPos / 8;
    if (byte < mSize && (mBuffer[byte] >> (mPos % 8)) & 1) value |= 1u << i;
  }
  return value;
}

int IntPacker::ExtractS(unsigned int bits) {
  if (bits > 32) bits = 32;
  int64_t value = ExtractU(bits);
  if (bits > 0 && value >= (int64_t(1) << (bits - 1))) value -= int64_t(1) << bits;
  return int(value);
}

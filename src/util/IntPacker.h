// IntPacker: packs values of a few bits each into a caller's byte buffer, least significant bit
// first.
#pragma once

#include <cstdint>

class IntPacker {
 public:
  // Clears the buffer; the position starts at bit 0.
  IntPacker(void* buffer, unsigned int bytes);

  // The low bits of value (at most 32). A bit past the buffer's end is not written.
  void Add(unsigned int value, unsigned int bits);
  void AddU(unsigned int value, unsigned int bits) { Add(value, bits); }
  void AddS(int value, unsigned int bits) { Add(unsigned(value), bits); }
  void AddBool(bool b) { Add(b ? 1 : 0, 1); }

  // A bit past the buffer's end reads as 0.
  unsigned int ExtractU(unsigned int bits);
  int ExtractS(unsigned int bits);
  bool ExtractBool() { return ExtractU(1) != 0; }

  void SetPos(unsigned int bit) { mPos = bit; }

 private:
  uint8_t* mBuffer;
  unsigned int mPos;
  unsigned int mSize;
};

// BinkFrames: where the frames of a Bink file lie, for the tests that damage one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint32_t BinkFileLe32(const std::string& f, size_t at) {
  return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
         uint32_t(uint8_t(f[at + 3])) << 24;
}

inline void BinkFileSet32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) f[at + size_t(i)] = char(v >> (8 * i));
}

// Frame n (from 1): past the 44-byte header, the track table and the frame index. It begins
// with each track's packet, a word of its size first.
inline size_t BinkFileFrame(const std::string& f, uint32_t n) {
  uint32_t tracks = BinkFileLe32(f, 40);
  return BinkFileLe32(f, 44 + 12 * tracks + 4 * (n - 1)) & ~1u;
}

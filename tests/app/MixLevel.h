// The level of a mix written as a 48 kHz stereo 16-bit WAV file ("-host_audio pump:PATH").
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The RMS of both channels over the mix's frames [from, to).
inline double MixLevel(const std::string& wav, int64_t from, int64_t to) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double sum = 0;
  size_t n = 0;
  for (size_t i = size_t(std::max<int64_t>(from, 0)) * 2; i < size_t(std::max<int64_t>(to, 0)) * 2 && 44 + 2 * i + 1 < bytes.size();
       i++, n++) {
    const size_t at = 44 + 2 * i;
    const double v = int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8);
    sum += v * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// PngBytes: PNG files written by hand for the image readers' tests: any header, rows given with
// their filter bytes, optional palette and transparency chunks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

// Most significant byte first, as PNG stores its integers: 0x01020304 is appended as 01 02 03 04.
inline void PngBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the body alone, while the checksum runs over type and body together, so the
// two are joined before crc32 sees them. The type must have at least four characters.
inline void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PngBe32(out, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PngBe32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// Nothing checks rows against the header: an 8-bit RGB picture 2 wide and 1 high needs 1 filter
// byte and 6 colour bytes.
inline std::vector<uint8_t> HandPng(uint32_t w, uint32_t h, int colorType, const std::vector<uint8_t>& rows,
                                    const std::vector<uint8_t>& plte = {}, const std::vector<uint8_t>& trns = {},
                                    int depth = 8, int interlace = 0) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PngBe32(ihdr, w);
  PngBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colorType), 0, 0, uint8_t(interlace)});
  PngChunk(out, "IHDR", ihdr);
  if (!plte.empty()) PngChunk(out, "PLTE", plte);
  if (!trns.empty()) PngChunk(out, "tRNS", trns);
  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, rows.data(), uLong(rows.size()), 6);
  // compress2 has replaced the worst-case bound in size with the length written; the unused tail
  // must not reach IDAT.
  packed.resize(size);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

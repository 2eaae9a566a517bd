// Fuzz target: texture memory decoded as the graphics stand-in uploads it, in every format, with
// a palette read from the input too.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "sdk/gx/GXEnum.h"
#include "sdk/gx/GXTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Byte 0: the format; bytes 1 and 2: the size (up to 64 x 64); byte 3: the palette's entries.
  static const uint32_t kFormats[] = {GX_TF_I4,  GX_TF_I8,   GX_TF_IA4,  GX_TF_IA8,  GX_TF_RGB565,    GX_TF_RGB5A3,
                                      GX_TF_RGBA8, GX_TF_CI4, GX_TF_CI8, GX_TF_CI14, GX_TF_CMPR, GX_TF_HOST_RGBA8,
                                      GX_TF_Z24X8};
  uint32_t fmt = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
  int w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  int entries = data[3];
  const uint8_t* rest = data + 4;
  size_t left = size - 4;
  std::vector<uint8_t> palette;
  size_t lutBytes = std::min(left, size_t(entries) * 2);
  gx::DecodeTlut(rest, data[0] % 3, int(lutBytes / 2), palette);
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  bool ok = gx::DecodeTexture(rest + lutBytes, left - lutBytes, w, h, fmt, palette, out.data());
  unsigned sum = 0;
  for (uint8_t b : out) sum += b;
  return ok && sum == 0xFFFFFFFFu;
}

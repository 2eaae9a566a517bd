// Fuzz target: texture palette files (PNG images one after another) decoded by the TPL stand-in.
#include <cstddef>
#include <cstdint>

#include "sdk/tpl/TPL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPLPalette* p = TPLBind(data, uint32_t(size));
  unsigned sum = 0;
  for (int i = 0; i < TPLGetNumTextures(p); i++) {
    const TPLTexture* t = TPLGet(p, i);
    // Every pixel the palette claims must be there.
    size_t n = size_t(t->width) * t->height * 4;
    for (size_t k = 0; k < n; k += 97) sum += t->rgba[k];
    sum += t->rgba[n - 1];
  }
  TPLRelease(p);
  return sum == 0xFFFFFFFFu;
}

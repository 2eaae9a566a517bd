// Fuzz target: display lists as the graphics stand-in walks them when they are called, with a
// vertex descriptor and format taken from the input's first bytes (direct attributes only: an
// array would be read through a pointer the list cannot know).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/gx/GXState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  gx::State s;
  gx::DefaultState(s);
  // Byte 0 picks the attributes, bytes 1 to 4 their component types and counts, byte 5 fractions.
  const int attrs[] = {GX_VA_PNMTXIDX, GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_CLR1, GX_VA_TEX0, GX_VA_TEX1};
  for (int i = 0; i < 7; i++) {
    if (data[0] & (1 << i) || attrs[i] == GX_VA_POS) s.vcd[attrs[i]] = GX_DIRECT;
  }
  for (int fmt = 0; fmt < GX_MAX_VTXFMT; fmt++) {
    for (int i = 0; i < 4; i++) {
      uint8_t b = data[1 + i];
      int attr = attrs[1 + i];
      s.vat[fmt][attr] = gx::AttrFmt{uint8_t((b >> 4) & 1), uint8_t((b + fmt) % 6), uint8_t(data[5] & 31), 0};
    }
  }
  std::vector<gx::Vertex> verts;
  size_t decoded = 0;
  gx::ForEachListPrimitive(s, data + 6, uint32_t(size - 6),
                           [&](uint32_t, uint32_t fmt, uint32_t count, const uint8_t* v, uint32_t bytes) {
                             if (gx::DecodeVertices(s, fmt, v, bytes, count, verts)) decoded += verts.size();
                           });
  return decoded == size_t(-1);
}

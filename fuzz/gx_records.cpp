// Fuzz target: a recorded command list as the graphics thread reads it: records walked, state
// records applied to the state (each must land inside it), draws' vertices decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/gx/GXState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Records are read from aligned memory, as a recorded chunk is.
  std::vector<uint8_t> list(data, data + size);
  gx::State s;
  gx::DefaultState(s);
  // Arrays of a list the fuzzer wrote would point anywhere: they stay unset.
  gx::RecordReader reader(list.data(), list.size());
  gx::Record r;
  std::vector<gx::Vertex> verts;
  size_t draws = 0;
  while (reader.Next(r)) {
    if (r.op == gx::kOpState) {
      gx::ApplyState(s, r);
      for (gx::Array& a : s.arrays) a = gx::Array{nullptr, 0, 0};
      for (GXTexObj& t : s.texMap) t.data = nullptr;
    } else if (r.op == gx::kOpDraw && r.size >= 4) {
      uint16_t count;
      std::memcpy(&count, r.payload + 2, 2);
      if (gx::DecodeVertices(s, r.payload[1] & 7, r.payload + 4, r.size - 4, count, verts)) draws++;
    }
  }
  return draws == size_t(-1);
}

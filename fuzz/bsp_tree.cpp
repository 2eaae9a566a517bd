// Fuzz target: BSP trees read from a damaged stream, then queried, transformed and written back.
#include <cstddef>
#include <cstdint>

#include "math/BSP.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

// The first byte picks the byte order; the rest is the stored tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  FuzzStream s(data, size);
  BSPNode* tree = nullptr;
  s >> tree;
  if (tree) {
    int count, depth;
    NumNodes(tree, count, depth);
    if (depth > kMaxStoredDepth) __builtin_trap();
    Intersect(Vector3(0.5f, -1, 2), tree);
    float t;
    Plane hit;
    Intersect(Segment{{-10, -10, -10}, {10, 9, 11}}, tree, t, hit);
    Transform frame;
    frame.Reset();
    Cvn::Polygon square{{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
    Intersect(frame, square, tree);
    CheckBSPTree(tree, Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    frame.v.Set(1, 2, 3);
    MultiplyEq(tree, frame);
    MemStream out;
    out << tree;
    if (out.BufferSize() != count * 17 + count + 1) __builtin_trap();
  }
  delete tree;
  return 0;
}

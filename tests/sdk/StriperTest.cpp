/*
 * Turns a small mesh into triangle strips and expands them again to prove that no face is lost,
 * added or flipped. Canonical and Unstrip bring both sides to one sorted form, so neither the
 * order of the strips nor the corner a face starts at matters. The second test covers the requests
 * Striper refuses and the empty mesh it accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "sdk/striper/Striper.h"

namespace {
using Tri = std::array<uint16_t, 3>;

// A triangle turned so that its smallest index comes first: the same triangle, same winding.
Tri Canonical(Tri t) {
  // Rotation keeps the cyclic order: {7, 2, 5} becomes {2, 5, 7}, while the flipped {7, 5, 2}
  // becomes {2, 7, 5} and so still differs.
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

// The triangles the strips stand for, every second one of a strip turned back, the degenerate
// ones left out.
std::vector<Tri> Unstrip(const STRIPERRESULT& r) {
  std::vector<Tri> tris;
  const uint16_t* s = r.strips;
  for (int k = 0; k < r.numStrips; k++) {
    uint32_t n = r.stripLengths[k];
    for (uint32_t i = 2; i < n; i++) {
      // The strip 0, 1, 2, 3 gives {0, 1, 2} and then {2, 1, 3}, the swap undoing the alternating
      // winding.
      Tri t = (i % 2 == 0) ? Tri{s[i - 2], s[i - 1], s[i]} : Tri{s[i - 1], s[i - 2], s[i]};
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) tris.push_back(Canonical(t));
    }
    s += n;
  }
  std::sort(tris.begin(), tris.end());
  return tris;
}
}  // namespace

TEST(StriperTest, StripsCoverEveryFaceWithItsWinding) {
  // A 4 × 3 grid of squares, two faces each, and a triangle apart from it.
  std::vector<uint16_t> faces;
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) {
      // Five corners to a row: the square at x = 2, y = 1 has a = 7, b = 8, c = 12 and d = 13. The
      // grid's highest index is 19, so 40 to 42 touch none of it.
      uint16_t a = uint16_t(y * 5 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
      faces.insert(faces.end(), {a, b, d, a, d, c});
    }
  }
  faces.insert(faces.end(), {40, 42, 41});
  std::vector<Tri> want;
  for (size_t i = 0; i < faces.size(); i += 3) want.push_back(Canonical({faces[i], faces[i + 1], faces[i + 2]}));
  std::sort(want.begin(), want.end());

  Striper striper;
  STRIPERCREATE create;
  create.numFaces = int(faces.size() / 3);
  create.faces = faces.data();
  ASSERT_TRUE(striper.Init(create));
  STRIPERRESULT result;
  ASSERT_TRUE(striper.Compute(result));
  EXPECT_GE(result.numStrips, 2) << "the lone triangle is a strip of its own";
  EXPECT_EQ(Unstrip(result), want);
  uint32_t total = 0;
  for (int k = 0; k < result.numStrips; k++) total += result.stripLengths[k];
  // Without sharing, the 25 faces would take all 75 indices.
  EXPECT_LT(total, faces.size()) << "strips share their corners";
}

TEST(StriperTest, WhatIsNotOfferedIsRefused) {
  uint16_t face[3] = {0, 1, 2};
  STRIPERCREATE create;
  create.numFaces = 1;
  create.faces = face;
  Striper striper;
  STRIPERRESULT result;
  EXPECT_FALSE(striper.Compute(result)) << "nothing before Init";
  // Each turn spoils one field of a fresh copy, so a refusal points to that field.
  for (int which = 0; which < 4; which++) {
    STRIPERCREATE c = create;
    if (which == 0) c.sgiAlgorithm = true;
    if (which == 1) c.connectStrips = true;
    if (which == 2) c.wordOutput = false;
    if (which == 3) c.faces = nullptr;
    EXPECT_FALSE(striper.Init(c)) << which;
  }
  // The same striper must still work after the refusals, and no faces means success with no
  // strips.
  create.numFaces = 0;
  ASSERT_TRUE(striper.Init(create));
  ASSERT_TRUE(striper.Compute(result));
  EXPECT_EQ(result.numStrips, 0);
}

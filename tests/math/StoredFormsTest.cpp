// Stored forms of the math value types and of BSP trees: bytes and round trips.
#include <gtest/gtest.h>

#include <cstring>

#include "math/BSP.h"
#include "math/BoxFaces.h"
#include "math/Color.h"
#include "math/MathTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

TEST(StoredForms, BigEndianFloatsInOrder) {
  MemStream s;
  s << Vector3(1, 2, 3);
  ASSERT_EQ(s.BufferSize(), 12);
  const unsigned char expected[] = {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0};
  EXPECT_EQ(std::memcmp(s.Buffer(), expected, 12), 0);
}

TEST(StoredForms, RoundTrips) {
  Transform t;
  t.m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9.5f);
  t.v.Set(-1, 0.25f, 1e10f);
  Vector2 v2(3, -4);
  Sphere sphere(Vector3(1, 2, 3), 4);
  Cvn::Color color(0.1f, 0.2f, 0.3f, 0.4f);
  Cvn::Quat q(0.5f, -0.5f, 0.5f, -0.5f);
  Plane plane(0, 0, 1, -2);
  for (bool little : {false, true}) {
    MemStream s(little);
    s << t;
    EXPECT_EQ(s.BufferSize(), 48);  // exactly 12 numbers
    s << v2 << sphere << color << q << plane;
    EXPECT_EQ(s.BufferSize(), 48 + 8 + 16 + 16 + 16 + 16);
    s.Seek(0, BinStream::kSeekBegin);
    Transform t2;
    Vector2 v22;
    Sphere sphere2;
    Cvn::Color color2;
    Cvn::Quat q2;
    Plane plane2;
    s >> t2 >> v22 >> sphere2 >> color2 >> q2 >> plane2;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(t2, t);
    EXPECT_EQ(v22, v2);
    EXPECT_EQ(sphere2, sphere);
    EXPECT_EQ(color2, color);
    EXPECT_EQ(q2, q);
    EXPECT_EQ(plane2, plane);
  }
  // Reading from a failed stream leaves the value as it was.
  MemStream empty;
  Vector3 v(7, 8, 9), w;
  empty >> w;
  ASSERT_TRUE(empty.Fail());
  empty >> v;
  EXPECT_EQ(v, Vector3(7, 8, 9));
}

// Same planes, same shape (null where children are missing).
bool SameTree(const BSPNode* a, const BSPNode* b) {
  if (!a || !b) return a == b;
  return a->plane == b->plane && SameTree(a->front, b->front) && SameTree(a->back, b->back);
}

TEST(StoredForms, BSPTreeRoundTrip) {
  std::list<BSPFace> faces;
  AddBoxFaces(faces, Vector3(0, 0, 0), Vector3(1, 2, 3));
  AddBoxFaces(faces, Vector3(5, 0, 0), Vector3(1, 1, 1));
  BSPNode* tree = nullptr;
  ASSERT_TRUE(MakeBSPTree(tree, faces, 0));
  int count, depth;
  NumNodes(tree, count, depth);

  MemStream s;
  s << tree;
  // Each node is its byte and four floats; each missing child one byte.
  EXPECT_EQ(s.BufferSize(), count * 17 + (count + 1));
  EXPECT_EQ(s.Buffer()[0], 1);
  s.Seek(0, BinStream::kSeekBegin);
  BSPNode* back = nullptr;
  s >> back;
  EXPECT_FALSE(s.Fail());
  EXPECT_TRUE(s.Eof());
  EXPECT_TRUE(SameTree(tree, back));
  delete back;

  // A truncated stream gives the part that was there and no more.
  MemStream cut;
  cut.Write(s.Buffer(), s.BufferSize() / 2);
  cut.Seek(0, BinStream::kSeekBegin);
  cut >> back;
  EXPECT_TRUE(cut.Fail());
  int partial, partialDepth;
  NumNodes(back, partial, partialDepth);
  EXPECT_LT(partial, count);
  delete back;
  delete tree;

  MemStream none;
  none << static_cast<const BSPNode*>(nullptr);
  EXPECT_EQ(none.BufferSize(), 1);
  none.Seek(0, BinStream::kSeekBegin);
  back = tree;
  none >> back;
  EXPECT_EQ(back, nullptr);
}

TEST(StoredForms, DeepStoredTreesAreCut) {
  // A chain of 300 front children: deeper than any tree the builder makes.
  MemStream s;
  for (int i = 0; i < 300; i++) s << uint8_t(1) << Plane(1, 0, 0, float(i));
  for (int i = 0; i < 301; i++) s << uint8_t(0);
  s << int32_t(12345);  // what follows the tree is still read in its place
  s.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  BSPNode* tree = nullptr;
  s >> tree;
  int32_t after = 0;
  s >> after;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(after, 12345);
  EXPECT_EQ(notices.Count(), 1);
  int count, depth;
  NumNodes(tree, count, depth);
  EXPECT_EQ(depth, kMaxStoredDepth);
  delete tree;
}

}  // namespace

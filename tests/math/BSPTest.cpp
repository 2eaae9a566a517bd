// BSP trees: building from faces, point, segment and polygon queries, checks and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "math/BSP.h"
#include "math/BoxFaces.h"
#include "math/MathConfig.h"
#include "math/MathTestUtil.h"
#include "math/Rand.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {

std::list<BSPFace> BoxFaces(const Vector3& centre, const Vector3& half) {
  std::list<BSPFace> faces;
  AddBoxFaces(faces, centre, half);
  return faces;
}

// The cube from -1 to 1 on the three axes. The tree is rebuilt for each test, which matters
// because MultiplyEq changes it in place.
struct CubeTree : testing::Test {
  void SetUp() override {
    std::list<BSPFace> faces = BoxFaces(Vector3(0, 0, 0), Vector3(1, 1, 1));
    ASSERT_EQ(faces.size(), 12u);
    ASSERT_TRUE(MakeBSPTree(tree, faces, 0));
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override { delete tree; }
  BSPNode* tree = nullptr;
};

TEST_F(CubeTree, PointsInsideAndOutside) {
  Rand r(11);
  int inside = 0;
  for (int i = 0; i < 3000; i++) {
    Vector3 p{r.Float(-2, 2), r.Float(-2, 2), r.Float(-2, 2)};  // braces: drawn in order
    // The largest absolute coordinate decides: below 1 the point is in the cube, so (0.5, -1.2,
    // 0.3) gives 1.2 and lies outside.
    float m = std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z)));
    if (std::fabs(m - 1) < 1e-3f) continue;  // too near the surface to call
    EXPECT_EQ(Intersect(p, tree), m < 1) << p.x << " " << p.y << " " << p.z;
    inside += m < 1;
  }
  // The cube fills 8 of the 64 units of volume sampled, an eighth, so about 375 of the 3000 points
  // should fall inside. The floor of 200 keeps the loop from passing with few inside points
  // tested.
  EXPECT_GT(inside, 200);
  int count, depth;
  NumNodes(tree, count, depth);
  EXPECT_GE(count, 6);
  EXPECT_LE(depth, gBSPMaxDepth);
}

TEST_F(CubeTree, SegmentEntry) {
  // The expected t is the fraction of the segment covered at entry: from z = 5 to 0 the top at z =
  // 1 is met after 4 of 5 units, 0.8. The plane {0, 0, 1, -1} is zero at z = 1.
  struct Case {
    Segment s;
    bool hit;
    float t;
    Plane plane;
  } cases[] = {
      {{{0, 0, 5}, {0, 0, 0}}, true, 0.8f, {0, 0, 1, -1}},         // enters through the top
      {{{-3, 0.5f, 0.2f}, {3, 0.5f, 0.2f}}, true, 1.0f / 3, {-1, 0, 0, -1}},
      {{{0.5f, -4, 0}, {0.5f, 4, 0}}, true, 3.0f / 8, {0, -1, 0, -1}},
      {{{5, 5, 5}, {5, -5, 5}}, false, 0, {}},                     // passes by
      {{{0, 0, 5}, {0, 0, 2}}, false, 0, {}},                      // stops short
  };
  for (const Case& k : cases) {
    float t = -1;
    Plane hit;
    EXPECT_EQ(Intersect(k.s, tree, t, hit), k.hit) << &k - cases;
    if (!k.hit) continue;
    EXPECT_NEAR(t, k.t, 1e-5f) << &k - cases;
    EXPECT_TRUE(Near(hit, k.plane)) << &k - cases;
    // The entered plane faces the segment's start.
    EXPECT_GT(hit.Dot(k.s.start), 0);
  }
  // Starting inside reports t = 0.
  float t = -1;
  Plane hit;
  EXPECT_TRUE(Intersect(Segment{{0, 0, 0}, {0, 0, 5}}, tree, t, hit));
  EXPECT_EQ(t, 0);
}

TEST_F(CubeTree, PolygonsAndTheCheck) {
  // A square in the plane z = 0.5 reaching out of the cube touches solid; one at z = 1.5 does
  // not.
  Transform t;
  t.Reset();
  // The corners lie outside the cube, so a test of the corners alone would miss the contact at z =
  // 0.5.
  Cvn::Polygon square{{{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}};
  t.v.Set(0, 0, 0.5f);
  EXPECT_TRUE(Intersect(t, square, tree));
  t.v.Set(0, 0, 1.5f);
  EXPECT_FALSE(Intersect(t, square, tree));
  Cvn::Polygon small{{{2, 2}, {3, 2}, {3, 3}}};
  t.v.Set(0, 0, 0);
  EXPECT_FALSE(Intersect(t, small, tree));  // beside the cube

  EXPECT_TRUE(CheckBSPTree(tree, Box(Vector3(-1, -1, -1), Vector3(1, 1, 1))));
  // This box begins at x = -0.5 while the cube reaches -1, so the tree sticks out and the check
  // fails.
  EXPECT_FALSE(CheckBSPTree(tree, Box(Vector3(-0.5f, -1, -1), Vector3(1, 1, 1))));
  float scale = gBSPCheckScale;
  // With the scale at 0 even a box this small passes. The global is put back below for the tests
  // that follow.
  gBSPCheckScale = 0;
  EXPECT_TRUE(CheckBSPTree(tree, Box(Vector3(0, 0, 0), Vector3(0.1f, 0.1f, 0.1f))));
  gBSPCheckScale = scale;
}

TEST_F(CubeTree, Transformed) {
  Transform t;
  t.m.Set(0, 2, 0, -2, 0, 0, 0, 0, 2);  // a quarter turn about z, doubled
  t.v.Set(10, 0, 0);
  // The carried cube spans 8 to 12 in x and -2 to 2 in y and z, which explains the probe points:
  // 11.9 is just within, 12.1 just beyond, and the origin, inside before, is now outside.
  MultiplyEq(tree, t);
  EXPECT_TRUE(Intersect(Vector3(10, 0, 0), tree));
  EXPECT_TRUE(Intersect(Vector3(11.9f, 1.9f, -1.9f), tree));
  EXPECT_FALSE(Intersect(Vector3(12.1f, 0, 0), tree));
  EXPECT_FALSE(Intersect(Vector3(0, 0, 0), tree));
  float t1 = -1;
  Plane hit;
  ASSERT_TRUE(Intersect(Segment{{10, 0, 10}, {10, 0, 0}}, tree, t1, hit));
  EXPECT_NEAR(t1, 0.8f, 1e-5f);
  EXPECT_TRUE(Near(hit, Plane(0, 0, 1, -2)));  // normalised
}

TEST(BSP, SingleFace) {
  std::list<BSPFace> faces(1);
  faces.front().Set(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
  EXPECT_FLOAT_EQ(faces.front().area, 0.5f);
  EXPECT_EQ(faces.front().planes.size(), 4u);  // its own plane and three edges
  BSPNode* tree = nullptr;
  ASSERT_TRUE(MakeBSPTree(tree, faces, 0));
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(Near(tree->plane, Plane(0, 0, 1, 0)));
  // One face makes one node. A missing child is itself an answer: empty in front of the plane,
  // solid behind it.
  EXPECT_EQ(tree->front, nullptr);
  EXPECT_EQ(tree->back, nullptr);
  EXPECT_FALSE(Intersect(Vector3(0, 0, 1), tree));
  EXPECT_TRUE(Intersect(Vector3(0, 0, -1), tree));
  delete tree;
}

TEST(BSP, EdgePlanesFaceOutward) {
  BSPFace f;
  f.Set(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
  // The loop starts at 1 because plane 0 is the face's own, where the tested point gives 0 rather
  // than a negative value.
  for (size_t i = 1; i < f.planes.size(); i++)
    EXPECT_LT(f.planes[i].Dot(Vector3(0.5f, 0.5f, 0)), 0) << i;  // the face's inside is behind
  bool front, back;
  // The corners have x of 0, 2 and 0, so against x = 1 they lie at -1, 1 and -1: the face is on
  // both sides.
  f.OnSide(Plane(1, 0, 0, -1), front, back);
  EXPECT_TRUE(front && back);
  f.OnSide(Plane(0, 0, 1, -0.005f), front, back);  // within the tolerance of every corner
  EXPECT_FALSE(front || back);
}

TEST(BSP, FailuresAndDegenerateFaces) {
  BSPNode* tree = nullptr;
  std::list<BSPFace> none;
  EXPECT_TRUE(MakeBSPTree(tree, none, 0));
  EXPECT_EQ(tree, nullptr);

  int depth = gBSPMaxDepth;
  gBSPMaxDepth = 2;  // a cube needs at least six levels
  std::list<BSPFace> faces = BoxFaces(Vector3(0, 0, 0), Vector3(1, 1, 1));
  EXPECT_FALSE(MakeBSPTree(tree, faces, 0));
  // Whatever a failed build left in the pointer is deleted here; deleting null does nothing. The
  // pointer is cleared before the next build.
  delete tree;
  gBSPMaxDepth = depth;

  // A triangle with no area adds no plane.
  faces.clear();
  faces.emplace_back();
  faces.back().Set(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
  tree = nullptr;
  EXPECT_TRUE(MakeBSPTree(tree, faces, 0));
  EXPECT_EQ(tree, nullptr);
  EXPECT_FALSE(Intersect(Vector3(5, 5, 5), tree));
}

}  // namespace

namespace {

// Puts the building tunables back after a test that changes them.
struct BSPParams : testing::Test {
  // The order is position tolerance, direction tolerance, depth, candidates, check scale: depth
  // comes before candidates.
  void TearDown() override { SetBSPParams(0.01f, 0.985f, 20, 40, 1.1f); }
};

TEST_F(BSPParams, FromConfigurationAndScript) {
  DataArrayPtr math = List({Symbol("math"), ListNode({Symbol("sin_table_size"), 128}),
                            ListNode({Symbol("bsp_check_scale"), 1.5f}),
                            ListNode({Symbol("bsp_max_candidates"), 12}),
                            ListNode({Symbol("bsp_max_depth"), 30}),
                            ListNode({Symbol("bsp_dir_tol"), 0.9f}),
                            ListNode({Symbol("bsp_pos_tol"), 0.05f})});
  NoticeCatcher read;
  MathConfig config = MathReadConfig(math.Ptr());
  EXPECT_EQ(read.Count(), 0);
  EXPECT_EQ(config.mSinTableSize, 128);
  // MathReadConfig just returns the values; GeoInit puts them into the globals checked below.
  GeoInit(config);
  EXPECT_EQ(gBSPCheckScale, 1.5f);
  EXPECT_EQ(gBSPMaxCandidates, 12);
  EXPECT_EQ(gBSPMaxDepth, 30);
  EXPECT_EQ(gBSPDirTol, 0.9f);
  EXPECT_EQ(gBSPPosTol, 0.05f);

  // The command takes its arguments by position, in the order of SetBSPParams: 8 is the depth, 5
  // the candidates.
  DataArrayPtr cmd = List({Symbol("set_bsp_params"), 0.02f, 0.99f, 8, 5, 0});
  EXPECT_EQ(cmd->Execute().LiteralInt(), 0);
  EXPECT_EQ(gBSPPosTol, 0.02f);
  EXPECT_EQ(gBSPDirTol, 0.99f);
  EXPECT_EQ(gBSPMaxDepth, 8);
  EXPECT_EQ(gBSPMaxCandidates, 5);
  EXPECT_EQ(gBSPCheckScale, 0);

  // Too few arguments change nothing.
  NoticeCatcher notices;
  DataArrayPtr few = List({Symbol("set_bsp_params"), 1.0f, 1.0f});
  few->Execute();
  EXPECT_EQ(gBSPMaxDepth, 8);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(BSPParams, MissingKeysKeepTheirDefaults) {
  NoticeCatcher notices;
  DataArrayPtr math = List({Symbol("math"), ListNode({Symbol("bsp_max_depth"), 25})});
  MathConfig config = MathReadConfig(math.Ptr());
  EXPECT_EQ(notices.Count(), 4);  // each BSP key but the one given; the table size is optional
  EXPECT_EQ(config.mSinTableSize, 32);
  GeoInit(config);
  EXPECT_EQ(gBSPMaxDepth, 25);
  EXPECT_EQ(gBSPPosTol, 0.01f);
  EXPECT_EQ(gBSPCheckScale, 1.1f);
  GeoInit(MathReadConfig(nullptr));  // no configuration: the defaults, silently
  // The depth falls back from 25 to 20, so GeoInit overwrites an earlier value even when no
  // configuration is given.
  EXPECT_EQ(gBSPMaxDepth, 20);
  EXPECT_EQ(notices.Count(), 4);
}

}  // namespace

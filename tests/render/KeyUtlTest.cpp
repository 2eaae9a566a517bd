// The key utilities beyond the transform animation's own tests: a splice's rest values from a
// scaled target, the bounds of a range, linearising (drift, the shared range, splines), and keys
// re-expressed under a mirrored transform.
#include <gtest/gtest.h>

#include <vector>

#include "RenderTestUtil.h"
#include "math/MathTestUtil.h"
#include "math/Rot.h"
#include "math/Spline.h"
#include "render/TransAnim.h"
#include "render/KeyUtl.h"

namespace {
class KeyUtlTest : public RndTest {
 protected:
  RndTransAnim* Anim(const char* name) {
    RndTransAnim* a = new RndTransAnim;
    a->SetName(name, &mDir);
    return a;
  }
  RndTransformable* Trans(const char* name) {
    RndTransformable* t = new RndTransformable;
    t->SetName(name, &mDir);
    return t;
  }
  ObjectDir mDir;
};

template <class T1, class T2>
std::vector<float> Frames(const Keys<T1, T2>& keys) {
  std::vector<float> f;
  for (const Key<T1>& k : keys) f.push_back(k.frame);
  return f;
}

// Keys along a track, one a frame from 0.
Keys<Vector3, Vector3> Track(std::initializer_list<Vector3> values) {
  Keys<Vector3, Vector3> k;
  float frame = 0;
  for (const Vector3& v : values) k.Add(v, frame++, false);
  return k;
}

Cvn::Quat AboutZ(float angle) {
  Cvn::Quat q;
  q.Set(Vector3(0, 0, 1), angle);
  Normalize(q, q);  // table sines leave it a little off unit length
  return q;
}

Cvn::Matrix3 RotOf(const Cvn::Quat& q) {
  Cvn::Matrix3 m;
  MakeRotMatrix(q, m);
  return m;
}
}  // namespace

TEST_F(KeyUtlTest, SpliceFillsEmptyListsFromTheTargetsLocalTransform) {
  RndTransAnim* src = Anim("src");
  RndTransformable* t = Trans("t");
  Transform x;
  x.Reset();
  MakeRotMatrix(AboutZ(0.5f), x.m);
  Scale(Vector3(2, 3, 4), x.m, x.m);
  x.v.Set(5, 6, 7);
  t->SetLocalXfm(x);
  src->SetTrans(t);
  RndTransAnim* dst = Anim("dst");
  SpliceKeys(src, dst, 0, 4);
  ASSERT_EQ(Frames(dst->TransKeys()), (std::vector<float>{0, 4}));
  ExpectVec(dst->TransKeys()[1].value, 5, 6, 7);
  ExpectVec(dst->ScaleKeys()[0].value, 2, 3, 4);
  Cvn::Quat q = dst->RotKeys()[0].value;
  EXPECT_NEAR(std::abs(Dot(q, AboutZ(0.5f))), 1, 1e-5f) << "the rotation without the scale";
}

TEST(FindBounds, IndicesOfARange) {
  Keys<float, float> keys;
  for (float f : {0.f, 10.f, 20.f}) keys.Add(f, f, false);
  struct Case {
    float start, end;
    int si, ei;
  } cases[] = {
      {10, 15, 1, 2},   // a key at start; the first key past end
      {5, 10, 0, 1},    // the key before start; a key at end
      {-5, 30, 0, 2},   // before the first key; past the last
      {25, 30, 3, 2},   // past the last key: the count
      {12, 20, 1, 2},
  };
  for (const Case& c : cases) {
    float start = c.start, end = c.end;
    int si = -9, ei = -9;
    FindBounds(keys, start, end, si, ei);
    EXPECT_EQ(si, c.si) << c.start << ", " << c.end;
    EXPECT_EQ(ei, c.ei) << c.start << ", " << c.end;
    EXPECT_EQ(start, c.start);
  }
  float start = 0, end = 0;
  int si, ei;
  FindBounds(keys, start, end, si, ei);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(ei, 2);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 20) << "the whole list's frames are written back";
}

TEST_F(KeyUtlTest, LinearizeDropsWhatInterpolationGives) {
  struct Case {
    const char* what;
    Keys<Vector3, Vector3> keys;
    float tol;
    std::vector<float> kept;
  } cases[] = {
      {"collinear and evenly timed", Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0.01f, {0, 2}},
      {"a tolerance of 0 keeps them", Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0, {0, 1, 2}},
      {"two keys are kept", Track({{0, 0, 0}, {5, 0, 0}}), 1, {0, 1}},
      {"a corner beyond the tolerance", Track({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), 0.5f, {0, 1, 2}},
      {"the ends stay even within tolerance", Track({{0, 0, 0}, {0, 0.1f, 0}, {0, 0, 0}}), 1, {0, 2}},
      // Each key alone lies close to its neighbours' line; the one put back at 3 keeps the
      // key at 2 from drifting past the tolerance.
      {"the drift of all removed keys",
       Track({{0, 0, 0}, {0, 0.3f, 0}, {0, 0.4f, 0}, {0, 0.3f, 0}, {0, 0, 0}}), 0.35f, {0, 3, 4}},
  };
  for (Case& c : cases) {
    RndTransAnim* a = Anim("a");
    a->TransKeys() = c.keys;
    LinearizeKeys(a, c.tol, 0, 0, 0, 0);
    EXPECT_EQ(Frames(a->TransKeys()), c.kept) << c.what;
    delete a;
  }
}

TEST_F(KeyUtlTest, LinearizeSharesTheFirstListsRange) {
  RndTransAnim* a = Anim("a");
  a->TransKeys() = Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  for (float f : {0.f, 1.f, 2.f, 3.f, 4.f}) a->ScaleKeys().Add(Vector3(1, 1, 1), f, false);
  LinearizeKeys(a, 0.01f, 0, 0.01f, 0, 0);
  EXPECT_EQ(Frames(a->ScaleKeys()), (std::vector<float>{0, 2, 3, 4})) << "scale worked over 0 to 2";

  RndTransAnim* b = Anim("b");
  b->TransKeys() = Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  for (float f : {0.f, 1.f, 2.f, 3.f, 4.f}) b->ScaleKeys().Add(Vector3(1, 1, 1), f, false);
  LinearizeKeys(b, 0, 0, 0.01f, 0, 0);
  EXPECT_EQ(Frames(b->ScaleKeys()), (std::vector<float>{0, 4})) << "a skipped list resolves nothing";
}

TEST_F(KeyUtlTest, LinearizeMeasuresByTheSplineOption) {
  // Frame 1 lies on the line between its neighbours, not on the spline through them and frame 3.
  for (bool spline : {false, true}) {
    RndTransAnim* a = Anim("a");
    a->SetTransSpline(spline);
    a->SetScaleSpline(spline);
    a->TransKeys() = Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}});
    a->ScaleKeys() = a->TransKeys();
    LinearizeKeys(a, 0.05f, 0, 0.05f, 0, 0);
    std::vector<float> kept = spline ? std::vector<float>{0, 1, 2, 3} : std::vector<float>{0, 2, 3};
    EXPECT_EQ(Frames(a->TransKeys()), kept) << spline;
    EXPECT_EQ(Frames(a->ScaleKeys()), kept) << spline;
    delete a;
  }
}

TEST_F(KeyUtlTest, TransformKeysReExpressesEveryList) {
  RndTransAnim* a = Anim("a");
  a->TransKeys().Add(Vector3(1, 0, 0), 0, false);
  a->ScaleKeys().Add(Vector3(1, 2, 3), 0, false);
  a->RotKeys().Add(AboutZ(0.3f), 0, false);
  Transform t;
  t.Reset();
  MakeRotMatrix(AboutZ(kHalfPi), t.m);
  Scale(Vector3(2, 2, -2), t.m, t.m);  // mirrored: z row's length counts negative
  t.v.Set(0, 0, 5);
  TransformKeys(a, t);
  ExpectVec(a->TransKeys()[0].value, 0, 2, 5);
  ExpectVec(a->ScaleKeys()[0].value, 2, 4, -6);
  Cvn::Matrix3 expected;
  Multiply(RotOf(AboutZ(0.3f)), RotOf(AboutZ(kHalfPi)), expected);
  EXPECT_TRUE(Near(RotOf(a->RotKeys()[0].value), expected, 1e-5f));
}


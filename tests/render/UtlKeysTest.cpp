// Editing a transform animation's keys: splicing a clip in, linearising, and re-expressing the
// keys when the animated transform changes parent.
#include <gtest/gtest.h>

#include <vector>

#include "RenderTestUtil.h"
#include "math/MathTestUtil.h"
#include "math/Rot.h"
#include "math/Spline.h"
#include "render/TransAnim.h"
#include "render/UtlKeys.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
class KeysTest : public RndTest {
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

TEST_F(KeysTest, SpliceReplacesTheRangeByThePaddedClip) {
  RndTransAnim* src = Anim("src");
  src->TransKeys().Add(Vector3(1, 0, 0), 2, false);
  src->TransKeys().Add(Vector3(2, 0, 0), 8, false);
  RndTransAnim* dst = Anim("dst");
  for (float f : {90.f, 100.f, 105.f, 110.f, 120.f}) dst->TransKeys().Add(Vector3(0, f, 0), f, false);
  dst->RotKeys().Add(AboutZ(1), 104, false);

  Send(dst, {S("splice"), DataNode(src), 100.f, 10.f});
  // The clip's ends copy its first and last keys; it stays moved.
  EXPECT_EQ(Frames(src->TransKeys()), (std::vector<float>{100, 102, 108, 110}));
  ExpectVec(src->TransKeys()[0].value, 1, 0, 0);
  ExpectVec(src->TransKeys()[3].value, 2, 0, 0);
  EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{90, 100, 102, 108, 110, 110, 120}));
  ExpectVec(dst->TransKeys()[1].value, 1, 0, 0);
  ExpectVec(dst->TransKeys()[5].value, 0, 110, 0);  // the key at the range's end stays
  // The clip's empty lists hold rest values without a target.
  EXPECT_EQ(Frames(dst->RotKeys()), (std::vector<float>{100, 110}));
  EXPECT_EQ(dst->RotKeys()[0].value, Cvn::Quat(0, 0, 0, 1));
  EXPECT_EQ(Frames(dst->ScaleKeys()), (std::vector<float>{100, 110}));
  ExpectVec(dst->ScaleKeys()[1].value, 1, 1, 1);
}

TEST_F(KeysTest, SpliceFillsEmptyListsFromTheTargetsLocalTransform) {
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

TEST_F(KeysTest, ASpliceOfAClipLongerThanItsLengthChangesNothing) {
  RndTransAnim* src = Anim("src");
  src->TransKeys().Add(Vector3(), 3, false);
  src->TransKeys().Add(Vector3(), 12, false);
  RndTransAnim* dst = Anim("dst");
  dst->TransKeys().Add(Vector3(), 5, false);
  NoticeCatcher notices;
  SpliceKeys(src, dst, 0, 10);
  EXPECT_TRUE(notices.Saw("src has keyframes outside (0, 10"));
  EXPECT_EQ(Frames(src->TransKeys()), (std::vector<float>{3, 12}));
  EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{5}));
  EXPECT_TRUE(dst->RotKeys().empty());

  src->TransKeys()[0].frame = -1;
  src->TransKeys()[1].frame = 2;
  SpliceKeys(src, dst, 0, 10);
  EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{5})) << "nor one starting before 0";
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

TEST_F(KeysTest, LinearizeDropsWhatInterpolationGives) {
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

TEST_F(KeysTest, LinearizeMessageTakesDegreesAndAnOptionalRange) {
  RndTransAnim* a = Anim("a");
  // Rotations turning evenly about z, and one 0.1 radians (5.7 degrees) off the arc at frame 3.
  for (int i = 0; i < 5; i++) a->RotKeys().Add(AboutZ(0.2f * i + (i == 3 ? 0.1f : 0)), float(i), false);
  a->TransKeys() = Track({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});

  // Over frames 1 to 5 only: the range resolved by translation applies to rotation too.
  Send(a, {S("linearize"), 0.01f, 1.f, 0.f, 0, 1.f, 5.f});
  EXPECT_EQ(Frames(a->TransKeys()), (std::vector<float>{0, 1, 5, 6}));
  EXPECT_EQ(Frames(a->RotKeys()), (std::vector<float>{0, 1, 2, 3, 4})) << "1 degree keeps the key off the arc";

  // Without a range, 3 degrees: removing frame 2 would put it 3.8 degrees off, frame 3 5.7.
  Send(a, {S("linearize"), 0.f, 3.f, 0.f});
  EXPECT_EQ(Frames(a->RotKeys()), (std::vector<float>{0, 2, 3, 4}));
  Send(a, {S("linearize"), 0.f, 10.f, 0.f});
  EXPECT_EQ(Frames(a->RotKeys()), (std::vector<float>{0, 4}));
  EXPECT_EQ(Frames(a->TransKeys()), (std::vector<float>{0, 1, 5, 6})) << "tolerance 0 left it";
}

TEST_F(KeysTest, LinearizeSharesTheFirstListsRange) {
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

TEST_F(KeysTest, LinearizeMeasuresByTheSplineOption) {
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

TEST_F(KeysTest, TransformKeysReExpressesEveryList) {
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

TEST_F(KeysTest, ReparentingKeepsTheAnimationsWorldMotion) {
  RndTransformable* oldParent = Trans("old");
  oldParent->SetLocalPos(Vector3(10, 0, 0));
  RndTransformable* newParent = Trans("new");
  Transform n;
  n.Reset();
  MakeRotMatrix(AboutZ(kHalfPi), n.m);
  n.v.Set(0, 3, 0);
  newParent->SetLocalXfm(n);
  RndTransformable* t = Trans("t");
  t->SetTransParent(oldParent, false);
  RndTransAnim* a = Anim("a");
  a->SetTrans(t);
  a->TransKeys().Add(Vector3(1, 2, 0), 0, false);
  a->RotKeys().Add(AboutZ(0.4f), 0, false);
  // Another animation of t playing a's keys: they change once.
  RndTransAnim* sharer = Anim("sharer");
  sharer->SetTrans(t);
  sharer->SetKeysOwner(a);
  // An animation of something else keeps its keys.
  RndTransAnim* other = Anim("other");
  other->SetTrans(Trans("u"));
  other->TransKeys().Add(Vector3(1, 2, 0), 0, false);

  Send(t, {S("set_trans_parent"), DataNode(newParent), 1});
  // The key's world position: 1,2,0 under old (at 10,0,0) is 11,2,0.
  Vector3 world;
  Multiply(a->TransKeys()[0].value, newParent->WorldXfm(), world);
  ExpectVec(world, 11, 2, 0);
  Cvn::Matrix3 worldRot;
  Multiply(RotOf(a->RotKeys()[0].value), newParent->WorldXfm().m, worldRot);
  EXPECT_TRUE(Near(worldRot, RotOf(AboutZ(0.4f)), 1e-5f));
  ExpectVec(other->TransKeys()[0].value, 1, 2, 0);

  Send(t, {S("set_trans_parent"), DataNode(newParent), 1});  // the same parent: keys stay
  Multiply(a->TransKeys()[0].value, newParent->WorldXfm(), world);
  ExpectVec(world, 11, 2, 0);
}

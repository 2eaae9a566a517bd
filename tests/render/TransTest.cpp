/*
 * Checks how a transformable works out its world transform from its local one, its parent and its
 * constraint, and how that state is sent messages, saved and copied. The world transform is
 * cached: a change marks the transform and its subtree dirty, and WorldXfm works it out again on
 * the next read, except that constraints following a camera or target are worked out on each read.
 * The constraint tests share a parent, child, target and camera built by their fixture. The
 * current camera, the shadow plane and the proxy loading flag are static or global, so a test has
 * to set them before it reads or loads. The load test writes the stream of each revision by hand,
 * field by field, and reads it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "RenderTestUtil.h"
#include "render/Cam.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
using C = RndTransformable::Constraint;

// A transform at (1, 0, 4) under a parent turned a quarter about z at (10, 0, 0): plainly at
// (10, 1, 4). The camera stands at (0, -10, 0) looking along +y, rolled so that its up is not z.
class TransConstraintTest : public SceneTest {
 protected:
  TransConstraintTest() {
    mParent = Make<RndTransformable>("parent");
    mParent->SetLocalXfm(Turned(10, 0, 0));
    mChild = Make<RndTransformable>("child");
    mChild->SetLocalXfm(At(1, 0, 4));
    mChild->SetTransParent(mParent, false);
    mTarget = Make<RndTransformable>("target");
    mCam = Make<RndCam>("cam");
    Transform c = At(0, -10, 0);
    float s = std::sin(0.3f), k = std::cos(0.3f);
    // The rows are the axes: a roll of 0.3 radians about y, giving an up of (sin 0.3, 0, cos 0.3).
    // With an up equal to world z, BillboardXZ and BillboardXYZ would give the same result.
    c.m.Set(k, 0, -s, 0, 1, 0, s, 0, k);
    mCam->SetLocalXfm(c);
    // The floor z = 0, on which the shadow constraint drops its transforms.
    RndTransformable::sShadowPlane = Plane(0, 0, 1, 0);
  }
  // The current camera is static; left set, it would carry over into the next test.
  ~TransConstraintTest() override { RndCam::sCurrent = nullptr; }

  RndTransformable* mParent;
  RndTransformable* mChild;
  RndTransformable* mTarget;
  RndCam* mCam;
};

// Three unit rows, each pair at right angles, make a rotation without scale or shear. The
// tolerance allows for float rounding.
void ExpectOrthonormal(const Cvn::Matrix3& m) {
  EXPECT_NEAR(Length(m.x), 1, 1e-4);
  EXPECT_NEAR(Length(m.y), 1, 1e-4);
  EXPECT_NEAR(Length(m.z), 1, 1e-4);
  EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-4);
  EXPECT_NEAR(Dot(m.y, m.z), 0, 1e-4);
  EXPECT_NEAR(Dot(m.x, m.z), 0, 1e-4);
}

Vector3 Unit(const Vector3& v) {
  Vector3 u;
  Normalize(v, u);
  return u;
}
}  // namespace

TEST_F(TransConstraintTest, EachConstraintGivesItsWorldTransform) {
  struct Case {
    const char* name;
    C constraint;
    // Without target, null is passed to the constraint; without camera, no camera is current.
    // These give the cases where a constraint lacks what it needs and falls back to the plain
    // transform.
    bool target, camera;
    // Run on the child's world transform. It is a std::function because some checks capture the
    // fixture or toChild.
    std::function<void(const Transform&)> check;
  };
  // From the camera to the child's plain position: (10, 11, 4), made unit length.
  const Vector3 toChild = Unit(Vector3(10, 1, 4) - Vector3(0, -10, 0));
  const Case cases[] = {
      {"None", RndTransformable::kNone, false, true,
       [](const Transform& w) {
         // The parent's quarter turn takes the local (1, 0, 4) to (0, 1, 4), and its position adds
         // 10 to x. The child's x axis turns to world y.
         ExpectVec(w.v, 10, 1, 4);
         ExpectVec(w.m.x, 0, 1, 0);
       }},
      {"LocalRotate", RndTransformable::kLocalRotate, false, true,
       [](const Transform& w) {
         // The position still goes through the parent, but the rotation is the child's own, so x
         // stays on world x.
         ExpectVec(w.v, 10, 1, 4);
         ExpectVec(w.m.x, 1, 0, 0);
       }},
      {"ParentWorld", RndTransformable::kParentWorld, false, true,
       [](const Transform& w) {
         // The child's local transform is ignored altogether; the result is the parent's.
         ExpectVec(w.v, 10, 0, 0);
         ExpectVec(w.m.x, 0, 1, 0);
       }},
      {"LookAtTarget", RndTransformable::kLookAtTarget, true, true,
       [](const Transform& w) {
         ExpectVec(w.v, 10, 1, 4);
         ExpectVec(w.m.y, 0, 1, 0);  // towards the target at (10, 6, 4)
         ExpectVec(w.m.z, 0, 0, 1);
         ExpectOrthonormal(w.m);
       }},
      {"LookAtTarget without a target is none", RndTransformable::kLookAtTarget, false, true,
       [](const Transform& w) { ExpectVec(w.m.x, 0, 1, 0); }},
      {"LookAtTarget without a camera is none", RndTransformable::kLookAtTarget, true, false,
       [](const Transform& w) { ExpectVec(w.m.x, 0, 1, 0); }},
      {"ShadowTarget", RndTransformable::kShadowTarget, true, false,
       [](const Transform& w) { ExpectVec(w.v, 10, 1, 0); }},
      {"BillboardZ", RndTransformable::kBillboardZ, false, true,
       [](const Transform& w) {
         ExpectVec(w.m.z, 0, 0, 1);
         // The direction from the camera with its height dropped is (10, 11, 0). The dot product
         // with a unit axis equals the full length only when the two are parallel.
         EXPECT_NEAR(Dot(w.m.y, Vector3(10, 11, 0)), Length(Vector3(10, 11, 0)), 1e-3);
         ExpectOrthonormal(w.m);
       }},
      {"BillboardXZ", RndTransformable::kBillboardXZ, false, true,
       [&](const Transform& w) {
         ExpectVec(w.m.y, toChild.x, toChild.y, toChild.z);
         EXPECT_NEAR(Dot(w.m.x, Vector3(0, 0, 1)), 0, 1e-4);  // its own z kept in the y-z plane
         ExpectOrthonormal(w.m);
       }},
      {"BillboardXYZ", RndTransformable::kBillboardXYZ, false, true,
       [&](const Transform& w) {
         ExpectVec(w.m.y, toChild.x, toChild.y, toChild.z);
         EXPECT_NEAR(Dot(w.m.x, mCam->WorldXfm().m.z), 0, 1e-4);  // the camera's up kept in the y-z plane
         ExpectOrthonormal(w.m);
       }},
      {"FastBillboardXYZ", RndTransformable::kFastBillboardXYZ, false, true,
       [&](const Transform& w) { EXPECT_EQ(w.m, mCam->WorldXfm().m); }},
      {"a billboard without a camera is none", RndTransformable::kBillboardXYZ, false, false,
       [](const Transform& w) { ExpectVec(w.m.x, 0, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.constraint == RndTransformable::kShadowTarget) {
      // Cast along world -z: the target's y axis points down.
      Transform t = At(0, 0, 20);
      // The second row is the y axis, here (0, 0, -1). Along it the child falls from (10, 1, 4) to
      // the floor and lands at (10, 1, 0).
      t.m.Set(1, 0, 0, 0, 0, -1, 0, 1, 0);
      mTarget->SetLocalXfm(t);
    } else {
      mTarget->SetLocalXfm(At(10, 6, 4));
    }
    // The cases share one child and one static camera, so the selection is cleared first;
    // otherwise a case without a camera would see the one from the case before.
    RndCam::sCurrent = nullptr;
    if (c.camera) mCam->Select();
    mChild->SetTransConstraint(c.constraint, c.target ? mTarget : nullptr, false);
    c.check(mChild->WorldXfm());
  }
}

TEST_F(TransConstraintTest, FollowingConstraintsAreWorkedOutOnEveryRead) {
  mCam->Select();
  mChild->SetTransConstraint(RndTransformable::kLookAtTarget, mTarget, false);
  mTarget->SetLocalXfm(At(10, 6, 4));
  ExpectVec(mChild->WorldXfm().m.y, 0, 1, 0);
  // Still dirty after the read: the target does not notify the transforms that follow it, so a
  // kept result would go stale.
  EXPECT_TRUE(mChild->Dirty());
  // The target moves without telling the child.
  mTarget->SetLocalXfm(At(20, 1, 4));
  // From the child at (10, 1, 4) the target at (20, 1, 4) lies along +x.
  ExpectVec(mChild->WorldXfm().m.y, 1, 0, 0);
}

TEST_F(TransConstraintTest, PreserveScaleKeepsTheAxisLengths) {
  Transform t = At(1, 0, 4);
  // Three different lengths, so that axes mixed up in the rescaling would show.
  t.m.Set(2, 0, 0, 0, 3, 0, 0, 0, 4);
  mChild->SetLocalXfm(t);
  mCam->Select();
  // This constraint takes the camera's matrix, whose axes are unit length; preserve scale puts the
  // local lengths back on them.
  mChild->SetTransConstraint(RndTransformable::kFastBillboardXYZ, nullptr, true);
  const Cvn::Matrix3& m = mChild->WorldXfm().m;
  EXPECT_NEAR(Length(m.x), 2, 1e-4);
  EXPECT_NEAR(Length(m.y), 3, 1e-4);
  EXPECT_NEAR(Length(m.z), 4, 1e-4);
}

TEST_F(TransConstraintTest, ATargetAlongTheShadowPlaneLeavesThePlainTransform) {
  mTarget->SetLocalXfm(At(0, 0, 20));  // y along the floor: no shadow direction
  mChild->SetTransConstraint(RndTransformable::kShadowTarget, mTarget, false);
  const Transform& w = mChild->WorldXfm();
  ExpectVec(w.v, 10, 1, 4);
  // A line parallel to the plane never meets it, so solving for the meeting point would divide by
  // zero and spread infinities or NaN through the transform. The constraint has to notice this and
  // leave the child where it was.
  EXPECT_TRUE(std::isfinite(w.m.x.x) && std::isfinite(w.m.y.y));
}

TEST_F(TransConstraintTest, FollowingConstraintsAndTheirChildrenExcludeEachOther) {
  RndTransformable* kid = Make<RndTransformable>("kid");
  // A child caches its world transform until it is marked dirty, and a following constraint can
  // change without marking anything. The pair is therefore refused, whichever of the two comes
  // first.
  kid->SetTransParent(mChild, false);
  struct Case {
    const char* name;
    C constraint;
    bool target;
    // False means the call is refused as a whole: the constraint stays none and preserve scale is
    // not set either.
    bool taken;
  };
  const Case cases[] = {
      {"a billboard", RndTransformable::kBillboardZ, false, false},
      {"a fast billboard", RndTransformable::kFastBillboardXYZ, false, false},
      {"a look at a target", RndTransformable::kLookAtTarget, true, false},
      {"a shadow of a target", RndTransformable::kShadowTarget, true, false},
      {"a look at nothing", RndTransformable::kLookAtTarget, false, true},
      {"the parent's world", RndTransformable::kParentWorld, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal leaves the old constraint in place, so a case starts from none; otherwise one
    // taken earlier could be mistaken for the result.
    mChild->SetTransConstraint(RndTransformable::kNone, nullptr, false);
    mChild->SetTransConstraint(c.constraint, c.target ? mTarget : nullptr, true);
    EXPECT_EQ(mChild->TransConstraint(), c.taken ? c.constraint : RndTransformable::kNone);
    EXPECT_EQ(mChild->PreserveScale(), c.taken);
  }
  // And no child goes under a billboard.
  RndTransformable* board = Make<RndTransformable>("board");
  // Accepted, as the board has no children yet. The later SetTransParent is what gets refused, and
  // the kid keeps the parent it had.
  board->SetTransConstraint(RndTransformable::kBillboardXZ, nullptr, false);
  kid->SetTransParent(board, false);
  EXPECT_EQ(kid->TransParent(), mChild);
  EXPECT_TRUE(board->TransChildren().empty());
}

// With no parent to take from, both constraints give the local transform: position (10, 0, 0) and
// the quarter turn.
TEST_F(TransConstraintTest, WithoutAParentTheParentRulesAreNone) {
  for (C c : {RndTransformable::kParentWorld, RndTransformable::kLocalRotate}) {
    mParent->SetTransConstraint(c, nullptr, false);
    ExpectVec(mParent->WorldXfm().v, 10, 0, 0);
    ExpectVec(mParent->WorldXfm().m.x, 0, 1, 0);
  }
}

TEST(TransTest, ReparentingWithRecalcKeepsTheWorldTransformAndALoopIsRefused) {
  RndTransformable a, b, c;
  a.SetLocalXfm(Turned(3, 0, 0));
  b.SetLocalXfm(At(0, 0, 4));
  c.SetLocalXfm(At(1, 2, 3));
  c.SetTransParent(&a, false);
  const Transform before = c.WorldXfm();
  // The cast gives the braced list a single element type; a bare nullptr would not deduce. Ending
  // on a sets up the checks below.
  for (RndTransformable* p : {&b, static_cast<RndTransformable*>(nullptr), &a}) {
    c.SetTransParent(p, true);
    // The world position is (1, 1, 3) throughout, so the local one has to change: under b, at
    // height 4, it becomes (1, 1, -1).
    ExpectVec(c.WorldXfm().v, before.v.x, before.v.y, before.v.z);
    ExpectVec(c.WorldXfm().m.x, before.m.x.x, before.m.x.y, before.m.x.z);
  }
  EXPECT_EQ(a.TransChildren().size(), 1u);
  EXPECT_TRUE(b.TransChildren().empty());

  // The parent it has: only marked dirty, the local transform not recomputed.
  Transform local = c.LocalXfm();
  // Read first to clear the dirty flag, so that the flag seen below can only come from
  // SetTransParent.
  c.WorldXfm();
  c.SetTransParent(&a, true);
  EXPECT_TRUE(c.Dirty());
  EXPECT_EQ(c.LocalXfm(), local);

  NoticeCatcher notices;
  // Taking this parent would make a and c each other's ancestors, and marking dirty or working out
  // the world would never end. The call changes nothing and gives a notice.
  a.SetTransParent(&c, false);  // c lies under a
  EXPECT_EQ(a.TransParent(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST(TransTest, MarkingDirtyReachesTheSubtreeAndASetWorldTransformLastsUntilThen) {
  RndTransformable root, mid, leaf;
  mid.SetTransParent(&root, false);
  leaf.SetTransParent(&mid, false);
  leaf.SetLocalXfm(At(1, 0, 0));
  // Working out the leaf works out its ancestors on the way, which leaves mid clean too.
  leaf.WorldXfm();
  EXPECT_FALSE(mid.Dirty());
  root.SetLocalPos(Vector3(0, 5, 0));
  EXPECT_TRUE(mid.Dirty());
  EXPECT_TRUE(leaf.Dirty());
  ExpectVec(leaf.WorldXfm().v, 1, 5, 0);

  // Writes only the cached world transform. The local one is untouched, so the next change above
  // the leaf discards the value and gives (1, 6, 0) again.
  leaf.SetWorldXfm(At(7, 7, 7));
  EXPECT_FALSE(leaf.Dirty());
  ExpectVec(leaf.WorldXfm().v, 7, 7, 7);
  EXPECT_EQ(leaf.LocalXfm(), At(1, 0, 0));
  root.SetLocalPos(Vector3(0, 6, 0));
  ExpectVec(leaf.WorldXfm().v, 1, 6, 0);

  // SetWorldPos keeps the cached matrix and cleans the transform.
  mid.SetLocalXfm(Turned(0, 0, 0));
  mid.SetWorldPos(Vector3(2, 2, 2));
  EXPECT_FALSE(mid.Dirty());
  // Moving mid outdates what the leaf worked out from it, so the leaf is dirty although mid itself
  // is clean.
  EXPECT_TRUE(leaf.Dirty());
  ExpectVec(mid.WorldXfm().v, 2, 2, 2);
}

TEST(TransTest, AChildOfADeletedParentStaysAtItsLocalTransform) {
  RndTransformable child;
  child.SetLocalXfm(At(1, 0, 0));
  {
    RndTransformable parent;
    parent.SetLocalXfm(At(0, 9, 0));
    child.SetTransParent(&parent, false);
    // This read caches (1, 9, 0). When the parent goes, the child must be both unlinked and marked
    // dirty, or it would go on giving that position.
    EXPECT_NEAR(child.WorldXfm().v.y, 9, 1e-6);
  }
  EXPECT_EQ(child.TransParent(), nullptr);
  ExpectVec(child.WorldXfm().v, 1, 0, 0);
}

TEST_F(SceneTest, TransformMessagesAndProperties) {
  RndTransformable* t = Make<RndTransformable>("t");
  RndTransformable* other = Make<RndTransformable>("other");
  RndTransformable* target = Make<RndTransformable>("aim");
  auto obj = [](Cvn::Object* o) { return DataNode(o); };
  Send(t, {S("set_local_pos"), 1.0f, 2.0f, 3.0f});
  // Indices 0 to 2 are x, y and z, so only z changes, from 3 to 9.
  Send(t, {S("set_local_pos_index"), 2, 9.0f});
  ExpectVec(t->LocalXfm().v, 1, 2, 9);
  EXPECT_FLOAT_EQ(Send(t, {S("get_local_pos_index"), 0}).Float(), 1);
  Send(t, {S("set_local_rot"), 0.0f, 0.0f, 90.0f});
  EXPECT_NEAR(Send(t, {S("get_local_rot_index"), 2}).Float(), 90, 1e-2);
  Send(t, {S("set_local_scale"), 2.0f, 2.0f, 2.0f});
  EXPECT_NEAR(Send(t, {S("get_local_scale_index"), 1}).Float(), 2, 1e-4);
  Send(t, {S("set_local_scale_index"), 0, 5.0f});
  // Scale is the length of an axis row of the matrix, so index 0 shows as the length of x.
  EXPECT_NEAR(Length(t->LocalXfm().m.x), 5, 1e-4);
  // The list also holds a plain number, which is no transform; the copy to other must still go
  // through.
  DataArrayPtr list(obj(other), DataNode(3));
  Send(t, {S("copy_local_to"), DataNode(list)});
  EXPECT_EQ(other->LocalXfm(), t->LocalXfm());
  DataNode x, y, z;
  // The nodes hold pointers to variables, and the message writes the components into them.
  Send(t, {S("get_local_pos"), DataNode(&x), DataNode(&y), DataNode(&z)});
  EXPECT_FLOAT_EQ(z.Float(), 9);
  Send(t, {S("reset_xfm")});
  EXPECT_EQ(t->LocalXfm(), At(0, 0, 0));
  Send(t, {S("set_trans_parent"), obj(other)});
  EXPECT_EQ(t->TransParent(), other);
  EXPECT_EQ(Send(t, {S("trans_parent")}).GetObj(), other);
  // "set_constraint" always clears preserve scale; the property keeps it.
  t->SetProperty(Symbol("preserve_scale"), DataNode(1));
  t->SetProperty(Symbol("trans_constraint"), DataNode(1));
  EXPECT_TRUE(t->PreserveScale());
  // 3 is kLookAtTarget in the current numbering.
  Send(t, {S("set_constraint"), 3, obj(target)});
  EXPECT_EQ(t->TransConstraint(), RndTransformable::kLookAtTarget);
  EXPECT_EQ(t->TransTarget(), target);
  EXPECT_FALSE(t->PreserveScale());
  // The parent property keeps the world transform.
  other->SetLocalXfm(At(0, 0, 5));
  t->SetLocalXfm(At(1, 0, 0));
  Vector3 world = t->WorldXfm().v;
  t->SetProperty(Symbol("trans_parent"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  // The world position is (1, 0, 5): the parent's 5 in z and the child's own 1 in x. With the
  // parent gone, the local transform has to take over the 5.
  ExpectVec(t->WorldXfm().v, world.x, world.y, world.z);

  NoticeCatcher notices;
  // Index 3 is past z: the message gives a notice and leaves the position alone.
  Send(t, {S("set_local_pos_index"), 3, 1.0f});
  EXPECT_EQ(notices.Count(), 1);
  ExpectVec(t->LocalXfm().v, world.x, world.y, world.z);
  // An unknown message of a plain transform goes on to the object's.
  EXPECT_STREQ(Send(t, {S("name")}).Str(), "t");
}

// ---- Saved forms ------------------------------------------------------------------------------

namespace {
void TransWriteXfm(MemStream& s, const Transform& t) { s << t; }

// One row for each stored form: what the stream holds and what loading must make of it. A null
// expectParent means no parent.
struct TransRev {
  uint32_t rev;
  const char* name;
  std::function<void(MemStream&)> constraint;  // the revision's form of the constraint
  const char* parentName;                      // 7 and 8: the transform name; 9: the parent
  C expect;
  // Expected after loading, and from revision 7 also written to the stream. In earlier rows it has
  // to come out of the constraint value itself, as with 0x88 or 12.
  bool preserve;
  const char* expectParent;
};
}  // namespace

TEST_F(SceneTest, TransformsOfEveryRevisionLoad) {
  // Made before any load, because the streams refer to these two by name.
  Make<RndTransformable>("p");
  Make<RndTransformable>("aim");
  // The same number means different things by revision: 3 is BillboardZ in 1 but ShadowTarget in
  // 7, and ShadowTarget is 4 in 9. In revision 6 the parent's world was that of the target, so aim
  // becomes the parent.
  const TransRev cases[] = {
      {0, "no constraint stored", nullptr, nullptr, RndTransformable::kNone, false, nullptr},
      {1, "an index", [](MemStream& s) { s << uint32_t(3); }, nullptr, RndTransformable::kBillboardZ, false, nullptr},
      {2, "an index past the table", [](MemStream& s) { s << uint32_t(6); }, nullptr, RndTransformable::kNone, false,
       nullptr},
      {3, "bits", [](MemStream& s) { s << uint32_t(0x88); }, nullptr, RndTransformable::kBillboardXZ, true, nullptr},
      {5, "the local-rotate bit", [](MemStream& s) { s << uint32_t(0x40); }, nullptr, RndTransformable::kLocalRotate,
       false, nullptr},
      {6, "a value with preserve scale", [](MemStream& s) { s << int32_t(12); }, nullptr,
       RndTransformable::kBillboardXYZ, true, nullptr},
      {6, "the parent's world follows the target", [](MemStream& s) { s << int32_t(2); }, nullptr,
       RndTransformable::kParentWorld, false, "aim"},
      {7, "renumbered, the transform itself named", [](MemStream& s) { s << int32_t(3); }, "t",
       RndTransformable::kShadowTarget, false, nullptr},
      {8, "another transform named: its world", [](MemStream& s) { s << int32_t(2); }, "p",
       RndTransformable::kParentWorld, false, "p"},
      {9, "as stored", [](MemStream& s) { s << int32_t(4); }, "p", RndTransformable::kShadowTarget, false, "p"},
  };
  for (const TransRev& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << ": " << c.name);
    RndTransformable* kid = Make<RndTransformable>("kid");
    MemStream s;
    s << c.rev;
    Cvn::Object().Save(s);
    TransWriteXfm(s, At(1, 2, 3));
    // The second transform must be read past without replacing the local one, which is why the two
    // differ.
    TransWriteXfm(s, At(4, 5, 6));
    // Before revision 9 a transform listed its children, a count and then the names, and loading
    // takes them in as children.
    if (c.rev < 9) s << int32_t(1) << "kid";
    if (c.constraint) c.constraint(s);
    // Nothing in the stream marks where a field begins, so these conditions must keep the order
    // and ranges the loader reads by. One field out of place would shift everything behind it.
    if (c.rev >= 1 && c.rev <= 6) s << 1.0f << 2.0f << 3.0f;
    if (c.rev >= 2 && c.rev <= 4) s << uint8_t(1);
    if (c.rev == 6 || c.rev == 7) s << 0.0f << 0.0f << 0.0f << 2.0f;
    if (c.rev >= 6) s << "aim";
    if (c.rev >= 7) s << uint8_t(c.preserve);
    // The rows from 7 on all give a name, so null is never written here. In the revision 7 row the
    // name is that of the transform itself, which must load as no parent.
    if (c.rev >= 7) s << c.parentName;
    RndTransformable* t = Make<RndTransformable>("t");
    s.Seek(0, BinStream::kSeekBegin);
    t->Load(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    EXPECT_EQ(t->LocalXfm(), At(1, 2, 3));
    EXPECT_EQ(t->TransConstraint(), c.expect);
    EXPECT_EQ(t->PreserveScale(), c.preserve);
    EXPECT_STREQ(t->TransParent() ? t->TransParent()->Name() : "", c.expectParent ? c.expectParent : "");
    // The target's name is stored from revision 6 on.
    EXPECT_EQ(t->TransTarget() != nullptr, c.rev >= 6);
    EXPECT_EQ(kid->TransParent() == t, c.rev < 9) << "older files listed the children";
    // Both go before the next case makes new objects under the same names. Deleting t first only
    // unlinks the kid.
    delete t;
    delete kid;
  }
}

TEST_F(SceneTest, ATransformSavesAtTheCurrentRevisionAndLoadsBack) {
  RndTransformable* parent = Make<RndTransformable>("parent");
  RndTransformable* aim = Make<RndTransformable>("aim");
  RndTransformable* t = Make<RndTransformable>("t");
  // Turned as well as moved, so the matrix is covered along with the position.
  t->SetLocalXfm(Turned(1, 2, 3));
  t->SetTransParent(parent, false);
  t->SetTransConstraint(RndTransformable::kShadowTarget, aim, true);
  MemStream s;
  t->Save(s);
  uint32_t rev = 0;
  s.Seek(0, BinStream::kSeekBegin);
  s >> rev;
  EXPECT_EQ(rev, 9u);

  RndTransformable* loaded = Make<RndTransformable>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(loaded->LocalXfm(), t->LocalXfm());
  EXPECT_EQ(loaded->TransParent(), parent);
  EXPECT_EQ(loaded->TransTarget(), aim);
  EXPECT_EQ(loaded->TransConstraint(), RndTransformable::kShadowTarget);
  EXPECT_TRUE(loaded->PreserveScale());

  // A proxy loaded from its file keeps its own placement.
  RndTransformable* proxy = Make<RndTransformable>("proxy");
  proxy->SetLocalXfm(At(9, 9, 9));
  s.Seek(0, BinStream::kSeekBegin);
  // A global flag that affects whatever loads while it is on, so it is set for this one call only.
  // The record is the same as above, with a parent and a target that must both be left out.
  gLoadingProxyFromDisk = true;
  proxy->Load(s);
  gLoadingProxyFromDisk = false;
  EXPECT_EQ(proxy->LocalXfm(), At(9, 9, 9));
  EXPECT_EQ(proxy->TransParent(), nullptr);
  EXPECT_EQ(proxy->TransTarget(), nullptr);
}

TEST_F(SceneTest, CopyTakesTheTransformsAndTheParent) {
  RndTransformable* parent = Make<RndTransformable>("parent");
  RndTransformable* aim = Make<RndTransformable>("aim");
  RndTransformable* from = Make<RndTransformable>("from");
  from->SetLocalXfm(At(1, 2, 3));
  from->SetTransParent(parent, false);
  // The target and preserve scale are set here so that the copies below have something to take or
  // leave.
  from->SetTransConstraint(RndTransformable::kLookAtTarget, aim, true);
  RndTransformable* full = Make<RndTransformable>("full");
  full->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(full->LocalXfm(), At(1, 2, 3));
  EXPECT_EQ(full->TransParent(), parent);
  EXPECT_EQ(full->TransConstraint(), RndTransformable::kLookAtTarget);
  EXPECT_TRUE(full->PreserveScale());
  // The restricted copy takes the target only where the constraints already agree.
  RndTransformable* content = Make<RndTransformable>("content");
  // The constraints differ, none against LookAtTarget, so neither the constraint nor the target is
  // taken.
  content->Copy(from, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->TransConstraint(), RndTransformable::kNone);
  EXPECT_EQ(content->TransTarget(), nullptr);
  // Same constraint now but no target, which is the case where the restricted copy fills the
  // target in.
  content->SetTransConstraint(RndTransformable::kLookAtTarget, nullptr, false);
  content->Copy(from, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->TransTarget(), aim);
}

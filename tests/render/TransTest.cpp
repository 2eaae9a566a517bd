#include <gtest/gtest.h>

#include <cmath>

#include "render/Cam.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
Transform At(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// A quarter turn about z: x becomes y.
Transform Turned(float x, float y, float z) {
  Transform t = At(x, y, z);
  t.m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  return t;
}

void ExpectPos(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4);
  EXPECT_NEAR(v.y, y, 1e-4);
  EXPECT_NEAR(v.z, z, 1e-4);
}
}  // namespace

TEST(TransTest, TheWorldTransformFollowsEachConstraintThroughTheParents) {
  struct Case {
    RndTransformable::Constraint constraint;
    Vector3 pos;
    bool turned;  // the world matrix is the parent's quarter turn
  };
  // The child sits at (1, 0, 0) under a parent turned a quarter about z at (10, 0, 0), itself
  // under a root at (0, 5, 0).
  const Case cases[] = {
      {RndTransformable::kNone, {10, 6, 0}, true},
      {RndTransformable::kLocalRotate, {10, 6, 0}, false},
      {RndTransformable::kParentWorld, {10, 5, 0}, true},
      {RndTransformable::kLookAtTarget, {10, 6, 0}, true},  // no target: as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.constraint));
    RndTransformable root, parent, child;
    root.SetLocalXfm(At(0, 5, 0));
    parent.SetLocalXfm(Turned(10, 0, 0));
    parent.SetTransParent(&root, false);
    child.SetLocalXfm(At(1, 0, 0));
    child.SetTransParent(&parent, false);
    child.SetTransConstraint(c.constraint, nullptr, false);
    const Transform& w = child.WorldXfm();
    ExpectPos(w.v, c.pos.x, c.pos.y, c.pos.z);
    EXPECT_NEAR(w.m.x.y, c.turned ? 1.0f : 0.0f, 1e-6);
    // Moving the root reaches the child through the parent.
    root.SetLocalPos(Vector3(0, 7, 0));
    EXPECT_NEAR(child.WorldXfm().v.y, c.pos.y + 2, 1e-4);
  }
}

TEST(TransTest, ReparentingWithRecalcKeepsTheWorldTransformAndALoopIsRefused) {
  RndTransformable a, b, c;
  a.SetLocalXfm(Turned(3, 0, 0));
  b.SetLocalXfm(At(0, 0, 4));
  c.SetLocalXfm(At(1, 2, 3));
  c.SetTransParent(&a, false);
  Vector3 before = c.WorldXfm().v;
  c.SetTransParent(&b, true);
  ExpectPos(c.WorldXfm().v, before.x, before.y, before.z);
  EXPECT_EQ(b.TransChildren().size(), 1u);
  EXPECT_TRUE(a.TransChildren().empty());

  NoticeCatcher notices;
  b.SetTransParent(&c, false);  // c lies under b
  EXPECT_EQ(b.TransParent(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST(TransTest, AChildOfADeletedParentStaysAtItsLocalTransform) {
  RndTransformable child;
  child.SetLocalXfm(At(1, 0, 0));
  {
    RndTransformable parent;
    parent.SetLocalXfm(At(0, 9, 0));
    child.SetTransParent(&parent, false);
    EXPECT_NEAR(child.WorldXfm().v.y, 9, 1e-6);
  }
  EXPECT_EQ(child.TransParent(), nullptr);
  ExpectPos(child.WorldXfm().v, 1, 0, 0);
}

TEST(TransTest, ATransformSavesAndLoadsWithItsParentAndConstraint) {
  ObjectDir dir;
  dir.SetName("scene", &dir);
  auto* parent = new RndTransformable;
  parent->SetName("parent", &dir);
  auto* child = new RndTransformable;
  child->SetName("child", &dir);
  parent->SetLocalXfm(Turned(10, 0, 0));
  child->SetLocalXfm(At(1, 2, 3));
  child->SetTransParent(parent, false);
  child->SetTransConstraint(RndTransformable::kLocalRotate, nullptr, true);
  MemStream s;
  child->Save(s);

  ObjectDir other;
  other.SetName("other", &other);
  auto* parent2 = new RndTransformable;
  parent2->SetName("parent", &other);
  parent2->SetLocalXfm(At(0, 0, 5));
  auto* loaded = new RndTransformable;
  loaded->SetName("child", &other);
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(loaded->TransParent(), parent2);
  EXPECT_EQ(loaded->TransConstraint(), RndTransformable::kLocalRotate);
  EXPECT_TRUE(loaded->PreserveScale());
  ExpectPos(loaded->WorldXfm().v, 1, 2, 8);
}

TEST(TransTest, TheCurrentCameraGoesWithIt) {
  {
    RndCam cam;
    cam.Select();
    EXPECT_EQ(RndCam::sCurrent, &cam);
  }
  EXPECT_EQ(RndCam::sCurrent, nullptr);
}

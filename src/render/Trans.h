// RndTransformable: the role of scene objects with a place in space: a local transform under an
// optional parent, and the world transform worked out from it lazily, on demand. A constraint can
// replace the parent × local rule: keep only the local rotation, copy the parent, aim at a
// target, flatten onto the shadow plane, or face the current camera. Scene files name plain
// transforms "Trans".
#pragma once

#include <vector>

#include "math/Geo.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

// A dirty transform has only dirty descendants, so the world transform is recomputed from the
// nearest clean ancestor down, and marking stops at a child already dirty. A transform whose
// constraint follows a camera or a target has no children, and stays dirty: it is recomputed on
// every read. Parents never form a loop: a parent that would close one is refused.
class RndTransformable : public virtual RndHighlightable {
  OBJ_CLASS_NAMED("Trans")
  static Cvn::Object* NewObject() { return new RndTransformable; }

  // Stored as an int32: a scene file may hold any value; below 3 it acts as none.
  enum Constraint : int {
    kNone = 0,
    kLocalRotate = 1,
    kParentWorld = 2,
    kLookAtTarget = 3,
    kShadowTarget = 4,
    kBillboardZ = 5,
    kBillboardXZ = 6,
    kBillboardXYZ = 7,
    kFastBillboardXYZ = 8,
  };

  RndTransformable();
  // The children stay where their local transforms put them, now in world space.
  ~RndTransformable() override;

  // Revision 9: the object part (plain transforms only), the local and world transforms, the
  // constraint, the target, preserve scale and the parent. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The parent replaced: the transform moves under the new one (none when it is no transform).
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // The world axes, three units long.
  void Highlight() override;
  void Print() override;
  // Called when the world transform has been recomputed or set.
  virtual void UpdatedWorldXfm() {}

  // The factory "Trans", and the shadow plane from "rnd" "shadow_plane" (required).
  static void Init();

  const Transform& LocalXfm() const { return mLocalXfm; }
  void SetLocalXfm(const Transform& xfm);
  // The local transform to write; the transform is marked dirty first.
  Transform& DirtyLocalXfm();
  void SetLocalPos(const Vector3& pos);
  // Euler angles in degrees; the local matrix becomes a pure rotation (its scale is lost).
  void SetLocalRot(const Vector3& degrees);
  const Transform& WorldXfm();
  // Until the next SetDirty: the local transform is not changed.
  void SetWorldXfm(const Transform& xfm);
  // The same for the position only: the world matrix is kept as it is, even when dirty.
  void SetWorldPos(const Vector3& pos);
  void SetDirty();
  bool Dirty() const { return mDirty; }
  // With recalcLocal the world transform stays where it is. A parent with a camera- or
  // target-following constraint, or one under this transform, is refused.
  void SetTransParent(RndTransformable* parent, bool recalcLocal);
  RndTransformable* TransParent() const { return mParent; }
  const std::vector<RndTransformable*>& TransChildren() const { return mChildren; }
  Constraint TransConstraint() const { return mConstraint; }
  RndTransformable* TransTarget() const { return mTarget; }
  bool PreserveScale() const { return mPreserveScale; }
  // Refused (nothing changes) when the transform has children and the constraint would follow a
  // camera or target.
  void SetTransConstraint(Constraint c, RndTransformable* target, bool preserveScale);

  // World space: a·x + b·y + c·z + d = 0, the floor that "ShadowTarget" flattens onto.
  static Plane sShadowPlane;

  // The constraint acts at every draw (a billboard, or a look-at or shadow target with a target):
  // whoever draws the object at many places sets its local transform and lets the constraint act.
  static bool Dynamic(Constraint c, const RndTransformable* target) {
    return c >= kBillboardZ || (c >= kLookAtTarget && target);
  }

 private:
  // The world transform from the parent's, which is up to date.
  void Recompute();
  void ApplyDynamicConstraint();
  void RemoveFromParent();
  void LoadConstraint(BinStream& s, uint32_t rev);

  DataNode OnCopyLocalTo(DataArray* msg);
  DataNode OnSetConstraint(DataArray* msg);
  DataNode OnSetLocalRotIndex(DataArray* msg);
  DataNode OnSetLocalPosIndex(DataArray* msg);
  DataNode OnGetLocalRot(DataArray* msg);
  DataNode OnGetLocalRotIndex(DataArray* msg);
  DataNode OnGetLocalPosIndex(DataArray* msg);
  DataNode OnSetLocalScaleIndex(DataArray* msg);
  DataNode OnGetLocalScale(DataArray* msg);
  DataNode OnGetLocalScaleIndex(DataArray* msg);
  DataNode OnGetWorldRot(DataArray* msg);
  DataNode OnGetVector(DataArray* msg, const Vector3& v);

  ObjOwnerPtr<RndTransformable> mParent;
  std::vector<RndTransformable*> mChildren;
  Transform mLocalXfm;
  Transform mWorldXfm;
  bool mDirty;
  Constraint mConstraint;
  bool mPreserveScale;
  ObjPtr<RndTransformable> mTarget;
};

// The text of a constraint ("None" ... "FastBillboardXYZ"); empty for any other value.
const char* ConstraintName(RndTransformable::Constraint c);


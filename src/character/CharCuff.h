// CharCuff: a tapered ring fixed to a bone, the top of a glove or a boot. When a band character
// is put together from outfit pieces, a cuff tucks one outfit category's meshes into its ring:
// vertices outside the ring's profile are pulled onto it, and the part of a mesh beyond the
// ring's narrow end is collapsed onto the end ring and its faces deleted. This runs once per
// assembly (DeformAll), not per frame. The cuff's Z axis is the ring's axis.
#pragma once

#include "math/Vec.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class SyncMeshCB;

class CharCuff : public RndTransformable {
  OBJ_CLASS(CharCuff)

  CharCuff();

  // Revision 8: the object and transform parts, the three rings (radius, then offset), outer
  // radius, open end, bone, eccentricity, category and the ignore list. Every older revision
  // loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override {}

  // Every cuff entered in dir itself (not its subdirectories), in directory order.
  static void DeformAll(ObjectDir* dir, SyncMeshCB* cb);
  // The meshes the category's outfit added to the character (the first outfit loader of the
  // cuff's directory keeps them), tucked in, unless a larger cuff on the same bone acts instead.
  void Deform(SyncMeshCB* cb);
  // Deform on the given list of merged objects.
  void DeformObjects(const ObjPtrList<Cvn::Object>& objects, SyncMeshCB* cb);
  // The vertices bound to the mask's bone slots tucked in; true when the mesh changed.
  bool DeformMesh(RndMesh* mesh, int boneMask, SyncMeshCB* cb);
  // How much the ring's radius is scaled in the cross-section direction dir.
  float Eccentricity(const Vector2& dir) const;

  float Offset(int i) const { return mOffsets[i]; }
  float RingRadius(int i) const { return mRadius[i]; }
  void SetRing(int i, float offset, float radius) { mOffsets[i] = offset, mRadius[i] = radius; }
  float OuterRadius() const { return mOuterRadius; }
  void SetOuterRadius(float r) { mOuterRadius = r; }
  bool OpenEnd() const { return mOpenEnd; }
  void SetOpenEnd(bool on) { mOpenEnd = on; }
  RndTransformable* Bone() const { return mBone; }
  void SetBone(RndTransformable* b) { mBone = b; }
  float GetEccentricity() const { return mEccentricity; }
  void SetEccentricity(float e) { mEccentricity = e; }
  Symbol Category() const { return mCategory; }
  void SetCategory(Symbol c) { mCategory = c; }
  ObjPtrList<RndMesh>& Ignore() { return mIgnore; }

 private:
  float mOffsets[3];
  float mRadius[3];
  float mOuterRadius;
  bool mOpenEnd;
  ObjPtrList<RndMesh> mIgnore;
  ObjPtr<RndTransformable> mBone;
  float mEccentricity;
  Symbol mCategory;
};

// CharBonesMeshes: a bone buffer whose channels are bound one to one to transforms found by the
// channels' names, which it poses; the character's final buffer (the servo bone) and scratch
// poses build on it.
#pragma once

#include <list>
#include <vector>

#include "character/CharBones.h"
#include "math/Mtx.h"
#include "script/ObjPtr.h"

class RndTransformable;

// Bones without a transform of their own are bound to a private one, so posing needs no test.
// The buffer is always uncompressed.
class CharBonesMeshes : public CharBonesAlloc {
 public:
  CharBonesMeshes();
  ~CharBonesMeshes() override;

  // A new block; each bone bound to its transform, the channels seeded from their local values.
  void ReallocateInternal() override;
  bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // Positions, then rotations, then scales (which survive the rotation writes).
  void PoseMeshes();
  void StuffMeshes(std::list<Cvn::Object*>& meshes);
  const std::vector<ObjOwnerPtr<RndTransformable>>& Meshes() const { return mMeshes; }
  RndTransformable* Dummy() const { return mDummy; }

 private:
  std::vector<ObjOwnerPtr<RndTransformable>> mMeshes;
  RndTransformable* mDummy;
};

// The rows re-orthonormalised about the second: a zero row stays zero.
void CharOrthonormalize(Cvn::Matrix3& m);
// Turns the transform about z by the angle (its position too) and adds the offset; either may
// be null.
void CharMoveToFacing(Transform& t, const float* angle, const Vector3* pos);

// BandMeshLauncher: throws short-lived copies of a mesh along a keyed path and bursts of
// particles. Each launch starts a copy of a transform animation; every frame the multi-mesh's
// instances are rebuilt from the live copies, a copy going once its animation has run out. A
// burst overrides the particle system's ranges with fixed values and leaves from a chosen
// transform for that one burst.
#pragma once

#include <list>

#include "math/Mtx.h"
#include "render/Poll.h"
#include "script/ObjPtr.h"
#include "math/Color.h"

class RndMultiMesh;
class RndParticleSys;
class RndTransAnim;
class RndTransformable;

class BandMeshLauncher : public RndPollable {
  OBJ_CLASS(BandMeshLauncher)

  // One live copy of an animation, moving in the space of an object (or the world).
  struct MeshInstance {
    MeshInstance(Cvn::Object* owner, RndTransAnim* a, RndTransformable* s);
    // The animation's transform at the copy's frame, in the space's world transform; the
    // identity without an animation.
    void Xfm(Transform& out) const;

    ObjPtr<RndTransAnim> anim;
    ObjPtr<RndTransformable> space;
    float frame;
  };

  BandMeshLauncher();
  ~BandMeshLauncher() override;

  // Revision 1: the object part twice, the multi-mesh, then the particle settings. Revision 0
  // ends after the multi-mesh.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;

  void Launch(RndTransAnim* anim, RndTransformable* space);
  void LaunchParticles();
  void UpdateFrames(float deltaFrames);
  void ConstructTransforms();

  const std::list<MeshInstance>& Instances() const { return mInstances; }
  RndMultiMesh* MultiMesh() const { return mMultiMesh; }
  RndParticleSys* Part() const { return mPart; }

 private:
  DataNode OnLaunch(DataArray* msg);

  ObjPtr<RndMultiMesh> mMultiMesh;
  std::list<MeshInstance> mInstances;
  ObjPtr<RndParticleSys> mPart;
  ObjPtr<RndTransformable> mTrans;
  int mNumParts;
  bool mUseLife;
  float mLife;
  bool mUseSpeed;
  float mSpeed;
  bool mUseSize;
  float mSize;
  bool mUseDeltaSize;
  float mDeltaSize;
  bool mUseStartColor;
  Cvn::Color mStartColor;
  bool mUseMidColor;
  Cvn::Color mMidColor;
  bool mUseEndColor;
  Cvn::Color mEndColor;
  bool mUseEmitDirection;
  float mPitchLow;
  float mPitchHigh;
  float mYawLow;
  float mYawHigh;
  // The song clock at the previous poll.
  float mLastSeconds;
};

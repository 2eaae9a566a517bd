// RndTexBlender and RndTexBlendController: the settings of a texture blended from a base, a near
// and a far map into an output texture, steered by controllers that each measure the distance
// between two objects against three calibrated distances. The settings are kept, saved, copied
// and calibrated; the blend itself is drawn by nothing (the blender's drawing is empty, as on the
// console), so the blend state stays reserved.
#pragma once

#include <cstdint>

#include "render/Draw.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"

class RndMesh;
class RndTransformable;

class RndTexBlendController : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("TexBlendController")
  static Cvn::Object* NewObject() { return new RndTexBlendController; }
  static constexpr uint32_t kRev = 1;

  RndTexBlendController();

  // Revision 1: the object part, the mesh, both reference objects, the base, min and max
  // distances; read the same whatever the revision.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // The distance between the reference objects' world positions; 0 and false without both.
  bool GetCurrentDistance(float& d) const;
  // Calibration: base = the current distance, min and max widened to hold it.
  void UpdateReferenceDistance();
  // min = the current distance, held at most at base.
  void UpdateMinDistance();
  // max = the current distance, held at least at base.
  void UpdateMaxDistance();
  // base = the current distance, min half of it, max one and a half times it.
  void UpdateAllDistances();

  RndMesh* Mesh() const { return mMesh; }
  RndTransformable* Reference1() const { return mRef1; }
  RndTransformable* Reference2() const { return mRef2; }
  float BaseDistance() const { return mBase; }
  float MinDistance() const { return mMin; }
  float MaxDistance() const { return mMax; }

 private:
  ObjPtr<RndMesh> mMesh;
  ObjPtr<RndTransformable> mRef1;
  ObjPtr<RndTransformable> mRef2;
  float mBase;
  float mMin;
  float mMax;
};

class RndTexBlender : public RndDrawable {
  OBJ_CLASS_NAMED("TexBlender")
  static Cvn::Object* NewObject() { return new RndTexBlender; }
  static constexpr uint32_t kRev = 2;

  RndTexBlender();

  // Revision 2: the object and drawable parts, the output texture, base, near and far maps, the
  // controllers, the owner and the controller influence; revision 1 has no influence and loads
  // 0.70710677. Loading and copying reset the blend state.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  void DrawShowing() override {}
  // The owner's world sphere; false without an owner, or when owners lead back here.
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void Highlight() override { RndDrawable::Highlight(); }

  RndTex* BaseMap() const { return mBaseMap; }
  RndTex* NearMap() const { return mNearMap; }
  RndTex* FarMap() const { return mFarMap; }
  RndTex* OutputTexture() const { return mOutputTexture; }
  const ObjPtrList<RndTexBlendController>& Controllers() const { return mControllers; }
  RndDrawable* Owner() const { return mOwner; }
  float ControllerInfluence() const { return mControllerInfluence; }
  uint32_t BlendState() const { return mBlendState; }

 private:
  ObjPtr<RndTex> mBaseMap;
  ObjPtr<RndTex> mNearMap;
  ObjPtr<RndTex> mFarMap;
  ObjPtr<RndTex> mOutputTexture;
  ObjPtrList<RndTexBlendController> mControllers;
  ObjPtr<RndDrawable> mOwner;
  float mControllerInfluence;
  uint32_t mBlendState;
};

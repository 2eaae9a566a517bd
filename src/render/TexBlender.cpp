// RndTexBlendController and RndTexBlender: calibration, the saved forms, copies, messages and
// properties.
#include "render/TexBlender.h"

#include <algorithm>

#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// ---- Controllers ------------------------------------------------------------------------------

RndTexBlendController::RndTexBlendController()
    : mMesh(this), mRef1(this), mRef2(this), mBase(0), mMin(0), mMax(0) {}

// Writes d even when it fails. The calibration methods pass their own member and ignore the
// result, so a missing reference object calibrates that distance to 0.
bool RndTexBlendController::GetCurrentDistance(float& d) const {
  d = 0;
  if (!mRef1 || !mRef2) return false;
  d = Distance(mRef1->WorldXfm().v, mRef2->WorldXfm().v);
  return true;
}

// Keeps min <= base <= max by moving the outer two only when needed: with min 4 and max 6, a
// measured 8 raises max to 8 and leaves min at 4.
void RndTexBlendController::UpdateReferenceDistance() {
  GetCurrentDistance(mBase);
  mMin = std::min(mMin, mBase);
  mMax = std::max(mMax, mBase);
}

// With base 10, a measured 12 is cut to 10, so min cannot pass base.
void RndTexBlendController::UpdateMinDistance() {
  GetCurrentDistance(mMin);
  mMin = std::min(mMin, mBase);
}

// The mirror of UpdateMinDistance: with base 10, a measured 7 is lifted to 10.
void RndTexBlendController::UpdateMaxDistance() {
  GetCurrentDistance(mMax);
  mMax = std::max(mMax, mBase);
}

// Only the base from the first call survives; the min and max it widened are overwritten. A
// measured 10 gives 5 and 15.
void RndTexBlendController::UpdateAllDistances() {
  UpdateReferenceDistance();
  mMin = 0.5f * mBase;
  mMax = 1.5f * mBase;
}

// The fields carry no tags, so Load must read them in exactly this order.
void RndTexBlendController::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  s << mMesh << mRef1 << mRef2 << mBase << mMin << mMax;
}

void RndTexBlendController::Load(BinStream& s) {
  uint32_t rev = 0;
  // Read to move past it; no field below depends on its value.
  s >> rev;
  Cvn::Object::Load(s);
  s >> mMesh >> mRef1 >> mRef2 >> mBase >> mMin >> mMax;
}

// The copy refers to the same mesh and reference objects instead of cloning them. Ptr() passes on
// only the target, so this object's pointers keep the owner they were built with. The distances
// are copied as they stand, without measuring again, and the copy type does not affect these
// fields.
void RndTexBlendController::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndTexBlendController* c = dynamic_cast<const RndTexBlendController*>(from);
  if (!c) return;
  mMesh = c->mMesh.Ptr();
  mRef1 = c->mRef1.Ptr();
  mRef2 = c->mRef2.Ptr();
  mBase = c->mBase;
  mMin = c->mMin;
  mMax = c->mMax;
}

BEGIN_HANDLERS(RndTexBlendController)
  HANDLE_ACTION(set_min_distance, UpdateMinDistance())
  HANDLE_ACTION(set_max_distance, UpdateMaxDistance())
  HANDLE_ACTION(set_base_distance, UpdateReferenceDistance())
  HANDLE_ACTION(set_all_distances, UpdateAllDistances())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// A reference changed in any way but a read recalibrates.
BEGIN_PROPSYNCS(RndTexBlendController)
  OBJ_NAME_MATCHES(reference_object_1) {
    if (!PropSync(mRef1, _val, _prop, _i + 1, _op)) return false;
    // Reading the value or its size must not disturb the calibration. Any other operation measures
    // again and overwrites distances that were set by hand, so set those after the references.
    if (!(_op & (kPropGet | kPropSize))) UpdateAllDistances();
    return true;
  }
  OBJ_NAME_MATCHES(reference_object_2) {
    if (!PropSync(mRef2, _val, _prop, _i + 1, _op)) return false;
    // Runs for each reference in turn: while only one is set the distances all become 0, and
    // setting the second gives the real ones.
    if (!(_op & (kPropGet | kPropSize))) UpdateAllDistances();
    return true;
  }
  SYNC_PROP(mesh, mMesh)
  SYNC_PROP(base_distance, mBase)
  SYNC_PROP(min_distance, mMin)
  SYNC_PROP(max_distance, mMax)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Blenders ---------------------------------------------------------------------------------

RndTexBlender::RndTexBlender()
    : mBaseMap(this),
      mNearMap(this),
      mFarMap(this),
      mOutputTexture(this),
      mControllers(this),
      mOwner(this),
      mControllerInfluence(1.0f),
      mBlendState(0) {}

bool RndTexBlender::MakeWorldSphere(Sphere& s, bool total) {
  // A blender that owns itself, or owners that lead back to one, would ask forever.
  static bool sAsking = false;
  if (!mOwner || sAsking) return false;
  // Set just around the owner's call. If the owner leads back here, the inner call returns false
  // at once and that false is passed out. Any return added between the two assignments would leave
  // the flag set and make every later call fail.
  sAsking = true;
  bool made = mOwner->MakeWorldSphere(s, total);
  sAsking = false;
  return made;
}

// Load reads these in the same order; a new field belongs at the end, under a higher revision.
void RndTexBlender::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mOutputTexture << mBaseMap << mNearMap << mFarMap << mControllers << mOwner << mControllerInfluence;
}

void RndTexBlender::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  s >> mOutputTexture >> mBaseMap >> mNearMap >> mFarMap >> mControllers >> mOwner;
  // The influence is the last field, so revision 1 data simply ends before it. The value given
  // then differs from the constructor's 1.0.
  if (rev > 1) {
    s >> mControllerInfluence;
  } else {
    mControllerInfluence = 0.70710677f;
  }
  mBlendState = 0;
}

void RndTexBlender::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  // Another kind of object gives only what the base copies take from it; the maps, controllers and
  // owner here stay.
  if (const RndTexBlender* b = dynamic_cast<const RndTexBlender*>(from)) {
    mOutputTexture = b->mOutputTexture.Ptr();
    mBaseMap = b->mBaseMap.Ptr();
    mNearMap = b->mNearMap.Ptr();
    mFarMap = b->mFarMap.Ptr();
    mControllers = b->mControllers;
    mOwner = b->mOwner.Ptr();
    mControllerInfluence = b->mControllerInfluence;
  }
  // Outside the test, so the state is reset whatever kind of object was copied from.
  mBlendState = 0;
}

BEGIN_HANDLERS(RndTexBlender)
  HANDLE_EXPR(get_render_textures, GetRenderTexturesNoZ(Dir()))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTexBlender)
  SYNC_PROP(base_map, mBaseMap)
  SYNC_PROP(near_map, mNearMap)
  SYNC_PROP(far_map, mFarMap)
  SYNC_PROP(output_texture, mOutputTexture)
  SYNC_PROP(controller_list, mControllers)
  SYNC_PROP(owner, mOwner)
  SYNC_PROP(controller_influence, mControllerInfluence)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

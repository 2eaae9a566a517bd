// RndCamAnim: the field of view written into the camera, the stored record and copying.
#include "render/CamAnim.h"

#include "platform/Debug.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Plays keys of a field of view into a camera: SetFrame takes the value from the keys of Played(),
// blends it with the camera's present one and hands it to SetFrustum, which rebuilds the
// projection. SetKey goes the other way and stores the camera's present field of view as a key.
const uint32_t kCamAnimRev = 2;
}  // namespace

void RndCamAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  RndCamAnim* k = Played();
  if (!mTarget || k->mFovKeys.empty()) return;
  float fov = mTarget->YFov();
  float value = 0;
  k->mFovKeys.AtFrame(frame, value);
  BlendInto(value, blend, fov);
  mTarget->SetFrustum(mTarget->NearPlane(), mTarget->FarPlane(), fov);
}

void RndCamAnim::SetKey(float frame) {
  if (mTarget) FovKeys().Add(mTarget->YFov(), frame, true);
}

void RndCamAnim::Print() {
  PrintTargetAndOwner("cam");
  TheDebug << "   fovKeys: " << mFovKeys << "\n";
}

BEGIN_HANDLERS(RndCamAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndCamAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndCamAnim::Save(BinStream& s) {
  s << kCamAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mTarget << mFovKeys << mKeysOwner;
}

void RndCamAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 0) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mTarget >> mFovKeys;
  SetKeysOwner(ReadObjRef<RndCamAnim>(s, this));
  if (rev < 2) {
    // Converts this object's own keys and not those of its keys owner, whose own load deals with
    // them, so shared keys are not converted twice.
    for (Key<float>& k : mFovKeys) k.value = ConvertFov(k.value, 0.75f);
  }
}

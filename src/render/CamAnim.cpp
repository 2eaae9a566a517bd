// RndCamAnim: the field of view written into the camera, the stored record and copying.
#include "render/CamAnim.h"

#include "platform/Debug.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCamAnimRev = 2;
}  // namespace

RndCamAnim::RndCamAnim() : mCam(this), mKeysOwner(this) {}

void RndCamAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  mKeysOwner.OwnerReplaced(from, to);
}

void RndCamAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  RndCamAnim* k = Played();
  if (!mCam || k->mFovKeys.empty()) return;
  float fov = mCam->YFov();
  float value = 0;
  k->mFovKeys.AtFrame(frame, value);
  BlendInto(value, blend, fov);
  mCam->SetFrustum(mCam->NearPlane(), mCam->FarPlane(), fov);
}

void RndCamAnim::SetKey(float frame) {
  if (mCam) FovKeys().Add(mCam->YFov(), frame, true);
}

void RndCamAnim::Print() {
  TheDebug << "   cam: " << (mCam ? mCam->Name() : "<null>") << "\n";
  TheDebug << "   keysOwner: " << (KeysOwner() ? KeysOwner()->Name() : "<null>") << "\n";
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

void RndCamAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const RndCamAnim* src = dynamic_cast<const RndCamAnim*>(from);
  if (!src || src == this) return;
  mCam = src->mCam.Ptr();
  if (KeysOwnerPtr<RndCamAnim>::Shares(type, src)) {
    SetKeysOwner(src->KeysOwner());
    return;
  }
  mFovKeys = src->Played()->mFovKeys;
  SetKeysOwner(this);
}

void RndCamAnim::Save(BinStream& s) {
  s << kCamAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mCam << mFovKeys << mKeysOwner;
}

void RndCamAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 0) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mCam >> mFovKeys;
  SetKeysOwner(ReadObjRef<RndCamAnim>(s, this));
  if (rev < 2) {
    for (Key<float>& k : mFovKeys) k.value = ConvertFov(k.value, 0.75f);
  }
}

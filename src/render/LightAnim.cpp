// RndLightAnim: the colour written into the light, copying scaled keys, the stored record and
// copying.
#include "render/LightAnim.h"

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kLightAnimRev = 2;
}  // namespace

RndLightAnim::RndLightAnim() : mLight(this), mKeysOwner(this) {}

void RndLightAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  mKeysOwner.OwnerReplaced(from, to);
}

void RndLightAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  RndLightAnim* k = Played();
  if (!mLight || k->mColorKeys.empty()) return;
  Cvn::Color c = mLight->GetColor();
  Cvn::Color value;
  k->mColorKeys.AtFrame(frame, value);
  BlendInto(value, blend, c);
  mLight->SetColor(c);
}

void RndLightAnim::SetKey(float frame) {
  if (mLight) ColorKeys().Add(mLight->GetColor(), frame, true);
}

DataNode RndLightAnim::OnCopyKeys(DataArray* msg) {
  RndLightAnim* src = msg->Obj<RndLightAnim>(2);
  if (!src) {
    TheDebug.Notify(kNoticeAnim, "%s: copy_keys: %s is no light animation; the keys stay", Cvn::PathName(this),
                    Cvn::PathName(msg->GetObj(2)));
    return DataNode(0);
  }
  const float f = msg->Float(3);
  // Taken before the owner changes: the source may play this animation's keys.
  Keys<Cvn::Color, Cvn::Color> keys = src->ColorKeys();
  SetKeysOwner(this);
  for (Key<Cvn::Color>& k : keys) k.value.Set(k.value.r * f, k.value.g * f, k.value.b * f, k.value.a * f);
  mColorKeys = keys;
  return DataNode(0);
}

void RndLightAnim::Print() {
  TheDebug << "   light: " << (mLight ? mLight->Name() : "<null>") << "\n";
  TheDebug << "   keysOwner: " << (KeysOwner() ? KeysOwner()->Name() : "<null>") << "\n";
  TheDebug << "   colorKeys: " << mColorKeys << "\n";
}

BEGIN_HANDLERS(RndLightAnim)
  HANDLE(copy_keys, OnCopyKeys)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndLightAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndLightAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const RndLightAnim* src = dynamic_cast<const RndLightAnim*>(from);
  if (!src || src == this) return;
  mLight = src->mLight.Ptr();
  if (KeysOwnerPtr<RndLightAnim>::Shares(type, src)) {
    SetKeysOwner(src->KeysOwner());
    return;
  }
  mColorKeys = src->Played()->mColorKeys;
  SetKeysOwner(this);
}

void RndLightAnim::Save(BinStream& s) {
  s << kLightAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mLight << mColorKeys << mKeysOwner;
}

void RndLightAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 1) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mLight;
  Keys<Cvn::Color, Cvn::Color> dropped;
  if (rev == 0) s >> dropped;
  s >> mColorKeys;
  if (rev == 0) s >> dropped;
  SetKeysOwner(ReadObjRef<RndLightAnim>(s, this));
}

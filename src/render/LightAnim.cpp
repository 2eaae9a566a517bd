// RndLightAnim: the colour written into the light, copying scaled keys, the stored record and
// copying.
#include "render/LightAnim.h"

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes this number first and Load branches on it: above 1 an object part comes first, and
// at 0 one extra key list lies on each side of the colour keys and is dropped.
const uint32_t kLightAnimRev = 2;
}  // namespace

void RndLightAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  RndLightAnim* k = Played();
  if (!mTarget || k->mColorKeys.empty()) return;
  // The blend starts from the light's present colour: with red at 0 and a keyed red of 1, weight
  // 0.25 gives 0.25.
  Cvn::Color c = mTarget->GetColor();
  Cvn::Color value;
  k->mColorKeys.AtFrame(frame, value);
  BlendInto(value, blend, c);
  mTarget->SetColor(c);
}

void RndLightAnim::SetKey(float frame) {
  // ColorKeys is the played list, so with a shared keys owner the key lands in that owner and
  // changes what its other users play.
  if (mTarget) ColorKeys().Add(mTarget->GetColor(), frame, true);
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
  // Once it is its own keys owner, this animation plays the mColorKeys assigned below.
  SetKeysOwner(this);
  for (Key<Cvn::Color>& k : keys) k.value.Set(k.value.r * f, k.value.g * f, k.value.b * f, k.value.a * f);
  mColorKeys = keys;
  return DataNode(0);
}

void RndLightAnim::Print() {
  PrintTargetAndOwner("light");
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

void RndLightAnim::Save(BinStream& s) {
  s << kLightAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mTarget << mColorKeys << mKeysOwner;
}

void RndLightAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 1) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mTarget;
  Keys<Cvn::Color, Cvn::Color> dropped;
  if (rev == 0) s >> dropped;
  s >> mColorKeys;
  if (rev == 0) s >> dropped;
  // Going through SetKeysOwner refuses a stored owner whose chain leads back here.
  SetKeysOwner(ReadObjRef<RndLightAnim>(s, this));
}

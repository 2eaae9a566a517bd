// RndEnvAnim: ambient and fog values written into the environment's ambient-and-fog owner,
// the stored record and copying.
#include "render/EnvAnim.h"

#include <algorithm>

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kEnvAnimRev = 4;
}  // namespace

RndEnvAnim::RndEnvAnim() : mEnviron(this), mKeysOwner(this) {}

void RndEnvAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  mKeysOwner.OwnerReplaced(from, to);
}

void RndEnvAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  if (!mEnviron) return;
  RndEnvAnim* k = Played();
  if (!k->mAmbientColorKeys.empty()) {
    Cvn::Color c = mEnviron->AmbientColor();
    const float alpha = c.a;
    Cvn::Color value;
    k->mAmbientColorKeys.AtFrame(frame, value);
    BlendInto(value, blend, c);
    c.a = alpha;
    mEnviron->SetAmbientColor(c);
  }
  if (!k->mFogColorKeys.empty()) {
    Cvn::Color c = mEnviron->FogColor();
    Cvn::Color value;
    k->mFogColorKeys.AtFrame(frame, value);
    BlendInto(value, blend, c);
    mEnviron->SetFogColor(c);
  }
  if (!k->mFogRangeKeys.empty()) {
    Vector2 range(mEnviron->FogStart(), mEnviron->FogEnd());
    Vector2 value;
    k->mFogRangeKeys.AtFrame(frame, value);
    BlendInto(value, blend, range);
    mEnviron->SetFogRange(range.x, range.y);
  }
}

float RndEnvAnim::EndFrame() {
  RndEnvAnim* k = Played();
  return std::max(k->mFogColorKeys.LastFrame(), k->mAmbientColorKeys.LastFrame());
}

void RndEnvAnim::SetKey(float frame) {
  if (!mEnviron) return;
  FogColorKeys().Add(mEnviron->FogColor(), frame, true);
  FogRangeKeys().Add(Vector2(mEnviron->FogStart(), mEnviron->FogEnd()), frame, true);
  AmbientColorKeys().Add(mEnviron->AmbientColor(), frame, true);
}

void RndEnvAnim::Print() {
  TheDebug << "   environ: " << (mEnviron ? mEnviron->Name() : "<null>") << "\n";
  TheDebug << "   keysOwner: " << (KeysOwner() ? KeysOwner()->Name() : "<null>") << "\n";
  TheDebug << "   ambientColorKeys: " << mAmbientColorKeys << "\n";
  TheDebug << "   fogColorKeys: " << mFogColorKeys << "\n";
  TheDebug << "   fogRangeKeys: " << mFogRangeKeys << "\n";
}

BEGIN_HANDLERS(RndEnvAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndEnvAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndEnvAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const RndEnvAnim* src = dynamic_cast<const RndEnvAnim*>(from);
  if (!src || src == this) return;
  mEnviron = src->mEnviron.Ptr();
  if (type == kCopyShared) {
    SetKeysOwner(src->KeysOwner());
    return;
  }
  const RndEnvAnim* k = src->Played();
  mFogColorKeys = k->mFogColorKeys;
  mFogRangeKeys = k->mFogRangeKeys;
  mAmbientColorKeys = k->mAmbientColorKeys;
  SetKeysOwner(this);
}

void RndEnvAnim::Save(BinStream& s) {
  s << kEnvAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mEnviron << mAmbientColorKeys << mKeysOwner << mFogColorKeys << mFogRangeKeys;
}

void RndEnvAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 3) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mEnviron >> mAmbientColorKeys;
  SetKeysOwner(ReadObjRef<RndEnvAnim>(s, this));
  if (rev > 1) s >> mFogColorKeys;
  if (rev > 2) s >> mFogRangeKeys;
}

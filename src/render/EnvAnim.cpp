// RndEnvAnim: ambient and fog values written into the environment's ambient-and-fog owner,
// the stored record and copying.
#include "render/EnvAnim.h"

#include <algorithm>

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes this number first and Load's tests depend on it: fog colour keys from 2, fog range
// keys from 3, the object part from 4. A new field needs a higher number and a test of its own.
const uint32_t kEnvAnimRev = 4;
}  // namespace

void RndEnvAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  if (!mTarget) return;
  // The keys may be another animation's, but the environment written is this one's own target.
  RndEnvAnim* k = Played();
  if (!k->mAmbientColorKeys.empty()) {
    // Read first because the keyed value is blended over what the environment has now.
    Cvn::Color c = mTarget->AmbientColor();
    const float alpha = c.a;
    Cvn::Color value;
    k->mAmbientColorKeys.AtFrame(frame, value);
    BlendInto(value, blend, c);
    // The blend works on the whole colour, so the alpha is put back afterwards.
    c.a = alpha;
    mTarget->SetAmbientColor(c);
  }
  if (!k->mFogColorKeys.empty()) {
    Cvn::Color c = mTarget->FogColor();
    Cvn::Color value;
    k->mFogColorKeys.AtFrame(frame, value);
    BlendInto(value, blend, c);
    mTarget->SetFogColor(c);
  }
  if (!k->mFogRangeKeys.empty()) {
    Vector2 range(mTarget->FogStart(), mTarget->FogEnd());
    Vector2 value;
    k->mFogRangeKeys.AtFrame(frame, value);
    BlendInto(value, blend, range);
    mTarget->SetFogRange(range.x, range.y);
  }
}

float RndEnvAnim::EndFrame() {
  RndEnvAnim* k = Played();
  return std::max(k->mFogColorKeys.LastFrame(), k->mAmbientColorKeys.LastFrame());
}

void RndEnvAnim::SetKey(float frame) {
  if (!mTarget) return;
  // The accessors go through Played(), so keying an animation that shares keys edits the owner's.
  FogColorKeys().Add(mTarget->FogColor(), frame, true);
  FogRangeKeys().Add(Vector2(mTarget->FogStart(), mTarget->FogEnd()), frame, true);
  AmbientColorKeys().Add(mTarget->AmbientColor(), frame, true);
}

void RndEnvAnim::Print() {
  // The key lists printed are this object's own, even when another's are played.
  PrintTargetAndOwner("environ");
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

void RndEnvAnim::CopyKeys(const RndEnvAnim& played) {
  mFogColorKeys = played.mFogColorKeys;
  mFogRangeKeys = played.mFogRangeKeys;
  mAmbientColorKeys = played.mAmbientColorKeys;
}

void RndEnvAnim::Save(BinStream& s) {
  s << kEnvAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  // The keys owner lies between the ambient and fog colour keys; Load must read in this same
  // order.
  s << mTarget << mAmbientColorKeys << mKeysOwner << mFogColorKeys << mFogRangeKeys;
}

void RndEnvAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 3) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mTarget >> mAmbientColorKeys;
  SetKeysOwner(ReadObjRef<RndEnvAnim>(s, this));
  if (rev > 1) s >> mFogColorKeys;
  if (rev > 2) s >> mFogRangeKeys;
}

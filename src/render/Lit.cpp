// RndLight: colour sharing and the packed colour, the cone's softness, the saved form of every
// revision, copying, messages and properties.
#include "render/Lit.h"

#include "platform/Debug.h"
#include "render/Tex.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Keeps a light's colour, cone terms and saved form. Colour goes through mColorOwner for reading
// and writing, so lights with one owner show one colour, and scripts see it split into a packed
// colour and an intensity that are joined again on a write. The softness terms are derived from
// mConeSoftness and not saved, so Load works them out again. Load takes the fields in stream
// order, each gated by the revision it came in with.
const uint32_t kLightRev = 14;
}  // namespace

RndLight::RndLight()
    : mColor(1, 1, 1, 1),
      mColorOwner(this, this),
      mRange(1000),
      mFalloffStart(0),
      mType(kDirectional),
      mAnimateColorFromPreset(true),
      mAnimatePositionFromPreset(true),
      mShowing(true),
      mConeSoftness(0),
      mTopRadius(0),
      mBotRadius(30),
      mDisplacement(0),
      mTexture(this),
      mShadowCasters(nullptr),
      mOnlyProjection(false) {
  mTextureXfm.Reset();
  // mSoftStart and mSoftEnd have no initialiser; this gives them their first values, both 0 for a
  // softness of 0.
  CalcCosines();
}

const char* RndLight::TypeToStr(Type t) {
  // Indexed by the enum's value, so the names must stay in the order of Type.
  static const char* const kNames[] = {"Point", "Directional", "FakeSpot", "FloorSpot", "ShadowRef"};
  return t >= kPoint && t <= kShadowRef ? kNames[t] : "";
}

// While the colour is shared, this light's own mColor stays as it was and every light with the
// same owner changes.
void RndLight::SetColor(const Cvn::Color& c) { mColorOwner->mColor = c; }

void RndLight::SetConeSoftness(float softness) {
  mConeSoftness = softness;
  CalcCosines();
}

void RndLight::SetTopRadius(float radius) {
  mTopRadius = radius;
  CalcCosines();
}

void RndLight::SetBotRadius(float radius) {
  mBotRadius = radius;
  CalcCosines();
}

void RndLight::CalcCosines() {
  // Keeps the division away from 0; a softness of 0.5 gives -2 and 2.
  if (mConeSoftness > 0.001f) {
    mSoftStart = -1 / mConeSoftness;
    mSoftEnd = 1 / mConeSoftness;
  } else {
    mSoftStart = mSoftEnd = 0;
  }
}

float RndLight::Intensity() const {
  const Cvn::Color& c = GetColor();
  // Starting at 1 keeps PackedColor's division from ever meeting 0, and a dim colour such as (0.5,
  // 0.2, 0) keeps intensity 1 and stays dim when packed.
  float i = 1;
  if (c.r > i) i = c.r;
  if (c.g > i) i = c.g;
  if (c.b > i) i = c.b;
  return i;
}

namespace {
// A channel in 0 to 255, truncated; a value out of range (a damaged file) is held to it.
int Pack(float c) {
  float v = c * 255;
  // Written as a negated test so that a NaN gives 0 too; both limits come before the cast, which
  // is undefined for a value no int holds.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : int(v);
}
}  // namespace

int RndLight::PackedColor() const {
  const Cvn::Color& c = GetColor();
  float i = Intensity();
  // A colour of (2, 1, 0.5) has intensity 2, so its channels become 1, 0.5 and 0.25, packed as
  // 255, 127 and 63: 0x3F7FFF.
  return Pack(c.r / i) | Pack(c.g / i) << 8 | Pack(c.b / i) << 16;
}

void RndLight::SetPackedColor(int packed, float intensity) {
  // Starts from the present colour to keep its alpha. An intensity below 1 doesn't read back: 255
  // at 0.5 stores 0.5, which reads as 127 at intensity 1.
  Cvn::Color c = GetColor();
  c.r = float(packed & 0xFF) / 255 * intensity;
  c.g = float((packed >> 8) & 0xFF) / 255 * intensity;
  c.b = float((packed >> 16) & 0xFF) / 255 * intensity;
  SetColor(c);
}

void RndLight::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  if (from != mColorOwner.TargetObj()) return;
  RndLight* light = dynamic_cast<RndLight*>(to);
  // Taking the replacement's owner, not the replacement itself, keeps sharing one level deep.
  mColorOwner = light ? light->mColorOwner.Ptr() : this;
}

// ---- Saved form and copy ----------------------------------------------------------------------

void RndLight::Save(BinStream& s) {
  s << kLightRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  s << mColor << mRange << int32_t(mType) << mFalloffStart << mAnimateColorFromPreset
    << mAnimatePositionFromPreset;
  s << mTopRadius << mBotRadius << mConeSoftness << mDisplacement << mTexture << mColorOwner << mTextureXfm
    << mOnlyProjection;
}

namespace {
void SkipFloats(BinStream& s, int n) {
  for (int i = 0; i < n; i++) {
    float unused = 0;
    s >> unused;
  }
}
}  // namespace

void RndLight::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Revisions 0 to 3 hold no object part.
  if (rev > 3) Cvn::Object::Load(s);
  RndTransformable::Load(s);
  s >> mColor;
  // Revisions 0 and 1 hold ten dropped floats before the range, revision 2 only the last two.
  if (rev < 2) SkipFloats(s, 8);
  if (rev < 3) SkipFloats(s, 2);
  s >> mRange;
  if (rev < 3) SkipFloats(s, 3);
  if (rev > 0) {
    int32_t type = 0;
    s >> type;
    // Checked as an integer before the cast, so mType holds only listed values; revision 0 has no
    // type and leaves mType alone.
    if (type < kPoint || type > kShadowRef) {
      TheDebug.Notify(kNoticeRnd, "%s: no light type %d; it is Directional", Cvn::PathName(this), type);
      type = kDirectional;
    }
    mType = Type(type);
  }
  if (rev > 11) s >> mFalloffStart;
  if (rev >= 6) s >> mAnimateColorFromPreset >> mAnimatePositionFromPreset;
  if (rev > 6) {
    s >> mTopRadius >> mBotRadius >> mConeSoftness >> mDisplacement;
    CalcCosines();
  }
  if (rev > 7) s >> mTexture;
  // Revision 9 holds a list here and revision 8 a string; both are read only to reach the next
  // field.
  if (rev == 9) {
    ObjPtrList<RndDrawable> unused(this);
    unused.Load(s, false);
  } else if (rev == 8) {
    char name[128];
    s.ReadString(name, sizeof(name));
  }
  if (rev > 10) {
    s >> mColorOwner;
    // GetColor follows the owner without a null test, so an empty reference must become this
    // light.
    if (!mColorOwner) mColorOwner = this;
  }
  if (rev > 12) s >> mTextureXfm;
  if (rev > 13) s >> mOnlyProjection;
}

void RndLight::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndLight* l = dynamic_cast<const RndLight*>(from);
  if (!l) return;
  mColor = l->mColor;
  mType = l->mType;
  mAnimateColorFromPreset = l->mAnimateColorFromPreset;
  mAnimatePositionFromPreset = l->mAnimatePositionFromPreset;
  if (type != kCopyContentOnly) mRange = l->mRange;
  mFalloffStart = l->mFalloffStart;
  mConeSoftness = l->mConeSoftness;
  mTopRadius = l->mTopRadius;
  mBotRadius = l->mBotRadius;
  mDisplacement = l->mDisplacement;
  mSoftStart = l->mSoftStart;
  mSoftEnd = l->mSoftEnd;
  mTexture = l->mTexture.Ptr();
  mShadowCasters = l->mShadowCasters;
  // A shared copy joins the source's owner, which may be the source itself; a content-only copy
  // joins only when the source already uses another light's colour. Otherwise the copy owns its
  // colour.
  bool sourceShares = l->mColorOwner.Ptr() != l;
  if (type == kCopyShared || (type == kCopyContentOnly && sourceShares)) {
    mColorOwner = l->mColorOwner.Ptr();
  } else {
    mColorOwner = this;
  }
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndLight)
  HANDLE_ACTION(set_showing, mShowing = _msg->Int(2) != 0)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndLight)
  SYNC_PROP(animate_color_from_preset, mAnimateColorFromPreset)
  SYNC_PROP(animate_position_from_preset, mAnimatePositionFromPreset)
  SYNC_PROP_SET(type, int(mType), SetLightType(Type(_val.Int())))
  SYNC_PROP_SET(range, mRange, SetRange(_val.Float()))
  SYNC_PROP_SET(falloff_start, mFalloffStart, SetFalloffStart(_val.Float()))
  SYNC_PROP_SET(color, PackedColor(), SetPackedColor(_val.Int(), Intensity()))
  SYNC_PROP_SET(intensity, Intensity(), SetPackedColor(PackedColor(), _val.Float()))
  SYNC_PROP_SET(topradius, mTopRadius, SetTopRadius(_val.Float()))
  SYNC_PROP_SET(botradius, mBotRadius, SetBotRadius(_val.Float()))
  SYNC_PROP_SET(softness, mConeSoftness, SetConeSoftness(_val.Float()))
  SYNC_PROP(displacement, mDisplacement)
  SYNC_PROP_SET(color_owner, static_cast<Cvn::Object*>(mColorOwner.Ptr()),
                SetColorOwner(dynamic_cast<RndLight*>(_val.GetObj())))
  SYNC_PROP(texture, mTexture)
  SYNC_PROP(texture_xfm, mTextureXfm)
  SYNC_PROP(only_projection, mOnlyProjection)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS

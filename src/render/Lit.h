// RndLight: a light placed in the scene: a transformable with a type, a colour that may be
// shared with another light, a range and falloff, spot-cone settings and an optional projected
// texture. Environments list lights; the back-end turns the listed ones into hardware lights.
#pragma once

#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Trans.h"

class RndTex;

// The colour is the colour owner's: by default the light itself, never null, and one level deep.
// Brightness lives in the colour (components may exceed 1); scripts see it split into a packed
// 8-bit colour and an intensity.
class RndLight : public RndTransformable {
  OBJ_CLASS_NAMED("Light")
  static Cvn::Object* NewObject() { return new RndLight; }

  // Stored as an int32.
  enum Type : int {
    kPoint = 0,        // environments holding one light with their Point lights only
    kDirectional = 1,  // used when an environment holds no Point light
    kFakeSpot = 2,     // not a hardware light
    kFloorSpot = 3,    // a projected spot; up to three per environment
    kShadowRef = 4,    // not a hardware light
  };

  RndLight();

  // Revision 14: the object and transform parts, then the light's own fields. Every older
  // revision loads; a type outside the table becomes Directional, with a notice.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The showing flag, the texture transform and only-projection are not copied.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The colour owner replaced: its replacement's owner when that is a light, else this one.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // Writes all four components into the colour owner's colour.
  virtual void SetColor(const Cvn::Color& c);
  virtual void SetLightType(Type t) { mType = t; }
  virtual void SetRange(float range) { mRange = range; }
  virtual void SetFalloffStart(float start) { mFalloffStart = start; }

  void SetConeSoftness(float softness);
  void SetTopRadius(float radius);
  void SetBotRadius(float radius);
  // The caller keeps the list.
  void SetShadowCasters(ObjPtrList<RndDrawable>* casters) { mShadowCasters = casters; }
  // The largest of the owner's red, green and blue, and 1.
  float Intensity() const;
  // The owner's colour over the intensity, 8 bits a channel (red lowest); no alpha.
  int PackedColor() const;
  // The channels unpacked, over 255, times intensity; the alpha stays.
  void SetPackedColor(int packed, float intensity);
  // The softness terms: -1 / softness and 1 / softness, or both 0 for a softness up to 0.001.
  void CalcCosines();

  // "Point" ... "ShadowRef"; empty for any other value.
  static const char* TypeToStr(Type t);

  Type GetType() const { return mType; }
  const Cvn::Color& GetColor() const { return mColorOwner->mColor; }
  RndLight* ColorOwner() const { return mColorOwner; }
  // Null makes the light its own colour owner.
  void SetColorOwner(RndLight* owner) { mColorOwner = owner ? owner : this; }
  float Range() const { return mRange; }
  float FalloffStart() const { return mFalloffStart; }
  bool AnimateColorFromPreset() const { return mAnimateColorFromPreset; }
  bool AnimatePositionFromPreset() const { return mAnimatePositionFromPreset; }
  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  float ConeSoftness() const { return mConeSoftness; }
  float TopRadius() const { return mTopRadius; }
  float BotRadius() const { return mBotRadius; }
  float Displacement() const { return mDisplacement; }
  float SoftStart() const { return mSoftStart; }
  float SoftEnd() const { return mSoftEnd; }
  RndTex* Texture() const { return mTexture; }
  const Transform& TextureXfm() const { return mTextureXfm; }
  ObjPtrList<RndDrawable>* ShadowCasters() const { return mShadowCasters; }
  bool OnlyProjection() const { return mOnlyProjection; }

 private:
  // This light's own colour, which it saves even while it uses an owner's.
  Cvn::Color mColor;
  ObjOwnerPtr<RndLight> mColorOwner;
  float mRange;
  float mFalloffStart;
  Type mType;
  bool mAnimateColorFromPreset;
  bool mAnimatePositionFromPreset;
  bool mShowing;
  float mConeSoftness;
  float mTopRadius;
  float mBotRadius;
  float mDisplacement;
  ObjPtr<RndTex> mTexture;
  Transform mTextureXfm;
  ObjPtrList<RndDrawable>* mShadowCasters;
  float mSoftStart;
  float mSoftEnd;
  bool mOnlyProjection;
};

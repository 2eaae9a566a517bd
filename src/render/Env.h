// RndEnviron: the lighting environment objects are drawn in: the lights, the ambient colour,
// linear fog, a distance fade and an optional colour adjustment. Selecting one makes it current
// until another is selected; the back-end then chooses the hardware lights and its materials
// read the current ambient colour and fog.
#pragma once

#include "math/Color.h"
#include "math/Vec.h"
#include "render/ColorXfm.h"
#include "script/ObjPtr.h"

class RndLight;
class RndTransformable;

// The ambient colour and the fog (enable, start, end, colour) are an owner's: by default the
// environment itself, never null, and one level deep (an owner's own owner is not followed).
// Setting them writes the owner's; an environment still saves its own.
class RndEnviron : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Environ")
  static Cvn::Object* NewObject() { return new RndEnviron; }

  RndEnviron();
  // A current environment that goes leaves none current.
  ~RndEnviron() override;

  // Revision 9. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The ambient-and-fog owner replaced: its replacement's owner when that is an environment,
  // else this one.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // Makes this the current environment; the pointer is kept, not the position (the back-end
  // passes none).
  virtual void Select(const Vector3* pos);
  virtual int NumLights() const { return mLights.size(); }
  // No Point light listed: lighting uses the directional lights.
  virtual bool DirLights() const;
  // The FloorSpot lights listed.
  virtual int NumProjLights() const;

  RndLight* FirstPointLight() const;
  // Appended unless already listed.
  void AddLight(RndLight* light);
  // Every entry of the light goes.
  void RemoveLight(RndLight* light);
  const ObjPtrList<RndLight>& Lights() const { return mLights; }
  // The adjustment's matrix while colour adjustment is on, else the identity.
  const Transform& ColorXfm() const;

  RndEnviron* AmbientFogOwner() const { return mAmbientFogOwner; }
  // Null makes the environment its own owner.
  void SetAmbientFogOwner(RndEnviron* owner) { mAmbientFogOwner = owner ? owner : this; }
  // Through the owner.
  const Cvn::Color& AmbientColor() const { return mAmbientFogOwner->mAmbientColor; }
  void SetAmbientColor(const Cvn::Color& c) { mAmbientFogOwner->mAmbientColor = c; }
  bool FogEnable() const { return mAmbientFogOwner->mFogEnable; }
  void SetFogEnable(bool on) { mAmbientFogOwner->mFogEnable = on; }
  float FogStart() const { return mAmbientFogOwner->mFogStart; }
  float FogEnd() const { return mAmbientFogOwner->mFogEnd; }
  void SetFogRange(float start, float end) {
    mAmbientFogOwner->mFogStart = start;
    mAmbientFogOwner->mFogEnd = end;
  }
  const Cvn::Color& FogColor() const { return mAmbientFogOwner->mFogColor; }
  void SetFogColor(const Cvn::Color& c) { mAmbientFogOwner->mFogColor = c; }

  bool FadeOut() const { return mFadeOut; }
  float FadeStart() const { return mFadeStart; }
  float FadeEnd() const { return mFadeEnd; }
  float FadeMax() const { return mFadeMax; }
  RndTransformable* FadeRef() const { return mFadeRef; }
  bool UseColorAdjust() const { return mUseColorAdjust; }
  RndColorXfm& GetColorXfm() { return mColorXfm; }
  bool AnimateFromPreset() const { return mAnimateFromPreset; }

  static RndEnviron* sCurrent;
  static const Vector3* sCurrentPos;

 private:
  DataNode OnAllowableLights(DataArray* msg);

  ObjPtrList<RndLight> mLights;
  Cvn::Color mAmbientColor;
  ObjOwnerPtr<RndEnviron> mAmbientFogOwner;
  bool mFogEnable;
  float mFogStart;
  float mFogEnd;
  Cvn::Color mFogColor;
  bool mFadeOut;
  float mFadeStart;
  float mFadeEnd;
  float mFadeMax;
  ObjPtr<RndTransformable> mFadeRef;
  // The back-end's; stored, saved, copied and animated here.
  float mLeftOut;
  float mLeftOpaque;
  float mRightOpaque;
  float mRightOut;
  RndColorXfm mColorXfm;
  bool mUseColorAdjust;
  bool mAnimateFromPreset;
};

// Selects an environment while something draws: env at pos when it is set and not current; at
// the end, the one current before again when it no longer is. With none current before, env
// stays selected.
class EnvironScope {
 public:
  EnvironScope(RndEnviron* env, const Vector3* pos);
  ~EnvironScope();
  EnvironScope(const EnvironScope&) = delete;
  EnvironScope& operator=(const EnvironScope&) = delete;

 private:
  ObjPtr<RndEnviron> mOld;
  const Vector3* mOldPos;
};

// RndDistort ("Distort"): a distortion pulse over a set of drawables (where on the screen it is
// centred, how strong and how long it is, its wave and a glint). Here it holds the settings only:
// it is saved, loaded, copied and animated, and claims its drawables as draw children, so that
// they are left out of their directory's drawing; it draws nothing and its pulses do nothing.
#pragma once

#include "math/Vec.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class RndDistort : public RndDrawable {
  OBJ_CLASS_NAMED("Distort")
  static Cvn::Object* NewObject() { return new RndDistort; }

  static constexpr int kRev = 1;

  RndDistort();

  // Revision 1: the drawable part, the drawables, the shine, then the other values; a revision 0
  // part ends after the shine. There is no object part.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override {}
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  virtual void Pulse() const {}
  virtual void FireRandom() const {}

  const ObjPtrList<RndDrawable>& Drawables() const { return mDrawables; }  // "drawables"
  float Shine() const { return mShine; }                                   // "shine"
  const Vector2& Center() const { return mCenter; }                        // "center"
  float Strength() const { return mStrength; }                             // "strength"
  float Duration() const { return mDuration; }                             // "duration"
  float YSize() const { return mYSize; }                                   // "ysize"
  float XScale() const { return mXScale; }                                 // "xscale"
  float Wavelength() const { return mWavelength; }                         // "wavelength"
  float Glint() const { return mGlint; }                                   // "glint"
  bool Single() const { return mSingle; }                                  // "single"

 private:
  ObjPtrList<RndDrawable> mDrawables;
  float mShine;
  Vector2 mCenter;
  float mStrength;
  float mDuration;
  float mYSize;
  float mXScale;
  float mWavelength;
  float mGlint;
  bool mSingle;
};

// RndLightAnim: keys of one light's colour. Scene files name it "LightAnim".
#pragma once

#include "math/Color.h"
#include "math/Key.h"
#include "render/KeyedAnim.h"
#include "render/Lit.h"

class RndLightAnim : public RndKeyedAnim<RndLightAnim, RndLight> {
  OBJ_CLASS_NAMED("LightAnim")
  static Cvn::Object* NewObject() { return new RndLightAnim; }

  // Revision 2: the object and animatable parts, the light, the keys and the keys owner. Every
  // older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // The colour at the frame, blended over the light's own (its colour owner's), all four
  // components, through the light's SetColor.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override { return Played()->mColorKeys.LastFrame(); }
  void SetKey(float frame) override;

  RndLight* Light() const { return mTarget; }
  void SetLight(RndLight* light) { mTarget = light; }
  Keys<Cvn::Color, Cvn::Color>& ColorKeys() { return Played()->mColorKeys; }

  // "copy_keys": the source's played keys become this animation's own, every component scaled
  // by the factor.
  DataNode OnCopyKeys(DataArray* msg);

 private:
  friend RndKeyedAnim;
  void CopyKeys(const RndLightAnim& played) { mColorKeys = played.mColorKeys; }

  Keys<Cvn::Color, Cvn::Color> mColorKeys;
};

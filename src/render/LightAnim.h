// RndLightAnim: keys of one light's colour. Scene files name it "LightAnim".
#pragma once

#include "math/Color.h"
#include "math/Key.h"
#include "render/Anim.h"
#include "render/KeysOwner.h"
#include "render/Lit.h"

class RndLightAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("LightAnim")
  static Cvn::Object* NewObject() { return new RndLightAnim; }

  RndLightAnim();

  // Revision 2: the object and animatable parts, the light, the keys and the keys owner. Every
  // older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  // The colour at the frame, blended over the light's own (its colour owner's), all four
  // components, through the light's SetColor.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override { return Played()->mColorKeys.LastFrame(); }
  Cvn::Object* AnimTarget() override { return mLight.Ptr(); }
  void SetKey(float frame) override;

  RndLight* Light() const { return mLight; }
  void SetLight(RndLight* light) { mLight = light; }
  RndLightAnim* KeysOwner() const { return mKeysOwner; }
  void SetKeysOwner(RndLightAnim* owner) { mKeysOwner.Set(owner); }
  Keys<Cvn::Color, Cvn::Color>& ColorKeys() { return Played()->mColorKeys; }

  // "copy_keys": the source's played keys become this animation's own, every component scaled
  // by the factor.
  DataNode OnCopyKeys(DataArray* msg);

 private:
  RndLightAnim* Played() const { return mKeysOwner.Played(); }

  ObjPtr<RndLight> mLight;
  Keys<Cvn::Color, Cvn::Color> mColorKeys;
  KeysOwnerPtr<RndLightAnim> mKeysOwner;
};

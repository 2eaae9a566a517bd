// WiiLight: the console's light, one of the graphics processor's eight hardware lights while an
// environment gives it a slot. Its colour and eye-space position are loaded at every update; the
// attenuation and the floor spot's cone wait for a change of the light (its type, range, colour,
// world transform, or a load or copy). The renderer registers it as "Light".
#pragma once

#include "math/Vec.h"
#include "render/Lit.h"
#include "render/Tex.h"
#include "sdk/gx/GXStruct.h"

class WiiLight : public RndLight {
 public:
  static Cvn::Object* NewObject() { return new WiiLight; }

  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void UpdatedWorldXfm() override { mDirty = true; }
  void SetLightType(Type t) override;
  void SetRange(float range) override;
  void SetColor(const Cvn::Color& c) override;

  // Loads the light into the hardware light `id` (a GX light identifier, 1 << slot).
  void Update(uint32_t id);
  // The position (and a floor spot's direction) in the current camera's eye space.
  void UpdatePosition();
  // The full opening angle of the floor spot's cone from its apex, in degrees.
  float GetLightFieldOfView();
  // The apex of the cone: behind the light along its forward axis.
  Vector3 CalcAdjustedPos();

  const GXLightObj& LightObj() const { return mLightObj; }
  bool Dirty() const { return mDirty; }

 private:
  // The distance from the light back to the cone's apex.
  float ApexDistance() const;

  GXLightObj mLightObj;
  bool mDirty = true;
};

// WiiEnviron: the console's environment. It chooses which of its lights take the graphics
// processor's eight hardware lights (its point lights, or its directional lights when it has no
// point light, and up to three floor spots), and keeps the mask the materials light with. The
// renderer registers it as "Environ".
#pragma once

#include <cstdint>

#include "render/Env.h"
#include "script/ObjPtr.h"

class RndLight;

class WiiEnviron : public RndEnviron {
 public:
  static Cvn::Object* NewObject() { return new WiiEnviron; }

  // The hardware lights chosen again, then the environment made current (with no position).
  void Select(const Vector3* pos) override;
  // Loads the chosen lights into the hardware lights, in eye space of the current camera.
  void UpdateLights();

  // The first floor spot of the range, else `end`.
  static ObjPtrList<RndLight>::iterator FindProjLight(ObjPtrList<RndLight>::iterator begin,
                                                           ObjPtrList<RndLight>::iterator end);

  // No point light: the directional lights are used (as of the last UpdateLights).
  bool DirLights() const override { return mDirLightsOnly; }
  // Bit i: hardware light i was loaded by the last UpdateLights.
  uint32_t LightMask() const { return mLightMask; }
  // A floor spot holds a hardware light (its projected texture then lights the materials).
  bool ProjLights() const { return mProjLights; }

 private:
  bool mDirLightsOnly = true;
  uint32_t mLightMask = 0;
  bool mProjLights = false;
};

// The graphics processor's light identifiers, slot 0 to 7.
constexpr uint32_t LightId(int i) { return 1u << i; }

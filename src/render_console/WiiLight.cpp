// WiiLight: the engine light as a hardware light.
#include "render_console/WiiLight.h"

#include <algorithm>
#include <cmath>

#include "math/Geo.h"
#include "render/Cam.h"
#include "render_console/WiiMat.h"
#include "sdk/gx/GX.h"

void WiiLight::Load(BinStream& s) {
  RndLight::Load(s);
  mDirty = true;
}

void WiiLight::Copy(const Cvn::Object* from, CopyType type) {
  RndLight::Copy(from, type);
  mDirty = true;
}

void WiiLight::SetLightType(Type t) {
  RndLight::SetLightType(t);
  mDirty = true;
}

void WiiLight::SetRange(float range) {
  RndLight::SetRange(range);
  mDirty = true;
}

void WiiLight::SetColor(const Cvn::Color& c) {
  RndLight::SetColor(c);
  mDirty = true;
}

// Similar triangles: with a top radius of 1, a bottom radius of 3 and a range of 4 the radius
// grows by 0.5 per unit, so the apex lies 2 behind the light. The bottom radius has to be the
// larger one.
float WiiLight::ApexDistance() const {
  float t = TopRadius(), b = BotRadius(), r = Range();
  return t / ((b - t) / r);
}

Vector3 WiiLight::CalcAdjustedPos() {
  Vector3 apex(0, -ApexDistance(), 0), out;
  Multiply(apex, WorldXfm(), out);
  return out;
}

float WiiLight::GetLightFieldOfView() {
  constexpr float kPi = 3.14159265358979f;
  // The same cone gives 2 x atan(3 / 6), about 53 degrees.
  return 2 * std::atan2(BotRadius(), Range() + ApexDistance()) * 180 / kPi;
}

void WiiLight::Update(uint32_t id) {
  bool projOnly = OnlyProjection();
  if (!projOnly) {
    // Brightness above 1 saturates here; the attenuation's intensity gives it back.
    const Cvn::Color& c = GetColor();
    auto q = [](float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
    GXInitLightColor(&mLightObj, GXColor{q(c.r), q(c.g), q(c.b), 0});
  }
  // A projection-only light leaves the flag set, so its attenuation is still built if it later
  // lights through the hardware.
  if (mDirty && !projOnly) {
    if (GetType() == kFloorSpot) {
      // Brightness drops to 0.3 at half the range; the spot call below wants the half angle.
      GXInitLightDistAttn(&mLightObj, Range() * 0.5f, 0.3f, GX_DA_STEEP);
      GXInitLightSpot(&mLightObj, GetLightFieldOfView() * 0.5f, GX_SP_FLAT);
    } else {
      // Brightness falls as range / (4 x distance), scaled by the intensity.
      GXInitLightAttn(&mLightObj, Intensity(), 0, 0, 0, 4 / Range(), 0);
    }
    mDirty = false;
  }
  UpdatePosition();
  // The hardware takes its copy here, so colour, attenuation and position must be in the object
  // already.
  if (!projOnly) GXLoadLightObjImm(&mLightObj, id);
}

void WiiLight::UpdatePosition() {
  Transform view;
  WiiViewXfm(RndCam::sCurrent, view);
  const Transform& w = WorldXfm();
  switch (GetType()) {
    case kPoint: {
      Vector3 p;
      Multiply(w.v, view, p);
      GXInitLightPos(&mLightObj, p.x, p.y, p.z);
      break;
    }
    case kDirectional: {
      // Practically infinitely far behind the light.
      Vector3 d;
      Multiply(w.m.y, view.m, d);
      GXInitLightPos(&mLightObj, d.x * -1.0e18f, d.y * -1.0e18f, d.z * -1.0e18f);
      break;
    }
    case kFloorSpot: {
      Vector3 p, d;
      // The apex, not the light's own position, so that the hardware cone and the projected
      // texture share one origin.
      Multiply(CalcAdjustedPos(), view, p);
      Multiply(w.m.y, view.m, d);
      if (!OnlyProjection()) {
        GXInitLightPos(&mLightObj, p.x, p.y, p.z);
        GXInitLightDir(&mLightObj, d.x, d.y, d.z);
      }
      break;
    }
    default: break;
  }
}

// WiiEnviron: the choice of hardware lights.
#include "render_console/WiiEnv.h"

#include "render_console/WiiLight.h"
#include "util/ExactCast.h"

void WiiEnviron::Select(const Vector3* pos) {
  UpdateLights();
  RndEnviron::Select(nullptr);
}

// Lights are taken in list order until the eight slots are full, so a light late in the list can
// be left out.
void WiiEnviron::UpdateLights() {
  mDirLightsOnly = FirstPointLight() == nullptr;
  mLightMask = 0;
  // Cleared here too, so that an environment whose floor spots went stops projecting them.
  mProjLights = false;
  int slot = 0, floorSpots = 0;
  for (RndLight* l : Lights()) {
    if (slot >= 8) break;
    WiiLight* light = ExactCast<WiiLight>(l);
    if (!light || !light->Showing()) continue;
    RndLight::Type type = light->GetType();
    bool takes = type == (mDirLightsOnly ? RndLight::kDirectional : RndLight::kPoint);
    // Floor spots take slots beside the point or directional lights; a projection-only one takes
    // none.
    if (type == RndLight::kFloorSpot && !light->OnlyProjection() && floorSpots < 3) {
      takes = true;
      floorSpots++;
      mProjLights = true;
    }
    if (!takes) continue;
    light->Update(LightId(slot));
    mLightMask |= LightId(slot);
    // Only a loaded light moves the slot on, so the mask has no gaps: three lights give 7.
    slot++;
  }
}

ObjPtrList<RndLight>::iterator WiiEnviron::FindProjLight(ObjPtrList<RndLight>::iterator begin,
                                                              ObjPtrList<RndLight>::iterator end) {
  for (auto it = begin; it != end; ++it) {
    if (*it && (*it)->GetType() == RndLight::kFloorSpot) return it;
  }
  return end;
}

// WiiEnviron: the choice of hardware lights.
#include "render_console/WiiEnv.h"

void WiiEnviron::Select(const Vector3* pos) {
  UpdateLights();
  RndEnviron::Select(nullptr);
}

void WiiEnviron::UpdateLights() {
  mDirLightsOnly = true;
  mLightMask = 0;
}

// RndEnviron: the current environment and its lights.
#include "render/Env.h"

#include "render/Lit.h"

RndEnviron* RndEnviron::sCurrent = nullptr;
Vector3 RndEnviron::sCurrentPos;
bool RndEnviron::sCurrentPosSet = false;

RndEnviron::RndEnviron() : mLights(this) {}

RndEnviron::~RndEnviron() {
  if (sCurrent == this) sCurrent = nullptr;
}

void RndEnviron::Select(const Vector3* pos) {
  sCurrent = this;
  sCurrentPosSet = pos != nullptr;
  if (pos) sCurrentPos = *pos;
}

void RndEnviron::AddLight(RndLight* light) {
  if (light && mLights.find(light) == mLights.end()) mLights.push_back(light);
}

BEGIN_HANDLERS(RndEnviron)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndEnviron)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

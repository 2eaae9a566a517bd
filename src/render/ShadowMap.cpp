// RndShadowMap: the end of a shadow pass.
#include "render/ShadowMap.h"

#include "render/Rnd.h"

void RndShadowMap::EndShadow() {
  if (TheRnd) TheRnd->SetShadowMap(nullptr, nullptr, nullptr);
}

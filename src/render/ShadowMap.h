// RndShadowMap: the hooks character drawing calls around a shadow pass. No shadow maps are drawn
// here: a pass is never prepared, and ending one clears the renderer's shadow map.
#pragma once

class RndDrawable;
class RndEnviron;

class RndShadowMap {
 public:
  static bool PrepShadow(RndDrawable* d, RndEnviron* env) { return false; }
  static void EndShadow();
};

// LightHue, least form: a hue table the world's preset overrides hand to light presets. The
// table, and the recolouring through it, come with the venue lighting.
#pragma once

#include "script/Object.h"

class LightHue : public virtual Cvn::Object {
  OBJ_CLASS(LightHue)

 public:
  LightHue() {}
  ~LightHue() override {}
};

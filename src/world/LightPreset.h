// LightPreset, least form: a light preset as the world's preset overrides see it, the hue its
// colours go through (none by default). Its recorded states come with the venue lighting.
#pragma once

#include "script/ObjPtr.h"
#include "script/Object.h"

class LightHue;

class LightPreset : public virtual Cvn::Object {
  OBJ_CLASS(LightPreset)

 public:
  LightPreset() : mHue(this) {}
  ~LightPreset() override {}

  LightHue* Hue() const { return mHue; }
  void SetHue(LightHue* hue) { mHue = hue; }

 private:
  ObjPtr<LightHue> mHue;
};

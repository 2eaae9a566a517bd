// Spotlight, least form: a spotlight as camera shots and the world's glow read it: placed and
// shown like any drawable, with a colour and an intensity that may come from another spotlight
// (its colour owner). Aiming, beams and drawing come with the venue lighting.
#pragma once

#include "math/Color.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class Spotlight : public RndDrawable, public RndTransformable {
  OBJ_CLASS(Spotlight)

 public:
  Spotlight() : mColorOwner(this), mIntensity(1.0f) {}
  ~Spotlight() override {}
  void Highlight() override { RndDrawable::Highlight(); }
  // No stored form until the venue lighting defines it.
  void Save(BinStream&) override {}
  void Load(BinStream&) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
  }

  // The spotlight whose colour and intensity this one shows: another, or itself.
  Spotlight* ColorOwner() { return mColorOwner ? mColorOwner.Ptr() : this; }
  void SetColorOwner(Spotlight* owner) { mColorOwner = owner == this ? nullptr : owner; }
  const Cvn::Color& Color() const { return mColor; }
  void SetColor(const Cvn::Color& color) { mColor = color; }
  float Intensity() const { return mIntensity; }
  void SetIntensity(float intensity) { mIntensity = intensity; }

 private:
  ObjPtr<Spotlight> mColorOwner;
  Cvn::Color mColor;
  float mIntensity;
};

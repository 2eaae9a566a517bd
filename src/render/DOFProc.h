// DOFProc: the depth-of-field interface the game talks to; the back-end registers the class
// that draws it under "DOFProc". The neutral class does nothing. DOFOverrideParams: the debug
// scaling and offsets applied to whatever depth of field is asked for.
#pragma once

#include "math/Color.h"
#include "script/Object.h"

class RndCam;

struct DOFOverrideParams {
  float mDepthScale = 1.0f;
  float mDepthOffset = 0.0f;
  float mMinScale = 1.0f;
  float mMinOffset = 0.0f;
  float mMaxScale = 1.0f;
  float mMaxOffset = 0.0f;
  float mWidthScale = 1.0f;  // kept, not read
};

class DOFProc : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("DOFProc")
  static Cvn::Object* NewObject() { return new DOFProc; }

  virtual void Set(RndCam* cam, float focalPlane, float blurDepth, float maxBlur, float minBlur) {}
  virtual void SetTint(bool on, Cvn::Color tint) {}
  virtual void UnSet() {}
  virtual bool Enabled() const { return false; }
  virtual Cvn::Object* Blur() { return nullptr; }
  virtual float FocalPlane() { return 1.0f; }
  virtual float BlurDepth() { return 1.0f; }
  virtual float MaxBlur() { return 0.0f; }
  virtual float MinBlur() { return 0.0f; }

  // Makes the one instance through the factory (the back-end's class), once.
  static void Init();
  static void Terminate();
  // The instance; null before Init.
  static DOFProc* Params();
};

extern DOFProc* TheDOFProc;

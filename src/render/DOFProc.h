// DOFProc: the depth-of-field interface the game talks to (venue direction and the cameras focus
// it on a subject and let it go); the back-end registers the class that draws it under
// "DOFProc", and DOFProc::Init makes the one instance through that factory. The neutral class
// keeps nothing and draws nothing. DOFOverrideParams: the debug scaling and offsets applied to
// whatever depth of field is asked for.
#pragma once

#include "math/Color.h"
#include "script/Object.h"

class RndCam;
class RndTex;

struct DOFOverrideParams {
  // The blur depth × depth scale + depth offset; the blurs × their scale + offset, then held to
  // 0..1. What the back-end's Set does to its arguments before it keeps them.
  void Apply(float& blurDepth, float& maxBlur, float& minBlur) const;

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

  // The back-end keeps what Set gives (through RndPostProc::sDOFOverride) and answers it from the
  // getters; this class keeps nothing.
  virtual void Set(RndCam* cam, float focalPlane, float blurDepth, float maxBlur, float minBlur) {}
  virtual void SetTint(bool on, Cvn::Color tint) {}
  virtual void UnSet() {}
  virtual bool Enabled() const { return false; }
  virtual RndTex* Blur() { return nullptr; }
  virtual float FocalPlane() { return 1.0f; }
  virtual float BlurDepth() { return 1.0f; }
  virtual float MaxBlur() { return 0.0f; }
  virtual float MinBlur() { return 0.0f; }

  // Makes the one instance through the factory (the back-end's class), once. A factory that makes
  // something else leaves none, with a notice.
  static void Init();
  static void Terminate();
  // The instance; null before Init.
  static DOFProc* Params();
};

extern DOFProc* TheDOFProc;

// RndEnviron: the environment a scene is lit by, as far as the renderer's frame and its defaults
// need it until environments are built: the current one with its position, and its lights.
#pragma once

#include "math/Vec.h"
#include "script/ObjPtr.h"

class RndLight;

class RndEnviron : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Environ")

  RndEnviron();
  // A current environment that goes leaves none current.
  ~RndEnviron() override;
  // Makes this the current environment, lit for the position when one is given.
  virtual void Select(const Vector3* pos);
  void AddLight(RndLight* light);
  const ObjPtrList<RndLight>& Lights() const { return mLights; }

  static RndEnviron* sCurrent;
  static Vector3 sCurrentPos;
  static bool sCurrentPosSet;

 private:
  ObjPtrList<RndLight> mLights;
};

// RndMat: the material, as far as the roles and the renderer need it until materials are built:
// a class name, and a creation serial, the stable key that keeps the drawables of one material
// together in draw order the same way on every run (an address would change from run to run).
#pragma once

#include "script/Object.h"

class RndMat : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Mat")

  RndMat();
  unsigned Serial() const { return mSerial; }

 private:
  unsigned mSerial;
};

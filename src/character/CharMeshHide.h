// CharMeshHide: flags an outfit piece sets and the drawables that disappear under them. For now
// a shell of the class: made by name, and "char_mesh_hide" answers 0 and hides nothing yet.
#pragma once

#include "script/Object.h"

class CharMeshHide : public virtual Cvn::Object {
  OBJ_CLASS(CharMeshHide)

  // The factory and the script function "char_mesh_hide".
  static void Init();
};

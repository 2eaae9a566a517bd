// SpotlightDrawer, least form: the drawer a world selects before it draws, and lets go of its
// lights when the world goes. Queueing and batched drawing come with the venue lighting.
#pragma once

#include "script/Object.h"

class SpotlightDrawer : public virtual Cvn::Object {
  OBJ_CLASS(SpotlightDrawer)

 public:
  SpotlightDrawer() {}
  ~SpotlightDrawer() override {
    if (sCurrent == this) sCurrent = nullptr;
  }

  void Select() { sCurrent = this; }
  void ClearLights() {}

  static inline SpotlightDrawer* sCurrent = nullptr;
};

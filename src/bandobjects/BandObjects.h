// BandObjects: start-up of the band's own objects: the menu widgets, the in-game HUD's scene
// directories, the band's characters and outfits and the venue direction's objects, each made
// creatable by its class name.
#pragma once

#include <vector>

#include "script/Object.h"

// One step of the registration: a factory under its class name, or a class's own set-up; a step
// whose class is not built yet has neither and keeps its place.
struct BandClassStep {
  const char* mName;
  Cvn::Object::NewObjectFunc* mFactory;
  void (*mInit)();
};
// Every step, in the order BandInit runs them (the exit callback is the last).
const std::vector<BandClassStep>& BandClassSteps();

// Runs the steps, then adds BandTerminate to the exit callbacks; nothing at all unless the
// script macro INIT_BAND is defined.
void BandInit();
// The band module's shut-down (nothing unless INIT_BAND is defined).
void BandTerminate();

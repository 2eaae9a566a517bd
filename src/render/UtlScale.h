// UtlScale: rescaling an object in space and time ("scale_object"), and the key frames it
// rescales.
#pragma once

#include "math/Key.h"

namespace Cvn {
class Object;
}

// Every key's frame times f.
template <class T1, class T2>
void ScaleFrame(Keys<T1, T2>& keys, float f) {
  for (Key<T1>& k : keys) k.frame *= f;
}

// Scales o by space in space and by time in time: a drawable's sphere and a transformable's
// position, then what the first row of its class keeps in space (camera planes, fog range, light
// range, mesh vertices and bones) or time (key frames). An animation that plays another's keys
// is left alone: shared keys are scaled once, through their owner.
void RndScaleObject(Cvn::Object* o, float space, float time);

// What the venue lights share: objects of the back-end's class by name, and frustum culling of a
// mesh placed by a transform.
#pragma once

#include <algorithm>
#include <cmath>

#include "math/Geo.h"
#include "math/Mtx.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "script/Object.h"

// An object of the class registered under T's name (the back-end's, when it has one), else a T.
template <class T>
T* LightsNew() {
  Cvn::Object* o = Cvn::Object::RegisteredFactory(T::StaticClassName()) ? Cvn::Object::NewObject(T::StaticClassName())
                                                                         : nullptr;
  T* t = dynamic_cast<T*>(o);
  if (!t) {
    delete o;
    t = new T;
  }
  return t;
}

// A local sphere placed by a transform; the radius grows with the longest row.
inline Sphere LightsPlaceSphere(const Sphere& s, const Transform& t) {
  Vector3 c;
  Multiply(s.center, t, c);
  float scale = std::max(Length(t.m.x), std::max(Length(t.m.y), Length(t.m.z)));
  return Sphere(c, s.radius * scale);
}

// Whether the drawable's sphere, placed by the transform, lies wholly outside the current
// camera's view. A sphere of no radius is never culled.
inline bool LightsCulled(const RndDrawable* d, const Transform& t) {
  const Sphere& s = d->GetSphere();
  if (s.radius <= 0 || !RndCam::sCurrent) return false;
  return LightsPlaceSphere(s, t) > RndCam::sCurrent->WorldFrustum();
}

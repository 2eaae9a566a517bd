// Waypoint: its parts' stored form, copy, messages and properties.
#include "character/Waypoint.h"

#include <cmath>

#include "math/Rot.h"
#include "math/Trig.h"

namespace {
float WaypointClamp(float v, float r) { return v > r ? v - r : v < -r ? v + r : 0; }
}  // namespace

void Waypoint::Init() { REGISTER_OBJ_FACTORY(Waypoint); }

void Waypoint::ShapeDelta(const Vector3& pos, Vector3& delta) { Delta(pos, mRadius, mYRadius, delta); }

float Waypoint::ShapeDelta(float angle) { return AngleDelta(angle, mAngRadius); }

void Waypoint::Delta(const Vector3& pos, float rx, float ry, Vector3& delta) {
  const Transform& w = WorldXfm();
  const Vector3 d(w.v.x - pos.x, w.v.y - pos.y, 0);
  Vector3 ax = w.m.x, ay = w.m.y;
  ax.z = ay.z = 0;
  const float lx = std::sqrt(ax.x * ax.x + ax.y * ax.y), ly = std::sqrt(ay.x * ay.x + ay.y * ay.y);
  if (lx > 0) ax.Set(ax.x / lx, ax.y / lx, 0);
  if (ly > 0) ay.Set(ay.x / ly, ay.y / ly, 0);
  const float u = WaypointClamp(d.x * ax.x + d.y * ax.y, rx);
  const float v = WaypointClamp(d.x * ay.x + d.y * ay.y, ry);
  delta.Set(ax.x * u + ay.x * v, ax.y * u + ay.y * v, 0);
}

float Waypoint::AngleDelta(float angle, float range) {
  float d = std::fmod(GetZAngle(WorldXfm().m) - angle + kPi, kTwoPi);
  d = d < 0 ? d + kPi : d - kPi;
  return WaypointClamp(d, range);
}

void Waypoint::Constrain(Transform& t) {
  Vector3 d;
  Delta(t.v, mRadius + mMargin, mYRadius + mYMargin, d);
  t.v.Set(t.v.x + d.x, t.v.y + d.y, t.v.z + d.z);
  Cvn::Matrix3 m;
  RotateAboutZ(t.m, AngleDelta(GetZAngle(t.m), mAngRadius + mAngMargin), m);
  t.m = m;
}

void Waypoint::Save(BinStream& s) {
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
}

void Waypoint::Load(BinStream& s) {
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
}

void Waypoint::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
}

BEGIN_HANDLERS(Waypoint)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Waypoint)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS

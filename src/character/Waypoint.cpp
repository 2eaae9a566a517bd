// Waypoint: the allowances, the list of waypoints and its script functions, and the stored form.
#include "character/Waypoint.h"

#include <algorithm>
#include <cmath>

#include "character/CharUtl.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes this number and Load branches on it. A new stored field needs a higher number, a
// place at the end of Save and a branch in Load that sets a default for older files.
const uint32_t kWaypointRev = 4;
// Angles are held and saved in radians, while the angle properties speak degrees: setting
// ang_radius to 90 stores about 1.5708.
constexpr float kWaypointDegToRad = 0.01745329f;
constexpr float kWaypointRadToDeg = 57.29578f;
// Which end of the list a new waypoint joins comes from a generator of its own, restarted with
// the list: the global draws (and so everything else random) do not depend on how many waypoints
// a scene makes, and runs repeat.
Rand sWaypointRand(0);

DataNode WaypointFindFunc(DataArray* a) { return DataNode(static_cast<Cvn::Object*>(Waypoint::Find(a->Int(1)))); }

DataNode WaypointNearestFunc(DataArray* a) {
  Cvn::Object* o = a->GetObj(1);
  RndTransformable* t = dynamic_cast<RndTransformable*>(o);
  if (!t) {
    TheDebug.Notify(kNoticeChar, "waypoint_nearest: %s is no transform", o ? Cvn::PathName(o) : "nothing");
    return DataNode(static_cast<Cvn::Object*>(nullptr));
  }
  return DataNode(static_cast<Cvn::Object*>(Waypoint::FindNearest(t->WorldXfm().v, a->Int(2))));
}

DataNode WaypointToggleShowFunc(DataArray*) {
  Waypoint::sShowGraph = !Waypoint::sShowGraph;
  return DataNode(Waypoint::sShowGraph ? 1 : 0);
}

DataNode WaypointLastFunc(DataArray* a) {
  // Find returns the first match, so moving a waypoint to the end makes it the last choice among
  // those sharing a flag. splice relinks the existing node, so the waypoint stays listed exactly
  // once.
  Waypoint* w = a->Obj<Waypoint>(1);
  std::list<Waypoint*>* list = Waypoint::Waypoints();
  if (w && list) {
    auto it = std::find(list->begin(), list->end(), w);
    if (it != list->end()) list->splice(list->end(), *list, it);
  }
  return DataNode(0);
}
}  // namespace

// Null before Init and after Terminate, so the functions that use the list test it first. A
// waypoint constructed while it is null is not added later.
std::list<Waypoint*>* Waypoint::sWaypoints = nullptr;
// One flag shared by all waypoints, changed by waypoint_toggle_show or through the show_graph
// property of any one of them.
bool Waypoint::sShowGraph = false;

void Waypoint::Init() {
  REGISTER_OBJ_FACTORY(Waypoint);
  DataRegisterFunc("waypoint_find", WaypointFindFunc);
  DataRegisterFunc("waypoint_nearest", WaypointNearestFunc);
  DataRegisterFunc("waypoint_toggle_show", WaypointToggleShowFunc);
  DataRegisterFunc("waypoint_last", WaypointLastFunc);
  // A repeated Init keeps the existing list and does not restart the random sequence.
  if (sWaypoints) return;
  sWaypoints = new std::list<Waypoint*>;
  sWaypointRand.Seed(0);
  TheDebug.AddExitCallback(Terminate);
}

void Waypoint::Terminate() {
  // Unregistering first keeps a direct call from being followed by a second one at exit.
  TheDebug.RemoveExitCallback(Terminate);
  delete sWaypoints;
  sWaypoints = nullptr;
}

Waypoint::Waypoint()
    : mFlags(0),
      mRadius(12),
      mYRadius(0),
      mAngRadius(0),
      mStrictAngDelta(0),
      mStrictRadiusDelta(0),
      mConnections(this, kObjListToOwner) {
  if (!sWaypoints) return;
  if (sWaypointRand.Float() < 0.5f) {
    sWaypoints->push_back(this);
  } else {
    sWaypoints->push_front(this);
  }
}

Waypoint::~Waypoint() {
  if (sWaypoints) sWaypoints->remove(this);
}

// The flags are a mask and one common bit is enough: 6 finds a waypoint whose flags are 2. A mask
// of 0 finds nothing.
Waypoint* Waypoint::Find(int flags) {
  if (!sWaypoints) return nullptr;
  for (Waypoint* w : *sWaypoints) {
    if (w->mFlags & flags) return w;
  }
  return nullptr;
}

Waypoint* Waypoint::FindNearest(const Vector3& pos, int flags) {
  if (!sWaypoints) return nullptr;
  Waypoint* best = nullptr;
  float bestD2 = 1e30f;
  for (Waypoint* w : *sWaypoints) {
    if (!(w->mFlags & flags)) continue;
    const float d2 = DistanceSquared(w->WorldXfm().v, pos);
    // The strict comparison lets the waypoint earlier in the list win a tie.
    if (d2 < bestD2) {
      bestD2 = d2;
      best = w;
    }
  }
  return best;
}

// ---- Allowances --------------------------------------------------------------------------------

void Waypoint::ShapeDeltaBox(const Vector3& pos, float r, float ry, Vector3& delta) {
  const Transform& w = WorldXfm();
  // With a y radius the shape is a box along the waypoint's own x and y axes, taken as unit
  // length. delta moves pos to the nearest side: lx 15 with r 12 gives -3 along x, and an offset
  // inside gives 0.
  if (ry > 0) {
    const Vector3 d = pos - w.v;
    const float lx = Dot(d, w.m.x), ly = Dot(d, w.m.y);
    const float cx = CharUtlClamp(lx, -r, r), cy = CharUtlClamp(ly, -ry, ry);
    delta = w.m.x * (cx - lx) + w.m.y * (cy - ly);
    return;
  }
  // Otherwise the shape is a circle seen from above, and height is ignored.
  const Vector3 v(w.v.x - pos.x, w.v.y - pos.y, 0);
  const float l2 = LengthSquared(v);
  // This also catches a zero distance, so the division below never sees one.
  if (l2 <= r * r) {
    delta.Zero();
    return;
  }
  // Only the excess is covered: at distance 20 with r 12 the factor is 0.4, a move of 8 that ends
  // on the rim.
  delta = v * (1 - r / std::sqrt(l2));
}

float Waypoint::ShapeDeltaAng(float r, float angle) {
  // The result is the signed turn that brings angle to the edge of the allowance: a difference of
  // 0.5 with r 0.2 gives 0.3, and -0.1 gives 0.
  const float d = CharUtlWrapAngle(GetZAngle(WorldXfm().m) - angle);
  return d - CharUtlClamp(d, -r, r);
}

// Uses the plain radii, without the strict margin Constrain adds. With radius 12 and margin 3, a
// point 14 away gets a delta of length 2 here but is left alone by Constrain.
void Waypoint::ShapeDelta(const Vector3& pos, Vector3& delta) { ShapeDeltaBox(pos, mRadius, mYRadius, delta); }

float Waypoint::ShapeDelta(float angle) { return ShapeDeltaAng(mAngRadius, angle); }

void Waypoint::Constrain(Transform& xfm) {
  if (mStrictRadiusDelta > 0) {
    // A zero y radius must stay zero, since adding the margin would turn the circle into a box.
    const float ry = mYRadius > 0 ? mYRadius + mStrictRadiusDelta : 0;
    Vector3 d;
    ShapeDeltaBox(xfm.v, mRadius + mStrictRadiusDelta, ry, d);
    xfm.v += d;
  }
  if (mStrictAngDelta > 0) {
    const float corr = ShapeDeltaAng(mAngRadius + mStrictAngDelta, GetZAngle(xfm.m));
    Cvn::Matrix3 m;
    RotateAboutZ(xfm.m, corr, m);
    xfm.m = m;
  }
}

// ---- Object ------------------------------------------------------------------------------------

void Waypoint::Replace(Cvn::Object* from, Cvn::Object* to) {
  // The search restarts after every change because the iterator is not usable after erase; this
  // also reaches repeated entries. A replacement that is no waypoint drops the connection.
  for (auto it = mConnections.find(from); it != mConnections.end(); it = mConnections.find(from)) {
    if (Waypoint* w = dynamic_cast<Waypoint*>(to)) {
      mConnections.Set(it, w);
    } else {
      mConnections.erase(it);
    }
  }
  RndTransformable::Replace(from, to);
}

void Waypoint::Save(BinStream& s) {
  s << kWaypointRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  RndTransformable::Save(s);
  // Load reads in this same order, with the strict radius before the strict angle.
  s << int32_t(mFlags) << mConnections << mRadius << mYRadius << mAngRadius << mStrictRadiusDelta << mStrictAngDelta;
}

void Waypoint::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  // Checked before anything else is read, so a refused file leaves the object's values as they
  // were.
  if (rev > int(kWaypointRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kWaypointRev));
    return;
  }
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  RndTransformable::Load(s);
  int32_t flags = 0;
  s >> flags;
  mFlags = flags;
  mConnections.Load(s, true);
  // Older files get the constructor's defaults assigned explicitly, so loading into a used object
  // keeps no earlier values. A revision 2 file yields a plain circle that Constrain does not
  // enforce.
  if (rev >= 2) {
    s >> mRadius;
  } else {
    mRadius = 12;
  }
  if (rev >= 3) {
    s >> mYRadius >> mAngRadius;
  } else {
    mYRadius = mAngRadius = 0;
  }
  if (rev >= 4) {
    s >> mStrictRadiusDelta >> mStrictAngDelta;
  } else {
    mStrictRadiusDelta = mStrictAngDelta = 0;
  }
}

void Waypoint::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndTransformable::Copy(from, type);
  // A source of another type contributes only its base parts. The place in the waypoint list is
  // not copied.
  if (const Waypoint* w = dynamic_cast<const Waypoint*>(from)) {
    mFlags = w->mFlags;
    mConnections = w->mConnections;
    mRadius = w->mRadius;
    mYRadius = w->mYRadius;
    mAngRadius = w->mAngRadius;
    mStrictRadiusDelta = w->mStrictRadiusDelta;
    mStrictAngDelta = w->mStrictAngDelta;
  }
}

BEGIN_HANDLERS(Waypoint)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Waypoint)
  SYNC_PROP(flags, mFlags)
  SYNC_PROP(radius, mRadius)
  SYNC_PROP(y_radius, mYRadius)
  SYNC_PROP_SET(ang_radius, mAngRadius * kWaypointRadToDeg, mAngRadius = _val.Float() * kWaypointDegToRad)
  SYNC_PROP_SET(strict_ang_delta, mStrictAngDelta * kWaypointRadToDeg,
                mStrictAngDelta = _val.Float() * kWaypointDegToRad)
  SYNC_PROP(strict_radius_delta, mStrictRadiusDelta)
  SYNC_PROP(connections, mConnections)
  SYNC_PROP_SET(show_graph, sShowGraph ? 1 : 0, sShowGraph = _val.Int() != 0)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS

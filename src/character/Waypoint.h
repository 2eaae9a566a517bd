// Waypoint: a placed transform marking where a character stands and which way it faces, with an
// allowance around it: a radius (a circle, or a box when a y radius is given) and an angular
// radius. The bone servo steers a character's root into the allowance (ShapeDelta) and clamps it
// into a slightly larger strict one (Constrain); Character::Teleport puts a character on one.
// Every live waypoint is in one list that the script functions search by flag bits.
#pragma once

#include <list>

#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class Waypoint : public RndDrawable, public RndTransformable {
  OBJ_CLASS(Waypoint)

  Waypoint();
  ~Waypoint() override;

  // The factory, the script functions and the list of waypoints (once).
  static void Init();
  static void Terminate();
  // The first listed waypoint whose flags share a bit with the mask; null when none.
  static Waypoint* Find(int flags);
  // The nearest (in 3-D) of those; the earlier listed of equally near ones.
  static Waypoint* FindNearest(const Vector3& pos, int flags);
  static std::list<Waypoint*>* Waypoints() { return sWaypoints; }
  static bool sShowGraph;

  // Revision 4: the object, drawable and transform parts, flags, connections, radius, y radius,
  // angular radius, strict radius delta and strict angular delta. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A connection follows its replacement, and goes when it has none that is a waypoint.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void DrawShowing() override {}
  void Highlight() override {}

  // The world-space offset that brings pos into the allowance; zero inside it.
  void ShapeDelta(const Vector3& pos, Vector3& delta);
  // The angle (radians) to add to a heading to bring it within the angular radius.
  float ShapeDelta(float angle);
  // The transform clamped into the strict allowance; nothing while the strict deltas are 0.
  void Constrain(Transform& xfm);

  int Flags() const { return mFlags; }
  void SetFlags(int flags) { mFlags = flags; }
  float Radius() const { return mRadius; }
  float YRadius() const { return mYRadius; }
  float AngRadius() const { return mAngRadius; }
  // Units and radians.
  void SetRadius(float radius, float yRadius, float angRadius) { mRadius = radius, mYRadius = yRadius, mAngRadius = angRadius; }
  void SetStrictDelta(float radius, float angle) { mStrictRadiusDelta = radius, mStrictAngDelta = angle; }
  ObjPtrList<Waypoint>& Connections() { return mConnections; }

 private:
  // The offset into a box of half sizes r and ry along the waypoint's x and y axes (ry > 0), or
  // into the horizontal circle of radius r.
  void ShapeDeltaBox(const Vector3& pos, float r, float ry, Vector3& delta);
  float ShapeDeltaAng(float r, float angle);

  static std::list<Waypoint*>* sWaypoints;

  int mFlags;
  float mRadius;
  float mYRadius;
  float mAngRadius;  // radians
  float mStrictAngDelta;  // radians
  float mStrictRadiusDelta;
  ObjPtrList<Waypoint> mConnections;
};

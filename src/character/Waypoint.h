// Waypoint: a place a character is teleported to or walks towards: its world transform. For now
// the least of the class: made by name, it takes its place in scenes as a transform and draws
// nothing.
#pragma once

#include "render/Draw.h"
#include "render/Trans.h"

class Waypoint : public RndDrawable, public RndTransformable {
  OBJ_CLASS(Waypoint)

  // The factory.
  static void Init();

  // The object, transform and drawable parts.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override {}

  // The offset that brings a world position into the area (each horizontal axis of the
  // waypoint clamped to its radius); zero inside it.
  void ShapeDelta(const Vector3& pos, Vector3& delta);
  // The turn that brings a heading within the angular range about the waypoint's own.
  float ShapeDelta(float angle);
  // The transform moved and turned by those deltas, the constraint margins added to the area.
  void Constrain(Transform& t);
  void SetRadius(float x, float y, float angle) { mRadius = x, mYRadius = y, mAngRadius = angle; }
  void SetConstraintMargin(float x, float y, float angle) { mMargin = x, mYMargin = y, mAngMargin = angle; }

 private:
  void Delta(const Vector3& pos, float x, float y, Vector3& delta);
  float AngleDelta(float angle, float range);

  float mRadius = 0;
  float mYRadius = 0;
  float mAngRadius = 0;
  float mMargin = 0;
  float mYMargin = 0;
  float mAngMargin = 0;
};

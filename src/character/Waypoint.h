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
};

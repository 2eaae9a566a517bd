// Waypoint: its parts' stored form, copy, messages and properties.
#include "character/Waypoint.h"

void Waypoint::Init() { REGISTER_OBJ_FACTORY(Waypoint); }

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

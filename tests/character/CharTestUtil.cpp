/*
 * Streams and copies the logging drawable through its three bases in one fixed order, object,
 * transform, drawable, so that Load reads back in step what Save wrote; script messages and
 * properties pass on to the bases.
 */
#include "CharTestUtil.h"

void LoggedDraw::Save(BinStream& s) {
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
}

void LoggedDraw::Load(BinStream& s) {
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
}

void LoggedDraw::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
}

BEGIN_HANDLERS(LoggedDraw)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(LoggedDraw)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS

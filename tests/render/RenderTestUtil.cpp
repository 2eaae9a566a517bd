/*
 * Gives TestDrawable its storage, world sphere, script access and call records. Save and Load walk
 * the object, transform, drawable and animatable bases in the same order, which must stay matched
 * for a stream to read back. SetFrame and DrawPreClear log their calls for tests to inspect.
 */
#include "RenderTestUtil.h"

#include "script/PropSync.h"
#include "util/MemStream.h"

bool TestDrawable::MakeWorldSphere(Sphere& s, bool total) {
  // A zero local radius means there is no sphere: s stays untouched and the result is false.
  if (GetSphere().radius == 0) return false;
  Multiply(GetSphere().center, WorldXfm(), s.center);
  // The radius is copied unscaled; only the centre goes through the world transform.
  s.radius = GetSphere().radius;
  return true;
}

void TestDrawable::Save(BinStream& s) {
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  RndAnimatable::Save(s);
}

void TestDrawable::Load(BinStream& s) {
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  RndAnimatable::Load(s);
}

void TestDrawable::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndAnimatable::Copy(from, type);
}

void TestDrawable::DrawPreClear() {
  sPreClears.push_back(Name());
  if (mPreClearCam) mPreClearCam->Select();
}

void TestDrawable::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  mFrames.emplace_back(frame, blend);
}

BEGIN_HANDLERS(TestDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TestDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS


#include "RenderTestUtil.h"

#include "script/PropSync.h"
#include "util/MemStream.h"

bool TestDrawable::MakeWorldSphere(Sphere& s, bool total) {
  if (GetSphere().radius == 0) return false;
  Multiply(GetSphere().center, WorldXfm(), s.center);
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

void LoadPart(Cvn::Object* o, const std::string& bytes) {
  // A word after the part: a load that reads too much or too little does not end on it.
  const uint32_t kEnd = 0xC0FFEE11;
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s << kEnd;
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, kEnd) << "the part was not read to its end";
}

std::string SavedPart(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

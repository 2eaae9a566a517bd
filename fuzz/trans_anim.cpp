// Fuzz target: a transform animation or a transform array read from damaged bytes at any
// revision, then evaluated across its keys (every channel, blend and layout), keyed, edited by
// its messages, re-parented, saved and read back, and copied. Nothing may crash, hang or leak,
// and what it saves must read back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "AnimScene.h"
#include "support/FuzzEnv.h"
#include "support/Messages.h"

using namespace anim_fuzz;

namespace {
void FuzzAnim(FuzzStream& s, ObjectDir* dir, RndTransformable* target) {
  auto* owner = Named<RndTransAnim>("owner.tnm", dir);
  owner->TransKeys().Add(Vector3(1, 2, 3), 0, false);
  owner->TransKeys().Add(Vector3(4, 5, 6), 10, false);
  auto* a = Named<RndTransAnim>("a.tnm", dir);
  a->Load(s);
  PlayAcross(a);
  for (float frame : {-1e30f, -3.0f, 0.0f, 2.5f, 1e30f}) {
    Transform t;
    t.Reset();
    a->MakeTransform(frame, t, true, 1);
    a->MakeTransform(frame, t, false, 0.5f);
  }
  a->SetTrans(target);
  PlayAcross(a);
  a->SetKey(3);
  a->SetKey(3);
  target->SetTransParent(dir->Find<RndTransformable>("parent", false), true);
  Send(a, {S("linearize"), 0.01f, 1.0f, 0.01f, 0, 0.0f, 0.0f}, false);
  Send(a, {S("splice"), DataNode(static_cast<Cvn::Object*>(owner)), 100.0f, 20.0f}, false);
  Send(a, {S("remove_trans_keys"), 0.0f, 5.0f}, false);
  RndTransAnim* again = SaveAndReload(a, dir, "again.tnm", s.LittleEndian());
  auto* copy = Named<RndTransAnim>("copy.tnm", dir);
  copy->Copy(again, Cvn::Object::kCopyShared);
  copy->Copy(a, Cvn::Object::kCopyFull);
  PlayAcross(copy);
  delete owner;
  PlayAcross(a);
}

void FuzzArray(FuzzStream& s, ObjectDir* dir) {
  auto* path = Named<RndTransAnim>("path.tnm", dir);
  path->TransKeys().Add(Vector3(), 0, false);
  path->TransKeys().Add(Vector3(10, 0, 0), 1, false);
  auto* a = Named<RndTransArray>("array", dir);
  a->Load(s);
  for (const char* type : {"", "grid", "ring", "trans_anim"}) {
    a->SetType(Symbol(type));
    PlayAcross(a);
  }
  a->SetType(Symbol("grid"));
  RndTransArray* again = SaveAndReload(a, dir, "again", s.LittleEndian());
  auto* copy = Named<RndTransArray>("copy", dir);
  copy->Copy(again, Cvn::Object::kCopyFull);
  copy->SetType(Symbol("ring"));
  PlayAcross(copy);
  delete path;
  a->SetType(Symbol("trans_anim"));
  PlayAcross(a);
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 an array rather than an animation; the rest is the
// record. The scene holds transformables named target, parent and t0 to t3.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  Setup();
  FuzzDir* dir = NewScene();
  auto* target = Named<RndTransformable>("target", dir);
  auto* parent = Named<RndTransformable>("parent", dir);
  Transform p;
  p.Reset();
  p.m.x.Set(0, 2, 0);
  p.v.Set(5, 0, 0);
  parent->SetLocalXfm(p);
  for (const char* name : {"t0", "t1", "t2", "t3"}) Named<RndTransformable>(name, dir);
  FuzzStream s(data, size);
  if (s.Plan() & 2) {
    FuzzArray(s, dir);
  } else {
    FuzzAnim(s, dir, target);
  }
  delete dir;
  return 0;
}

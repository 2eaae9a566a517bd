// Fuzz target: an animation filter read from damaged bytes at any revision, driving a thing or
// another filter that may drive it back, played across its range under every range type, asked
// for its safe animatables, saved and read back, and copied. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "AnimScene.h"
#include "support/FuzzEnv.h"
#include "support/Messages.h"

using namespace anim_fuzz;

// The first byte: bit 0 little-endian; the rest is the record. The scene holds a thing and a
// filter "other.filt" that drives the one read ("f.filt").
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  Setup();
  FuzzDir* dir = NewScene();
  Named<FuzzThing>("thing", dir);
  auto* f = Named<RndAnimFilter>("f.filt", dir);
  auto* other = Named<RndAnimFilter>("other.filt", dir);
  other->SetAnim(f);
  FuzzStream s(data, size);
  f->Load(s);
  PlayAcross(f);
  PlayAcross(other);
  for (int type : {0, 1, 2, 3}) {
    f->mType = type;
    PlayAcross(f);
  }
  f->SetFrame(1e30f, 1);
  f->SetFrame(-1e30f, 1);
  Send(f, {S("safe_anims"), DataNode(static_cast<Cvn::Object*>(dir))}, false);
  f->SetProperty(Symbol("anim"), DataNode(static_cast<Cvn::Object*>(other)));
  RndAnimFilter* again = SaveAndReload(f, dir, "again.filt", s.LittleEndian());
  auto* copy = Named<RndAnimFilter>("copy.filt", dir);
  copy->Copy(again, Cvn::Object::kCopyFull);
  PlayAcross(copy);
  delete dir;
  return 0;
}

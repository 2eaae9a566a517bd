// Fuzz target: a property animation read from damaged bytes at any revision, then played as a
// task plays it (frames across its keys and beyond, a start, keys taken from the targets, the
// triggers its event keys fire), saved, read back, and copied. Nothing may crash, hang or leak,
// and what it saves must read back exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "AnimScene.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

using namespace anim_fuzz;

namespace {
// The scene the data's names resolve in: a target of every role, a plain transform, two
// triggers that show and animate the target.
FuzzDir* Scene() {
  auto* dir = new FuzzDir;
  dir->SetName("scene", dir);
  auto* thing = new FuzzThing;
  thing->SetName("thing", dir);
  (new RndTransformable)->SetName("trans", dir);
  for (const char* name : {"a.trig", "b.trig"}) {
    auto* t = new EventTrigger;
    t->SetName(name, dir);
    t->Shows().push_back(thing);
    t->Anims().push_back(t->Anims().MakeElem());
    t->Anims().back().mAnim = thing;
  }
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  Setup();
  FuzzDir* dir = Scene();
  auto* anim = new RndPropAnim;
  anim->SetName("anim", dir);
  FuzzStream s(data, size);
  anim->Load(s);

  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  float end = anim->EndFrame();
  if (!std::isfinite(end) || end > 1000) end = 1000;
  for (int i = 0; i <= 40; i++) {
    anim->SetFrame(-5 + float(i) * (end + 10) / 40, 1);
    TheTaskMgr.SetSecondsAndBeat(float(i) / 30, float(i) / 30, false);
    TheTaskMgr.Poll();
  }
  anim->StartAnim();
  anim->SetKey(2);
  anim->SetFrame(2, 1);
  anim->SetFrame(0.5f, 1);

  MemStream saved(s.LittleEndian());
  anim->Save(saved);
  saved.Seek(0, BinStream::kSeekBegin);
  auto* again = new RndPropAnim;
  again->SetName("again", dir);
  again->Load(saved);
  Check(!saved.Fail() && saved.Tell() == saved.BufferSize());
  Check(again->PropKeysList().size() == anim->PropKeysList().size());
  auto* copy = new RndPropAnim;
  copy->SetName("copy", dir);
  copy->Copy(anim, Cvn::Object::kCopyFull);
  copy->SetFrame(3, 1);

  delete dir;
  TheTaskMgr.ClearTasks();
  return 0;
}

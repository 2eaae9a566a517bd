// Fuzz target: event triggers read from damaged bytes at any revision (the oldest form making
// further triggers and chains), one record or two (whose names can link the pair into a loop),
// then fired, played on the task manager, reset, saved and read back, copied, and cleaned up.
// Nothing may crash, hang or leak; no next link may close a chain.
#include <cstddef>
#include <cstdint>

#include "AnimScene.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

using namespace anim_fuzz;

namespace {
// Every trigger of the directory reaches the end of its chain: the links close no loop.
void CheckChains(ObjectDir* dir) {
  for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) {
    EventTrigger* slow = it;
    EventTrigger* fast = it;
    while (fast && fast->NextLink()) {
      slow = slow->NextLink();
      fast = fast->NextLink()->NextLink();
      Check(slow != fast);
    }
  }
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 a second record follows, read into the trigger the
// first may name ("b.trig"); the rest is the record or records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  Setup();
  auto* dir = new FuzzDir;
  dir->SetName("scene", dir);
  (new FuzzThing)->SetName("thing", dir);
  (new FuzzThing)->SetName("other", dir);
  (new FuzzSeq)->SetName("seq", dir);
  auto* a = new EventTrigger;
  a->SetName("a.trig", dir);
  auto* b = new EventTrigger;
  b->SetName("b.trig", dir);
  ObjPtr<EventTrigger> first(nullptr, a), second(nullptr, b);

  FuzzStream s(data, size);
  a->Load(s);
  if ((s.Plan() & 2) && second) second->Load(s);
  CheckChains(dir);

  Clocks(0, true);
  for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) {
    for (int k = 0; k < 3; k++) it->Trigger();
  }
  dir->Export(Message(Symbol("intro")), false);
  for (int frame = 1; frame <= 20; frame++) {
    Clocks(frame * 0.1f, false);
    TheTaskMgr.Poll();
  }
  for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) it->BasicReset();

  if (first) {
    MemStream saved(s.LittleEndian());
    first->Save(saved);
    saved.Seek(0, BinStream::kSeekBegin);
    auto* again = new EventTrigger;
    again->SetName("again.trig", dir);
    again->Load(saved);
    Check(!saved.Fail() && saved.Tell() == saved.BufferSize());
    auto* copy = new EventTrigger;
    copy->SetName("copy.trig", dir);
    copy->Copy(first, Cvn::Object::kCopyFull);
    copy->Trigger();
  }
  DataArrayPtr cleanup(DataNode(Symbol("cleanup_triggers")), DataNode(static_cast<Cvn::Object*>(dir)));
  cleanup->Execute();
  CheckChains(dir);
  for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) it->Trigger();

  delete dir;
  TheTaskMgr.ClearTasks();
  return 0;
}

// Fuzz target: object references and reference lists read from a damaged stream and resolved
// in their owner's directory.
#include <cstddef>
#include <cstdint>

#include "script/Dir.h"
#include "script/ObjPtr.h"
#include "support/FuzzEnv.h"

namespace {

// A directory holding the owner and objects named "a", "b" and "dir", made once.
Cvn::Object* Owner() {
  static Cvn::Object* sOwner = [] {
    auto* dir = new ObjectDir;
    dir->SetName("dir", dir);
    for (const char* name : {"a", "b", "owner"}) (new Cvn::Object)->SetName(name, dir);
    return dir->FindObject("owner", false);
  }();
  return sOwner;
}
}  // namespace

// The first byte picks the byte order and what is read; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  Cvn::Object* owner = Owner();
  ObjPtr<Cvn::Object> p(owner);
  ObjOwnerPtr<ObjectDir> d(owner);
  ObjPtrList<Cvn::Object> list(owner, ObjListMode((plan >> 1) % 3));
  for (int step = 0; step < 16 && !s.Fail() && !s.Eof(); step++) {
    switch (((plan >> 3) + step) & 3) {
      case 0: s >> p; break;
      case 1: s >> d; break;
      default: list.Load(s, (plan & 0x80) != 0); break;
    }
  }
  d = nullptr;
  return 0;
}

// Fuzz target: an object's saved form (revision, type, typed values, note) read from damaged
// bytes, into an ordinary object and into a directory held as a proxy.
#include <cstddef>
#include <cstdint>

#include "platform/System.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"

namespace {

ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types (t (a 1) (b (1 2)) (c 0 proxy_save))))"
               " (ObjectDir (types (t (a 1) (c 0 proxy_save)))))");
    auto* root = new ObjectDir;
    root->SetName("root", root);
    (new Cvn::Object)->SetName("a", root);
    return root;
  }();
  return sRoot;
}
}  // namespace

// The first byte picks the target, the byte order and the proxy flag; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  Cvn::Object* target = (plan & 2) ? static_cast<Cvn::Object*>(new ObjectDir) : new Cvn::Object;
  target->SetName("target", Root());
  target->SetProperty(Symbol("c"), DataNode(3));
  gLoadingProxyFromDisk = (plan & 4) != 0;
  target->Load(s);
  gLoadingProxyFromDisk = false;
  delete target;
  return 0;
}

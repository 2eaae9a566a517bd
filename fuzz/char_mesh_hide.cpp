// Fuzz target: mesh hide records read from damaged bytes in a directory of meshes (and an object
// that is no drawable), then the flags combined over the directory. Nothing may crash, and the
// record reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "character/Char.h"
#include "character/CharMeshHide.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"

namespace {
void MeshHideSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Mesh (types)) (Trans (types))"
        " (CharMeshHide (types)))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMesh);
    CharInit();
    return true;
  }();
  (void)sDone;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  MeshHideSetup();
  FuzzStream s(data, size);
  RndDir* dir = new RndDir;
  dir->SetName("char", dir);
  for (const char* name : {"a.mesh", "b.mesh", "c.mesh"}) (new RndMesh)->SetName(name, dir);
  (new RndTransformable)->SetName("bone.trans", dir);
  CharMeshHide* h = new CharMeshHide;
  h->SetName("h.hide", dir);
  h->Load(s);
  CharMeshHide::HideAll(dir);
  FuzzCheckReadsBack(h);
  delete dir;
  return 0;
}

// Fuzz target: a material, camera, light, environment or mesh animation read from damaged bytes at any
// revision (old material stages splitting into further animations), then played across its keys
// at every blend, keyed, saved and read back, copied, and left by its keys owner. Nothing may
// crash, hang or leak, and what it saves must read back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "AnimScene.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "support/FuzzEnv.h"

using namespace anim_fuzz;

namespace {
template <class T>
void Fuzz(FuzzStream& s, ObjectDir* dir) {
  auto* owner = Named<T>("owner.anim", dir);
  auto* a = Named<T>("a.anim", dir);
  a->Load(s);
  PlayAcross(a);
  a->SetKey(2);
  a->SetKey(2);
  PlayAcross(a);
  T* again = SaveAndReload(a, dir, "again.anim", s.LittleEndian());
  auto* copy = Named<T>("copy.anim", dir);
  copy->Copy(again, Cvn::Object::kCopyShared);
  copy->Copy(a, Cvn::Object::kCopyContentOnly);
  PlayAcross(copy);
  delete owner;
  PlayAcross(a);
}
}  // namespace

// The first byte: bit 0 little-endian, bits 1 and 2 the class (material, camera, light,
// environment), bit 3 a mesh animation instead; the rest is the record. The scene holds a
// material "base.mat" with a texture "a.tex", a camera "cam", a light "light" under the colour of
// "lamp", an environment "env" whose ambient and fog "sky" holds, and a mutable mesh "mesh" of
// four vertices sharing the geometry of "geom".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  Setup();
  FuzzDir* dir = NewScene();
  Named<RndMat>("base.mat", dir);
  Named<RndTex>("a.tex", dir);
  Named<RndCam>("cam", dir);
  auto* light = Named<RndLight>("light", dir);
  auto* lamp = Named<RndLight>("lamp", dir);
  light->SetColorOwner(lamp);
  auto* env = Named<RndEnviron>("env", dir);
  auto* sky = Named<RndEnviron>("sky", dir);
  env->SetAmbientFogOwner(sky);
  auto* geom = Named<RndMesh>("geom", dir);
  geom->Verts().resize(4, true);
  geom->SetMutable(RndMesh::kSyncVerts);
  Named<RndMesh>("mesh", dir)->SetGeomOwner(geom);
  FuzzStream s(data, size);
  if (s.Plan() & 8) {
    Fuzz<RndMeshAnim>(s, dir);
    delete dir;
    return 0;
  }
  switch ((s.Plan() >> 1) & 3) {
    case 0: Fuzz<RndMatAnim>(s, dir); break;
    case 1: Fuzz<RndCamAnim>(s, dir); break;
    case 2: Fuzz<RndLightAnim>(s, dir); break;
    default: Fuzz<RndEnvAnim>(s, dir); break;
  }
  delete dir;
  return 0;
}

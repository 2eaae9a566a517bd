// Fuzz target: materials and fur read from damaged bytes, as a material part (with fur inline in
// the old revisions) and a fur part, or as whole scene files of materials, fur and textures; then
// listed, copied, saved and read back as editors and the back-end use them. Nothing may crash or
// hang, a chain of next passes must end, and a material's current form must read back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/System.h"
#include "render/CubeTex.h"
#include "render/Fur.h"
#include "render/Mat.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"

namespace {

// The objects material parts name, in a directory of their own.
ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (Mat (types)) (Fur (types)) (Tex (types))"
               " (CubeTex (types)))");
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFur);
    RndTex::Init();
    RndCubeTex::Init();
    InitShaderOptions();
    auto* root = new ObjectDir;
    root->SetName("root", root);
    for (const char* name : {"diffuse.tex", "normal.tex", "emissive.tex", "specular.tex", "detail.tex", "ndetail.tex", "rim.tex"}) {
      (new RndTex)->SetName(name, root);
    }
    (new RndCubeTex)->SetName("env.cube", root);
    (new RndMat)->SetName("next.mat", root);
    (new RndFur)->SetName("shared.fur", root);
    (new RndScreenMask)->SetName("mask", root);
    return root;
  }();
  return sRoot;
}

// What editors and the back-end do with a material once it is loaded; its current form reads back
// to itself.
void Work(RndMat* m, ObjectDir* dir) {
  int steps = 0;
  for (RndMat* p = m; p; p = p->NextPass()) FuzzCheck(++steps < 1000);
  DataArrayPtr allowed(DataNode(0), DataNode(Symbol("allowed_next_pass")));
  m->Handle(allowed.Ptr(), false);
  GetDefaultMatShaderOpts(m, m);
  RndMat copy;
  copy.Copy(m, Cvn::Object::kCopyShared);
  copy.Copy(m, Cvn::Object::kCopyContentOnly);
  m->SetProperty(Symbol("blend"), DataNode(m->GetBlend() + 1));
  m->SetSpecularMap(m->NormalMap());
  std::vector<String> reports;
  TestMaterialTextures(dir, &reports);
  FuzzCheckReadsBack(m);
}
}  // namespace

// The first byte: bit 0 little-endian; bit 2 a whole scene file (bit 1 its cached form), else a
// material part, followed by a fur part with bit 3; the rest is the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  ObjectDir* root = Root();
  if (size == 0 || size > (1 << 16)) return 0;
  const uint8_t plan = data[0];
  if (plan & 4) {
    std::vector<uint8_t> scene(data, data + size);
    scene[0] = plan & 3;
    if (ObjectDir* dir = LoadSceneInput(scene.data(), scene.size(), "fz/mats.vesk")) {
      int n = 0;
      for (ObjDirItr<RndMat> m(dir, true); m && n < 16; ++m, ++n) Work(m, dir);
      delete dir;
    }
    return 0;
  }
  FuzzStream s(data, size);
  auto* m = new RndMat;
  m->SetName("m.mat", root);
  m->Load(s);
  if (plan & 8) {
    auto* fur = new RndFur;
    fur->SetName("f.fur", root);
    fur->Load(s);
    RndFur copy;
    copy.Copy(fur, Cvn::Object::kCopyFull);
    FuzzCheckReadsBack(fur);
    delete fur;
  }
  Work(m, root);
  // Fur a block of an old revision made.
  delete root->FindObject("m.fur", false);
  delete m;
  return 0;
}

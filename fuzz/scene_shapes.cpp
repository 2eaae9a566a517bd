// Fuzz target: scenetool's shape, picture and character descriptions, read as script text and
// generated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "character/CharClipSamples.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "scenetool/CharGen.h"
#include "scenetool/MeshGen.h"
#include "scenetool/TexGen.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"

namespace {
// (char (tube|head|rigid|clip ...)): made in a directory that has the shared skeleton's bones, into
// a mesh or a sampled clip, or refused.
void FuzzCharPart(DataArray* spec) {
  static bool sClasses = (REGISTER_OBJ_FACTORY(RndTransformable), REGISTER_OBJ_FACTORY(RndMesh), CharGenClasses(), true);
  (void)sClasses;
  static DataArray* sSkeleton = DataReadString("(skeleton)");
  auto* dir = new RndDir;
  if (CharGenMakeSkeleton(sSkeleton, dir)) {
    DataArray* what = spec->Size() > 1 && spec->Type(1) == kDataArray ? spec->Array(1) : nullptr;
    const bool clip = what && what->Size() > 0 && what->Type(0) == kDataSymbol && what->Sym(0) == Symbol("clip");
    Cvn::Object* obj = Cvn::Object::NewObject(Symbol(clip ? "CharClipSamples" : "Mesh"));
    FuzzCheck(obj != nullptr);
    obj->SetName("part", dir);
    if (CharGenObject(obj, spec, dir)) {
      if (auto* m = dynamic_cast<RndMesh*>(obj)) {
        const size_t verts = m->Verts().size();
        for (const RndMesh::Face& f : m->Faces()) FuzzCheck(f[0] < verts && f[1] < verts && f[2] < verts);
      }
    }
  }
  delete dir;
}
}  // namespace

// The text is a list of (mesh ...), (draw ...) and (char ...) entries; every one is generated or
// refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  std::string text(reinterpret_cast<const char*>(data), size);
  DataArray* a = DataReadString(text.c_str());
  if (!a) return 0;
  for (int i = 0; i < a->Size(); i++) {
    DataArray* spec = a->Type(i) == kDataArray ? a->Array(i) : nullptr;
    if (!spec || spec->Size() < 1 || spec->Type(0) != kDataSymbol) continue;
    if (spec->Sym(0) == Symbol("mesh")) {
      GenMesh m;
      if (GenFromDescription(spec, nullptr, m, "fuzz")) {
        for (const RndMesh::Face& f : m.faces) {
          if (f[0] >= m.verts.size() || f[1] >= m.verts.size() || f[2] >= m.verts.size()) __builtin_trap();
        }
      }
    } else if (spec->Sym(0) == Symbol("char")) {
      FuzzCharPart(spec);
    } else if (spec->Sym(0) == Symbol("draw")) {
      GenImage img;
      if (DrawFromDescription(spec, img, "fuzz") && img.rgba.size() != size_t(img.width * img.height * 4)) __builtin_trap();
    }
  }
  a->Release();
  return 0;
}

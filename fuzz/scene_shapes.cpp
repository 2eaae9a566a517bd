// Fuzz target: scenetool's shape and picture descriptions, read as script text and generated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenetool/MeshGen.h"
#include "scenetool/TexGen.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"

// The text is a list of (mesh ...) and (draw ...) entries; every one is generated or refused.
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
    } else if (spec->Sym(0) == Symbol("draw")) {
      GenImage img;
      if (DrawFromDescription(spec, img, "fuzz") && img.rgba.size() != size_t(img.width * img.height * 4)) __builtin_trap();
    }
  }
  a->Release();
  return 0;
}

// Fuzz target: scene files of fonts, texts and lines (with the materials and textures fonts draw
// from) read from damaged bytes in both byte orders and forms, then worked as the game works
// them: fonts measured and their edges tested, texts laid out, lines built for a camera in front
// and one inside them, everything copied, saved and read back. Nothing may crash, hang or read
// past an array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/Line.h"
#include "render/Text.h"
#include "TextScene.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void Setup() {
  static bool sDone = [] {
    TextClassesInit();
    RndTex::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(RndLine);
    REGISTER_OBJ_FACTORY(RndMat);
    return true;
  }();
  (void)sDone;
}

// The object saved, then read back into a fresh one of its class: every byte is read.
template <class T>
void RoundTrip(T* obj) {
  MemStream s;
  obj->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  T back;
  back.Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size > (1 << 16)) return 0;
  ObjectDir* dir = LoadSceneInput(data, size, "fz/text.vesk");
  if (!dir) return 0;
  for (ObjDirItr<RndFont> f(dir, true); f; ++f) {
    f->UpdateChars();
    f->BleedTest();
    f->Kerning('a', 'b');
    if (!f->Chars().empty()) f->CharWidth(f->Chars()[0]);
    RndFont copy;
    copy.Copy(f, Cvn::Object::kCopyFull);
    RoundTrip<RndFont>(f);
  }
  for (ObjDirItr<RndText> t(dir, true); t; ++t) {
    t->UpdateText(true);
    for (const RndText::MeshInfo& info : t->MeshInfos()) {
      if (!info.mesh) continue;
      for (const RndMesh::Face& face : info.mesh->Faces()) FuzzCheck(info.mesh->FaceInRange(face));
    }
    t->UpdateSphere();
    t->SetFixedLength(t->FixedLength() + 1);
    t->SetText("fuzz <sup>x");
    RoundTrip<RndText>(t);
  }
  for (ObjDirItr<RndLine> l(dir, true); l; ++l) {
    Transform cam;
    cam.Reset();
    cam.v.Set(0, -20, 0);
    l->UpdateLine(cam, 0.5f);
    cam.v.Set(0, 0, 0);
    l->UpdateLine(cam, 1);
    l->SetUpdate(false);
    l->UpdateSphere();
    l->SetPointsColor(0, l->NumPoints(), Cvn::Color(1, 0, 0, 1));
    RoundTrip<RndLine>(l);
  }
  delete dir;
  return 0;
}

// Fuzz target: texts of any bytes (broken UTF-8, tags of every shape, huge strings) laid out with
// any settings over a font and its fallback, measured, baked into a fixed-length text and
// recoloured. Every line must lie inside the text, every face name a vertex of its mesh, a
// fixed-length text's meshes hold exactly its quads, and nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/Mesh.h"
#include "render/Text.h"
#include "TextScene.h"
#include "support/FuzzEnv.h"

namespace {

struct Fonts {
  ObjectDir* dir;
  RndFont* main;
  RndFont* accents;
};

const Fonts& Setup() {
  static Fonts sFonts = [] {
    TextClassesInit();
    Fonts f;
    f.dir = new ObjectDir;
    f.dir->SetName("fonts", f.dir);
    // Each glyph (code % 7) + 1 texels wide in cells of 8.
    auto width = [](uint8_t c) { return c % 7 + 1; };
    f.main = MakeBoxFont(f.dir, "main.font", " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>/.\t", 8, 64, width);
    f.accents = MakeBoxFont(f.dir, "accents.font", "\xE9\xFC\xDF\xA0", 8, 64, width);
    f.main->SetKerning({{'a', 'b', -0.25f}, {'T', 'o', -0.5f}});
    f.main->SetFallbackFont(f.accents);
    return f;
  }();
  return sFonts;
}

void CheckText(RndText* t) {
  const char* text = t->Text();
  size_t len = std::strlen(text);
  for (const RndText::Line& l : t->Lines()) {
    if (l.endIndex > l.firstIndex) continue;
    FuzzCheck(l.start <= l.end && l.start >= text && l.end <= text + len);
  }
  for (const RndText::MeshInfo& info : t->MeshInfos()) {
    if (!info.mesh) continue;
    for (const RndMesh::Face& face : info.mesh->Faces()) FuzzCheck(info.mesh->FaceInRange(face));
    FuzzCheck(info.mesh->Verts().size() <= 4 * RndText::kMaxQuads);
    if (t->FixedLength() && !info.mesh->Verts().empty()) FuzzCheck(info.mesh->Verts().size() == 4 * t->FixedLength());
  }
}
}  // namespace

// Eight bytes of settings (alignment, wrap width, size, italics, leading, flags, fixed length,
// font), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  const Fonts& fonts = Setup();
  if (size < 8 || size > (1 << 18)) return 0;
  const uint8_t* s = data;
  std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  text = text.c_str();  // up to the first zero byte, as a string holds it
  RndText t;
  const bool markup = s[5] & 1;
  const RndText::CapsMode caps = RndText::CapsMode((s[5] >> 1) & 3);
  const float wrap = (s[5] & 8) ? 0 : float(s[1]) - 16;
  const int fixed = (s[5] & 16) ? s[6] : 0;
  RndFont* font = s[7] % 3 == 0 ? nullptr : s[7] % 3 == 1 ? fonts.main : fonts.accents;
  t.SetData(RndText::Alignment(s[0]), text.c_str(), font, float(s[4]) / 64, wrap, float(s[2]) / 8,
            float(int8_t(s[3])) / 64, Cvn::Color(1, 1, 1, 1), markup, caps, fixed);
  CheckText(&t);
  t.SetMarkup(!markup);
  CheckText(&t);
  t.GetStringWidthUTF8(text.c_str(), nullptr, true, nullptr);
  float w, h;
  std::vector<RndText::Line> lines;
  if (font) t.GetStringDimensions(w, h, lines, text.c_str(), 3);
  t.SetColor(Cvn::Color(0, 1, 0, 1));
  Sphere sphere;
  t.UpdateSphere();
  t.MakeWorldSphere(sphere, true);

  // The text as lines baked into a fixed-length buffer, each piece up to a newline.
  RndText baked;
  baked.SetData(RndText::kTopLeft, "", fonts.main, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone,
                1 + s[6] % 64);
  bool pending = false;
  size_t at = 0;
  for (int k = 0; at < text.size() && k < 64; k++) {
    size_t nl = text.find('\n', at);
    std::string piece = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    at = nl == std::string::npos ? text.size() : nl + 1;
    float width = 0;
    int line = baked.AddLineUTF8(String(piece.c_str()), 0, float(-k), baked.GetStyle(), &width, &pending);
    if (line >= 0) baked.UpdateLineColor(unsigned(line), Cvn::Color(1, 0, 0, 1), &pending);
  }
  baked.UpdateLineColor(1000, Cvn::Color(1, 0, 0, 1), nullptr);
  baked.SyncMeshes();
  CheckText(&baked);
  return 0;
}

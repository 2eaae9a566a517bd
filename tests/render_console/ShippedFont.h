// ShippedFont: the game's own font for the console renderer's pixel tests: the data root's glyph
// sheet (ui/gen/font_sans.png_wii, drawn at build time by tools/mkfont) under a texture and a
// material of the renderer's registered classes, as a scene file gets them, so that text draws
// on the console back-end as it does in the game.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "render/Font.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "util/FilePath.h"

// The data root's glyph sheet (ZORA_DATA_ROOT's, else the build's), copied onto a test's own
// disc; false when the data root has none.
inline bool CopyShippedFontSheet(const TempDir& disc) {
  std::ifstream in(std::string(TestBuiltDataRoot()) + "/ui/gen/font_sans.png_wii", std::ios::binary);
  const std::string sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (sheet.empty()) return false;
  disc.Write("ui/gen/font_sans.png_wii", sheet);
  return true;
}

// The font "font_sans" in dir over the disc's sheet, with its texture "font_sans.tex" and its
// material "font_sans.mat" (blended, unlit; prelit, in the vertices' colours, or in the
// material's); the printable ASCII characters, and Latin-1's upper half with latin1.
inline RndFont* MakeShippedFont(ObjectDir* dir, bool prelit, bool latin1 = false) {
  auto make = [](const char* cls) { return Cvn::Object::NewObject(Symbol(cls)); };
  RndTex* tex = dynamic_cast<RndTex*>(make("Tex"));
  tex->SetName("font_sans.tex", dir);
  tex->SetBitmap(FilePath("ui/font_sans.png"));
  RndMat* mat = dynamic_cast<RndMat*>(make("Mat"));
  mat->SetName("font_sans.mat", dir);
  mat->SetDiffuseTex(tex);
  mat->SetProperty(Symbol("blend"), DataNode(int(RndMat::kBlend)));
  mat->SetProperty(Symbol("use_environ"), DataNode(0));
  mat->SetProperty(Symbol("prelit"), DataNode(prelit ? 1 : 0));
  RndFont* font = new RndFont;
  font->SetName("font_sans", dir);
  font->SetMat(mat);
  font->SetCellSize(32, 32);
  String chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  for (int c = 160; latin1 && c <= 255; c++) chars += char(c);
  font->SetASCIIChars(chars);
  font->SetBaseKerning(0.08f);
  return font;
}

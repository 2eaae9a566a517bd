// What the text fuzz targets and the text benchmark share: the classes' configuration, and fonts
// measured from sheets of boxes made in code.
#pragma once

#include <map>
#include <string>

#include "platform/System.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"

// The configuration of the classes texts, fonts and lines are made of, once.
inline void TextClassesInit() {
  static bool sDone = [] {
    DataArray* config = DataReadString(
        "(rnd (shadow_plane 0 0 1 0))"
        "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Mesh (types)) (Text (types))"
        " (Font (types)) (Line (types)) (Mat (types)) (Tex (types)))");
    SetSystemConfig(config);
    config->Release();
    RndTransformable::Init();
    RndMesh::Init();
    return true;
  }();
  (void)sDone;
}

// A font over a side x side sheet of cell x cell cells, one character of chars a cell: its glyph
// an opaque box one texel in from the cell's left and glyphWidth(c) texels wide (a space none).
template <class Width>
RndFont* MakeBoxFont(ObjectDir* dir, const char* name, const std::string& chars, int cell, int side, Width glyphWidth) {
  RndBitmap b;
  b.Create(side, side, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  const int columns = side / cell;
  for (size_t i = 0; i < chars.size(); i++) {
    const int x = int(i % size_t(columns)) * cell, y = int(i / size_t(columns)) * cell;
    const int w = chars[i] == ' ' ? 0 : glyphWidth(uint8_t(chars[i]));
    for (int r = y; r < y + cell && r < side; r++) {
      for (int c = x + 1; c < x + 1 + w && c < x + cell; c++) b.SetPixelColor(c, r, 255, 255, 255, 255);
    }
  }
  RndTex* tex = new RndTex;
  tex->SetName((std::string(name) + ".tex").c_str(), dir);
  tex->SetBitmap(b, nullptr, true);
  RndMat* mat = new RndMat;
  mat->SetName((std::string(name) + ".mat").c_str(), dir);
  mat->SetDiffuseTex(tex);
  RndFont* font = new RndFont;
  font->SetName(name, dir);
  font->SetMat(mat);
  font->SetCellSize(float(cell), float(cell));
  font->SetASCIIChars(String(chars.c_str()));
  return font;
}

// A packed font (its glyph table stored with it, no sheet to measure) of chars, one byte a code,
// in cells of cell x cell, each character advance(c) cells wide, on a material of its own.
template <class Advance>
RndFont* MakePackedFont(ObjectDir* dir, const char* name, const std::string& chars, int cell, Advance advance,
                        bool monospace = false) {
  RndMat* mat = new RndMat;
  mat->SetName((std::string(name) + ".mat").c_str(), dir);
  RndFont* font = new RndFont;
  font->SetName(name, dir);
  font->SetMat(mat);
  font->SetMonospace(monospace);
  font->SetPacked(true);
  font->SetCellSize(float(cell), float(cell));
  std::map<unsigned short, RndFont::CharInfo> table;
  for (char ch : chars) {
    const uint8_t c = uint8_t(ch);
    const float a = advance(c);
    table[c] = RndFont::CharInfo{float(c % 16) / 16 + 0.001f, float(c / 16) / 16, a, a};
  }
  font->SetASCIIChars(String(chars.c_str()));
  font->SetCharTable(table);
  return font;
}

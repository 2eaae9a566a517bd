// What the font, text and line tests share: glyph sheets made in code (RGBA8 in the console's
// tiles, one opaque box a glyph), fonts measured from them, and dumps of what a text laid out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "script/Dir.h"
#include "util/MemStream.h"

// One glyph of a sheet: its character, and the opaque box in its cell (columns from the cell's
// left, the cell's full height); a width of 0 leaves the cell empty.
struct SheetGlyph {
  unsigned short c;
  int left;
  int width;
};

// A texture of width x height texels holding the glyphs in cells of cell x cell, left to right
// and top to bottom.
inline RndTex* MakeSheet(ObjectDir* dir, const char* name, int width, int height, int cell,
                         const std::vector<SheetGlyph>& glyphs) {
  RndBitmap b;
  b.Create(width, height, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  int x = 0, y = 0;
  for (const SheetGlyph& g : glyphs) {
    if (x + cell > width) x = 0, y += cell;
    for (int row = y; row < y + cell; row++) {
      for (int col = x + g.left; col < x + g.left + g.width; col++) b.SetPixelColor(col, row, 255, 255, 255, 255);
    }
    x += cell;
  }
  RndTex* tex = new RndTex;
  tex->SetName(name, dir);
  tex->SetBitmap(b, nullptr, true);
  return tex;
}

// A font on a new material over the sheet, measured from it.
inline RndFont* MakeFont(ObjectDir* dir, const char* name, RndTex* sheet, int cell, const std::vector<SheetGlyph>& glyphs,
                         bool monospace = false) {
  RndMat* mat = new RndMat;
  mat->SetName((std::string(name) + ".mat").c_str(), dir);
  mat->SetDiffuseTex(sheet);
  RndFont* font = new RndFont;
  font->SetName(name, dir);
  font->SetMat(mat);
  font->SetMonospace(monospace);
  std::vector<unsigned short> codes;
  for (const SheetGlyph& g : glyphs) codes.push_back(g.c);
  String chars;
  for (unsigned short c : codes) chars += char(c);
  font->SetCellSize(float(cell), float(cell));
  font->SetASCIIChars(chars);
  // As the data's fonts are: saved and loaded (which gives the no-break space the space's entry).
  MemStream s;
  font->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  font->Load(s);
  return font;
}

// Loads a fixture's bytes into obj, which must read them to their end and no further.
inline void LoadToEnd(Cvn::Object* obj, const std::string& bytes) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s << uint32_t(0xC0FFEE11);
  s.Seek(0, BinStream::kSeekBegin);
  obj->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, 0xC0FFEE11u) << "the part was not read to its end";
}

inline std::string Fmt(float f) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", double(f) == 0 ? 0.0 : double(f));
  return buf;
}

// The lines: "x,y w=width [text]".
inline std::string DumpLines(const std::vector<RndText::Line>& lines) {
  std::string out;
  for (const RndText::Line& l : lines) {
    out += Fmt(l.x) + "," + Fmt(l.y) + " w=" + Fmt(l.width) + " [" + std::string(l.start, l.end) + "]\n";
  }
  return out;
}

// A mesh's quads: "left..right/bottom..top" of each (its corners' x at the top, its z span),
// the slant kept apart; quads parked at the origin as "-".
inline std::string DumpQuads(const RndMesh* m) {
  std::string out;
  const RndMesh::VertVector& v = m->Verts();
  for (int k = 0; k + 3 < v.size(); k += 4) {
    if (!out.empty()) out += " ";
    bool parked = true;
    for (int i = 0; i < 4; i++) parked = parked && v[k + i].pos == Vector3(0, 0, 0);
    if (parked) {
      out += "-";
      continue;
    }
    out += Fmt(v[k].pos.x) + ".." + Fmt(v[k + 3].pos.x) + "/" + Fmt(v[k + 1].pos.z) + ".." + Fmt(v[k].pos.z);
    if (v[k].pos.x != v[k + 1].pos.x) out += "~" + Fmt(v[k].pos.x - v[k + 1].pos.x);
  }
  return out;
}

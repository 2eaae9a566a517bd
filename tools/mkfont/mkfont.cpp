// mkfont: draws the glyph sheet of a bitmap font from an outline font (FreeType), converted as
// textures load it. The sheet holds the characters space to "~" and no-break space to "ÿ" (codes
// 32-126 and 160-255, the list a font's "chars_in_map" names) in cells filled left to right and
// top to bottom, white with the glyph's coverage as alpha, each glyph on one baseline with a
// transparent border of a texel around it so that no glyph bleeds into the next cell. The font
// measures every glyph's width from the sheet; what spaces glyphs apart is its base kerning.
//
//   mkfont [--cell N] [--pixels N] [--codes HEX,...] [--png PREVIEW.png] FONT OUT
//
// With --codes, the sheet holds only the listed code points (hexadecimal, comma-separated), in
// that order: an icon font, whose "chars_in_map" names a stand-in character for each cell. An item
// "dHEX" is a button: a filled disc on the glyphs' middle line with that character cut out of it.
//
// OUT is the converted file, 8-bit alpha in the console's tiles (a texture holds at most half a
// megabyte, and every glyph is white); the sheet is 16 cells wide and as many rows high as the
// characters need, rounded up to a power of two.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mkbitmap/BitmapTool.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: mkfont [--cell N] [--pixels N] [--codes HEX,...] [--png PREVIEW.png] FONT OUT\n");
  return 2;
}

std::vector<unsigned> SheetChars() {
  std::vector<unsigned> codes;
  for (unsigned c = 32; c <= 126; c++) codes.push_back(c);
  for (unsigned c = 160; c <= 255; c++) codes.push_back(c);
  return codes;
}

constexpr unsigned kDisc = 0x80000000u;

// "25CF,d41": the code points in order; empty when any is not a hexadecimal number.
std::vector<unsigned> ParseCodes(const std::string& list) {
  std::vector<unsigned> codes;
  size_t at = 0;
  // An item's disc flag rides above the code points.
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    const bool disc = !item.empty() && item[0] == 'd';
    if (disc) item.erase(0, 1);
    char* stop = nullptr;
    const unsigned long code = std::strtoul(item.c_str(), &stop, 16);
    if (item.empty() || *stop != 0 || code == 0 || code > 0x10FFFF) return {};
    codes.push_back(unsigned(code) | (disc ? kDisc : 0u));
    at = end + 1;
  }
  return codes;
}

// A disc of the cell's size centred on the glyphs' middle line (half the height of a capital
// above the baseline), with the character at a smaller size cut out of its middle; 4 by 4 samples
// a texel give the disc's edge. (cx, cy) is the cell's top left corner, baseline the baseline's
// row within the cell.
void DrawDisc(FT_Face face, unsigned code, int pixels, int cx, int cy, int baseline, int cell, int width,
              std::vector<uint8_t>& rgba) {
  const float radius = std::min(0.5f * float(pixels), 0.5f * float(cell) - 1.5f);
  // The disc's centre within the cell.
  const float mx = 0.5f * float(cell), my = float(baseline) - 0.36f * float(pixels);
  std::vector<float> cut(size_t(cell) * size_t(cell), 0.0f);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1, int(float(pixels) * 0.62f))));
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = int(mx - 0.5f * float(bm.width) + 0.5f), top = int(my - 0.5f * float(bm.rows) + 0.5f);
    for (int r = 0; r < int(bm.rows); r++) {
      for (int c = 0; c < int(bm.width); c++) {
        const int x = left + c, y = top + r;
        if (x < 0 || x >= cell || y < 0 || y >= cell) continue;
        cut[size_t(y) * size_t(cell) + size_t(x)] = float(bm.buffer[r * bm.pitch + c]) / 255.0f;
      }
    }
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  for (int y = 1; y < cell - 1; y++) {
    for (int x = 1; x < cell - 1; x++) {
      int inside = 0;
      for (int sy = 0; sy < 4; sy++) {
        for (int sx = 0; sx < 4; sx++) {
          const float px = float(x) + (float(sx) + 0.5f) / 4 - mx, py = float(y) + (float(sy) + 0.5f) / 4 - my;
          inside += px * px + py * py <= radius * radius;
        }
      }
      const float a = float(inside) / 16.0f * (1.0f - cut[size_t(y) * size_t(cell) + size_t(x)]);
      if (a <= 0) continue;
      uint8_t* p = &rgba[(size_t(cy + y) * size_t(width) + size_t(cx + x)) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
}

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  int cell = 32, pixels = 24;
  std::string png;
  std::vector<const char*> files;
  std::vector<unsigned> codes = SheetChars();
  bool listed = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--cell" || a == "--pixels" || a == "--png" || a == "--codes") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--png") {
        png = v;
      } else if (a == "--codes") {
        codes = ParseCodes(v);
        listed = true;
        if (codes.empty()) return Usage();
      } else {
        (a == "--cell" ? cell : pixels) = std::atoi(v);
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2 || cell < 4 || cell > 256 || pixels < 1 || pixels > cell - 2) return Usage();

  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "mkfont: FreeType does not start\n");
    return 1;
  }
  if (FT_New_Face(lib, files[0], 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) != 0) {
    std::fprintf(stderr, "mkfont: %s is not a font FreeType reads at %d pixels\n", files[0], pixels);
    FT_Done_FreeType(lib);
    return 1;
  }

  const int columns = 16;
  const int width = columns * cell;
  const int height = PowerOfTwo(int((codes.size() + columns - 1) / columns) * cell);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
  // The baseline sits one ascender below the cell's top border, the descenders fitting beneath it
  // as far as the cell has room.
  const int ascender = int((face->size->metrics.ascender + 63) >> 6);
  const int descender = int((-face->size->metrics.descender + 63) >> 6);
  const int baseline = 1 + std::max(0, std::min(ascender, cell - 2 - descender));
  int missing = 0;
  for (size_t i = 0; i < codes.size(); i++) {
    const int cx = int(i % columns) * cell, cy = int(i / columns) * cell;
    const unsigned code = codes[i] & ~kDisc;
    // Glyphs for code points the face lacks, and spaces, stay empty cells.
    if (FT_Get_Char_Index(face, code) == 0) {
      missing++;
      continue;
    }
    if (codes[i] & kDisc) {
      DrawDisc(face, code, pixels, cx, cy, baseline, cell, width, rgba);
      continue;
    }
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int x0 = cx + 1 + std::max(0, face->glyph->bitmap_left);
    const int y0 = cy + baseline - face->glyph->bitmap_top;
    for (int r = 0; r < int(bm.rows); r++) {
      const int y = y0 + r;
      if (y < cy + 1 || y > cy + cell - 2) continue;
      for (int c = 0; c < int(bm.width); c++) {
        const int x = x0 + c;
        if (x > cx + cell - 2) break;
        const uint8_t a = bm.buffer[r * bm.pitch + c];
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = a;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  RndBitmap src, out;
  BitmapFromRGBA(width, height, rgba.data(), src);
  std::string error;
  if (!ConvertBitmap(src, BitmapFormat::kI8, false, out, error) || !WriteConverted(out, files[1], error) ||
      (!png.empty() && !WritePng(out, png, error))) {
    std::fprintf(stderr, "mkfont: %s\n", error.c_str());
    return 1;
  }
  // Every listed code point was asked for by name: one the face lacks would draw as nothing.
  if (missing > 0 && listed) {
    std::fprintf(stderr, "mkfont: %s lacks %d of the listed characters\n", files[0], missing);
    return 1;
  }
  if (missing > 0) std::printf("mkfont: %s lacks %d of the sheet's characters\n", files[0], missing);
  return 0;
}

// mkfont: draws the glyph sheet of a bitmap font from an outline font (FreeType), converted as
// textures load it. The sheet holds the characters space to "~" and no-break space to "ÿ" (codes
// 32-126 and 160-255, the list a font's "chars_in_map" names) in cells filled left to right and
// top to bottom, white with the glyph's coverage as alpha, each glyph on one baseline with a
// transparent border of a texel around it so that no glyph bleeds into the next cell. The font
// measures every glyph's width from the sheet; what spaces glyphs apart is its base kerning.
//
//   mkfont [--cell N] [--pixels N] [--png PREVIEW.png] FONT OUT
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
  std::fprintf(stderr, "usage: mkfont [--cell N] [--pixels N] [--png PREVIEW.png] FONT OUT\n");
  return 2;
}

std::vector<unsigned> SheetChars() {
  std::vector<unsigned> codes;
  for (unsigned c = 32; c <= 126; c++) codes.push_back(c);
  for (unsigned c = 160; c <= 255; c++) codes.push_back(c);
  return codes;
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
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--cell" || a == "--pixels" || a == "--png") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--png") png = v;
      else (a == "--cell" ? cell : pixels) = std::atoi(v);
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

  const std::vector<unsigned> codes = SheetChars();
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
    // Glyphs for code points the face lacks, and spaces, stay empty cells.
    if (FT_Get_Char_Index(face, codes[i]) == 0) {
      missing++;
      continue;
    }
    if (FT_Load_Char(face, codes[i], FT_LOAD_RENDER) != 0) continue;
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
  if (missing > 0) std::printf("mkfont: %s lacks %d of the sheet's characters\n", files[0], missing);
  return 0;
}

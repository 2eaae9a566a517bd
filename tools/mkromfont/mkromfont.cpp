// mkromfont: draws the console's ROM font from a TrueType font with FreeType: the characters 0x20
// to 0xFF (Latin-1) in one sheet of 4-bit intensities, as sdk/os/OSFont.h describes the file.
// The renderer draws every glyph at half its width and three quarters of its height, so the
// glyphs are drawn here that much wider and taller than they are to look.
//
//   mkromfont FONT.ttf OUT.bin [--png SHEET.png]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/gx/GXHost.h"

namespace {

constexpr int kFirst = 0x20, kLast = 0xFF, kInvalid = '?';
constexpr int kCellW = 32, kCellH = 24, kColumns = 16;
constexpr int kRows = (kLast - kFirst + 1 + kColumns - 1) / kColumns;
constexpr int kSheetW = kCellW * kColumns, kSheetH = kCellH * kRows;
// The size the glyphs are drawn at, in sheet texels: an em 19 tall (drawn 14.25) and twice its
// drawn width across.
constexpr double kEmY = 19.0, kEmX = 2.0 * kEmY * 0.75;
constexpr int kHeader = 40;

void Put16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = uint8_t(v >> 8), out[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

int Fail(const char* what, const char* arg) {
  std::fprintf(stderr, "mkromfont: %s %s\n", what, arg);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--png") == 0)) {
    std::fprintf(stderr, "usage: mkromfont FONT.ttf OUT.bin [--png SHEET.png]\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib)) return Fail("FreeType does not start", "");
  if (FT_New_Face(lib, argv[1], 0, &face)) return Fail("cannot read the font", argv[1]);
  FT_Set_Char_Size(face, FT_F26Dot6(kEmX * 64), FT_F26Dot6(kEmY * 64), 72, 72);
  int ascent = int(std::lround(double(face->ascender) / face->units_per_EM * kEmY));
  int descent = int(std::lround(double(-face->descender) / face->units_per_EM * kEmY));
  // The baseline leaves the cell's spare rows above and below the glyphs evenly.
  int baseline = ascent + std::max(0, (kCellH - ascent - descent) / 2);

  std::vector<uint8_t> sheet(size_t(kSheetW) * kSheetH, 0);
  std::vector<uint8_t> widths(kLast - kFirst + 1, 0);
  int widest = 0;
  for (int c = kFirst; c <= kLast; c++) {
    if (c >= 0x7F && c < 0xA0) continue;  // control codes
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    // Even widths, so that the half the pen moves is whole.
    int width = std::clamp(int(std::lround(g->advance.x / 64.0 / 2.0)) * 2, 0, kCellW);
    widths[size_t(c - kFirst)] = uint8_t(width);
    widest = std::max(widest, width);
    int cell = c - kFirst, cx = (cell % kColumns) * kCellW, cy = (cell / kColumns) * kCellH;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; row++) {
      for (unsigned col = 0; col < b.width; col++) {
        int x = g->bitmap_left + int(col), y = baseline - g->bitmap_top + int(row);
        if (x < 0 || y < 0 || x >= kCellW || y >= kCellH) continue;
        sheet[size_t(cy + y) * kSheetW + size_t(cx + x)] = b.buffer[row * unsigned(b.pitch) + col];
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // The header, the width table, then the sheet 32-byte aligned, in 8 x 8 tiles of 4-bit texels.
  size_t tableAt = kHeader, sheetAt = (tableAt + widths.size() + 31) & ~size_t(31);
  size_t sheetBytes = size_t(kSheetW) * kSheetH / 2;
  std::vector<uint8_t> out(sheetAt + sheetBytes, 0);
  Put16(out, 0, 0);
  Put16(out, 2, kFirst);
  Put16(out, 4, kLast);
  Put16(out, 6, kInvalid);
  Put16(out, 8, ascent);
  Put16(out, 10, descent);
  Put16(out, 12, widest);
  Put16(out, 14, kCellH - ascent - descent);
  Put16(out, 16, kCellW);
  Put16(out, 18, kCellH);
  Put32(out, 20, uint32_t(sheetBytes));
  Put16(out, 24, 0);  // 4-bit intensities
  Put16(out, 26, kColumns);
  Put16(out, 28, kRows);
  Put16(out, 30, kSheetW);
  Put16(out, 32, kSheetH);
  Put16(out, 34, int(tableAt));
  Put32(out, 36, uint32_t(sheetAt));
  std::memcpy(&out[tableAt], widths.data(), widths.size());
  uint8_t* tile = &out[sheetAt];
  for (int ty = 0; ty < kSheetH; ty += 8) {
    for (int tx = 0; tx < kSheetW; tx += 8, tile += 32) {
      for (int i = 0; i < 64; i++) {
        int v = (sheet[size_t(ty + i / 8) * kSheetW + size_t(tx + i % 8)] * 15 + 127) / 255;
        tile[i / 2] |= uint8_t(i % 2 ? v : v << 4);
      }
    }
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (!f) return Fail("cannot write", argv[2]);
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return Fail("cannot write", argv[2]);

  if (argc == 5) {
    GXHostImage img;
    img.width = kSheetW, img.height = kSheetH;
    img.rgba.resize(sheet.size() * 4);
    for (size_t i = 0; i < sheet.size(); i++) {
      std::memset(&img.rgba[i * 4], sheet[i], 3);
      img.rgba[i * 4 + 3] = 255;
    }
    if (!GXHostWritePng(argv[4], img)) return Fail("cannot write", argv[4]);
  }
  return 0;
}

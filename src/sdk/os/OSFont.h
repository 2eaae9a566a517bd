// The console's ROM font: one sheet of glyphs in the graphics processor's 4-bit intensity format,
// a width per character and the cell every glyph sits in. On the host the "ROM" is a file the
// data build draws from a Debian font (tools/mkromfont), sys/font_ansi.bin in the disc root.
//
// The file, big-endian: the header as below (40 bytes, offsets from the file's start), the width
// table (a byte a character, firstChar to lastChar), then the sheet at sheetImage: cells in rows,
// sheetColumn across, glyph c in cell c - firstChar, its texels from the cell's left edge.
#pragma once

#include <cstddef>
#include <cstdint>

struct OSFontHeader {
  uint16_t fontType;   // 0: the single-byte (Latin-1) font
  uint16_t firstChar;
  uint16_t lastChar;
  uint16_t invalChar;  // drawn for characters the font lacks
  uint16_t ascent;
  uint16_t descent;
  uint16_t width;      // the widest glyph
  uint16_t leading;
  uint16_t cellWidth;
  uint16_t cellHeight;
  uint32_t sheetSize;  // bytes of the sheet
  uint16_t sheetFormat;
  uint16_t sheetColumn;
  uint16_t sheetRow;
  uint16_t sheetWidth;
  uint16_t sheetHeight;
  uint16_t widthTable;  // offset of the width table
  uint32_t sheetImage;  // offset of the sheet, a multiple of 32
};

// The buffer the font is loaded into: the header, its width table and its sheet, in place.
constexpr uint32_t OS_FONT_SIZE_ANSI = 131360;
constexpr uint32_t OS_FONT_HEADER_BYTES = 40;

// Loads the ROM font into `fontData` (OS_FONT_SIZE_ANSI bytes, 32-byte aligned) and makes it
// the font OSGetFontTexture reads. False, with a host notice, when the file is missing or does
// not hold a font that fits; the font in use is then none.
bool OSInitFont(OSFontHeader* fontData);
// The glyph of the next character of the text: its sheet, the texel position of its cell and
// its width. Returns the text after the character (multi-byte UTF-8 sequences are one
// character; a byte that begins none is a Latin-1 character); characters the font lacks give the
// invalid character's glyph. Without a font the image is null and the width 0.
const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y, int32_t* width);
// The font in use, or null.
const OSFontHeader* OSGetFont();

// Host: a font file's bytes checked and laid out in `out` (`size` bytes), as OSInitFont does;
// false, with `why` set, when it is not a font or does not fit.
bool OSHostParseFont(const uint8_t* file, size_t fileSize, void* out, size_t size, const char** why);
// Host: the font in use is none again (tests).
void OSHostResetFont();

// The ROM font: the file read from the disc root's sys/ folder, checked, and laid out in the
// caller's buffer; glyph lookup by character.
#include "sdk/os/OSFont.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/HostNotice.h"
#include "sdk/HostPath.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GXEnum.h"
#include "sdk/gx/GXTexture.h"

// Loads a big-endian font file into one caller-owned buffer, with the header converted to host
// byte order and the width table and sheet left as they were, and looks glyphs up in it.
// OSInitFont reads the file, has OSHostParseFont check it, and only then publishes the buffer
// through sFont. OSGetFontTexture repeats none of those checks: its division and its offsets rely
// on them.
static_assert(sizeof(OSFontHeader) == OS_FONT_HEADER_BYTES, "the header keeps the file's layout");

namespace {

// Points into the buffer given to OSInitFont, which must stay alive and unchanged while this is
// set.
const OSFontHeader* sFont = nullptr;

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool Fail(const char** why, const char* text) {
  if (why) *why = text;
  return false;
}

// The character at the start of the text, and where the next one begins: a UTF-8 sequence is
// one character, a byte that begins none (or a sequence cut short) a Latin-1 character.
uint32_t NextChar(const unsigned char*& s) {
  uint32_t c = s[0], cp = 0;
  int extra = 0;
  // 0xC0 and 0xC1 could only begin overlong forms and no valid sequence begins with 0xF5 or above,
  // so these keep extra at 0 and stand for themselves.
  if (c >= 0xC2 && c < 0xE0) extra = 1, cp = c & 0x1F;
  else if (c >= 0xE0 && c < 0xF0) extra = 2, cp = c & 0x0F;
  else if (c >= 0xF0 && c < 0xF5) extra = 3, cp = c & 0x07;
  for (int i = 1; i <= extra; i++) {
    // The terminator is no continuation byte, so nothing past it is read.
    if ((s[i] & 0xC0) != 0x80) {
      // Only the lead byte is consumed; the bytes after it are decoded afresh by the next call.
      s += 1;
      return c;
    }
    // Each continuation byte adds six bits: 0xC3 0xA9 starts with cp = 3 and gives 3 << 6 | 0x29 =
    // 0xE9.
    cp = cp << 6 | (s[i] & 0x3F);
  }
  s += 1 + extra;
  return extra ? cp : c;
}

}  // namespace

bool OSHostParseFont(const uint8_t* file, size_t fileSize, void* out, size_t size, const char** why) {
  if (!file || fileSize < OS_FONT_HEADER_BYTES) return Fail(why, "shorter than its header");
  if (fileSize > size) return Fail(why, "larger than the font buffer");
  OSFontHeader h;
  h.fontType = Be16(file + 0);
  h.firstChar = Be16(file + 2);
  h.lastChar = Be16(file + 4);
  h.invalChar = Be16(file + 6);
  h.ascent = Be16(file + 8);
  h.descent = Be16(file + 10);
  h.width = Be16(file + 12);
  h.leading = Be16(file + 14);
  h.cellWidth = Be16(file + 16);
  h.cellHeight = Be16(file + 18);
  h.sheetSize = Be32(file + 20);
  h.sheetFormat = Be16(file + 24);
  h.sheetColumn = Be16(file + 26);
  h.sheetRow = Be16(file + 28);
  h.sheetWidth = Be16(file + 30);
  h.sheetHeight = Be16(file + 32);
  h.widthTable = Be16(file + 34);
  h.sheetImage = Be32(file + 36);
  if (h.fontType != 0) return Fail(why, "not a single-byte font");
  if (h.firstChar > h.lastChar || h.lastChar > 0xFF) return Fail(why, "its characters are not single bytes");
  if (h.invalChar < h.firstChar || h.invalChar > h.lastChar) return Fail(why, "its invalid character is not in it");
  if (h.cellWidth == 0 || h.cellHeight == 0 || h.cellWidth > 256 || h.cellHeight > 256) {
    return Fail(why, "its cells are empty or too large");
  }
  if (h.sheetFormat != GX_TF_I4 && h.sheetFormat != GX_TF_I8) return Fail(why, "its sheet is not of intensities");
  uint32_t chars = uint32_t(h.lastChar - h.firstChar + 1);
  // There is at least one character, so passing this also proves sheetColumn nonzero, and
  // OSGetFontTexture divides by it.
  if (uint32_t(h.sheetColumn) * h.sheetRow < chars || uint32_t(h.sheetColumn) * h.cellWidth > h.sheetWidth ||
      uint32_t(h.sheetRow) * h.cellHeight > h.sheetHeight) {
    return Fail(why, "its cells do not fit its sheet");
  }
  if (h.sheetSize != gx::TexLevelBytes(h.sheetWidth, h.sheetHeight, h.sheetFormat)) {
    return Fail(why, "its sheet size is not its sheet's");
  }
  if (h.widthTable < OS_FONT_HEADER_BYTES || h.widthTable + uint64_t(chars) > fileSize) {
    return Fail(why, "its width table lies outside it");
  }
  // Offset and size are both 32-bit values from the file, so they are added in 64 bits; a 32-bit
  // sum could wrap and pass.
  if (h.sheetImage % 32 != 0 || h.sheetImage < h.widthTable + uint64_t(chars) ||
      h.sheetImage + uint64_t(h.sheetSize) > fileSize) {
    return Fail(why, "its sheet lies outside it");
  }
  for (uint32_t i = 0; i < chars; i++) {
    if (file[h.widthTable + i] > h.cellWidth) return Fail(why, "a glyph is wider than its cell");
  }
  // Nothing is written to the buffer until every check has passed. The raw copy comes first,
  // because the converted header must replace the big-endian one at its start.
  std::memcpy(out, file, fileSize);
  std::memcpy(out, &h, sizeof(h));
  return true;
}

bool OSInitFont(OSFontHeader* fontData) {
  // Cleared first, so every failure below leaves no font in use.
  sFont = nullptr;
  if (!fontData) return false;
  std::string path;
  if (!HostResolve(DVDRoot(), "sys/font_ansi.bin", path)) return false;
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[8192];
    size_t n;
    // Stops soon after the limit is passed: at most 17 blocks (139264 bytes) are kept, enough for
    // OSHostParseFont to refuse the file as too large.
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && file.size() <= OS_FONT_SIZE_ANSI) {
      file.insert(file.end(), buf, buf + n);
    }
    std::fclose(f);
  } else {
    HostNotice("os: the ROM font %s cannot be read; text is not drawn", path.c_str());
    return false;
  }
  const char* why = nullptr;
  if (!OSHostParseFont(file.data(), file.size(), fontData, OS_FONT_SIZE_ANSI, &why)) {
    HostNotice("os: the ROM font %s is damaged (%s); text is not drawn", path.c_str(), why);
    return false;
  }
  sFont = fontData;
  return true;
}

const OSFontHeader* OSGetFont() { return sFont; }

void OSHostResetFont() { sFont = nullptr; }

const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y, int32_t* width) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(string);
  // At the terminator the pointer stays where it is, so the caller never gets one past the end.
  uint32_t c = *s ? NextChar(s) : 0;
  const OSFontHeader* f = sFont;
  if (!f) {
    if (image) *image = nullptr;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = 0;
    return reinterpret_cast<const char*>(s);
  }
  // 0x7F to 0x9F are control codes in Latin-1: the font draws them as the invalid character.
  if (c < f->firstChar || c > f->lastChar || (c >= 0x7F && c < 0xA0)) c = f->invalChar;
  // For example, with firstChar 32 and 16 columns, character 65 is cell 33: column 1, row 2, so x
  // is cellWidth and y is 2 * cellHeight.
  uint32_t cell = c - f->firstChar;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(f);
  if (image) *image = const_cast<uint8_t*>(base + f->sheetImage);
  if (x) *x = int32_t(cell % f->sheetColumn) * f->cellWidth;
  if (y) *y = int32_t(cell / f->sheetColumn) * f->cellHeight;
  if (width) *width = base[f->widthTable + cell];
  return reinterpret_cast<const char*>(s);
}

// mkfont: the data root's glyph sheet measured by a font as the game measures it, and outline
// fonts that cannot be read refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/MemMgr.h"

namespace {
// The sheet's characters as a font's character list names them: one byte a code.
String SheetChars() {
  String chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  for (int c = 160; c <= 255; c++) chars += char(c);
  return chars;
}

bool LoadConverted(const std::string& path, RndBitmap& b) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return false;
  void* image = MemAlloc(int(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  return b.Create(image, int(bytes.size()), path.c_str());
}
}  // namespace

TEST(Mkfont, TheDataRootsSheetMeasuresAsAFont) {
  ScopedConfig config("(objects (Object (types)) (ObjectDir (types)) (Font (types)) (Mat (types)) (Tex (types)))");
  RndBitmap sheet;
  ASSERT_TRUE(LoadConverted(std::string(ZORA_BUILD_DIR) + "/data/ui/gen/font_sans.png_wii", sheet));
  EXPECT_EQ(sheet.Width(), 512);
  EXPECT_EQ(sheet.Height(), 512);

  ObjectDir dir;
  dir.SetName("fonts", &dir);
  RndTex* tex = new RndTex;
  tex->SetName("font_sans.tex", &dir);
  tex->SetBitmap(sheet, nullptr, true);
  RndMat* mat = new RndMat;
  mat->SetName("font_sans.mat", &dir);
  mat->SetDiffuseTex(tex);
  RndFont* font = new RndFont;
  font->SetName("font_sans", &dir);
  font->SetMat(mat);
  font->SetCellSize(32, 32);
  font->SetASCIIChars(SheetChars());

  // Every character has a cell; every one but the spaces draws something narrower than its cell.
  EXPECT_EQ(font->Chars().size(), 191u);
  for (unsigned short c : font->Chars()) {
    if (c == ' ' || c == 0xA0) continue;
    SCOPED_TRACE(c);
    EXPECT_TRUE(font->CharDefined(c));
    EXPECT_GT(font->CharWidth(c), 0.0f);
    EXPECT_LT(font->CharWidth(c), 1.0f);
  }
  EXPECT_EQ(font->CharWidth(' '), 0.0f);
  EXPECT_FLOAT_EQ(font->CharAdvance(' '), 0.25f);
  // Proportional glyphs, measured from their ink.
  EXPECT_LT(font->CharWidth('i'), font->CharWidth('n'));
  EXPECT_LT(font->CharWidth('n'), font->CharWidth('m'));
  EXPECT_LT(font->CharWidth('l'), font->CharWidth('W'));
  EXPECT_GT(font->CharWidth(0xDF), font->CharWidth('i'));  // "ß"
  // The border around each glyph keeps every edge clear of its neighbours.
  NoticeCatcher notices;
  font->BleedTest();
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
}

TEST(Mkfont, RefusesWhatIsNoFont) {
  TempDir dir;
  dir.Write("not_a_font.ttf", "plain text, no outlines");
  auto run = [&](const std::string& args) {
    return std::system((std::string(ZORA_BUILD_DIR) + "/tools/mkfont " + args + " 2>/dev/null").c_str());
  };
  EXPECT_NE(run(dir.File("not_a_font.ttf") + " " + dir.File("out.png_wii")), 0);
  EXPECT_NE(run("--pixels 40 --cell 32 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + dir.File("out.png_wii")), 0);
  EXPECT_NE(run("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
}

// Fonts: the character table measured from a glyph sheet made in code, metrics through texture
// owners, kerning, the edge test, and the saved form of every revision from byte fixtures.
#include "render/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "MeshTestUtil.h"
#include "TextTestUtil.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
using Info = RndFont::CharInfo;

void ExpectInfo(const RndFont* f, unsigned short c, float u, float v, float width, float advance) {
  auto it = f->CharTable().find(c);
  ASSERT_NE(it, f->CharTable().end()) << "no entry for " << c;
  EXPECT_FLOAT_EQ(it->second.u, u) << c;
  EXPECT_FLOAT_EQ(it->second.v, v) << c;
  EXPECT_FLOAT_EQ(it->second.width, width) << c;
  EXPECT_FLOAT_EQ(it->second.advance, advance) << c;
}

class FontTest : public SceneTest {
 protected:
  // 32 x 16 texels of 8 x 8 cells: four a row.
  const std::vector<SheetGlyph> kGlyphs = {{' ', 0, 0}, {'a', 1, 4}, {'b', 0, 8}, {'\t', 0, 0}, {'c', 2, 3}};
  RndFont* Measured() { return MakeFont(mDir, "sheet.font", MakeSheet(mDir, "sheet.tex", 32, 16, 8, kGlyphs), 8, kGlyphs); }

};
}  // namespace

TEST_F(FontTest, UpdateCharsMeasuresEachCellOfTheSheet) {
  RndFont* f = Measured();
  EXPECT_EQ(f->TexCellSize(), Vector2(0.25f, 0.5f));
  // The space advances the empty cell's quarter and draws nothing; a glyph starts at its first
  // opaque column and is exactly as wide as its opaque part.
  ExpectInfo(f, ' ', 0, 0, 0, 0.25f);
  ExpectInfo(f, 'a', 9 / 32.0f, 0, 0.5f, 0.5f);
  ExpectInfo(f, 'b', 0.5f, 0, 1, 1);
  // The tab is the space three times over; the fifth glyph begins the second row.
  ExpectInfo(f, '\t', 0, 0, 0, 0.75f);
  ExpectInfo(f, 'c', 2 / 32.0f, 0.5f, 3 / 8.0f, 3 / 8.0f);
  EXPECT_TRUE(f->CharDefined('\t'));
  EXPECT_FALSE(f->HasChar('z'));
  Vector2 tl, br;
  f->GetTexCoords('a', tl, br);
  EXPECT_EQ(tl, Vector2(9 / 32.0f, 0));
  EXPECT_EQ(br, Vector2(9 / 32.0f + 0.5f * 0.25f, 0.5f));
  // A cell with nothing in it (a glyph the sheet lacks) is a quarter cell wide.
  RndFont* blank = MakeFont(mDir, "blank.font", MakeSheet(mDir, "blank.tex", 16, 8, 8, {{'x', 0, 0}}), 8, {{'x', 0, 0}});
  ExpectInfo(blank, 'x', 0, 0, 0.25f, 0.25f);
  EXPECT_TRUE(blank->CharDefined('x')) << "its advance is not 0";
}

TEST_F(FontTest, TheListIsCutToTheCellsTheTextureHolds) {
  std::vector<SheetGlyph> ten;
  for (char c = 'a'; c < 'a' + 10; c++) ten.push_back({(unsigned short)c, 0, 16});
  RndFont* f = MakeFont(mDir, "ten.font", MakeSheet(mDir, "ten.tex", 64, 32, 16, ten), 16, ten);
  EXPECT_EQ(f->GetASCIIChars(), String("abcdefgh"));
  ExpectInfo(f, 'h', 0.75f, 0.5f, 1, 1);
  EXPECT_FALSE(f->HasChar('i'));

  // A list opening with a no-break space opens with a space instead; every font's no-break
  // space is its space once loaded.
  f->SetASCIIChars(String("\xA0" "b"));
  EXPECT_EQ(f->Chars()[0], ' ');
}

TEST_F(FontTest, MonospaceFontsAdvanceOneCellAndKernOnlyByTheBase) {
  RndFont* f = Measured();
  f->SetProperty(Symbol("monospace"), DataNode(1));
  ExpectInfo(f, 'c', 0, 0.5f, 1, 1);  // u of the cell's own left
  f->SetBaseKerning(0.125f);
  std::vector<RndFont::KernInfo> pairs = {{'a', 'b', 0.5f}};
  f->SetKerning(pairs);
  for (unsigned short c : {'a', 'b', 'z'}) EXPECT_EQ(f->CharAdvance(c), 1) << c;
  EXPECT_EQ(f->Kerning('a', 'b'), 0.125f);
  EXPECT_EQ(f->Kerning(0, 'b'), 0);
  EXPECT_EQ(f->Kerning('a', 0), 0);
}

TEST_F(FontTest, KerningPairsOfDefinedCharactersInBucketsNewestFirst) {
  RndFont* f = Measured();
  f->SetBaseKerning(0.0625f);
  // 'z' is not defined: its pair is dropped.
  f->SetKerning({{'a', 'b', -0.25f}, {'b', 'a', 0.5f}, {'a', 'z', 1}, {'c', 'a', 0.75f}});
  std::vector<RndFont::KernInfo> got;
  f->GetKerning(got);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].first, 'c');
  EXPECT_FLOAT_EQ(f->Kerning('a', 'b'), 0.0625f - 0.25f);
  EXPECT_FLOAT_EQ(f->Kerning('b', 'a'), 0.0625f + 0.5f);
  EXPECT_FLOAT_EQ(f->Kerning('c', 'a'), 0.0625f + 0.75f);
  // A pair with no entry still has the base.
  EXPECT_FLOAT_EQ(f->Kerning('b', 'c'), 0.0625f);
  EXPECT_FLOAT_EQ(f->CharAdvance('a', 'b'), 1 + 0.0625f - 0.25f);
  EXPECT_EQ(f->Kerning(0, 'a'), 0);

  // An empty list removes the table: the saved flag is 0, and every pair has only the base.
  f->SetKerning({});
  got.push_back({'a', 'b', 1});
  f->GetKerning(got);
  EXPECT_TRUE(got.empty());
  EXPECT_FLOAT_EQ(f->Kerning('a', 'b'), 0.0625f);
  MemStream s;
  f->Save(s);
  RndFont* back = new RndFont;
  back->SetName("back.font", mDir);
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  back->GetKerning(got);
  EXPECT_TRUE(got.empty());
}

TEST_F(FontTest, TextureOwnersServeMetricsAndKerning) {
  RndFont* owner = Measured();
  owner->SetBaseKerning(0.5f);
  owner->SetKerning({{'a', 'b', 0.25f}});
  RndFont* f = Make<RndFont>("borrower.font");
  f->SetTextureOwner(owner);
  EXPECT_FLOAT_EQ(f->CharWidth('a'), 0.5f);
  EXPECT_FLOAT_EQ(f->CharAdvance('b'), 1);
  EXPECT_FLOAT_EQ(f->Kerning('a', 'b'), 0.75f);
  // The borrower's own table stays its own: it defines nothing.
  EXPECT_FALSE(f->CharDefined('a'));
  // Asking the owner for a code it lacks makes it a zero entry there.
  EXPECT_EQ(f->CharWidth('q'), 0);
  EXPECT_TRUE(owner->HasChar('q'));

  // A loop of owners answers kerning from where the walk ends, and does end.
  RndFont* g = Make<RndFont>("loop.font");
  g->SetTextureOwner(f);
  f->SetTextureOwner(g);
  g->Kerning('a', 'b');

  // Deleting the owner makes the font answer from its own table.
  f->SetTextureOwner(owner);
  delete owner;
  EXPECT_EQ(f->TextureOwner(), f);
  EXPECT_EQ(f->CharWidth('a'), 0);
}

TEST_F(FontTest, PropertiesMeasureAgainAndAPackedFontKeepsItsTable) {
  RndFont* f = Measured();
  EXPECT_EQ(f->Property(Symbol("cell_width"), true)->Int(), 8);
  EXPECT_STREQ(f->Property(Symbol("chars_in_map"), true)->Str(), " ab\tc");
  // Cells are taken in the list's order: 'c' now measures the first cell, which is empty.
  f->SetProperty(Symbol("chars_in_map"), DataNode("cab"));
  ExpectInfo(f, 'c', 0, 0, 0.25f, 0.25f);
  ExpectInfo(f, 'a', 9 / 32.0f, 0, 0.5f, 0.5f);
  EXPECT_FALSE(f->HasChar(' '));
  // Sixteen-texel cells: one row of two.
  f->SetProperty(Symbol("cell_width"), DataNode(16));
  EXPECT_EQ(f->TexCellSize(), Vector2(0.5f, 0.5f));
  EXPECT_EQ(f->GetASCIIChars(), String("cab"));
  EXPECT_FLOAT_EQ(f->CharTable().at('a').u, 16 / 32.0f);

  // A packed font takes only the texture's cell size: its table is as it was given.
  std::map<unsigned short, Info> table = {{'x', {0.5f, 0.25f, 0.75f, 0.8f}}};
  f->SetCharTable(table);
  f->SetProperty(Symbol("packed"), DataNode(1));
  f->SetProperty(Symbol("cell_height"), DataNode(4));
  ExpectInfo(f, 'x', 0.5f, 0.25f, 0.75f, 0.8f);
  EXPECT_EQ(f->TexCellSize(), Vector2(0.5f, 0.25f));
  EXPECT_EQ(Send(f, {S("mat")}).GetObj(), static_cast<Cvn::Object*>(f->Mat()));

  // Without a material nothing is measured.
  f->SetProperty(Symbol("packed"), DataNode(0));
  f->SetProperty(Symbol("mat"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_TRUE(f->CharTable().empty());
}

TEST_F(FontTest, TheEdgeTestReportsOpaqueTexelsOnGlyphEdges) {
  // 'b' fills its cell, and 'c' starts at its cell's left: each shows at the other's edge. With
  // the texture clamped the rows on its border do not count.
  std::vector<SheetGlyph> glyphs = {{'a', 2, 4}, {'b', 0, 8}, {'c', 0, 3}};
  RndFont* f = MakeFont(mDir, "bleed.font", MakeSheet(mDir, "bleed.tex", 32, 8, 8, glyphs), 8, glyphs);
  f->Mat()->SetProperty(Symbol("tex_wrap"), DataNode(0));
  NoticeCatcher notices;
  Send(f, {S("bleed_test")});
  ASSERT_EQ(notices.Count(), 1);
  const std::string& r = notices.Last();
  EXPECT_NE(r.find("Bleeding in bleed.font:"), std::string::npos) << r;
  EXPECT_NE(r.find("Right bleeding in 0x0062, alpha 255, pixel 16,0"), std::string::npos) << r;
  EXPECT_NE(r.find("Left bleeding in 0x0063, alpha 255, pixel 15,0"), std::string::npos) << r;
  EXPECT_EQ(r.find("Top bleeding"), std::string::npos) << "the top row lies on the clamped border";
  EXPECT_EQ(r.find("in 0x0061"), std::string::npos) << "a's neighbours are clear: " << r;
  // Repeating textures wrap: the top row counts.
  f->Mat()->SetProperty(Symbol("tex_wrap"), DataNode(1));
  f->BleedTest();
  EXPECT_NE(notices.Last().find("Top bleeding in 0x0061, alpha 255, pixel 2,0"), std::string::npos) << notices.Last();
}

// ---- The saved form ----------------------------------------------------------------------------

namespace {
// What a fixture of any revision stores: every value differs from the constructed one.
std::string WriteFont(int rev, bool kerning = true) {
  MemStream s;
  s << uint32_t(rev);
  if (rev >= 8) Cvn::Object().Save(s);
  if (rev <= 2) s << uint32_t(1) << uint32_t(2) << uint32_t(3) << uint8_t(4) << uint32_t(5) << "junk";
  if (rev == 0) {
    s << uint32_t(2) << int8_t('a') << "mat.a" << 1.0f << 2.0f << int8_t('b') << "mat.b" << 3.0f << 4.0f;
  } else {
    s << "sheet.mat";
    if (rev == 10 || rev == 11) s << "";
    if (rev >= 4) {
      s << 8.0f << 8.0f;
    } else if (rev == 1) {
      s << int32_t(2) << int32_t(4);  // rows, then columns
    } else {
      s << 2.0f << 4.0f;
    }
    s << 16.0f << (rev < 4 ? 4.0f : 0.25f);  // deprecated size, base kerning
  }
  if (rev >= 17) {
    s << uint32_t(3) << uint16_t('a') << uint16_t('b') << uint16_t(0x20AC);
  } else if (rev >= 2) {
    s << "ab\xE9";
  }
  if (rev >= 5) {
    s << kerning;
    if (kerning) {
      if (rev >= 7) {
        uint32_t key = rev >= 17 ? uint32_t('b') << 16 | 'a' : uint32_t('b') << 8 | 'a';
        s << uint32_t(1) << key << 0.5f;
      } else {
        s << uint32_t(1) << int8_t('a') << int8_t('b');
        if (rev == 5) s << uint8_t(0xEE) << uint8_t(0xEE);
        s << 0.5f;
      }
    }
  }
  if (rev >= 9) s << "owner.font";
  if (rev >= 11) s << true;
  if (rev >= 15) s << false;
  if (rev >= 13) s << uint32_t(64) << uint32_t(16);  // saved on a texture twice as wide
  if (rev >= 14) s << 0.125f << 0.5f;
  if (rev >= 17) {
    s << uint32_t(2) << uint16_t('a') << 0.25f << 0.0f << 0.5f << 0.625f << uint16_t(0x20AC) << 0.5f << 0.5f << 1.0f
      << 1.0f;
  } else if (rev >= 14) {
    for (int c = 0; c < 256; c++) {
      float w = c == 'a' ? 0.5f : c == 'b' ? -1.0f : 0;
      s << (c == 'a' ? 0.25f : c == 'b' ? 0.5f : 0.0f) << 0.0f << w;
      if (rev >= 15) s << (c == 'a' ? 0.625f : c == 'b' ? -2.0f : 0.0f);
    }
  }
  if (rev >= 17) s << "fallback.font";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(FontTest, EveryRevisionLoads) {
  // The material's sheet is 32 x 16: a file saved at 64 x 16 has its cell width halved.
  std::vector<SheetGlyph> glyphs = {{'a', 0, 4}, {'b', 0, 8}, {' ', 0, 0}};
  RndTex* sheet = MakeSheet(mDir, "sheet.tex", 32, 16, 8, glyphs);
  Make<RndMat>("sheet.mat")->SetDiffuseTex(sheet);
  RndFont* owner = Make<RndFont>("owner.font");
  RndFont* fallback = Make<RndFont>("fallback.font");
  for (int rev : {17, 16, 15, 14, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) {
    SCOPED_TRACE(rev);
    RndFont* f = Make<RndFont>("loaded.font");
    LoadToEnd(f, WriteFont(rev));
    EXPECT_EQ(f->Mat(), rev >= 1 ? mDir->Find<RndMat>("sheet.mat", false) : nullptr);
    EXPECT_EQ(f->TextureOwner(), rev >= 9 ? owner : f);
    EXPECT_EQ(f->Monospace(), rev >= 11);
    EXPECT_EQ(f->FallbackFont(), rev >= 17 ? fallback : nullptr);
    if (rev >= 17) {
      EXPECT_EQ(f->Chars(), (std::vector<unsigned short>{'a', 'b', 0x20AC}));
    } else if (rev >= 2) {
      EXPECT_EQ(f->Chars(), (std::vector<unsigned short>{'a', 'b', 0xE9}));
    } else if (rev == 1) {
      // The printable characters, cut to the eight cells of the sheet.
      EXPECT_EQ(f->GetASCIIChars(), String(" !\"#$%&'"));
    } else {
      // No material, nothing measured: all 95 stay.
      ASSERT_EQ(f->Chars().size(), 95u);
      EXPECT_EQ(f->Chars().front(), ' ');
      EXPECT_EQ(f->Chars().back(), '~');
    }
    // Cells: 8 wide, halved from revision 13 for the narrower texture; revisions 1-3 work it
    // out from 2 rows and 4 columns of the 32 x 16 sheet.
    if (rev >= 13) {
      EXPECT_EQ(f->CellSize(), Vector2(4, 8));
    } else if (rev >= 1) {
      EXPECT_EQ(f->CellSize(), Vector2(8, 8));
    } else {
      EXPECT_EQ(f->CellSize(), Vector2(1, 1));
    }
    if (rev >= 1) EXPECT_FLOAT_EQ(f->DeprecatedSize(), 16);
    EXPECT_FLOAT_EQ(f->BaseKerning(), rev == 0 ? 0 : 0.25f);
    if (rev >= 17) {
      EXPECT_EQ(f->CharTable().size(), 4u) << "a, the euro, space and no-break space";
      ExpectInfo(f, 'a', 0.25f, 0, 0.5f, 0.625f);
      ExpectInfo(f, 0x20AC, 0.5f, 0.5f, 1, 1);
    } else if (rev >= 14) {
      EXPECT_EQ(f->CharTable().size(), 256u);
      ExpectInfo(f, 'a', 0.25f, 0, 0.5f, rev >= 15 ? 0.625f : 0.5f);
      ExpectInfo(f, 'b', 0.5f, 0, 0, 0);
    } else {
      // Measured from the sheet with the file's cells.
      EXPECT_TRUE(f->CharDefined('a') || rev < 2);
    }
    if (rev >= 14) EXPECT_EQ(f->TexCellSize(), Vector2(0.125f, 0.5f));
    // The space's entry is there, and the no-break space copies it.
    ASSERT_TRUE(f->HasChar(' '));
    ASSERT_TRUE(f->HasChar(0xA0));
    EXPECT_EQ(f->CharTable().at(0xA0).advance, f->CharTable().at(' ').advance);
    // Pairs of revision 7 on enter as stored, then revisions below 16 keep only those of
    // characters the finished table defines; those of 5 and 6 met an empty table.
    std::vector<RndFont::KernInfo> pairs;
    f->GetKerning(pairs);
    bool defined = f->CharDefined('a') && f->CharDefined('b');
    size_t expect = rev >= 16 ? 1 : rev >= 7 && defined ? 1 : 0;
    ASSERT_EQ(pairs.size(), expect);
    if (expect) {
      EXPECT_EQ(pairs[0].first, 'a');
      EXPECT_EQ(pairs[0].second, 'b');
      EXPECT_EQ(pairs[0].kerning, 0.5f);
    }
    delete f;
  }
}

TEST_F(FontTest, TheCurrentRevisionSavesAndLoadsBackAsItWas) {
  RndFont* f = Measured();
  f->SetBaseKerning(0.125f);
  f->SetKerning({{'a', 'b', -0.25f}, {'c', 'a', 0.5f}});
  f->SetFallbackFont(Make<RndFont>("fallback.font"));
  MemStream s;
  f->Save(s);
  RndFont* back = Make<RndFont>("back.font");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Mat(), f->Mat());
  EXPECT_EQ(back->Chars(), f->Chars());
  EXPECT_EQ(back->CellSize(), f->CellSize());
  EXPECT_EQ(back->TexCellSize(), f->TexCellSize());
  EXPECT_EQ(back->FallbackFont(), f->FallbackFont());
  ASSERT_EQ(back->CharTable().size(), f->CharTable().size());
  for (const auto& [c, info] : f->CharTable()) ExpectInfo(back, c, info.u, info.v, info.width, info.advance);
  EXPECT_FLOAT_EQ(back->Kerning('a', 'b'), 0.125f - 0.25f);
  EXPECT_FLOAT_EQ(back->Kerning('c', 'a'), 0.625f);
  // Its texture owner is the font it was saved from, whose name it stores as that font does.
  EXPECT_EQ(back->TextureOwner(), f);
  MemStream again;
  back->Save(again);
  EXPECT_TRUE(SavesAs(f, again));
}

TEST_F(FontTest, DamagedFilesLoadWithNotices) {
  NoticeCatcher notices;
  // Cells of no size, and the same file cut anywhere: the font loads what it can.
  std::string bytes = WriteFont(17);
  MemStream s;
  s << uint32_t(17);
  Cvn::Object().Save(s);
  s << "" << std::nanf("") << 8.0f;
  RndFont* f = Make<RndFont>("bad.font");
  s.Seek(0, BinStream::kSeekBegin);
  f->Load(s);
  EXPECT_TRUE(notices.Saw("is no cell")) << notices.Last();
  EXPECT_EQ(f->CellSize(), Vector2(1, 1));
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    MemStream part;
    part.Write(bytes.data(), int(cut));
    part.Seek(0, BinStream::kSeekBegin);
    RndFont g;
    g.Load(part);
    EXPECT_TRUE(g.HasChar(' '));
  }
}

TEST_F(FontTest, CopiesShareOrTakeTheirOwnersKerning) {
  RndFont* owner = Measured();
  owner->SetBaseKerning(0.5f);
  owner->SetKerning({{'a', 'b', 0.25f}});
  RndFont* shared = Make<RndFont>("shared.font");
  shared->Copy(owner, Cvn::Object::kCopyShared);
  EXPECT_EQ(shared->TextureOwner(), owner);
  EXPECT_EQ(shared->Chars(), owner->Chars());

  RndFont* full = Make<RndFont>("full.font");
  full->SetTextureOwner(owner);
  RndFont* copy = Make<RndFont>("copy.font");
  copy->Copy(full, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->TextureOwner(), copy);
  EXPECT_EQ(copy->BaseKerning(), 0.5f) << "the source owner's base";
  // The owner's pair needs its characters in the copy's own table, which came from full's
  // (empty) one: it is dropped.
  EXPECT_FLOAT_EQ(copy->Kerning('a', 'b'), 0.5f);
  // A content copy of a font sharing a texture shares it too.
  RndFont* content = Make<RndFont>("content.font");
  content->Copy(full, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->TextureOwner(), owner);
}

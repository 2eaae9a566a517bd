// Text layout and glyph meshes: golden dumps of the lines and of the quads each font's mesh holds
// for a table of strings (markup, wrapping, case, a fallback font, fixed length), baked lines,
// deferral, recolouring, and strings of any bytes.
#include "render/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "TextTestUtil.h"
#include "math/Rand.h"
#include "render/Font.h"
#include "render/Mesh.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {
// Letters 4 texels wide but i and l (2) and m and w (6), capitals 5, the brackets and slash 3,
// in 8 x 8 cells: at size 8 a glyph's advance in units is its width in texels. An empty cell
// (the space) advances 2.
std::vector<SheetGlyph> MainGlyphs() {
  // The space is given a box of width 0, so its cell stays empty. The glyphs' order here is also
  // the order of the cells on the sheet and of the characters handed to the font.
  std::vector<SheetGlyph> g = {{' ', 0, 0}};
  for (char c = 'a'; c <= 'z'; c++) {
    // The boxes start one column into their cells, yet the expected quads start at the pen: "a"
    // covers columns 1 to 4 and is drawn as 0..4. A glyph is therefore measured by its opaque
    // columns, not by its place in the cell.
    int w = c == 'i' || c == 'l' ? 2 : c == 'm' || c == 'w' ? 6 : 4;
    g.push_back({(unsigned short)c, 1, w});
  }
  for (char c = 'A'; c <= 'Z'; c++) g.push_back({(unsigned short)c, 1, 5});
  for (char c : {'<', '>', '/', '.'}) g.push_back({(unsigned short)c, 2, 3});
  return g;
}

// Builds three fonts in code so that the expected numbers can be worked out by hand. mMain has
// glyphs of different widths and falls back to mAccents, while mMono has no fallback and gives
// each character a full cell. A change to a width, to the kerning or to the fallback changes the
// golden strings below.
class TextTest : public SceneTest {
 protected:
  TextTest() {
    std::vector<SheetGlyph> main = MainGlyphs();
    // The 57 glyphs need a sheet of 64 x 64 texels, which has 64 cells of 8 x 8. MakeSheet does
    // not check for room, so a longer glyph list needs a larger sheet.
    mMain = MakeFont(mDir, "main.font", MakeSheet(mDir, "main.tex", 64, 64, 8, main), 8, main);
    // "ab" kern one texel closer.
    mMain->SetKerning({{'a', 'b', -0.125f}});
    // The accents are 7 wide, a width no glyph of the main sheet has, so a quad taken from the
    // fallback font is easy to tell in a dump.
    std::vector<SheetGlyph> accents = {{0xE9, 0, 7}, {0xFC, 0, 7}};
    mAccents = MakeFont(mDir, "accents.font", MakeSheet(mDir, "accents.tex", 16, 8, 8, accents), 8, accents);
    // A character mMain lacks is looked up in mAccents, and its quad goes to a second mesh, the
    // "mesh 1" of the dumps.
    mMain->SetFallbackFont(mAccents);
    std::vector<SheetGlyph> mono = {{' ', 0, 0}};
    // The boxes fill their cells, so at size 8 a letter is 8 units wide and at size 1 it is one
    // unit.
    for (char c = 'a'; c <= 'z'; c++) mono.push_back({(unsigned short)c, 0, 8});
    mMono = MakeFont(mDir, "mono.font", MakeSheet(mDir, "mono.tex", 64, 32, 8, mono), 8, mono, true);
    mText = Make<RndText>("label");
  }

  // The lines, then each mesh's quads.
  std::string Dump(const RndText* t) {
    // A text that holds no meshes adds nothing after its lines, which is what the "empty" case
    // expects.
    std::string out = DumpLines(t->Lines());
    for (size_t i = 0; i < t->MeshInfos().size(); i++) {
      const RndMesh* m = t->MeshInfos()[i].mesh;
      out += "mesh " + std::to_string(i) + (m ? ": " + DumpQuads(m) : std::string(": none")) + "\n";
    }
    return out;
  }

  RndFont* mMain;
  RndFont* mAccents;
  RndFont* mMono;
  RndText* mText;
};

// One row of the layout table. The rows are filled by position, so the order of the fields matters
// and expect has to stay last. In align the low hex digit is horizontal (1 left, 2 centre, 4
// right) and the high one vertical (1 top, 2 middle, 4 bottom); caps is 0 for none, 1 for lower
// and 2 for upper.
struct LayoutCase {
  const char* what;
  const char* text;
  float wrap = 0;
  int align = RndText::kTopLeft;
  bool markup = false;
  int caps = 0;
  int fixed = 0;
  float leading = 1;
  const char* expect;
};
}  // namespace

// Kerning: "a" takes 4 units and "b" moves 1 closer, so it spans 3..7 and the line is 7 wide. In a
// superscript the advance, the height and the kerning all scale by 0.7: "b" starts at 4 - 0.7 =
// 3.3, ends at 3.3 + 2.8 = 6.1 and is 5.6 high. A character that no font has gets no quad, and the
// pair around it still kerns.
TEST_F(TextTest, LayoutDumps) {
  // In the wrapped rows the trailing "-" entries are the spaces at which lines were broken: they
  // keep a quad, parked at the origin. For "the cat sat on a mat" that makes 18 placed quads and 2
  // parked ones for 20 characters. With leading 1.5 the lines are 12 apart, so bottom alignment
  // puts the first at 2 x 12 + 8 = 32 and the last one ends at 0.
  const LayoutCase cases[] = {
      {"empty", "", 0, 0x11, false, 0, 0, 1, "0,0 w=0 []\n"},
      {"kerned pair", "ab", 0, 0x11, false, 0, 0, 1, "0,0 w=7 [ab]\nmesh 0: 0..4/-8..0 3..7/-8..0\n"},
      {"newline without wrapping", "a\nb", 0, 0x11, false, 0, 0, 1,
       "0,0 w=7 [a\nb]\nmesh 0: 0..4/-8..0 3..7/-8..0\n"},
      {"superscript", "a<sup>b</sup>c", 0, 0x11, true, 0, 0, 1,
       "0,0 w=10.1 [a<sup>b</sup>c]\nmesh 0: 0..4/-8..0 3.3..6.1/-5.6..0 6.1..10.1/-8..0\n"},
      {"tags as glyphs", "a<sup>b</sup>c", 0, 0x11, false, 0, 0, 1,
       "0,0 w=51 [a<sup>b</sup>c]\n"
       "mesh 0: 0..4/-8..0 4..7/-8..0 7..11/-8..0 11..15/-8..0 15..19/-8..0 19..22/-8..0 22..26/-8..0 "
       "26..29/-8..0 29..32/-8..0 32..36/-8..0 36..40/-8..0 40..44/-8..0 44..47/-8..0 47..51/-8..0\n"},
      {"italic span", "a<it>b</it>", 0, 0x11, true, 0, 0, 1,
       "0,0 w=7 [a<it>b</it>]\nmesh 0: 0..4/-8..0 3.8..7.8/-8..0~1.6\n"},
      {"unknown and open tags", "a<bogus>b<it", 0, 0x11, true, 0, 0, 1,
       "0,0 w=7 [a<bogus>b<it]\nmesh 0: 0..4/-8..0 3..7/-8..0\n"},
      {"wrap", "the cat sat on a mat", 30, 0x11, false, 0, 0, 1,
       "0,0 w=26 [the cat]\n"
       "0,-8 w=22 [sat on]\n"
       "0,-16 w=20 [a mat]\n"
       "mesh 0: 0..4/-8..0 4..8/-8..0 8..12/-8..0 12..14/-8..0 14..18/-8..0 18..22/-8..0 22..26/-8..0 "
       "0..4/-16..-8 4..8/-16..-8 8..12/-16..-8 12..14/-16..-8 14..18/-16..-8 18..22/-16..-8 0..4/-24..-16 "
       "4..6/-24..-16 6..12/-24..-16 12..16/-24..-16 16..20/-24..-16 - -\n"},
      {"wrap centred", "the cat sat on a mat", 30, 0x12, false, 0, 0, 1,
       "-13,0 w=26 [the cat]\n"
       "-11,-8 w=22 [sat on]\n"
       "-10,-16 w=20 [a mat]\n"
       "mesh 0: -13..-9/-8..0 -9..-5/-8..0 -5..-1/-8..0 -1..1/-8..0 1..5/-8..0 5..9/-8..0 9..13/-8..0 "
       "-11..-7/-16..-8 -7..-3/-16..-8 -3..1/-16..-8 1..3/-16..-8 3..7/-16..-8 7..11/-16..-8 "
       "-10..-6/-24..-16 -6..-4/-24..-16 -4..2/-24..-16 2..6/-24..-16 6..10/-24..-16 - -\n"},
      {"wrap right, bottom, leading", "the cat sat on a mat", 30, 0x44, false, 0, 0, 1.5f,
       "-26,32 w=26 [the cat]\n"
       "-22,20 w=22 [sat on]\n"
       "-20,8 w=20 [a mat]\n"
       "mesh 0: -26..-22/24..32 -22..-18/24..32 -18..-14/24..32 -14..-12/24..32 -12..-8/24..32 "
       "-8..-4/24..32 -4..0/24..32 -22..-18/12..20 -18..-14/12..20 -14..-10/12..20 -10..-8/12..20 "
       "-8..-4/12..20 -4..0/12..20 -20..-16/0..8 -16..-14/0..8 -14..-8/0..8 -8..-4/0..8 -4..0/0..8 - -\n"},
      {"wrap middle", "the cat sat on a mat", 30, 0x21, false, 0, 0, 1,
       "0,12 w=26 [the cat]\n"
       "0,4 w=28 [sat on a]\n"
       "0,-4 w=14 [mat]\n"
       "mesh 0: 0..4/4..12 4..8/4..12 8..12/4..12 12..14/4..12 14..18/4..12 18..22/4..12 22..26/4..12 "
       "0..4/-4..4 4..8/-4..4 8..12/-4..4 12..14/-4..4 14..18/-4..4 18..22/-4..4 22..24/-4..4 24..28/-4..4 "
       "0..6/-12..-4 6..10/-12..-4 10..14/-12..-4 - -\n"},
      {"paragraphs", "ab cd\nef", 100, 0x11, false, 0, 0, 1,
       "0,0 w=17 [ab cd]\n"
       "0,-8 w=8 [\n"
       "ef]\n"
       "mesh 0: 0..4/-8..0 3..7/-8..0 7..9/-8..0 9..13/-8..0 13..17/-8..0 0..4/-16..-8 4..8/-16..-8\n"},
      {"a word wider than the wrap", "swimming", 10, 0x11, false, 0, 0, 1,
       "0,0 w=34 [swimming]\n"
       "mesh 0: 0..4/-8..0 4..10/-8..0 10..12/-8..0 12..18/-8..0 18..24/-8..0 24..26/-8..0 26..30/-8..0 "
       "30..34/-8..0\n"},
      {"nobreak span", "aa <nobreak>bb cc</nobreak> dd", 14, 0x11, true, 0, 0, 1,
       "0,0 w=10 [aa <nobreak>]\n"
       "0,-8 w=18 [bb cc</nobreak>]\n"
       "0,-16 w=8 [dd]\n"
       "mesh 0: 0..4/-8..0 4..8/-8..0 8..10/-8..0 0..4/-16..-8 4..8/-16..-8 8..10/-16..-8 10..14/-16..-8 "
       "14..18/-16..-8 0..4/-24..-16 4..8/-24..-16 -\n"},
      {"no-break space", "aa\xC2\xA0" "bb cc", 14, 0x11, false, 0, 0, 1,
       "0,0 w=18 [aa\xC2\xA0" "bb]\n"
       "0,-8 w=8 [cc]\n"
       "mesh 0: 0..4/-8..0 4..8/-8..0 8..10/-8..0 10..14/-8..0 14..18/-8..0 0..4/-16..-8 4..8/-16..-8 -\n"},
      {"fallback font", "a\xC3\xA9" "b", 0, 0x11, false, 0, 0, 1,
       "0,0 w=15 [a\xC3\xA9" "b]\nmesh 0: 0..4/-8..0 11..15/-8..0\nmesh 1: 4..11/-8..0\n"},
      {"upper case", "stra\xC3\x9F" "e wii", 0, 0x11, false, 2, 0, 1,
       "0,0 w=46 [STRASSE Wii]\n"
       "mesh 0: 0..5/-8..0 5..10/-8..0 10..15/-8..0 15..20/-8..0 20..25/-8..0 25..30/-8..0 30..35/-8..0 "
       "35..37/-8..0 37..42/-8..0 42..44/-8..0 44..46/-8..0\n"},
      {"lower case", "WII Is", 0, 0x11, false, 1, 0, 1,
       "0,0 w=17 [Wii is]\nmesh 0: 0..5/-8..0 5..7/-8..0 7..9/-8..0 9..11/-8..0 11..13/-8..0 13..17/-8..0\n"},
      {"fixed length", "abcdefg", 0, 0x11, false, 0, 5, 1,
       "0,0 w=19 [abcde]\nmesh 0: 0..4/-8..0 3..7/-8..0 7..11/-8..0 11..15/-8..0 15..19/-8..0\n"},
      {"fixed length upper case", "abcd\xC3\x9F", 0, 0x11, false, 2, 5, 1,
       "0,0 w=25 [ABCDS]\nmesh 0: 0..5/-8..0 5..10/-8..0 10..15/-8..0 15..20/-8..0 20..25/-8..0\n"},
      {"characters no font has", "a\xE2\x82\xAC" "b", 0, 0x11, false, 0, 0, 1,
       "0,0 w=7 [a\xE2\x82\xAC" "b]\nmesh 0: 0..4/-8..0 3..7/-8..0\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    RndText* t = Make<RndText>("case");
    // Size 8, no italics and opaque white are the same for all rows. At size 8 a texel is one
    // unit, so the widths in the table are the texel widths of the sheet.
    t->SetData(RndText::Alignment(c.align), c.text, mMain, c.leading, c.wrap, 8, 0, Cvn::Color(1, 1, 1, 1), c.markup,
               RndText::CapsMode(c.caps), c.fixed);
    EXPECT_EQ(Dump(t), c.expect) << c.what;
    // The text is deleted each round because the next round makes another one under the same name.
    delete t;
  }
}


// Wrapping at 10 with characters one unit wide: "aaaa bbbb" takes 9 and fits, while adding " cc"
// would make 12. The later strings put long runs of spaces in front of the same words to reach the
// limits of the search for breaks.
TEST_F(TextTest, TheCheapestBreaksFillLinesEvenly) {
  // Every character one unit wide, spaces too.
  mText->SetData(RndText::kTopLeft, "aaaa bbbb cc", mMono, 1, 10, 1, 0, Cvn::Color(1, 1, 1, 1), false,
                 RndText::kCapsModeNone, 0);
  EXPECT_EQ(DumpLines(mText->Lines()), "0,0 w=9 [aaaa bbbb]\n0,-1 w=2 [cc]\n");
  // This is the widest of the lines, 9 against 2, not the wrap width of 10.
  EXPECT_EQ(mText->MaxLineWidth(), 9);
  float top, bottom;
  mText->GetVerticalBounds(top, bottom);
  EXPECT_EQ(top, 0);
  // Two lines of size 1 with leading 1, hung from the top at 0, reach down to -2.
  EXPECT_EQ(bottom, -2);
  // 256 spaces make 257 points, more than the small scratch holds; every one is a place to
  // break, and the spaces take one line of no width.
  std::string spaces(256, ' ');
  mText->SetText((spaces + "aaaa bbbb").c_str());
  EXPECT_EQ(DumpLines(mText->Lines()), "0,0 w=0 []\n0,-1 w=9 [aaaa bbbb]\n");
  // A line's start is looked for among the 256 points before its end: more spaces than that
  // are broken where those points allow, and a line may begin inside them.
  mText->SetText((spaces + "    aaaa bbbb").c_str());
  // With 260 spaces the second line begins inside the run: the 5 spaces it keeps and "aaaa" make
  // 9, which leaves no room for "bbbb" within 10.
  EXPECT_EQ(DumpLines(mText->Lines()), "0,0 w=0 []\n0,-1 w=9 [     aaaa]\n0,-2 w=4 [bbbb]\n");
}

// Covers a closed tag without alpha, the text between tags, and a tag that is never closed and has
// its own alpha.
TEST_F(TextTest, ColourTagsColourTheirGlyphs) {
  mText->SetData(RndText::kTopLeft, "<color 255 0 0>a</color>b<color 0 0 255 128>c", mMain, 1, 0, 8, 0,
                 Cvn::Color(1, 1, 1, 0.5f), true, RndText::kCapsModeNone, 0);
  const RndMesh* m = mText->MeshInfos()[0].mesh;
  // Three glyphs of four vertices each: the tags themselves take no quads, so "b" starts at vertex
  // 4 and "c" at vertex 8.
  ASSERT_EQ(m->Verts().size(), 12);
  // A missing alpha keeps the text's: trunc(0.5 x 255.999) / 255.
  EXPECT_EQ(m->Verts()[0].color, Cvn::Color(1, 0, 0, 127 / 255.0f));
  // After the closing tag the text's own colour is back unrounded, with alpha exactly 0.5 and not
  // 127 / 255.
  EXPECT_EQ(m->Verts()[4].color, Cvn::Color(1, 1, 1, 0.5f));
  EXPECT_EQ(m->Verts()[8].color, Cvn::Color(0, 0, 1, 128 / 255.0f));
  for (int k = 0; k < 4; k++) EXPECT_EQ(m->Verts()[8 + k].norm, Vector3(0, -1, 0));
}

// Detects a layout by spoiling one vertex position and looking whether it was rewritten, so the
// checks depend on the order of mark, setter and laidOut.
TEST_F(TextTest, SettingsLayOutOnlyWhenTheyChange) {
  mText->SetData(RndText::kTopLeft, "", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 5);
  mText->SetText("abcdefg");
  // The stored text is the cut one, so a later SetText has to be compared after the same cut to
  // count as unchanged.
  EXPECT_STREQ(mText->Text(), "abcde");
  RndMesh* m = mText->MeshInfos()[0].mesh;
  // A mark in the mesh that a new layout would overwrite.
  auto mark = [&] { m->Verts()[0].pos.Set(99, 99, 99); };
  // Both lambdas capture m by reference. When m is pointed at another text's mesh further down,
  // they follow it.
  auto laidOut = [&] { return m->Verts()[0].pos != Vector3(99, 99, 99); };
  mark();
  mText->SetText("abcdefg");
  EXPECT_FALSE(laidOut()) << "the same text after the cut";
  // Size 8 and mMain are the values already set, so neither call may lay out.
  mText->SetSize(8);
  mText->SetFont(mMain);
  EXPECT_FALSE(laidOut());

  // Nested deferral: one layout, at the last resolve.
  mText->DeferUpdateText();
  // Two defers need two resolves: the first one only brings the nesting back to one level, and the
  // pending changes are laid out by the second.
  mText->DeferUpdateText();
  mText->SetText("xyz");
  mText->SetSize(4);
  mText->SetLeading(2);
  mText->ResolveUpdateText();
  EXPECT_FALSE(laidOut());
  mText->ResolveUpdateText();
  EXPECT_TRUE(laidOut());

  // A fixed-length text recolours its vertices in place; a variable one lays out again.
  mark();
  mText->SetColor(Cvn::Color(0, 1, 0, 1));
  EXPECT_FALSE(laidOut());
  // Vertex 4 belongs to the second glyph. Its colour has changed while the spoiled position of
  // vertex 0 stands, so only colours were written.
  EXPECT_EQ(m->Verts()[4].color, Cvn::Color(0, 1, 0, 1));
  RndText* variable = Make<RndText>("variable");
  variable->SetData(RndText::kTopLeft, "ab", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false,
                    RndText::kCapsModeNone, 0);
  m = variable->MeshInfos()[0].mesh;
  mark();
  variable->SetColor(Cvn::Color(1, 0, 0, 1));
  // The spoiled position is gone, which shows that the variable text was laid out again for the
  // same kind of change.
  EXPECT_TRUE(laidOut());
  EXPECT_EQ(m->Verts()[4].color, Cvn::Color(1, 0, 0, 1));
}

// The number of meshes follows the fonts in use: with mMain the accent needs the mesh of mAccents,
// and with mMono, which has no fallback, one mesh remains.
TEST_F(TextTest, ChangingTheFontDropsTheFallbackMeshes) {
  mText->SetData(RndText::kTopLeft, "a\xC3\xA9", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false,
                 RndText::kCapsModeNone, 0);
  ASSERT_EQ(mText->MeshInfos().size(), 2u);
  EXPECT_EQ(mText->MeshInfos()[1].mesh->Mat(), mAccents->Mat());
  EXPECT_EQ(mText->GetFont(1), mAccents);
  std::list<RndMat*> mats;
  mText->Mats(mats, false);
  EXPECT_EQ(mats, (std::list<RndMat*>{mMain->Mat(), mAccents->Mat()}));
  mText->SetFont(mMono);
  EXPECT_EQ(mText->MeshInfos().size(), 1u);
  EXPECT_EQ(mText->MeshInfos()[0].mesh->Mat(), mMono->Mat());
  // Only "a" is drawn, 8 units wide. The accent has no glyph in mMono and no fallback to find one
  // in.
  EXPECT_EQ(DumpQuads(mText->MeshInfos()[0].mesh), "0..8/-8..0");

  // Without a font the mesh is hidden and draws nothing.
  mText->SetFont(nullptr);
  EXPECT_FALSE(mText->MeshInfos()[0].mesh->Showing());
  // The line still spans the whole string, but with no font to measure it the width is 0.
  EXPECT_EQ(DumpLines(mText->Lines()), "0,0 w=0 [a\xC3\xA9]\n");
  // Both start at 1 so that the zeros checked below must have been written by the call.
  float top = 1, bottom = 1;
  mText->GetVerticalBounds(top, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 0);

  // A chain that comes back on itself ends where it closes.
  mAccents->SetFallbackFont(mMain);
  mText->SetFont(mMain);
  // The chain is now mMain, mAccents, mMain. Positions 0 and 1 are its two fonts, and position 2
  // gives null instead of starting over.
  EXPECT_EQ(mText->GetFont(2), nullptr);
  mText->SetText("a\xE2\x82\xAC");
  // Looking up the euro sign walks the looped chain to its end without a match, so only "a" is
  // counted.
  EXPECT_EQ(mText->MeshInfos()[0].count, 1);
}

TEST_F(TextTest, MeasuringStrings) {
  mText->SetData(RndText::kTopLeft, "", mMain, 1.5f, 15, 8, 0, Cvn::Color(1, 1, 1, 1), true, RndText::kCapsModeNone,
                 0);
  const char* s = "ab<sup>ab</sup>";
  // Inside the superscript "ab" is kerned too and scales as a whole: 7 + 0.7 x 7 = 11.9.
  EXPECT_FLOAT_EQ(mText->GetStringWidthUTF8(s, nullptr, false, nullptr), 7 + 0.7f * 7);
  // Up to "b", and with the kerning towards it.
  EXPECT_FLOAT_EQ(mText->GetStringWidthUTF8(s, s + 1, false, nullptr), 4);
  // With the flag set, the kerning between "a" and the "b" the range stops at is included: 4 - 1 =
  // 3.
  EXPECT_FLOAT_EQ(mText->GetStringWidthUTF8(s, s + 1, true, nullptr), 3);
  // A given style follows the tags.
  RndText::Style st = mText->GetStyle();
  mText->GetStringWidthUTF8("<sup>a", nullptr, false, &st);
  // The superscript is never closed, so the style handed back still has the reduced size, 5.6.
  EXPECT_FLOAT_EQ(st.size, 0.7f * 8);
  EXPECT_FLOAT_EQ(Send(mText, {S("get_string_width"), DataNode("ab")}).Float(), 7);

  std::vector<RndText::Line> lines;
  float w, h;
  // At half the size the wrap width holds what twice it holds at the text's own.
  mText->GetStringDimensions(w, h, lines, "the cat sat on a mat", 4);
  EXPECT_EQ(DumpLines(lines), "0,0 w=13 [the cat]\n0,-6 w=11 [sat on]\n0,-12 w=10 [a mat]\n");
  EXPECT_FLOAT_EQ(w, 13);
  // With leading 1.5 a line takes 6 units. The third line starts 12 down and its full 6 are
  // counted, which gives 18.
  EXPECT_FLOAT_EQ(h, 12 + 1.5f * 4);
}

// Lines are added one at a time into a text of fixed length 6, and each takes the next free slots.
// The steps build on each other: "la" uses slots 0 and 1, "mab" slots 2 to 4, and "x" the last
// one.
TEST_F(TextTest, BakedLinesFillAFixedLengthText) {
  mText->SetData(RndText::kTopLeft, "", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 6);
  RndText::Style style = mText->GetStyle();
  float width = 0;
  EXPECT_EQ(mText->AddLineUTF8(String("la "), 10, 5, style, &width, nullptr), 0);
  // The trailing space is not stored and takes no slot, though its advance still counts in the
  // width returned.
  EXPECT_STREQ(mText->Text(), "la");
  // Its glyphs and the space's advance.
  EXPECT_FLOAT_EQ(width, 2 + 4 + 2);
  const RndText::Line& l0 = mText->Lines()[0];
  EXPECT_EQ(l0.firstIndex, 0u);
  EXPECT_EQ(l0.endIndex, 2u);
  const RndMesh* m = mText->MeshInfos()[0].mesh;
  EXPECT_EQ(m->Verts().size(), 24) << "room for the fixed length";
  // The line is placed at x 10 and y 5, so its 8-unit glyphs span -3 to 5. The four slots not used
  // yet are parked at the origin.
  EXPECT_EQ(DumpQuads(m), "10..12/-3..5 12..16/-3..5 - - - -");

  bool pending = false;
  style.size = 4;
  EXPECT_EQ(mText->AddLineUTF8(String("mab"), 0, 0, style, nullptr, &pending), 1);
  EXPECT_TRUE(pending);
  EXPECT_EQ(mText->Lines()[1].firstIndex, 2u);
  // At size 4 the widths halve: "m" is 3, "a" is 2, and "b" moves back by 0.5 to start at 4.5.
  EXPECT_EQ(DumpQuads(m), "10..12/-3..5 12..16/-3..5 0..3/-4..0 3..5/-4..0 4.5..6.5/-4..0 -");
  // One byte is left: the next line is cut to it, and then nothing fits.
  EXPECT_EQ(mText->AddLineUTF8(String("xyz"), 0, -10, style, nullptr, nullptr), 2);
  EXPECT_STREQ(mText->Text(), "lamabx");
  // All six slots are taken, so no line is added and -1 comes back instead of an index.
  EXPECT_EQ(mText->AddLineUTF8(String("q"), 0, -20, style, nullptr, nullptr), -1);

  // Recolouring a line waits for SyncMeshes when asked to.
  pending = false;
  mText->UpdateLineColor(1, Cvn::Color(1, 0, 0, 1), &pending);
  EXPECT_TRUE(pending);
  EXPECT_EQ(mText->MeshInfos()[0].dirty, RndMesh::kSyncVerts);
  EXPECT_EQ(m->Verts()[8].color, Cvn::Color(1, 0, 0, 1));
  EXPECT_EQ(m->Verts()[4].color, Cvn::Color(1, 1, 1, 1));
  mText->SyncMeshes();
  EXPECT_EQ(mText->MeshInfos()[0].dirty, 0);
}

// A glyph's slot is counted within its own mesh. "b" is the third character of the line but the
// second quad of the main mesh, so recolouring by character position would miss it.
TEST_F(TextTest, BakedLinesOfTwoFontsRecolourTheirOwnGlyphs) {
  mText->SetData(RndText::kTopLeft, "", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 8);
  mText->AddLineUTF8(String("a\xC3\xA9" "b"), 0, 0, mText->GetStyle(), nullptr, nullptr);
  mText->UpdateLineColor(0, Cvn::Color(0, 0, 1, 1), nullptr);
  const RndMesh* main = mText->MeshInfos()[0].mesh;
  const RndMesh* accents = mText->MeshInfos()[1].mesh;
  // Each mesh has room for the full fixed length of 8, however few of the glyphs it draws. "b"
  // starts at 11, after 4 units of "a" and 7 of the accent in the other mesh.
  EXPECT_EQ(DumpQuads(main), "0..4/-8..0 11..15/-8..0 - - - - - -");
  EXPECT_EQ(DumpQuads(accents), "4..11/-8..0 - - - - - - -");
  EXPECT_EQ(main->Verts()[4].color, Cvn::Color(0, 0, 1, 1)) << "b's quad, the second of its mesh";
  EXPECT_EQ(accents->Verts()[0].color, Cvn::Color(0, 0, 1, 1));
  EXPECT_EQ(main->Verts()[8].color, Cvn::Color(1, 1, 1, 1)) << "an unused slot";
}

TEST_F(TextTest, TheSuperscriptScaleIsConfigured) {
  {
    ScopedConfig config("(rnd (text_superscript_scale 0.5))");
    // The scale is shared by all texts and read from the configuration when Init runs, so changing
    // the configuration alone would not be enough.
    RndText::Init();
    EXPECT_EQ(RndText::SuperscriptScale(), 0.5f);
  }
  ScopedConfig none("(rnd)");
  // Besides checking the default, this puts back the 0.7 that the expected numbers of the other
  // tests are built on.
  RndText::Init();
  EXPECT_EQ(RndText::SuperscriptScale(), 0.7f);
}

// Feeds the layout random strings and settings and checks only what must hold for all of them:
// meshes exist, faces stay within their vertices, and lines stay within the text. One text serves
// all rounds, so each starts from the lines and meshes the previous one left.
TEST_F(TextTest, AnyBytesLayOutSafely) {
  // The seed is fixed, so a failing round comes up again on the next run.
  Rand r(46);
  for (int round = 0; round < 300; round++) {
    std::string s;
    int n = r.Int(0, 80);
    for (int i = 0; i < n; i++) {
      const char pieces[] = "<>/ \n\tab\xC3\xA9\xE2\x82\xAC\xF0\x9F";
      // About one byte in four is drawn from 1 to 255. Zero is left out because it would end the
      // string early, and the - 1 keeps the array's own terminator out for the same reason. The
      // pieces end in two bytes that begin a four-byte character and never finish it.
      s += r.Int(0, 4) == 0 ? char(r.Int(1, 256)) : pieces[r.Int(0, sizeof(pieces) - 1)];
    }
    for (const char* tag : {"<sup>", "</sup>", "<color 300 -5 99999999999 7", "<nobreak>", "<it>"}) {
      // The position may equal the string's length, so a tag can also land at the very end or
      // inside a multi-byte character or another tag.
      if (r.Int(0, 3) == 0) s.insert(size_t(r.Int(0, int(s.size()) + 1)), tag);
    }
    // Drawn in order, a statement each: a call's arguments run in the compiler's order.
    const auto align = RndText::Alignment(r.Int(0, 0x80));
    RndFont* font = r.Int(0, 4) ? mMain : mMono;
    const float leading = r.Float(0, 2);
    const float wrap = r.Int(0, 3) ? r.Float(-5, 60) : 0;
    const float size = r.Float(0, 16), italics = r.Float(-1, 1);
    const bool markup = r.Int(0, 2) == 0;
    const auto caps = RndText::CapsMode(r.Int(0, 3));
    const int fixed = r.Int(0, 3) ? 0 : r.Int(1, 20);
    mText->SetData(align, s.c_str(), font, leading, wrap, size, italics, Cvn::Color(1, 1, 1, 1), markup, caps, fixed);
    int quads = 0;
    for (const RndText::MeshInfo& info : mText->MeshInfos()) {
      ASSERT_TRUE(info.mesh);
      quads = info.mesh->Verts().size() / 4;
      // A fixed-length text keeps exactly that many quads in each of its meshes, used or not.
      if (mText->FixedLength()) { EXPECT_EQ(quads, mText->FixedLength()); }
      for (const RndMesh::Face& f : info.mesh->Faces()) ASSERT_TRUE(info.mesh->FaceInRange(f));
    }
    for (const RndText::Line& l : mText->Lines()) {
      ASSERT_LE(l.start, l.end);
      ASSERT_GE(l.start, mText->Text());
      // The bounds come from the stored text, not from s, because case changes and the fixed
      // length can make the two differ.
      ASSERT_LE(l.end, mText->Text() + std::strlen(mText->Text()));
    }
  }
}

TEST_F(TextTest, AHugeStringDrawsAsManyGlyphsAsAMeshCanIndex) {
  std::string s(RndText::kMaxQuads + 100, 'a');
  mText->SetData(RndText::kTopLeft, s.c_str(), mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false,
                 RndText::kCapsModeNone, 0);
  // The 100 characters over the limit get no quads; the mesh stops at four vertices for each of
  // kMaxQuads glyphs.
  EXPECT_EQ(mText->MeshInfos()[0].mesh->Verts().size(), 4 * RndText::kMaxQuads);
  mText->SetFixedLength(1 << 30);
  // The length is held to the limit. Unclamped, 2^30 quads would need 2^32 vertices, more than a
  // 32-bit count can hold.
  EXPECT_EQ(mText->FixedLength(), RndText::kMaxQuads);
}

namespace {
// A mesh that lets go of its arrays once they are synced, as the console's meshes do, and keeps
// how many faces it last heard of.
class DroppingMesh : public RndMesh {
 public:
  static Cvn::Object* NewObject() { return new DroppingMesh; }
  void OnSync(int bits) override {
    // The base class runs first, while the arrays still hold what is to be synced; they are
    // emptied afterwards.
    RndMesh::OnSync(bits);
    // The count is taken only when faces are part of the sync, so a sync of vertices alone does
    // not overwrite it.
    if (bits & kSyncFaces) mFacesSynced = int(Faces().size());
    Verts().resize(0, true);
    Faces().clear();
  }
  // Starts at -1 so that "no face sync yet" differs from a sync of no faces.
  int mFacesSynced = -1;
};
}  // namespace

// A text whose mesh has emptied its arrays cannot tell from them that glyphs are still on show.
// Going empty must sync the faces all the same, or the old glyphs would stay.
TEST_F(TextTest, ATextGoneEmptyClearsTheGlyphsAMeshLetGoOf) {
  Cvn::Object::RegisterFactory(Symbol("Mesh"), DroppingMesh::NewObject);
  RndText* t = Make<RndText>("dropping");
  t->SetData(RndText::kTopLeft, "abc", mMain, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 0);
  auto* m = dynamic_cast<DroppingMesh*>(t->MeshInfos()[0].mesh);
  // The usual factory is put back before the assertion below, which may leave the test early, so
  // later tests get ordinary meshes either way.
  REGISTER_OBJ_FACTORY(RndMesh);
  ASSERT_NE(m, nullptr);
  // A glyph is two faces, so "abc" makes 6 here and "ab" makes 4 at the end.
  EXPECT_EQ(m->mFacesSynced, 6);
  t->SetText("");
  EXPECT_EQ(m->mFacesSynced, 0);
  t->SetText("ab");
  EXPECT_EQ(m->mFacesSynced, 4);
}

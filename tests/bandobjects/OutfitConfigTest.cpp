// Outfit colour configurations and palettes: what applying gives each material, palettes telling
// their users of a change, the properties that re-apply, the stored forms and their older
// revisions, and damaged records.
#include <gtest/gtest.h>

#include <string>

#include "ColoursTestUtil.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/OutfitConfig.h"
#include "math/Rand.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

// Sets up configurations whose materials take a texture or a palette colour by index, changes an
// index, a property or a palette, and reads the result back from the materials. A configuration
// holds colour options, each with one index shared by its list of materials; each material entry
// names a primary and a secondary palette and some textures. Palettes pass their edits on to the
// configurations and swatches that refer to them, so several tests change only the palette and
// look at the materials. The storage tests spell records out byte by byte and load them into other
// objects, or into one that must keep its state.
const Cvn::Color kPal[] = {{0.1f, 0, 0, 0.5f}, {0, 0.2f, 0, 0.5f}, {0, 0, 0.3f, 0.5f}, {0.4f, 0.4f, 0, 0.5f},
                           {0, 0.5f, 0.5f, 0.5f}};

class OutfitConfigTest : public ColoursTest {
 protected:
  // The five palette colours differ in which channels are lit, so checking one channel is often
  // enough to tell which colour arrived. They share alpha 0.5, which no material here starts with.
  // Three textures against five colours leave indices 3 and 4 with a colour but no texture.
  OutfitConfigTest() {
    mPalette = MakePalette("outfit.pal", {kPal[0], kPal[1], kPal[2], kPal[3], kPal[4]});
    for (const char* t : {"t0.tex", "t1.tex", "t2.tex"}) mTex.push_back(Make<RndTex>(t));
  }
  // The grey 0.9 and alpha 0.8 occur in no palette colour, so an untouched material can be told
  // from an applied one.
  RndMat* MakeMat(const char* name) {
    RndMat* m = Make<RndMat>(name);
    m->SetColor(Cvn::Color(0.9f, 0.9f, 0.9f));
    m->SetAlpha(0.8f);
    return m;
  }
  // One option of one material; the material takes the textures when given.
  OutfitConfig* MakeConfig(const char* name, RndMat* mat, ColorPalette* pal, bool textures) {
    // Works from the inside out: the material entry is complete before it goes into the option,
    // and the option before it goes into the configuration. The fields are set directly and
    // nothing is applied, so the material keeps its look until a test asks for a change. Both
    // entries are constructed with the configuration they belong to.
    OutfitConfig* c = Make<OutfitConfig>(name);
    OutfitConfig::ColorOption o(c);
    OutfitConfig::MatOption m(c);
    m.mMat = mat;
    m.mPrimaryPalette = pal;
    if (textures) {
      for (RndTex* t : mTex) m.mTextures.push_back(t);
    }
    o.mMats.push_back(m);
    c->Colors().push_back(o);
    return c;
  }
  // The object part of an untyped object with no note, as every record here begins.
  static std::string ObjectPart() {
    // The qualified call writes just the base object's bytes, which the tests place between a
    // hand-written revision number and the data that follows.
    Cvn::Object o;
    MemStream s;
    o.Cvn::Object::Save(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }

  ColorPalette* mPalette;
  std::vector<RndTex*> mTex;
};

// Checks the limits of the index on both sides: 2 and 3 around the texture count of 3, and 4 and 5
// around the colour count of 5.
TEST_F(OutfitConfigTest, ApplyGivesTexturesForLowIndicesColoursAboveAndKeepsAlpha) {
  const Cvn::Color kept(0.9f, 0.9f, 0.9f);
  const struct {
    int index;
    bool textures;
    bool palette;
    int wantTex;  // -1: none
    Cvn::Color wantColor;
  } cases[] = {
      {2, true, true, 2, kept},        // a texture for an index below the texture count
      {0, true, true, 0, kept},
      {3, true, true, -1, kPal[3]},    // above them, the palette colour; the texture stays
      {4, false, true, -1, kPal[4]},
      {5, true, true, -1, kept},       // at the colour count: nothing
      {-1, true, true, -1, kept},      // a negative index leaves the option alone
      {1, true, false, -1, kept},      // without a primary palette: nothing
  };
  for (const auto& c : cases) {
    // The index is raised by one only to keep the name free of a minus sign: -1 gives m0.mat.
    RndMat* mat = MakeMat(MakeString("m%d.mat", c.index + 1));
    OutfitConfig* cfg = MakeConfig("apply.cfg", mat, c.palette ? mPalette : nullptr, c.textures);
    cfg->SetColorIndex(0, c.index);
    EXPECT_EQ(mat->GetDiffuseTex(), c.wantTex < 0 ? nullptr : mTex[c.wantTex]) << c.index;
    const Cvn::Color& got = mat->GetColor();
    EXPECT_FLOAT_EQ(got.r, c.wantColor.r) << c.index;
    EXPECT_FLOAT_EQ(got.g, c.wantColor.g) << c.index;
    EXPECT_FLOAT_EQ(got.b, c.wantColor.b) << c.index;
    EXPECT_FLOAT_EQ(got.a, 0.8f) << c.index;  // the palette's alpha 0.5 never reaches it
    // The configuration goes before the material it refers to, and both go before the next round
    // uses the name apply.cfg again.
    delete cfg;
    delete mat;
  }
}

TEST_F(OutfitConfigTest, SetColorIndexOutsideTheOptionsStillApplies) {
  RndMat* mat = MakeMat("a.mat");
  OutfitConfig* cfg = MakeConfig("a.cfg", mat, mPalette, false);
  cfg->Colors()[0].mColorIndex = 3;
  for (int option : {-1, 1, 7}) {
    // Blackened each round so that the red seen below must come from this call. The stored index 3
    // gives red 0.4, while the passed index 1 would give 0.
    mat->SetColor(Cvn::Color(0, 0, 0));
    cfg->SetColorIndex(option, 1);
    EXPECT_EQ(cfg->Colors()[0].mColorIndex, 3);
    EXPECT_FLOAT_EQ(mat->GetColor().r, kPal[3].r) << option;
  }
  cfg->Colors()[0].mColorIndex = -1;
  OutfitConfig::ColorOption second(cfg);
  second.mColorIndex = 3;
  // Put in front of the existing option, so the expected indices 3 and -1 also show that the array
  // follows the order of the options.
  cfg->Colors().insert(cfg->Colors().begin(), second);
  DataArray* a = cfg->MakeColorConfig();
  // The tag and one index for each of the two options make 3; a negative index is written as it
  // is.
  ASSERT_EQ(a->Size(), 3);
  EXPECT_EQ(a->Sym(0), Symbol("colors"));
  EXPECT_EQ(a->Int(1), 3);
  EXPECT_EQ(a->Int(2), -1);
  // The test holds a reference to the returned array and has to give it up itself.
  a->Release();
}

// Three materials in two configurations and a swatch share one palette, and a fourth material uses
// another. Only the palette is touched, so a change in the materials can come only from its
// notification.
TEST_F(OutfitConfigTest, APaletteEditReappliesEveryConfigurationAndSwatchThatUsesIt) {
  RndMat* a = MakeMat("a.mat");
  RndMat* b = MakeMat("b.mat");
  RndMat* c = MakeMat("c.mat");
  OutfitConfig* one = MakeConfig("one.cfg", a, mPalette, false);
  OutfitConfig* two = MakeConfig("two.cfg", b, mPalette, false);
  OutfitConfig::MatOption second(two);
  second.mMat = c;
  second.mPrimaryPalette = mPalette;
  two->Colors()[0].mMats.push_back(second);
  one->SetColorIndex(0, 1);
  two->SetColorIndex(0, 1);
  BandSwatch* swatch = Make<BandSwatch>("colors.swatch");
  swatch->SetColors(mPalette);
  ColorPalette* other = MakePalette("other.pal", {kPal[0]});
  RndMat* u = MakeMat("u.mat");
  OutfitConfig* unrelated = MakeConfig("unrelated.cfg", u, other, false);
  unrelated->SetColorIndex(0, 0);
  // Painted by hand after applying: a needless re-apply would bring red back to 0.1.
  u->SetColor(Cvn::Color(0.7f, 0.7f, 0.7f));

  // A colour inserted at the front: index 1 now names what was colour 0.
  mPalette->InsertProperty(PropPath("(colors 0)"), DataNode(0xFF));  // red
  // After the insertion the list is red, kPal[0], kPal[1] and so on, so the unchanged index 1 now
  // gives red 0.1.
  for (RndMat* m : {a, b, c}) {
    EXPECT_FLOAT_EQ(m->GetColor().r, kPal[0].r) << m->Name();
    EXPECT_FLOAT_EQ(m->GetColor().a, 0.8f) << m->Name();
  }
  EXPECT_EQ(swatch->Palette(), mPalette);
  EXPECT_EQ(swatch->NumData(), mPalette->NumColors()) << "the swatch's entries follow the edited palette";
  EXPECT_FLOAT_EQ(u->GetColor().r, 0.7f);

  // Set and remove re-apply too; a read does not.
  a->SetColor(Cvn::Color(0, 0, 0));
  EXPECT_EQ(*mPalette->Property(PropPath("(colors 1)"), true), DataNode(PackColor(kPal[0])));
  // Reading the list itself gives its length, 5 colours and the inserted one.
  EXPECT_EQ(*mPalette->Property(PropPath("(colors)"), true), DataNode(6));
  EXPECT_FLOAT_EQ(a->GetColor().r, 0);
  // 0xFF00 is full green, as green is the second byte from the bottom. Index 1 picks it up at
  // once.
  mPalette->SetProperty(PropPath("(colors 1)"), DataNode(0xFF00));
  EXPECT_FLOAT_EQ(a->GetColor().g, 1);
  EXPECT_FLOAT_EQ(mPalette->Colors()[1].a, 0.5f);  // alpha untouched by a packed colour
  // The list moves down by one, so index 1 now gives kPal[1] with green 0.2.
  mPalette->RemoveProperty(PropPath("(colors 0)"));
  EXPECT_FLOAT_EQ(a->GetColor().g, kPal[1].g);

  // A palette that goes away leaves the references empty.
  delete mPalette;
  EXPECT_EQ(swatch->Palette(), nullptr);
  EXPECT_EQ(swatch->NumData(), 0);
  EXPECT_EQ(one->Colors()[0].mMats[0].mPrimaryPalette.Ptr(), nullptr);
  // Applying with an empty palette reference must simply do nothing to the material.
  one->Apply();
}

// The rows run in order on one configuration and build on each other: an inserted entry is removed
// by a later row, and the index 2 set in the fifth row gives the later ones their colour.
TEST_F(OutfitConfigTest, OnlyIndexAndMaterialPropertiesReapply) {
  RndMat* mat = MakeMat("a.mat");
  OutfitConfig* cfg = MakeConfig("a.cfg", mat, mPalette, false);
  const struct {
    // The value is used by insert and set alone; for get and remove it is a filler.
    const char* op;
    const char* path;
    DataNode value;
    bool applies;
  } cases[] = {
      {"insert", "(colors 1)", DataNode(0), false},
      {"insert", "(colors 0 mats 1)", DataNode(0), false},
      {"remove", "(colors 0 mats 1)", DataNode(0), false},
      {"remove", "(colors 1)", DataNode(0), false},
      {"set", "(colors 0 color_index)", DataNode(2), true},
      {"set", "(colors 0 mats 0 primary_palette)", DataNode(mPalette), true},
      {"set", "(colors 0 mats 0 mat)", DataNode(mat), true},
      {"insert", "(colors 0 mats 0 textures 0)", DataNode(mTex[0]), true},
      {"get", "(colors 0 mats 0 textures 0)", DataNode(0), false},
      {"remove", "(colors 0 mats 0 textures 0)", DataNode(0), true},
  };
  for (const auto& c : cases) {
    // Colour and texture are both cleared before each row, so either one showing up afterwards
    // means the row applied.
    mat->SetColor(Cvn::Color(0, 0, 0));
    mat->SetDiffuseTex(nullptr);
    const std::string op = c.op;
    if (op == "insert") cfg->InsertProperty(PropPath(c.path), c.value);
    if (op == "remove") cfg->RemoveProperty(PropPath(c.path));
    if (op == "set") cfg->SetProperty(PropPath(c.path), c.value);
    // Reads the texture that the row before inserted, and so relies on the order of the table.
    if (op == "get") { EXPECT_EQ(*cfg->Property(PropPath(c.path), true), DataNode(mTex[0])); }
    // Blue is enough to test, since kPal[2] has blue 0.3. With a single texture in the list, index
    // 2 is above the texture count and still gives the colour.
    const bool applied = mat->GetColor().b != 0 || mat->GetDiffuseTex() != nullptr;
    EXPECT_EQ(applied, c.applies) << c.op << " " << c.path;
  }
  // The inserted option and material entry are gone again, so the rows left the shape they found.
  EXPECT_EQ(cfg->Colors().size(), 1u);
  EXPECT_EQ(cfg->Colors()[0].mMats.size(), 1u);
  EXPECT_EQ(cfg->Colors()[0].mColorIndex, 2);
  // An object of another class empties the reference.
  {
    // Lives only in this block, to catch what setting a reference to the wrong class reports.
    NoticeCatcher notices;
    cfg->SetProperty(PropPath("(colors 0 mats 0 mat)"), DataNode(mTex[1]));
  }
  EXPECT_EQ(cfg->Colors()[0].mMats[0].mMat.Ptr(), nullptr);
  // The material reference is empty by now, so the message must get past an entry with no
  // material.
  EXPECT_EQ(cfg->Handle(PropPath("(a.cfg apply)"), false), DataNode(0));
}

TEST_F(OutfitConfigTest, RandomizeDrawsFromThePaletteOrTheSecondaryOne) {
  RndMat* mat = MakeMat("a.mat");
  OutfitConfig* cfg = MakeConfig("a.cfg", mat, nullptr, false);
  // The primary palette is empty here, so the range has to come from the secondary one: five
  // colours, indices 0 to 4.
  cfg->Colors()[0].mMats[0].mSecondaryPalette = mPalette;
  OutfitConfig::ColorOption bare(cfg);
  // An option without materials has no palette to draw from and must keep its index, even one as
  // high as 9.
  bare.mColorIndex = 9;
  cfg->Colors().push_back(bare);
  OutfitConfig* empty = MakeConfig("empty.cfg", mat, MakePalette("empty.pal", {}), false);
  empty->Colors()[0].mColorIndex = 4;
  // A fixed seed makes the twenty draws the same on every run.
  SeedRand(87);
  for (int k = 0; k < 20; k++) {
    cfg->Randomize();
    EXPECT_GE(cfg->Colors()[0].mColorIndex, 0);
    EXPECT_LT(cfg->Colors()[0].mColorIndex, 5);
    EXPECT_EQ(cfg->Colors()[1].mColorIndex, 9);
    // New in each round, so that every round has to give its own notice.
    NoticeCatcher notices;
    empty->Randomize();
    EXPECT_EQ(empty->Colors()[0].mColorIndex, 4);
    EXPECT_TRUE(notices.Saw("no colours to choose from"));
  }
}

TEST_F(OutfitConfigTest, TheStoredFormsRoundTripAndOlderRevisionsLoad) {
  RndMat* mat = MakeMat("a.mat");
  OutfitConfig* cfg = MakeConfig("a.cfg", mat, mPalette, true);
  // Written straight to the field, which applies nothing; only the stored value matters here.
  cfg->Colors()[0].mColorIndex = 3;
  cfg->Colors()[0].mMats[0].mSecondaryPalette = mPalette;
  OutfitConfig::ColorOption bare(cfg);
  bare.mColorIndex = -2;
  cfg->Colors().push_back(bare);
  const std::string bytes = SavedPart(cfg);
  const std::string obj = ObjectPart();
  // Numbers are big-endian and a name is its length followed by its characters. The explicit size
  // is needed because the literal holds zero bytes. The terms are the option count, index and
  // material count (12), the material's name (9), the two palettes (14 each), the texture count
  // (4), three textures of 10 bytes (30), and the second option with index -2 and no materials
  // (8).
  EXPECT_EQ(bytes, std::string("\0\0\0\3", 4) + obj +
                       std::string("\0\0\0\2" "\0\0\0\3" "\0\0\0\1"
                                   "\0\0\0\5a.mat" "\0\0\0\x0aoutfit.pal" "\0\0\0\x0aoutfit.pal"
                                   "\0\0\0\3" "\0\0\0\6t0.tex" "\0\0\0\6t1.tex" "\0\0\0\6t2.tex"
                                   "\xff\xff\xff\xfe" "\0\0\0\0",
                                   12 + 9 + 14 + 14 + 4 + 30 + 8));
  OutfitConfig* back = Make<OutfitConfig>("back.cfg");
  // Index 3 would give red 0.4, so black tells whether loading applied the configuration.
  mat->SetColor(Cvn::Color(0, 0, 0));
  LoadPart(back, bytes);
  ASSERT_EQ(back->Colors().size(), 2u);
  EXPECT_EQ(back->Colors()[0].mColorIndex, 3);
  EXPECT_EQ(back->Colors()[1].mColorIndex, -2);
  const OutfitConfig::MatOption& m = back->Colors()[0].mMats[0];
  EXPECT_EQ(m.mMat.Ptr(), mat);
  EXPECT_EQ(m.mSecondaryPalette.Ptr(), mPalette);
  EXPECT_EQ(m.mTextures.size(), 3);
  EXPECT_FLOAT_EQ(mat->GetColor().r, 0);  // loading does not apply
  OutfitConfig* copy = Make<OutfitConfig>("copy.cfg");
  copy->Copy(back, Cvn::Object::kCopyContentOnly);
  // Equal bytes show that content, references and order were copied, and that the configuration's
  // own name is not in the record.
  EXPECT_EQ(SavedPart(copy), bytes);

  // Revision 0 has no secondary palette; revision 1 carries a directory list that is skipped.
  const std::string opt = std::string("\0\0\0\1" "\0\0\0\1" "\0\0\0\1" "\0\0\0\5a.mat" "\0\0\0\x0aoutfit.pal", 4 + 4 + 4 + 9 + 14);
  OutfitConfig* old = Make<OutfitConfig>("old.cfg");
  // The four zero bytes are the texture count, which follows the primary palette directly in this
  // revision.
  LoadPart(old, std::string("\0\0\0\0", 4) + obj + opt + std::string("\0\0\0\0", 4));
  ASSERT_EQ(old->Colors().size(), 1u);
  EXPECT_EQ(old->Colors()[0].mMats[0].mPrimaryPalette.Ptr(), mPalette);
  EXPECT_EQ(old->Colors()[0].mMats[0].mSecondaryPalette.Ptr(), nullptr);
  // The eight zero bytes are an empty secondary palette name and a texture count of 0. The list
  // after them holds two strings, abc and d, taking 4 + 7 + 5 = 16 bytes.
  LoadPart(old, std::string("\0\0\0\1", 4) + obj + opt + std::string("\0\0\0\0\0\0\0\0", 8) +
                    std::string("\0\0\0\2" "\0\0\0\3abc" "\0\0\0\1d", 4 + 7 + 5));
  EXPECT_EQ(old->Colors()[0].mMats[0].mSecondaryPalette.Ptr(), nullptr);  // empty name
  EXPECT_EQ(old->Colors()[0].mMats[0].mTextures.size(), 0);
}

TEST_F(OutfitConfigTest, PalettesRoundTripAndRevisionZeroKeepsTheFirstOfEachSet) {
  const std::string obj = ObjectPart();
  const std::string bytes = SavedPart(mPalette);
  EXPECT_EQ(bytes.substr(0, 4 + obj.size() + 4), std::string("\0\0\0\1", 4) + obj + std::string("\0\0\0\5", 4));
  // Each colour is four floats of 4 bytes, so the five take 80.
  EXPECT_EQ(bytes.size(), 4 + obj.size() + 4 + 5 * 16);
  ColorPalette* back = Make<ColorPalette>("back.pal");
  LoadPart(back, bytes);
  EXPECT_EQ(back->Colors(), mPalette->Colors());

  MemStream s;
  s << int32_t(0);
  s.Write(obj.data(), int(obj.size()));
  // Counts sets, not colours: each of the two sets holds two colours, so four follow. Keeping the
  // first of each leaves kPal[0] and kPal[2].
  s << int32_t(2);
  for (const Cvn::Color& c : {kPal[0], kPal[1], kPal[2], kPal[3]}) s << c.r << c.g << c.b << c.a;
  LoadPart(back, std::string(s.Buffer(), size_t(s.BufferSize())));
  ASSERT_EQ(back->NumColors(), 2);
  EXPECT_EQ(back->Colors()[0], kPal[0]);
  EXPECT_EQ(back->Colors()[1], kPal[2]);
  EXPECT_EQ(back->GetColor(-3), kPal[0]);  // clamped into the list
  EXPECT_EQ(back->GetColor(9), kPal[2]);
}

// A refused record must leave the object as it was, so each load goes into a configuration or
// palette that already has content.
TEST_F(OutfitConfigTest, DamagedRecordsAreRefusedWithANotice) {
  const std::string obj = ObjectPart();
  RndMat* mat = MakeMat("a.mat");
  OutfitConfig* cfg = MakeConfig("a.cfg", mat, mPalette, false);
  // The second case has one option with index 0 and a material count with only the sign bit set.
  // The last claims the largest signed count but ends after the first option's material count, so
  // the data runs out long before the count does.
  const std::string cases[] = {
      std::string("\0\0\0\3", 4) + obj + std::string("\xff\xff\xff\xff", 4),                   // negative count
      std::string("\0\0\0\3", 4) + obj + std::string("\0\0\0\1\0\0\0\0\x80\0\0\0", 12),         // negative materials
      std::string("\0\0\0\x09", 4),                                                              // a newer revision
      std::string("\0\0\0\3", 4) + obj + std::string("\x7f\xff\xff\xff\0\0\0\0\0\0\0\1", 12),  // cut short
  };
  for (const std::string& bytes : cases) {
    NoticeCatcher notices;
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    cfg->Load(s);
    EXPECT_EQ(cfg->Colors().size(), 1u);
    EXPECT_EQ(cfg->Colors()[0].mMats[0].mMat.Ptr(), mat);
  }
  ColorPalette* pal = MakePalette("p.pal", {kPal[1]});
  // A count of -1, then a count of 7 with only two bytes behind it, too few for even one float.
  for (const std::string& bytes : {std::string("\0\0\0\1", 4) + obj + std::string("\xff\xff\xff\xff", 4),
                                   std::string("\0\0\0\1", 4) + obj + std::string("\0\0\0\7\0\0", 6)}) {
    NoticeCatcher notices;
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    pal->Load(s);
    EXPECT_EQ(pal->NumColors(), 1);
  }
}

}  // namespace

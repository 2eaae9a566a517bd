// Composite characters' flags and stored form: the default flags and their text, what Enter
// keeps, the current revision saved and loaded back (without the head-to-head bits), older
// revisions written by hand at the root and inside another directory, and copies.
#include <gtest/gtest.h>

#include <string>

#include "CompositeTestUtil.h"
#include "util/MemStream.h"

namespace {

constexpr uint32_t kCompositeEnd = 0xC0FFEE11;

std::string CompositeSaved(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

class CompositeFileTest : public CompositeTest {
 protected:
  // The two load steps over the bytes, which they must read to the end.
  void LoadRecord(CompositeCharacter* c, const std::string& bytes) {
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s << kCompositeEnd;
    s.Seek(0, BinStream::kSeekBegin);
    c->PreLoad(s);
    c->PostLoad(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, kCompositeEnd) << "the record was not read to its end";
  }
  // A record of revision rev: the character part a plain character in the same place writes,
  // then the fields tail writes.
  template <class Tail>
  std::string OldRecord(int rev, ObjectDir* parent, Tail tail) {
    Character plain;
    plain.SetName(parent ? "c" : "player_guitar", parent ? parent : &plain);
    MemStream s;
    s << uint32_t(rev);
    plain.Save(s);
    tail(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }
  // The colour block of revisions 9 to 13: indices, palette names, flags, gender, tattoo palette.
  static void ColourBlock(BinStream& s, int flags) {
    s << int32_t(1) << "skin.pal" << int32_t(2) << "" << int32_t(0) << int32_t(flags) << Symbol("female") << "";
  }
};

TEST_F(CompositeFileTest, ANewCharacterPlaysBangerMediumAndNamesItsBits) {
  EXPECT_EQ(Send(mChar, {S("get_play_flags")}).Int(), 1056);
  const struct {
    int flags;
    const char* text;
  } cases[] = {
      {0x420, "BANG|MED"},
      {0, "0x0"},
      {0x1001, "IR|0x1"},
      {int(0x80000000u), "USEINCOOP"},
      {0x7F000 | 0xF00 | 0x70 | 0x300000, "IR|I|IX|PM|P|PX|S|ROCK|DRAM|BANG|SPAZ|SLOW|MED|FAST|GUITAR|BASS"},
      {0x80420, "BANG|MED|0x80000"},
      {0x60000000, "H2HLEFT|H2HRIGHT"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Send(mChar, {S("flag_string"), c.flags}).Str(), c.text) << std::hex << c.flags;
  EXPECT_STREQ(CompositeCharacter::AttitudeString(0x800), "spazz");
  EXPECT_STREQ(CompositeCharacter::TempoString(0x70), "all");
  EXPECT_STREQ(CompositeCharacter::TempoString(0x30), "");
}

TEST_F(CompositeFileTest, EnterKeepsOnlyTheAttitudeTempoAndFaceBits) {
  mChar->SetPlayFlags(0x400 | 0x20 | 0x4000 | 0x300000 | int(0xE0000000u));
  mChar->Enter();
  EXPECT_EQ(mChar->PlayFlags(), 0x420);
  mChar->SetPlayFlags(0x80420 | 0x1000);
  mChar->Enter();
  EXPECT_EQ(mChar->PlayFlags(), 0x80420);
  EXPECT_TRUE(mChar->ForceVertical());
  EXPECT_FALSE(mChar->ForcePoll());
}

TEST_F(CompositeFileTest, TheCurrentRevisionLoadsBackWithoutTheHeadToHeadBits) {
  ColorPalette* skin = MakePalette("skin.pal", {{1, 0, 0}, {0, 1, 0}});
  ColorPalette* eyes = MakePalette("eyes.pal", {{0, 0, 1}});
  ColorPalette* tattoo = MakePalette("tattoo.pal", {{1, 1, 1}, {0, 0, 0}});
  RndTex* shader = Make<RndTex>("skin_shader.tex");
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(skin));
  mChar->SetProperty(Symbol("eye_color_palette"), DataNode(eyes));
  mChar->SetProperty(Symbol("skin_tattoo_palette"), DataNode(tattoo));
  mChar->SetProperty(Symbol("skin_shader"), DataNode(shader));
  mChar->SetProperty(Symbol("skin_color_index"), DataNode(1));
  mChar->SetProperty(Symbol("eyebrow_color_index"), DataNode(3));
  mChar->SetProperty(Symbol("gender"), DataNode("female"));
  mChar->SetProperty(Symbol("clip_mode"), DataNode(4));
  mChar->SetProperty(Symbol("prefab_name"), DataNode("rock_girl"));
  mChar->SetProperty(Symbol("height"), DataNode(0.25f));
  mChar->SetProperty(Symbol("weight"), DataNode(0.75f));
  Send(mChar, {S("set_h2h_location"), 1});
  Send(mChar, {S("set_h2h_mode"), 1});
  EXPECT_EQ(mChar->PlayFlags(), int(0xC0000420u));

  CompositeCharacter* back = MakeRoot<CompositeCharacter>("player_guitar");
  // The palettes the names refer to, in the loading character's own directory.
  MakePalette("skin.pal", {{1, 0, 0}, {0, 1, 0}}, back);
  MakePalette("eyes.pal", {{0, 0, 1}}, back);
  MakePalette("tattoo.pal", {{1, 1, 1}, {0, 0, 0}}, back);
  Make<RndTex>("skin_shader.tex", back);
  LoadRecord(back, CompositeSaved(mChar));
  EXPECT_EQ(back->PlayFlags(), 0x420);
  EXPECT_EQ(back->SkinColorIndex(), 1);
  EXPECT_EQ(back->EyebrowColorIndex(), 3);
  EXPECT_STREQ(back->SkinPalette() ? back->SkinPalette()->Name() : "", "skin.pal");
  EXPECT_NE(back->SkinPalette(), skin) << "names resolve in the loading character's directory";
  EXPECT_STREQ(back->EyePalette() ? back->EyePalette()->Name() : "", "eyes.pal");
  EXPECT_STREQ(back->SkinTattooPalette() ? back->SkinTattooPalette()->Name() : "", "tattoo.pal");
  EXPECT_EQ(back->Property(Symbol("skin_shader"), true)->GetObj(), back->FindObject("skin_shader.tex", false));
  EXPECT_EQ(back->Gender(), Symbol("female"));
  EXPECT_EQ(back->ClipMode(), 4);
  EXPECT_EQ(back->PrefabName(), Symbol("rock_girl"));
  EXPECT_FLOAT_EQ(back->Height(), 0.25f);
  EXPECT_FLOAT_EQ(back->Weight(), 0.75f);
  EXPECT_EQ(CompositeSaved(back), CompositeSaved(mChar)) << "saving again gives the same bytes";

  CompositeCharacter* copy = MakeRoot<CompositeCharacter>("copy");
  copy->Copy(mChar, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->PlayFlags(), int(0xC0000420u)) << "a copy keeps every bit";
  EXPECT_EQ(copy->SkinPalette(), skin);
  EXPECT_FLOAT_EQ(copy->Height(), 0.25f);
}

TEST_F(CompositeFileTest, OlderRevisionsLoadTheFieldsTheyHeld) {
  // Revision 3 at the root: a skin colour only; the flags become rocker, the gender male.
  CompositeCharacter* r3 = MakeRoot<CompositeCharacter>("player_guitar");
  MakePalette("skin.pal", {{1, 0, 0}, {0, 1, 0}}, r3);
  r3->SetGender(Symbol("female"));
  LoadRecord(r3, OldRecord(3, nullptr, [](BinStream& s) { s << int32_t(1) << "skin.pal"; }));
  EXPECT_EQ(r3->PlayFlags(), 0x100);
  EXPECT_EQ(r3->Gender(), Symbol("male"));
  EXPECT_EQ(r3->SkinColorIndex(), 1);
  EXPECT_NE(r3->SkinPalette(), nullptr);

  // Revision 10: the frozen byte, no clip mode; flags before 11 gain the tempo bit, and banger
  // when they name no attitude.
  const struct {
    int stored, loaded;
  } r10[] = {{0x20, 0x430}, {0x220, 0x230}};
  for (const auto& c : r10) {
    CompositeCharacter* ch = MakeRoot<CompositeCharacter>("player_guitar");
    ch->SetClipMode(5);
    LoadRecord(ch, OldRecord(10, nullptr, [&](BinStream& s) {
                 s << true;
                 ColourBlock(s, c.stored);
               }));
    EXPECT_EQ(ch->PlayFlags(), c.loaded) << std::hex << c.stored;
    EXPECT_EQ(ch->ClipMode(), 0);
    EXPECT_TRUE(ch->Frozen());
    EXPECT_EQ(ch->Gender(), Symbol("female"));
    EXPECT_EQ(ch->EyeColorIndex(), 2);
  }

  // Revision 12's clip modes above 1 moved up by one; 11 had none.
  const struct {
    int rev, stored, mode;
  } modes[] = {{12, 2, 3}, {12, 1, 1}, {12, 4, 5}, {13, 2, 2}};
  for (const auto& m : modes) {
    CompositeCharacter* ch = MakeRoot<CompositeCharacter>("player_guitar");
    LoadRecord(ch, OldRecord(m.rev, nullptr, [&](BinStream& s) {
                 s << false << int32_t(m.stored);
                 ColourBlock(s, 0x420);
               }));
    EXPECT_EQ(ch->ClipMode(), m.mode) << "revision " << m.rev << " stored " << m.stored;
  }
  CompositeCharacter* r11 = MakeRoot<CompositeCharacter>("player_guitar");
  r11->SetClipMode(3);
  LoadRecord(r11, OldRecord(11, nullptr, [&](BinStream& s) {
               s << false;
               ColourBlock(s, 0x420);
             }));
  EXPECT_EQ(r11->ClipMode(), 0);
}

TEST_F(CompositeFileTest, InsideAnotherDirectoryOldRevisionsHoldNoColours) {
  RndDir* scene = MakeRoot<RndDir>("scene");
  // Revisions 3 and 10 inside another file's directory: the constructor's flags stay.
  CompositeCharacter* r3 = Make<CompositeCharacter>("r3", scene);
  LoadRecord(r3, OldRecord(3, scene, [](BinStream&) {}));
  EXPECT_EQ(r3->PlayFlags(), 0x420);
  CompositeCharacter* r10 = Make<CompositeCharacter>("r10", scene);
  LoadRecord(r10, OldRecord(10, scene, [](BinStream& s) { s << false; }));
  EXPECT_EQ(r10->PlayFlags(), 0x420);
  // Revision 17 reads its colour block anywhere; 16 does not.
  CompositeCharacter* r17 = Make<CompositeCharacter>("r17", scene);
  LoadRecord(r17, OldRecord(17, scene, [](BinStream& s) {
               s << false << int32_t(2);
               ColourBlock(s, 0x220);
               s << "" << Symbol("prefab_a");
             }));
  EXPECT_EQ(r17->PlayFlags(), 0x220);
  EXPECT_EQ(r17->PrefabName(), Symbol("prefab_a"));
  CompositeCharacter* r16 = Make<CompositeCharacter>("r16", scene);
  LoadRecord(r16, OldRecord(16, scene, [](BinStream& s) { s << false << int32_t(2) << Symbol("prefab_b"); }));
  EXPECT_EQ(r16->PlayFlags(), 0x420);
  EXPECT_EQ(r16->PrefabName(), Symbol("prefab_b"));
  // Revision 14 kept its prefab name inside the colour block only; 15 holds it after it.
  CompositeCharacter* r14 = Make<CompositeCharacter>("r14", scene);
  LoadRecord(r14, OldRecord(14, scene, [](BinStream& s) { s << false << int32_t(2); }));
  EXPECT_EQ(r14->PrefabName(), Symbol("<None>"));
  CompositeCharacter* r15 = Make<CompositeCharacter>("r15", scene);
  LoadRecord(r15, OldRecord(15, scene, [](BinStream& s) { s << false << int32_t(2) << Symbol("prefab_c"); }));
  EXPECT_EQ(r15->PrefabName(), Symbol("prefab_c"));
}

TEST_F(CompositeFileTest, OldHeightAndWeightMoveFromTheTypedValues) {
  mChar->SetProperty(Symbol("notes"), DataNode(1));
  mChar->TypeValues().SetKeyValue(Symbol("height"), DataNode(0.9f), false);
  mChar->TypeValues().SetKeyValue(Symbol("weight"), DataNode(0.1f), false);
  // Revision 17 itself is written after the typed values are in place: the post-load moves them.
  CompositeCharacter* ch = mChar;
  MemStream s;
  s << uint32_t(17);
  ch->Character::Save(s);
  s << false << int32_t(0);
  ColourBlock(s, 0x420);
  s << "" << Symbol("<None>");
  CompositeCharacter* back = MakeRoot<CompositeCharacter>("player_guitar");
  LoadRecord(back, std::string(s.Buffer(), size_t(s.BufferSize())));
  EXPECT_FLOAT_EQ(back->Height(), 0.9f);
  EXPECT_FLOAT_EQ(back->Weight(), 0.1f);
  EXPECT_EQ(back->TypeValues().KeyValue(Symbol("height"), false), nullptr);
  EXPECT_EQ(back->TypeValues().KeyValue(Symbol("weight"), false), nullptr);
}

}  // namespace

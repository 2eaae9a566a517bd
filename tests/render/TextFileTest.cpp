// Texts as scene objects: the saved form of every revision from byte fixtures, copies, a font of
// the chain replaced, the path name, messages and properties.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "TextTestUtil.h"
#include "render/Font.h"
#include "render/Text.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
class TextFileTest : public SceneTest {
 protected:
  TextFileTest() {
    mMat = Make<RndMat>("z.mat");
    // A font of revision 17 with a deprecated size of 20, as old texts took their size from.
    MemStream s;
    s << uint32_t(17);
    Cvn::Object().Save(s);
    s << "z.mat" << 8.0f << 8.0f << 20.0f << 0.0f << uint32_t(0) << false << "" << false << false << uint32_t(0)
      << uint32_t(0) << 0.0f << 0.0f << uint32_t(0) << "";
    mFont = Make<RndFont>("old.font");
    s.Seek(0, BinStream::kSeekBegin);
    mFont->Load(s);
    // The placement the fixtures store.
    mParts = Make<RndText>("parts");
    mParts->SetShowing(false);
    mParts->SetOrder(5);
    mParts->SetLocalPos(Vector3(1, 2, 3));
  }

  // A text's part as the revision wrote it; a second revision in the high half of the first word.
  std::string WriteText(int rev, float wrap = 30) {
    MemStream s;
    s << (uint32_t(rev) | 0x00070000);
    if (rev >= 16) Cvn::Object().Save(s);
    mParts->RndDrawable::Save(s);
    if (rev <= 6) s << uint32_t(9) << uint32_t(0);
    if (rev >= 2) mParts->RndTransformable::Save(s);
    s << "old.font";
    if (rev >= 3) {
      s << uint32_t(0x24);
    } else {
      s << uint32_t(4);
    }
    if (rev <= 1) s << 3.0f << 2.0f;
    s << (rev >= 20 ? "caf\xC3\xA9 abc" : "caf\xE9 abc");
    if (rev >= 1) s << Cvn::Color(1, 0, 0, 1);
    if (rev >= 13) {
      s << wrap;
    } else if (rev >= 4) {
      s << true << wrap;
    }
    if (rev == 5) s << "junk";
    if (rev >= 5 && rev <= 10) s << true;
    if (rev >= 8) s << 1.5f;
    if (rev >= 12) {
      s << int32_t(10);
    } else if (rev >= 9) {
      s << true;
    }
    if (rev >= 10) s << 0.5f;
    if (rev >= 13) s << 8.0f;
    if (rev >= 14) s << true;
    if (rev >= 15) s << uint32_t(2);
    if (rev >= 18 && rev <= 20) s << uint8_t(0xEE);
    if (rev >= 19 && rev <= 20) s << uint32_t(1) << uint32_t(2) << uint32_t(3);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }


  RndMat* mMat;
  RndFont* mFont;
  RndText* mParts;
};
}  // namespace

TEST_F(TextFileTest, EveryRevisionLoads) {
  for (int rev = RndText::kRev; rev >= 0; rev--) {
    SCOPED_TRACE(rev);
    mMat->SetProperty(Symbol("z_mode"), DataNode(1));
    RndText* t = Make<RndText>("loaded");
    LoadToEnd(t, WriteText(rev));
    EXPECT_EQ(t->GetFont(), mFont);
    EXPECT_FALSE(t->Showing());
    EXPECT_EQ(t->GetAlignment(), rev >= 3 ? 0x24 : 0x42) << "index 4 of the oldest table";
    if (rev >= 2) {
      ExpectVec(t->LocalXfm().v, 1, 2, 3);
    } else if (rev <= 1) {
      ExpectVec(t->LocalXfm().v, 3, 0, -1.5f);
    }
    // Old texts stored 8-bit text; from 15 on the case mode is stored, and below 17 it is applied
    // to the loaded text.
    if (rev >= 15 && rev < 17) {
      EXPECT_STREQ(t->Text(), "CAF\xC3\x89 ABC");
    } else {
      EXPECT_STREQ(t->Text(), "caf\xC3\xA9 abc");
    }
    EXPECT_EQ(t->GetCapsMode(), rev >= 15 ? RndText::kForceUpper : RndText::kCapsModeNone);
    EXPECT_EQ(t->GetColor(), rev >= 1 ? Cvn::Color(1, 0, 0, 1) : Cvn::Color(1, 1, 1, 1));
    EXPECT_EQ(t->WrapWidth(), rev >= 4 ? 30 : 0);
    EXPECT_EQ(t->Leading(), rev >= 8 ? 1.5f : 1);
    EXPECT_EQ(t->FixedLength(), rev >= 12 ? 10 : rev >= 9 ? 9 : 0);
    // The size came from the font before 13, and the slant was stored times it.
    EXPECT_EQ(t->Size(), rev >= 13 ? 8 : 20);
    EXPECT_FLOAT_EQ(t->Italics(), rev >= 13 ? 0.5f : rev >= 10 ? 0.5f / 20 : 0);
    EXPECT_EQ(t->Markup(), rev >= 14);
    // Revisions 5 to 10 kept the depth test with the text, in its font's material.
    EXPECT_EQ(mMat->GetZMode(), rev >= 5 && rev <= 10 ? 2 : 1);
    delete t;
  }
}

TEST_F(TextFileTest, DamagedValuesLoadWithNotices) {
  NoticeCatcher notices;
  RndText* t = Make<RndText>("loaded");
  // A revision-4 wrap width outside 0 to 1000 is none.
  LoadToEnd(t, WriteText(4, 2000));
  EXPECT_EQ(t->WrapWidth(), 0);
  // An old alignment index past the table, and a fixed length no mesh can hold.
  std::string bytes = WriteText(2);
  size_t at = bytes.find("old.font") + 8;
  bytes[at + 3] = 9;
  LoadToEnd(t, bytes);
  EXPECT_EQ(t->GetAlignment(), RndText::kTopLeft);
  EXPECT_TRUE(notices.Saw("no alignment 9")) << notices.Last();
  MemStream s;
  RndText big;
  big.SetFixedLength(3);
  big.Save(s);
  std::string saved(s.Buffer(), size_t(s.BufferSize()));
  size_t fixed = saved.size() - 4 - 1 - 4 - 4 - 4;
  saved[fixed] = 0x7F;
  LoadToEnd(t, saved);
  EXPECT_EQ(t->FixedLength(), RndText::kMaxQuads);
  EXPECT_TRUE(notices.Saw("fixed length")) << notices.Last();
  // Cut anywhere, a file loads what it holds.
  std::string full = WriteText(RndText::kRev);
  for (size_t cut = 0; cut < full.size(); cut += 5) {
    MemStream part;
    part.Write(full.data(), int(cut));
    part.Seek(0, BinStream::kSeekBegin);
    RndText u;
    u.Load(part);
  }
}

TEST_F(TextFileTest, TheCurrentRevisionSavesWhatItLoads) {
  RndText* t = Make<RndText>("saved");
  t->SetData(RndText::kBottomRight, "x<it>y", mFont, 2, 40, 6, 0.25f, Cvn::Color(0, 1, 0, 0.5f), true,
             RndText::kForceLower, 12);
  MemStream s;
  RndText* back = SavedAndLoaded(t, mDir, "back", s);
  EXPECT_TRUE(SavesAs(back, s));
  EXPECT_EQ(back->GetAlignment(), RndText::kBottomRight);
  EXPECT_EQ(back->FixedLength(), 12);
  EXPECT_EQ(back->GetCapsMode(), RndText::kForceLower);
}

// A directory loads its objects by class and name: a text named before its font is read while
// the font defines nothing yet, and is laid out once the font's glyphs are in.
TEST_F(TextFileTest, ATextReadBeforeItsFontIsLaidOutOnceTheFontLoads) {
  std::vector<SheetGlyph> glyphs = {{'a', 0, 4}, {'b', 1, 6}};
  RndFont* sheet = MakeFont(mDir, "sheet.font", MakeSheet(mDir, "sheet.tex", 16, 8, 8, glyphs), 8, glyphs);
  MemStream font;
  sheet->Save(font);
  RndFont* late = Make<RndFont>("late.font");
  RndText* early = Make<RndText>("early.txt");
  early->SetFont(late);
  early->SetText("abba");
  auto quads = [&] {
    int n = 0;
    for (const RndText::MeshInfo& m : early->MeshInfos()) n += m.mesh ? m.mesh->Verts().size() / 4 : 0;
    return n;
  };
  EXPECT_EQ(quads(), 0) << "a font that defines nothing draws nothing";
  font.Seek(0, BinStream::kSeekBegin);
  late->Load(font);
  EXPECT_EQ(quads(), 4);
  ASSERT_FALSE(early->MeshInfos().empty());
  EXPECT_TRUE(early->MeshInfos()[0].mesh->Showing());
}

TEST_F(TextFileTest, CopiesReplacementsAndThePathName) {
  std::vector<SheetGlyph> glyphs = {{'a', 0, 4}};
  RndFont* a = MakeFont(mDir, "a.font", MakeSheet(mDir, "a.tex", 8, 8, 8, glyphs), 8, glyphs);
  RndFont* b = Make<RndFont>("b.font");
  a->SetFallbackFont(b);
  RndText* t = Make<RndText>("src");
  t->SetData(RndText::kMiddleCenter, "aa", a, 1, 0, 8, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 4);
  RndText* copy = Make<RndText>("copy");
  copy->Copy(t, Cvn::Object::kCopyFull);
  EXPECT_STREQ(copy->Text(), "aa");
  EXPECT_EQ(copy->FixedLength(), 4);
  EXPECT_EQ(copy->GetAlignment(), RndText::kMiddleCenter);
  EXPECT_EQ(copy->MeshInfos()[0].mesh->Verts().size(), 16);
  RndText* content = Make<RndText>("content");
  content->Copy(t, Cvn::Object::kCopyContentOnly);
  EXPECT_STREQ(content->Text(), "");

  // Replacing the first fallback by none leaves the text its own font only.
  t->Replace(b, nullptr);
  EXPECT_EQ(a->FallbackFont(), nullptr);
  EXPECT_EQ(t->GetFont(1), nullptr);
  t->Replace(a, b);
  EXPECT_EQ(t->GetFont(), b);
  // A deleted font leaves the text without one.
  delete b;
  EXPECT_EQ(t->GetFont(), nullptr);

  RndText label;
  label.SetTransParent(t, false);
  EXPECT_STREQ(label.FindPathName(), (std::string("Text inside ") + Cvn::PathName(t)).c_str());
}

TEST_F(TextFileTest, MessagesAndProperties) {
  RndText* t = Make<RndText>("props");
  t->SetFont(mFont);
  t->SetColor(Cvn::Color(1, 0, 0, 0.5f));
  EXPECT_EQ(t->Property(Symbol("color"), true)->Int(), 0x0000FF);
  t->SetProperty(Symbol("color"), DataNode(0x00FF00));
  EXPECT_EQ(t->GetColor(), Cvn::Color(0, 1, 0, 0.5f));
  t->SetProperty(Symbol("alpha"), DataNode(0.25f));
  EXPECT_EQ(t->GetColor(), Cvn::Color(0, 1, 0, 0.25f));

  Send(t, {S("set_text"), DataNode("abc")});
  Send(t, {S("set_fixed_length"), DataNode(10)});
  EXPECT_EQ(Send(t, {S("get_text_size")}).Int(), 10);
  Send(t, {S("set_fixed_length"), DataNode(0)});
  EXPECT_EQ(Send(t, {S("get_text_size")}).Int(), 3);

  // The 8-bit view of the text.
  t->SetProperty(Symbol("text"), DataNode("caf\xE9"));
  EXPECT_STREQ(t->Text(), "caf\xC3\xA9");
  t->SetText("\xE2\x82\xAC" "1");
  EXPECT_STREQ(t->Property(Symbol("text"), true)->Str(), "*1");
  t->SetProperty(Symbol("caps_mode"), DataNode(2));
  t->SetText("abc");
  EXPECT_STREQ(t->Text(), "ABC");

  Send(t, {S("set_align"), DataNode(0x44)});
  Send(t, {S("set_size"), DataNode(3.0f)});
  Send(t, {S("set_wrap_width"), DataNode(9.0f)});
  Send(t, {S("set_color"), DataNode(0.0f), DataNode(0.0f), DataNode(1.0f), DataNode(1.0f)});
  EXPECT_EQ(t->GetAlignment(), 0x44);
  EXPECT_EQ(t->Size(), 3);
  EXPECT_EQ(t->WrapWidth(), 9);
  EXPECT_EQ(t->GetColor(), Cvn::Color(0, 0, 1, 1));
  t->SetProperty(Symbol("markup"), DataNode(5));
  EXPECT_TRUE(t->Markup());
  EXPECT_EQ(t->Property(Symbol("leading"), true)->Float(), 1);

  // A non-font clears the font.
  Send(t, {S("set_font"), DataNode(static_cast<Cvn::Object*>(mMat))});
  EXPECT_EQ(t->GetFont(), nullptr);
}

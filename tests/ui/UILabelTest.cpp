// Labels: what they show, the four fits in a monospace font (a character is exactly the text size
// wide and high), their heights, validity notices, placing two labels, colours per state, and
// the saved form of every revision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LabelFixture.h"
#include "platform/DateTime.h"
#include "render/Font.h"
#include "script/DataContext.h"
#include "support/NoticeCatcher.h"
#include "ui/UIResource.h"
#include "util/Locale.h"
#include "util/MemStream.h"

namespace {

std::string Shown(UILabel* l) { return l->TextObj()->Text(); }

TEST_F(LabelTest, TheTypeGivesTheFontOfItsLabelDirectory) {
  UILabel* l = MonoLabel("l", 0, 0, UILabel::kFitWrap);
  ASSERT_NE(l->LabelDir(), nullptr);
  ASSERT_NE(l->TextObj()->GetFont(), nullptr);
  EXPECT_STREQ(l->TextObj()->GetFont()->Name(), "mono.font");
  l->SetDisplayText("Hello");
  EXPECT_FLOAT_EQ(l->TextObj()->MaxLineWidth(), 50);
  // A type without a resource lays out with no font and draws nothing, without complaint.
  UILabel* bare = Make<UILabel>("bare", "bare");
  bare->SetDisplayText("Hello");
  EXPECT_EQ(bare->LabelDir(), nullptr);
  EXPECT_EQ(bare->TextObj()->GetFont(), nullptr);
  bare->DrawShowing();
}

struct EllipsisCase {
  const char* text;
  float width;
  const char* preserve;
  const char* shown;
};

TEST_F(LabelTest, TheEllipsisFitCutsAtWordsThenCharactersUntilTheTextFitsOneLine) {
  const EllipsisCase cases[] = {
      // 150 wide: two lines in a box of 125; cut at the last word.
      {"Hello big world", 125, "", "Hello big..."},
      // "Hello big..." still wraps in 100: cut again.
      {"Hello big world", 100, "", "Hello..."},
      // Without spaces left, a character at a time; a text as wide as the box is cut too.
      {"Hello big world", 50, "", "H..."},
      // Only the dots are left, and they are not written before the text.
      {"Hello big world", 30, "", "..."},
      {"Hello big world", 20, "", "..."},
      // Fits: unchanged.
      {"Hello big world", 200, "", "Hello big world"},
      {"Hello", 60, "", "Hello"},
      // The ending is kept after the dots.
      {"Hello big world (2)", 160, ")", "Hello big...)"},
      // An ending with a space in it stops the cuts at words.
      {"Hello big world (2)", 160, " (2)", "Hello bi... (2)"},
      // An ending the text does not end with is not kept.
      {"Hello big world", 125, ")", "Hello big..."},
      // Cuts fall between characters, never inside one ("ß" is two bytes).
      {"\xC3\x9F\xC3\x9F\xC3\x9F\xC3\x9F\xC3\x9F", 45, "", "\xC3\x9F..."},
      {"a\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 55, "", "a\xC3\xBC..."},
  };
  for (const EllipsisCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    UILabel* l = MonoLabel("l", c.width, 0, UILabel::kFitEllipsis);
    l->SetPreserveTruncText(c.preserve);
    l->SetDisplayText(c.text);
    EXPECT_EQ(Shown(l), c.shown);
    // The display text is what the label was given.
    EXPECT_EQ(std::string(l->Text().c_str()), c.text);
  }
}

TEST_F(LabelTest, TheShrinkFitStepsTheSizeDownUntilTheTextFits) {
  struct Case {
    float width, height;
    float low, high;  // the size it ends at lies in (low, high]
  } cases[] = {
      {0, 0, 9.99f, 10},        // no box: the size stays
      {60, 0, 9.99f, 10},       // fits already
      {30, 0, 5.8f, 6.0f},      // "Hello" is 5 wide per unit of size
      {0, 4, 3.8f, 4.0f},       // one line as high as the size
      {30, 4, 3.8f, 4.0f},      // the tighter of the two
      {1e-6f, 0, -1, 0},        // never fits: size 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    UILabel* l = MonoLabel("l", c.width, c.height, UILabel::kFitShrink);
    l->SetDisplayText("Hello");
    float size = l->TextObj()->Size();
    EXPECT_GT(size, c.low);
    EXPECT_LE(size, c.high);
    EXPECT_GE(size, 0);
    // The label's own size is left alone.
    EXPECT_EQ(l->TextSize(), 10);
  }
}

TEST_F(LabelTest, TheStretchFitScalesTheTextToItsBox) {
  UILabel* l = MonoLabel("l", 100, 40, UILabel::kFitStretch);
  l->SetDisplayText("Hi");
  const Transform& x = l->TextObj()->LocalXfm();
  // 20 wide into 100; one line 10 high into 40, on square cells.
  EXPECT_FLOAT_EQ(x.m.x.x, 5);
  EXPECT_FLOAT_EQ(x.m.y.y, 1);
  EXPECT_FLOAT_EQ(x.m.z.z, 4);
  EXPECT_EQ(x.v, Vector3(0, 0, 0));
  // No box height: only the width stretches.
  l->SetHeight(0);
  l->Update();
  EXPECT_FLOAT_EQ(l->TextObj()->LocalXfm().m.z.z, 1);
  // An empty text has no width to stretch: the transform stays as it was.
  l->SetDisplayText("");
  EXPECT_FLOAT_EQ(l->TextObj()->LocalXfm().m.x.x, 5);
}

TEST_F(LabelTest, AdjustHeightSizesTheBoxForTheLinesOrTheReservedLines) {
  struct Case {
    const char* text;
    int reserve;
    bool useReserve;
    float leading;
    float height;
  } cases[] = {
      {"Hello", 0, true, 1, 10},
      {"Hello big world", 0, true, 1, 20},   // two lines in 100
      {"Hello", 3, true, 1, 30},             // three reserved lines, whatever the text
      {"Hello big world", 3, false, 1, 20},  // not asked to use them
      {"Hello", 3, true, 1.5f, 40},          // lines of 15, less the last line's extra 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UILabel* l = MonoLabel("l", 100, 0, UILabel::kFitWrap);
    l->SetReserveLines(c.reserve);
    l->SetLeading(c.leading);
    l->SetDisplayText(c.text);
    l->AdjustHeight(c.useReserve);
    EXPECT_FLOAT_EQ(l->Height(), c.height);
  }
  // Only the wrap fit adjusts.
  UILabel* l = MonoLabel("l", 100, 7, UILabel::kFitShrink);
  l->SetDisplayText("Hello");
  l->Handle(Message(Symbol("adjust_height")), true);
  EXPECT_EQ(l->Height(), 7);
}

TEST_F(LabelTest, KerningAppliesToThisLabelsLayoutOnly) {
  UILabel* l = MonoLabel("l", 0, 0, UILabel::kFitWrap);
  RndFont* font = l->TextObj()->GetFont();
  ASSERT_NE(font, nullptr);
  font->SetMonospace(false);
  l->SetDisplayText("Hello");
  float plain = l->TextObj()->MaxLineWidth();
  l->SetProperty(Symbol("kerning"), DataNode(0.5f));
  EXPECT_GT(l->TextObj()->MaxLineWidth(), plain);
  EXPECT_EQ(font->BaseKerning(), 0);
}

TEST_F(LabelTest, SettersShowTokensNumbersDatesIconsAndEditText) {
  UILabel* l = MonoLabel("l", 0, 0, UILabel::kFitWrap);
  l->SetTextToken(Symbol("some_token"));
  EXPECT_EQ(Shown(l), "some_token");
  EXPECT_EQ(l->TextToken(), Symbol("some_token"));
  l->SetTextToken(Symbol());
  EXPECT_EQ(Shown(l), "");
  EXPECT_TRUE(l->TextToken().Null());

  const struct {
    int value;
    int flag;  // -1: none given
    const char* shown;
  } ints[] = {{1234567, -1, "1234567"}, {1234567, 1, "1,234,567"}, {-42, 1, "-42"}, {1000, 0, "1000"}};
  for (const auto& c : ints) {
    l->SetTextToken(Symbol("some_token"));
    DataNode r = c.flag < 0 ? l->Handle(Message(Symbol("set_int"), c.value), true)
                            : l->Handle(Message(Symbol("set_int"), c.value, c.flag), true);
    EXPECT_EQ(r.Int(), 1) << c.shown;
    EXPECT_EQ(Shown(l), c.shown);
    EXPECT_TRUE(l->TextToken().Null()) << c.shown;
  }

  // A token the language lacks is its own format, with nothing filled in.
  l->SetDateTime(DateTime(2026, 12, 16, 5, 30, 0), Symbol("%d.%m.%Y"));
  EXPECT_EQ(Shown(l), "16.12.2026");
  l->SetFloat("%.2f", 2.5f);
  EXPECT_EQ(Shown(l), "2.50");
  l->SetTokenFmt(DataArrayPtr(Symbol("missing %d"), 5).Ptr());
  EXPECT_EQ(Shown(l), "missing %d");
  EXPECT_EQ(l->TextToken(), Symbol("missing %d"));

  // Edit text replaces the token; an empty one brings it back; an icon is left alone.
  l->SetTextToken(Symbol("some_token"));
  l->SetEditText("typed");
  EXPECT_EQ(Shown(l), "typed");
  l->SetTextToken(Symbol("some_token"));
  l->SetEditText("");
  EXPECT_EQ(Shown(l), "some_token");
  l->SetProperty(Symbol("icon"), DataNode("/x"));
  EXPECT_EQ(Shown(l), "/");
  l->SetEditText("typed");
  EXPECT_EQ(Shown(l), "/");
}

TEST_F(LabelTest, CheckValidReportsTooLongAndTooManyLines) {
  UILabel* l = MonoLabel("long.lbl", 100, 0, UILabel::kFitWrap);
  l->SetFixedLength(4);
  l->SetDisplayText("Hello");
  {
    NoticeCatcher notices;
    EXPECT_FALSE(l->CheckValid(true));
    EXPECT_TRUE(notices.Saw("long.lbl has fixed length of 4 but text is 5 long (Hello)")) << notices.Last();
  }
  l->SetFixedLength(0);
  l->SetReserveLines(1);
  l->SetDisplayText("Hello big world");
  {
    NoticeCatcher notices;
    EXPECT_FALSE(l->CheckValid(true));
    EXPECT_TRUE(notices.Saw("long.lbl has reserve lines of 1, but text has 2 lines (Hello big world)"))
        << notices.Last();
    EXPECT_FALSE(l->CheckValid(false));
    EXPECT_EQ(notices.Count(), 1);
  }
  // Other fits may wrap past their reserve.
  l->SetFitType(UILabel::kFitShrink);
  EXPECT_TRUE(l->CheckValid(true));
}

TEST_F(LabelTest, ADegenerateFontGivesANoticeNotANumberOutOfNothing) {
  UILabel* l = MonoLabel("l", 100, 40, UILabel::kFitStretch);
  l->SetDisplayText("Hi");
  RndFont* font = l->TextObj()->GetFont();
  font->SetCellSize(8, 0);
  NoticeCatcher notices;
  l->Update();
  EXPECT_TRUE(notices.Saw("empty cell"));
  for (float v : {l->TextObj()->LocalXfm().m.x.x, l->TextObj()->LocalXfm().m.z.z}) EXPECT_TRUE(std::isfinite(v));
  font->SetCellSize(0, 8);
  l->SetFitType(UILabel::kFitWrap);
  l->AdjustHeight(false);
  EXPECT_TRUE(std::isfinite(l->Height()));
}

TEST_F(LabelTest, TwoLabelsCentreSideBySideOrAttach) {
  UILabel* a = MonoLabel("a", 0, 0, UILabel::kFitWrap);
  UILabel* b = MonoLabel("b", 0, 0, UILabel::kFitWrap);
  a->SetDisplayText("0123456789");  // 100 wide
  b->SetDisplayText("abcdefghij");
  a->Handle(Message(Symbol("center_with_label"), static_cast<Cvn::Object*>(b), 0, 10.0f), true);
  EXPECT_FLOAT_EQ(a->LocalXfm().v.x, 55);
  EXPECT_FLOAT_EQ(b->LocalXfm().v.x, -55);
  a->Handle(Message(Symbol("center_with_label"), static_cast<Cvn::Object*>(b), 1, 10.0f), true);
  EXPECT_FLOAT_EQ(a->LocalXfm().v.x, -55 - 55);
  EXPECT_FLOAT_EQ(b->LocalXfm().v.x, -55 + 55);
  // Attached right of a centred label, or left of a right-aligned one.
  a->AttachToLabel(b, false, 10);
  EXPECT_FLOAT_EQ(a->LocalXfm().v.x, 0 + 100 + 5);
  b->SetAlignment(RndText::kMiddleRight);
  a->AttachToLabel(b, true, 10);
  EXPECT_FLOAT_EQ(a->LocalXfm().v.x, 0 - 100 - 5);
}

TEST_F(LabelTest, DrawingColoursTheFontsMaterialForTheStateOrTheOverride) {
  UILabel* l = MonoLabel("l", 0, 0, UILabel::kFitWrap);
  l->SetDisplayText("Hello");
  l->SetAlpha(0.25f);
  RndMat* mat = l->TextObj()->GetFont()->Mat();
  ASSERT_NE(mat, nullptr);
  const struct {
    UIComponent::State state;
    Cvn::Color color;
  } states[] = {{UIComponent::kNormal, {0.5f, 0.5f, 0.5f, 0.25f}}, {UIComponent::kFocused, {1, 0, 0, 0.25f}},
                {UIComponent::kDisabled, {0, 0, 1, 0.25f}},      {UIComponent::kSelecting, {0, 1, 0, 0.25f}},
                {UIComponent::kSelected, {0, 1, 0, 0.25f}}};
  for (const auto& s : states) {
    l->SetState(s.state);
    l->DrawShowing();
    EXPECT_EQ(mat->GetColor(), s.color) << int(s.state);
  }
  UIColor over;
  over.SetColor(Cvn::Color(0.1f, 0.2f, 0.3f, 0.9f));
  l->SetColorOverride(&over);
  l->DrawShowing();
  EXPECT_EQ(mat->GetColor(), Cvn::Color(0.1f, 0.2f, 0.3f, 0.25f));
  l->SetColorOverride(nullptr);
}

TEST_F(LabelTest, ALabelDirectoryFallsBackToItsDefaultColourThenWhite) {
  UILabelDir dir;
  Cvn::Color c;
  for (int s = 0; s < UIComponent::kNumStates; s++) {
    dir.GetStateColor(UIComponent::State(s), c);
    EXPECT_EQ(c, Cvn::Color(1, 1, 1, 1));
  }
  UIColor green, red;
  green.SetColor(Cvn::Color(0, 1, 0, 1));
  red.SetColor(Cvn::Color(1, 0, 0, 1));
  dir.SetDefaultColor(&green);
  dir.SetProperty(Symbol("focused_color"), DataNode(&red));
  for (int s = 0; s < UIComponent::kNumStates; s++) {
    dir.GetStateColor(UIComponent::State(s), c);
    EXPECT_EQ(c, s == UIComponent::kFocused ? red.GetColor() : green.GetColor()) << s;
  }
  // A scene names the colour: the name is found in the directory, as for every object pointer.
  red.SetName("red.color", &dir);
  ObjectDir* oldDir = gDataDir;
  gDataDir = &dir;
  dir.SetProperty(Symbol("focused_color"), DataNode(Symbol("red.color")));
  gDataDir = oldDir;
  EXPECT_EQ(dir.StateColor(UIComponent::kFocused), &red);
  // Anything but a colour clears it.
  dir.SetProperty(Symbol("focused_color"), DataNode(5));
  EXPECT_EQ(dir.StateColor(UIComponent::kFocused), nullptr);
  dir.SetProperty(Symbol("normal_color"), DataNode(&dir));
  EXPECT_EQ(dir.StateColor(UIComponent::kNormal), nullptr);
  dir.SetDefaultColor(nullptr);
}

TEST(UIColor, ItsColourIsOnePackedPropertyThatKeepsAlpha) {
  UIColor c;
  EXPECT_EQ(c.Property(Symbol("color"), true)->Int(), 0xFFFFFF);
  c.SetColor(Cvn::Color(1, 1, 1, 0.5f));
  c.SetProperty(Symbol("color"), DataNode(0x0000FF));
  EXPECT_EQ(c.GetColor(), Cvn::Color(1, 0, 0, 0.5f));
  // The object's own properties are not its.
  EXPECT_EQ(c.Property(Symbol("name"), false), nullptr);
  MemStream s;
  c.Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  UIColor back;
  back.Load(s);
  EXPECT_EQ(back.GetColor(), c.GetColor());
}

}  // namespace

namespace {

TEST_F(LabelTest, AFormattedTokenFillsInItsArgumentsOnlyWhenTheLanguageHasIt) {
  DataArray* file = DataReadString("(score_fmt \"%s scored %d\") (band_name \"The Rockers\")");
  TheLocale.Build(&file, 1);
  file->Release();
  UILabel* l = MonoLabel("l", 0, 0, UILabel::kFitWrap);
  // Symbols are localised, other values used as they are; the format stays the token.
  EXPECT_EQ(l->Handle(Message(Symbol("set_token_fmt"), Symbol("score_fmt"), Symbol("band_name"), 1200), true).Int(),
            1);
  EXPECT_EQ(Shown(l), "The Rockers scored 1200");
  EXPECT_EQ(l->TextToken(), Symbol("score_fmt"));
  // One array holding them does the same.
  DataArrayPtr args(Symbol("score_fmt"), Symbol("nobody"), 7);
  l->Handle(Message(Symbol("set_token_fmt"), DataNode(args.Ptr(), kDataArray)), true);
  EXPECT_EQ(Shown(l), "nobody scored 7");
  // A token the language lacks shows as itself, with nothing filled in; the empty one clears.
  l->Handle(Message(Symbol("set_token_fmt"), Symbol("missing %d"), 5), true);
  EXPECT_EQ(Shown(l), "missing %d");
  l->SetTokenFmt(DataArrayPtr(DataNode(Symbol()), 0).Ptr());
  EXPECT_EQ(Shown(l), "");
  EXPECT_TRUE(l->TextToken().Null());
  TheLocale.Terminate();
}

}  // namespace

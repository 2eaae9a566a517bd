// The stored forms of labels, label directories and buttons: every older revision loads the
// fields it has (one writer per layout, field by field as that revision had them) and keeps the
// initial values of the others; the current revision round-trips.
#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "platform/JoypadMsgs.h"
#include "render/Anim.h"
#include "render/Font.h"
#include "support/NoticeCatcher.h"
#include "ui/UIButton.h"

namespace {

// A label of every field set away from its initial value, written as revision mRev wrote it.
class LegacyLabel : public UILabel {
 public:
  explicit LegacyLabel(int rev) : mRev(rev) {}
  // The order of the writes is the format: the revision number, the component's part, then each
  // field in its place. A field has a lower bound where it came in and an upper bound where it was
  // dropped.
  void Save(BinStream& s) override {
    s << int32_t(mRev);
    UIComponent::Save(s);
    // No expectation reads this byte back, but a loader has to step over it in these revisions, or
    // the token after it would be read from the wrong place.
    if (mRev >= 1 && mRev <= 13) s << uint8_t(9);
    s << Symbol("a_token");
    if (mRev >= 14) s << "edited";
    if (mRev >= 15) s << "";
    if (mRev >= 2) {
      // Text size, alignment and caps mode, the 2 being read back as kForceUpper. From revision 8
      // the markup flag stands between these and the leading and kerning; its 7 must load as true,
      // so any non-zero byte counts.
      s << 12.0f << int32_t(mAlign) << int32_t(2);
      if (mRev >= 8) s << uint8_t(7);
      s << 1.5f << 0.25f;
    }
    if (mRev >= 5) s << 0.1f;
    // Fit type, width and height; the 3 is read back as the ellipsis fit.
    if (mRev >= 3) s << int32_t(3) << 10.0f << 4.0f;
    if (mRev >= 6) s << int32_t(40);
    if (mRev >= 7) s << int32_t(2);
    // These four values exist only in revisions 9 to 15, and the test expects nothing from them
    // except that the fields after them still line up.
    if (mRev >= 9 && mRev <= 15) s << uint8_t(1) << int32_t(-1) << int32_t(-1) << int32_t(-1);
    if (mRev >= 10) s << ")";
    if (mRev >= 11) s << 0.5f;
    // The override is stored by name, so it loads only if the reading label can find that name in
    // its directory.
    if (mRev >= 13) s << "over.color";
  }
  int mRev;
  // Save writes this member and not the label's own alignment, so a test that wants another
  // alignment has to change it here.
  int mAlign = RndText::kMiddleLeft;
};

TEST_F(LabelTest, LabelsOfEveryRevisionLoadTheFieldsTheyHave) {
  ObjectDir dir;
  dir.SetName("scene", &dir);
  UIColor* over = new UIColor;
  over->SetName("over.color", &dir);
  for (int rev = 0; rev <= 16; rev++) {
    SCOPED_TRACE(rev);
    LegacyLabel written(rev);
    written.SetName("written", &dir);
    written.SetLocalPos(Vector3(5, 0, 7));
    if (rev == 16) {
      // The current form, from the label's own save.
      written.SetTextToken(Symbol("a_token"));
      written.SetEditText("edited");
      // Setting the edit text replaces the token, so the token is given once more to have both in
      // the saved form.
      written.SetTextToken(Symbol("a_token"));
      written.SetTextSize(12);
      written.SetAlignment(RndText::kMiddleLeft);
      written.SetCapsMode(RndText::kForceUpper);
      written.SetMarkup(true);
      written.SetLeading(1.5f);
      written.SetKerning(0.25f);
      written.SetItalics(0.1f);
      written.SetFitType(UILabel::kFitEllipsis);
      written.SetWidth(10);
      written.SetHeight(4);
      written.SetFixedLength(40);
      written.SetReserveLines(2);
      written.SetPreserveTruncText(")");
      written.SetAlpha(0.5f);
      written.SetColorOverride(over);
    }
    UILabel* l = new UILabel;
    // Being in the same directory as over.color is what lets the stored colour name resolve.
    l->SetName("read", &dir);
    if (rev == 16) {
      SaveThenLoad(static_cast<UILabel*>(&written), l);
    } else {
      SaveThenLoad(&written, l);
    }
    EXPECT_EQ(l->TextToken(), Symbol("a_token"));
    EXPECT_EQ(l->EditText(), String(rev >= 14 ? "edited" : ""));
    // Edit text is not allowed for a label without such a type: the token shows.
    EXPECT_EQ(l->Text(), String("a_token"));
    // In each of these checks the number is the revision that brought the field in, and the other
    // value is what a new label starts with: a size of 30, centred, with leading and alpha of 1.
    EXPECT_EQ(l->TextSize(), rev >= 2 ? 12 : 30);
    EXPECT_EQ(l->GetAlignment(), rev >= 2 ? RndText::kMiddleLeft : RndText::kMiddleCenter);
    EXPECT_EQ(l->GetCapsMode(), rev >= 2 ? RndText::kForceUpper : RndText::kCapsModeNone);
    EXPECT_EQ(l->Markup(), rev >= 8);
    EXPECT_EQ(l->Leading(), rev >= 2 ? 1.5f : 1);
    EXPECT_EQ(l->Kerning(), rev >= 2 ? 0.25f : 0);
    EXPECT_EQ(l->Italics(), rev >= 5 ? 0.1f : 0);
    EXPECT_EQ(l->GetFitType(), rev >= 3 ? UILabel::kFitEllipsis : UILabel::kFitWrap);
    // Before revision 3 there is no stored box, so half its width is 0 and the position stays at
    // 5. At revision 3 it becomes 5 - 10 / 2 = 0.
    EXPECT_EQ(l->Width(), rev >= 3 ? 10 : 0);
    EXPECT_EQ(l->Height(), rev >= 3 ? 4 : 0);
    EXPECT_EQ(l->FixedLength(), rev >= 6 ? 40 : 0);
    EXPECT_EQ(l->ReserveLines(), rev >= 7 ? 2 : 0);
    EXPECT_EQ(l->PreserveTruncText(), String(rev >= 10 ? ")" : ""));
    EXPECT_EQ(l->Alpha(), rev >= 11 ? 0.5f : 1);
    EXPECT_EQ(l->ColorOverride(), rev >= 13 ? over : nullptr);
    // Up to revision 3 a position was the box's centre; a left-aligned box of 10 moves by 5.
    EXPECT_EQ(l->LocalXfm().v, Vector3(rev == 3 ? 0 : 5, 0, 7));
    // Deleted within the round, since the next round makes another label under the same name.
    delete l;
  }
}

TEST_F(LabelTest, OldPositionsMoveFromTheBoxCentreToTheAlignmentPoint) {
  const struct {
    int align;
    Vector3 at;
  } cases[] = {{RndText::kTopLeft, {0, 0, 9}},    {RndText::kMiddleCenter, {5, 0, 7}},
               {RndText::kBottomRight, {10, 0, 5}}, {RndText::kTopRight, {10, 0, 9}}};
  // The box is 10 by 4 around (5, 0, 7), so its edges are x 0 and 10, z 9 at the top and 5 at the
  // bottom. Top left therefore lands on (0, 0, 9), and a centred label does not move.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.align);
    // Revision 4 added no field, so the two streams differ only in the revision number and in how
    // the position is to be read.
    for (int rev : {3, 4}) {
      LegacyLabel written(rev);
      written.mAlign = c.align;
      written.SetLocalPos(Vector3(5, 0, 7));
      UILabel l;
      SaveThenLoad(&written, &l);
      EXPECT_EQ(l.LocalXfm().v, rev == 3 ? c.at : Vector3(5, 0, 7)) << rev;
    }
  }
}

TEST_F(LabelTest, AtLoadAnIconBeatsEditTextWhichBeatsTheToken) {
  const struct {
    const char* type;
    const char* icon;
    const char* shown;
  } cases[] = {{"mono", "", "a_token"}, {"editable", "", "edited"}, {"editable", "*", "*"}, {"mono", "*", "*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    UILabel* w = Make<UILabel>("w", c.type);
    w->SetTextToken(Symbol("a_token"));
    w->SetEditText("edited");
    if (c.icon[0]) w->SetIcon(c.icon[0]);
    // The token is set last on purpose: what the loaded label shows must come from the order of
    // precedence at load, not from whichever setter ran last.
    w->SetTextToken(Symbol("a_token"));
    // Made without a type; it has to take the type from the stream, and with it whether edit text
    // may show.
    UILabel* l = Make<UILabel>("l");
    SaveThenLoad(w, l);
    EXPECT_EQ(l->Text(), String(c.shown));
    EXPECT_EQ(l->TextObj()->Text(), std::string(c.shown));
  }
}

TEST_F(LabelTest, AnEmptyLabelWaitsForItsFirstDrawToLayOut) {
  UILabel* w = Make<UILabel>("w", "mono");
  UILabel* l = Make<UILabel>("l");
  SaveThenLoad(w, l);
  ASSERT_NE(l->LabelDir(), nullptr);
  // The type's directory is already loaded here, but the text object gets its font only with the
  // layout, which the draw below brings about.
  EXPECT_EQ(l->TextObj()->GetFont(), nullptr);
  l->DrawShowing();
  EXPECT_NE(l->TextObj()->GetFont(), nullptr);
}

// A label directory written as revision mRev wrote it.
class LegacyLabelDir : public UILabelDir {
 public:
  explicit LegacyLabelDir(int rev) : mRev(rev) {}
  void Save(BinStream& s) override {
    s << int32_t(mRev);
    RndDir::Save(s);
    s << "template.txt";
    if (mRev >= 3) s << "focus.font";
    if (mRev >= 1) s << "focus.anim";
    if (mRev >= 2) s << "pulse.anim";
    s << "default.color";
    // One name for each state. Only the first is a usable colour; the others are empty, name
    // nothing, or name an object of another kind, and all of those must load as no colour.
    for (const char* c : {"normal.color", "", "no_such.color", "", "template.txt"}) s << c;
  }
  int mRev;
};

TEST_F(LabelTest, LabelDirectoriesOfEveryRevisionLoadTheNamesTheyHave) {
  for (int rev = 0; rev <= 3; rev++) {
    SCOPED_TRACE(rev);
    UILabelDir* dir = rev == 3 ? new UILabelDir : new LegacyLabelDir(rev);
    dir->SetName("labels", dir);
    // Every revision gets the full set of objects, so a pointer missing after the load means the
    // revision did not store that name, not that the object was absent.
    RndText* text = new RndText;
    text->SetName("template.txt", dir);
    RndFont* font = new RndFont;
    font->SetName("focus.font", dir);
    UITestAnim* focus = new UITestAnim;
    focus->SetName("focus.anim", dir);
    UITestAnim* pulse = new UITestAnim;
    pulse->SetName("pulse.anim", dir);
    UIColor* dflt = new UIColor;
    dflt->SetName("default.color", dir);
    UIColor* normal = new UIColor;
    normal->SetName("normal.color", dir);
    // The older writers put out fixed names and need no pointers set; the current save has to have
    // the real objects in place.
    if (rev == 3) {
      dir->SetTextObj(text);
      dir->SetProperty(Symbol("alt_focus_font"), DataNode(font));
      dir->SetProperty(Symbol("focus_anim"), DataNode(static_cast<Cvn::Object*>(focus)));
      dir->SetProperty(Symbol("pulse_anim"), DataNode(static_cast<Cvn::Object*>(pulse)));
      dir->SetDefaultColor(dflt);
      dir->SetColor(UIComponent::kNormal, normal);
    }
    SaveScene("ui/res/labels.vesk", dir);
    ObjDirPtr<UILabelDir> loaded;
    {
      NoticeCatcher notices;
      loaded.LoadFile("ui/res/labels.vesk", false, false, kLoadFront);
      // A name that resolves to no colour is reported only when it names nothing.
      EXPECT_EQ(notices.CountOf("no_such.color"), rev == 3 ? 0 : 1);
    }
    ASSERT_NE(loaded.Ptr(), nullptr);
    UILabelDir* d = loaded.Ptr();
    ASSERT_NE(d->TextObj(), nullptr);
    EXPECT_STREQ(d->TextObj()->Name(), "template.txt");
    EXPECT_EQ(d->FocusFont() != nullptr, rev >= 3);
    EXPECT_EQ(d->FocusAnim() != nullptr, rev >= 1);
    EXPECT_EQ(d->PulseAnim() != nullptr, rev >= 2);
    ASSERT_NE(d->DefaultColor(), nullptr);
    EXPECT_STREQ(d->DefaultColor()->Name(), "default.color");
    ASSERT_NE(d->StateColor(UIComponent::kNormal), nullptr);
    EXPECT_STREQ(d->StateColor(UIComponent::kNormal)->Name(), "normal.color");
    // Starts at 1 because the normal colour, state 0, was checked just above.
    for (int s = 1; s < UIComponent::kNumStates; s++) EXPECT_EQ(d->StateColor(UIComponent::State(s)), nullptr) << s;
    // Lets go of the loaded directory before the next round saves over the same file.
    loaded = nullptr;
  }
}

TEST_F(LabelTest, ConfirmSelectsAFocusedButtonOnly) {
  UIButton* b = Make<UIButton>("ok.btn", "mono");
  const struct {
    UIComponent::State state;
    JoypadAction action;
    bool handled;
  } cases[] = {{UIComponent::kFocused, kActionConfirm, true},   {UIComponent::kNormal, kActionConfirm, false},
               {UIComponent::kDisabled, kActionConfirm, false}, {UIComponent::kSelecting, kActionConfirm, false},
               {UIComponent::kSelected, kActionConfirm, false}, {UIComponent::kFocused, kActionCancel, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.state) * 10 + int(c.action));
    // The first case leaves the button selecting, so that selection is ended before the next state
    // is set.
    b->FinishSelecting();
    b->SetState(c.state);
    // Empties the record of messages, so what is taken after the press comes from the press alone.
    mUI.Take();
    ButtonDownMsg msg(nullptr, kPadFaceBottom, c.action, 0);
    DataNode r = b->Handle(msg, false);
    EXPECT_EQ(r.Type() != kDataUnhandled, c.handled);
    EXPECT_EQ(mUI.Take(), c.handled ? std::vector<std::string>{"component_select ok.btn null"}
                                    : std::vector<std::string>{});
    // A press that is not handled must leave the state as it was, including for a button that is
    // already selecting or selected.
    EXPECT_EQ(b->GetState(), c.handled ? UIComponent::kSelecting : c.state);
  }
  // It is still a label.
  EXPECT_EQ(b->Handle(Message(Symbol("set_int"), 7), true).Int(), 1);
  EXPECT_EQ(b->Text(), String("7"));
}

TEST_F(LabelTest, AButtonStoresItsRevisionThenTheLabel) {
  UIButton* w = Make<UIButton>("w", "mono");
  w->SetTextToken(Symbol("press_me"));
  w->SetWidth(120);
  w->SetFitType(UILabel::kFitShrink);
  w->SetPreserveTruncText("!");
  UIButton* b = Make<UIButton>("b");
  // The second button has no type or settings of its own, so each value checked below must have
  // come through the stream.
  SaveThenLoad(w, b);
  EXPECT_EQ(b->TextToken(), Symbol("press_me"));
  EXPECT_EQ(b->Width(), 120);
  EXPECT_EQ(b->GetFitType(), UILabel::kFitShrink);
  EXPECT_EQ(b->PreserveTruncText(), String("!"));
  EXPECT_EQ(b->Type(), Symbol("mono"));
}

TEST_F(LabelTest, CopiesTakeEveryLabelSetting) {
  UILabel* from = MonoLabel("from", 200, 20, UILabel::kFitEllipsis);
  from->SetTextToken(Symbol("copied"));
  from->SetKerning(0.5f);
  from->SetReserveLines(2);
  UILabel* to = Make<UILabel>("to", "mono");
  to->Copy(from, Cvn::Object::kCopyShared);
  EXPECT_EQ(to->TextToken(), Symbol("copied"));
  EXPECT_EQ(to->Text(), String("copied"));
  EXPECT_EQ(to->Width(), 200);
  EXPECT_EQ(to->GetFitType(), UILabel::kFitEllipsis);
  EXPECT_EQ(to->Kerning(), 0.5f);
  EXPECT_EQ(to->ReserveLines(), 2);
  // Nothing updates the copy after Copy, so this shows that copying also lays the text out again.
  EXPECT_EQ(to->TextObj()->Text(), std::string("copied"));
}

}  // namespace

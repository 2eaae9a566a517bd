// The band's label and button: the count on the UI clock and its "count_done", the stored forms of
// every revision (the older band text component's layouts built by hand, field by field), and the
// button's focus font and animations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WidgetTestUtil.h"
#include "bandobjects/BandButton.h"
#include "bandobjects/BandLabel.h"
#include "render/Anim.h"
#include "script/Task.h"
#include "util/MemStream.h"

namespace {

// The fixture for the counting tests. They share one clock convention: the label is made, the UI
// clock is put at 10 s, and the times polled are absolute, so 10.25 means 250 ms after a count
// started at once.
class BandLabelCount : public WidgetTest {
 protected:
  BandLabel* Counter() {
    BandLabel* l = Make<BandLabel>("count.lbl", "mono");
    TheTaskMgr.SetUISeconds(10, false);
    return l;
  }
  // The count is started through the message handler, as a script would do it, so the argument
  // order of "start_count" is tested too: first value, last value, duration in milliseconds,
  // format token.
  void Start(BandLabel* l, int from, int to, float ms, const char* token = "score_fmt") {
    l->Handle(Message(Symbol("start_count"), from, to, ms, Symbol(token)), true);
  }
};

// The value shown is the share of the span that has passed: 125 of 500 ms gives 250. Reaching the
// end and announcing it are separate events. The poll at exactly 10.5 s shows 1,000 with no
// message, and the first poll after it sends the one message. The last row checks that another
// poll sends nothing more.
TEST_F(BandLabelCount, ACountShowsItsValuesOnTheUIClockAndAnnouncesItsEndOnce) {
  struct Step {
    float at;  // seconds of UI time
    const char* shown;
    int done;  // "count_done" messages so far
  };
  // 0 to 1000 over 500 ms from 10 s: the start, a quarter, half way, the end itself, then past it.
  const Step steps[] = {{10.0f, "Score 0", 0},     {10.125f, "Score 250", 0}, {10.25f, "Score 500", 0},
                        {10.5f, "Score 1,000", 0}, {10.6f, "Score 1,000", 1}, {11.0f, "", 1}};
  BandLabel* l = Counter();
  Start(l, 0, 1000, 500);
  EXPECT_EQ(l->Text(), "") << "nothing shows before the first poll";
  EXPECT_TRUE(l->Counting());
  l->SetDisplayText("");
  for (const Step& s : steps) {
    PollAt(l, s.at);
    // The last row has an empty text, which means the label's text is not compared there; its
    // message count still is.
    if (*s.shown) { EXPECT_EQ(l->Text(), s.shown) << s.at; }
    EXPECT_EQ(int(mCounting.mDone.size()), s.done) << s.at;
  }
  ASSERT_EQ(mCounting.mDone.size(), 1u);
  EXPECT_EQ(mCounting.mDone[0], l);
  EXPECT_FALSE(l->Counting());
}

// The end value must appear without another poll. The later poll at 11 s lies beyond the original
// end at 10.5 s, so a count left running would announce itself there.
TEST_F(BandLabelCount, FinishingShowsTheEndAtOnceWithoutAnnouncingIt) {
  BandLabel* l = Counter();
  Start(l, 0, 1000, 500);
  PollAt(l, 10.1f);
  l->Handle(Message(Symbol("finish_count")), true);
  EXPECT_EQ(l->Text(), "Score 1,000");
  EXPECT_FALSE(l->Counting());
  PollAt(l, 11);
  EXPECT_TRUE(mCounting.mDone.empty());
  // With no count running it changes nothing.
  l->SetDisplayText("kept");
  l->FinishCount();
  EXPECT_EQ(l->Text(), "kept");
}

TEST_F(BandLabelCount, ARestartReplacesTheCountWhichNeverAnnouncesItsEnd) {
  BandLabel* l = Counter();
  Start(l, 0, 1000, 500);
  PollAt(l, 10.25f);
  EXPECT_EQ(l->Text(), "Score 500");
  // The new count starts from the clock as the last poll left it, 10.25 s, and so ends at 10.35 s.
  // At 10.3 s half of its 100 ms has passed, which gives 2,500. The first count would have ended
  // at 10.5 s; had it survived, the polls at 10.6 and 11 s would add a second message.
  Start(l, 2000, 3000, 100);
  PollAt(l, 10.25f);
  EXPECT_EQ(l->Text(), "Score 2,000") << "the second count starts from its own value";
  PollAt(l, 10.3f);
  EXPECT_EQ(l->Text(), "Score 2,500");
  PollAt(l, 10.6f);
  EXPECT_EQ(l->Text(), "Score 3,000");
  PollAt(l, 11);
  ASSERT_EQ(mCounting.mDone.size(), 1u) << "only the second count ends";
}

TEST_F(BandLabelCount, CountsDownTruncateTowardZeroAndAZeroSpanEndsOnTheNextLaterPoll) {
  struct Case {
    int from, to;
    float ms, at;  // at: ms after the start
    const char* shown;
    int done;
  };
  // Row by row: 250 of 500 ms down from 1000 leaves 500. 270 of 1000 ms toward -10 is -2.7, which
  // rounding down would turn into -3. The zero span appears twice to separate the instant of its
  // start, which still shows 5 without a message, from 1 ms later, which shows 9 and announces the
  // end.
  const Case cases[] = {
      {1000, 0, 500, 250, "Score 500", 0},  // down
      {0, -10, 1000, 270, "Score -2", 0},   // -2.7 truncates to -2
      {5, 9, 0, 0, "Score 5", 0},           // a zero span at its own start shows the first key
      {5, 9, 0, 1, "Score 9", 1},           // and ends once the clock moves on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.at);
    // The recorded messages outlast a case, so they are cleared to make each expected count start
    // from zero.
    mCounting.mDone.clear();
    BandLabel* l = Counter();
    Start(l, c.from, c.to, c.ms);
    // The case's milliseconds become seconds on the clock that Counter() has just put back to 10.
    PollAt(l, 10 + c.at / 1000);
    EXPECT_EQ(l->Text(), c.shown);
    EXPECT_EQ(int(mCounting.mDone.size()), c.done);
  }
}

TEST_F(BandLabelCount, AFormatFromDataGoesThroughTheEnginesFormatter) {
  // A translation whose conversions do not match the one text argument, and an empty token.
  DataArray* texts = DataReadString("(bad_fmt \"%d%s%f %n %%\") (locale_separator \",\")");
  TheLocale.Build(&texts, 1);
  texts->Release();
  BandLabel* l = Counter();
  // Equal ends and a zero span make the value 1,234 at the starting instant, so the result depends
  // on the format alone. The comma comes from the locale_separator entry built above.
  Start(l, 1234, 1234, 0, "bad_fmt");
  PollAt(l, 10);
  // The one argument fills the first conversion whatever its kind; the rest stand as written.
  EXPECT_EQ(l->Text(), "1,234%s%f %n %%");
  Start(l, 1, 2, 100, "");
  PollAt(l, 10.05f);
  EXPECT_EQ(l->Text(), "") << "the empty token shows nothing";
}

// ---- Stored forms --------------------------------------------------------------------------------

// The values the hand-built streams hold: the label part's (a template label, distinct from a new
// label's), and the older component's own fields.
struct LayoutFields {
  // The member order is the order of the initialiser lists below, so a member added or moved here
  // shifts the values in all three tables.
  int fit;
  float width, height, leading;
  int align, caps;
  float kerning, size;
  const char* token;
};
const LayoutFields kFresh = {0, 0, 0, 1, RndText::kMiddleCenter, 0, 0, 30, ""};
// Each field differs from its counterparts in kFresh and kOld. A loaded value therefore tells
// where it came from: the saved label part, the old revision's own fields, or a new label's
// defaults.
const LayoutFields kTemplate = {2, 200, 40, 0.8f, RndText::kTopLeft, 1, 0.1f, 11, "tmpl_token"};
const LayoutFields kOld = {1, 120, 30, 1.5f, RndText::kMiddleLeft, 2, 0.25f, 18, "old_token"};

// Works for the label and the button alike. The transform matters as much as the fields: a quarter
// turn about z makes a lost rotation visible, and the z position of 7 is what CheckLoaded looks
// for.
template <class L>
void SetUpTemplate(L* t) {
  t->SetTextSize(kTemplate.size);
  t->SetLeading(kTemplate.leading);
  t->SetAlignment(RndText::Alignment(kTemplate.align));
  t->SetCapsMode(RndText::CapsMode(kTemplate.caps));
  t->SetKerning(kTemplate.kerning);
  t->SetFitType(UILabel::FitType(kTemplate.fit));
  t->SetWidth(kTemplate.width);
  t->SetHeight(kTemplate.height);
  t->SetTextToken(Symbol(kTemplate.token));
  Transform xfm;
  xfm.Reset();
  MakeRotMatrix(Vector3(0, 0, 90) * kDegToRad, xfm.m, false);
  xfm.v.Set(5, 0, 7);
  t->SetLocalXfm(xfm);
}

// Filler for stored data whose value is not checked. The loader still has to read past the right
// number of words, because one too many or too few would displace the end mark that follows.
void Words(MemStream& s, int n) {
  for (int i = 0; i < n; i++) s << int32_t(0x5EED0000 + i);
}

// The old text component's block of revision 2 with its custom colours.
void OldTextComp(MemStream& s) {
  s << int32_t(2) << Symbol("custom_colors") << int32_t(3);
  Words(s, 3);
}

// rotationKept counts only for rows that keep the template's token; CheckLoaded does not look at
// it for the others.
struct Expect {
  int rev;
  LayoutFields fields;
  bool rotationKept;
};

void CheckLoaded(UILabel* l, const Expect& e) {
  const LayoutFields& f = e.fields;
  EXPECT_EQ(int(l->GetFitType()), f.fit);
  EXPECT_FLOAT_EQ(l->Width(), f.width);
  EXPECT_FLOAT_EQ(l->Height(), f.height);
  EXPECT_FLOAT_EQ(l->Leading(), f.leading);
  EXPECT_EQ(int(l->GetAlignment()), f.align);
  EXPECT_EQ(int(l->GetCapsMode()), f.caps);
  EXPECT_FLOAT_EQ(l->Kerning(), f.kerning);
  EXPECT_FLOAT_EQ(l->TextSize(), f.size);
  EXPECT_EQ(l->TextToken(), Symbol(f.token));
  // Looking at the x axis is enough: the template's quarter turn about z takes x.x from 1 to 0,
  // far outside the tolerance.
  bool identity = std::fabs(l->LocalXfm().m.x.x - 1) < 1e-5f && std::fabs(l->LocalXfm().m.x.y) < 1e-5f;
  // The tokens are compared as pointers. That works because Mixed copies the pointer along with
  // the other fields, so a row built on kTemplate still holds the very same one unless kToken
  // replaced it.
  if (&f != &kFresh && f.token == kTemplate.token) {
    EXPECT_EQ(!identity, e.rotationKept) << "the template's rotation";
  } else if (f.fit == 1) {
    EXPECT_TRUE(identity) << "an old stretched label loses its rotation";
  }
  // The label rows of revisions 0 to 5 have fit 0 and skip the position check. All the other label
  // rows, and every button row, go through it.
  if (e.rev > 6 || f.fit == 1) { EXPECT_FLOAT_EQ(l->LocalXfm().v.z, 7) << "its place is kept"; }
}

// kFresh's fields with those of an old revision's stream.
LayoutFields Mixed(const LayoutFields& base, std::initializer_list<int> oldFields) {
  LayoutFields f = base;
  for (int k : oldFields) {
    // Each case is a group of fields that the revisions add or drop together, which is why width
    // and height travel with the fit, and size with the kerning.
    switch (k) {
      case 0: f.fit = kOld.fit, f.width = kOld.width, f.height = kOld.height; break;
      case 1: f.leading = kOld.leading; break;
      case 2: f.align = kOld.align; break;
      case 3: f.caps = kOld.caps; break;
      case 4: f.kerning = kOld.kerning, f.size = kOld.size; break;
      case 5: f.token = kOld.token; break;
    }
  }
  return f;
}
// These are the case numbers in Mixed, which spells them as plain digits, so the two must change
// together. A number without a case there would leave the fields untouched and raise no error.
enum { kFitWH = 0, kLead = 1, kAlign = 2, kCaps = 3, kKernSize = 4, kToken = 5 };

// Each pass writes a stream as that revision laid it out, loads it into a new label, and checks
// two things: the fields, and that the next word read is the end mark. The order and width of
// every write below are therefore part of the test.
TEST_F(WidgetTest, LabelsOfEveryRevisionLoadTheirFieldsAndReadTheirStreamsToTheEnd) {
  BandLabel* tmpl = Make<BandLabel>("tmpl.lbl", "mono");
  SetUpTemplate(tmpl);
  auto* in = Make<UITestAnim>("in.anim");
  // A row names the fields which that revision stored itself; the rest come from the base.
  // Revision 13, for example, writes its own fit and size, so it expects 1, 120 and 30 from kOld
  // but keeps the template's leading of 0.8. Revisions 6 and below store no whole label part, so
  // their base is a new label.
  const Expect rows[] = {
      {17, kTemplate, true},
      {16, kTemplate, true},
      {15, kTemplate, true},
      {14, kTemplate, true},
      {13, Mixed(kTemplate, {kFitWH}), true},
      {12, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {11, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {10, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {9, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps}), true},
      {8, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps}), true},
      {7, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps}), false},
      {6, Mixed(kFresh, {kFitWH, kLead, kAlign, kCaps, kToken}), false},
      {5, Mixed(kFresh, {kLead, kAlign, kCaps, kToken}), true},
      {4, Mixed(kFresh, {kAlign, kCaps, kToken}), true},
      {3, Mixed(kFresh, {kCaps, kToken}), true},
      {2, Mixed(kFresh, {kCaps, kToken}), true},
      {1, Mixed(kFresh, {kCaps, kToken}), true},
      {0, Mixed(kFresh, {kToken}), true},
  };
  for (const Expect& e : rows) {
    const int r = e.rev;
    SCOPED_TRACE(testing::Message() << "revision " << r);
    MemStream s;
    s << int32_t(r);
    if (r >= 11) {
      // The qualified call writes the label part alone, past any override in BandLabel. The
      // revision number and BandLabel's own fields are written by hand around it.
      tmpl->UILabel::Save(s);
      if (r < 14) s << int32_t(kOld.fit) << kOld.width << kOld.height;
      if (r < 13) s << kOld.leading << int32_t(kOld.align);
      if (r < 15) Words(s, 4);
      // The byte 1 is the stored form of the caps setting and is expected to load as caps mode 2,
      // the value in kOld.
      if (r < 13) s << uint8_t(1) << kOld.kerning << kOld.size;
      if (r < 14) Words(s, 1);
      if (r < 15) Words(s, 4);
    } else {
      if (r <= 6) {
        tmpl->RndTransformable::Save(s);
        tmpl->RndDrawable::Save(s);
      } else {
        tmpl->UILabel::Save(s);
      }
      // These revisions store a byte for the fit where revision 10 has a full word. Both must load
      // as fit 1.
      if (r >= 6 && r <= 9) s << uint8_t(1) << kOld.width << kOld.height;
      if (r == 10) s << int32_t(kOld.fit) << kOld.width << kOld.height;
      if (r >= 5) s << kOld.leading;
      if (r >= 4) s << int32_t(kOld.align);
      if (r < 2) Words(s, 4);
      if (r <= 6) s << Symbol("mono");
      if (r >= 1) s << uint8_t(1);
      if (r <= 6) s << Symbol(kOld.token);
      if (r < 10) Words(s, 1);
      if (r == 9 || r == 10) Words(s, 4);
      if (r == 10) s << kOld.kerning << kOld.size;
    }
    if (r == 15) OldTextComp(s);
    // The animations are stored by name, so "in.anim" has to exist before the load for the label
    // to find it.
    if (r >= 17) s << "in.anim" << "";
    // The end mark. Its value differs from the filler words, so a loader that stops early or reads
    // too far does not get it by chance.
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    BandLabel* back = Make<BandLabel>("back.lbl");
    back->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, 0xC0FFEE11u) << "the stream was not read to its end";
    CheckLoaded(back, e);
    EXPECT_EQ(back->GetInAnim(), r >= 17 ? in : nullptr);
    EXPECT_EQ(back->GetOutAnim(), nullptr);
    // The fixture's list must let go of the label before it is deleted here, or it would keep a
    // pointer to a freed object.
    mMade.pop_back();
    delete back;
  }
}

TEST_F(WidgetTest, ARevisionBeyondTheKnownOnesIsRefusedWithANotice) {
  struct Case {
    const char* cls;
    int rev;
  };
  // The label and button numbers sit one past the newest revisions loaded in the tests here, 17
  // and 16. The negative one checks that the lower bound is tested as well.
  const Case cases[] = {{"BandLabel", 18}, {"BandButton", 17}, {"BandLabel", -1},
                        {"StarDisplay", 1}, {"InstrumentDifficultyDisplay", 4}, {"MeterDisplay", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    NoticeCatcher notices;
    Cvn::Object* obj = Cvn::Object::NewObject(Symbol(c.cls));
    ASSERT_NE(obj, nullptr);
    MemStream s;
    // Two zero words follow the revision, so the stream does not end right after the number being
    // refused.
    s << int32_t(c.rev) << int32_t(0) << int32_t(0);
    s.Seek(0, BinStream::kSeekBegin);
    obj->Load(s);
    EXPECT_TRUE(notices.Saw(std::string(c.cls) + " revision " + std::to_string(c.rev))) << notices.Last();
    delete obj;
  }
}

TEST_F(WidgetTest, ButtonsOfEveryRevisionLoadTheirFieldsAndReadTheirStreamsToTheEnd) {
  BandButton* tmpl = Make<BandButton>("tmpl.btn", "plain");
  SetUpTemplate(tmpl);
  // Read like the label's table, but the steps fall at other revisions. Revisions 5 to 7 store no
  // leading or kerning of their own, so the template's remain, and revisions 4 and below start
  // from a new button's values.
  const Expect rows[] = {
      {16, kTemplate, true},
      {15, kTemplate, true},
      {14, kTemplate, true},
      {13, kTemplate, true},
      {12, kTemplate, true},
      {11, Mixed(kTemplate, {kFitWH}), true},
      {10, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {9, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {8, Mixed(kTemplate, {kFitWH, kLead, kAlign, kCaps, kKernSize}), true},
      {7, Mixed(kTemplate, {kFitWH, kAlign, kCaps}), true},
      {6, Mixed(kTemplate, {kFitWH, kAlign, kCaps}), false},
      {5, Mixed(kTemplate, {kFitWH, kCaps}), false},
      {4, Mixed(kFresh, {kFitWH, kCaps, kToken}), false},
      {3, Mixed(kFresh, {kFitWH, kCaps, kToken}), false},
      {2, Mixed(kFresh, {kFitWH, kCaps, kToken}), false},
      {1, Mixed(kFresh, {kFitWH, kCaps, kToken}), false},
      {0, Mixed(kFresh, {kFitWH, kToken}), false},
  };
  for (const Expect& e : rows) {
    const int r = e.rev;
    SCOPED_TRACE(testing::Message() << "revision " << r);
    MemStream s;
    s << int32_t(r);
    if (r < 8) {
      if (r <= 4) {
        tmpl->RndTransformable::Save(s);
        tmpl->RndDrawable::Save(s);
      } else {
        tmpl->UIButton::Save(s);
      }
      if (r > 2) Words(s, 4);
      if (r <= 4) s << Symbol("plain");
      // Two bytes, the fit and then the caps setting. Revision 0 has just the first, which is why
      // its row leaves out kCaps.
      s << uint8_t(1);
      if (r >= 1) s << uint8_t(1);
      s << kOld.width << kOld.height;
      if (r <= 4) s << Symbol(kOld.token);
      if (r >= 6) s << int32_t(kOld.align);
    } else if (r == 8) {
      // Revision 8 needs a branch of its own: it has a second block of four words between the caps
      // byte and the kerning, which revisions 9 and 10 do not.
      tmpl->UIButton::Save(s);
      s << int32_t(kOld.fit) << kOld.width << kOld.height << kOld.leading << int32_t(kOld.align);
      Words(s, 4);
      s << uint8_t(1);
      Words(s, 4);
      s << kOld.kerning << kOld.size;
    } else {
      tmpl->UIButton::Save(s);
      if (r < 12) s << int32_t(kOld.fit) << kOld.width << kOld.height;
      if (r < 11) s << kOld.leading << int32_t(kOld.align);
      if (r < 14) Words(s, 4);
      if (r < 11) s << uint8_t(1) << kOld.kerning << kOld.size;
    }
    if (r < 12) Words(s, 1);
    if (r == 14) OldTextComp(s);
    // No object of this name is made in this test. What is checked is that the loader reads past
    // the name in revisions 13 to 15.
    if (r >= 13 && r <= 15) s << "frame.mesh";
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    BandButton* back = Make<BandButton>("back.btn");
    back->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, 0xC0FFEE11u) << "the stream was not read to its end";
    CheckLoaded(back, e);
    mMade.pop_back();
    delete back;
  }
}

TEST_F(WidgetTest, LabelsAndButtonsKeepWhatTheyStoreAndCopiesTakeTheAnimationsOnlyFromALabel) {
  BandLabel* l = Make<BandLabel>("l.lbl", "mono");
  SetUpTemplate(l);
  auto* in = Make<UITestAnim>("in.anim");
  auto* out = Make<UITestAnim>("out.anim");
  l->SetProperty(Symbol("in_anim"), DataNode(in));
  l->SetProperty(Symbol("out_anim"), DataNode(out));
  BandLabel* back = Make<BandLabel>("back.lbl");
  SaveThenLoad(l, back);
  // The revision in this hand-made row does no more than switch on the position check, which
  // applies above 6.
  CheckLoaded(back, {17, kTemplate, true});
  EXPECT_EQ(back->GetInAnim(), in);
  EXPECT_EQ(back->GetOutAnim(), out);

  BandButton* b = Make<BandButton>("b.btn", "plain");
  SetUpTemplate(b);
  BandButton* bBack = Make<BandButton>("back.btn");
  SaveThenLoad(b, bBack);
  CheckLoaded(bBack, {16, kTemplate, true});

  // A plain label's copy takes its text and layout and leaves the animations.
  UILabel* plain = Make<UILabel>("plain.lbl", "mono");
  plain->SetTextToken(Symbol("plain_token"));
  // The label already holds both animations from the load, so a copy that cleared them would show
  // in the next checks.
  back->Copy(plain, Cvn::Object::kCopyFull);
  EXPECT_EQ(back->TextToken(), Symbol("plain_token"));
  EXPECT_EQ(back->GetInAnim(), in);
  BandLabel* copy = Make<BandLabel>("copy.lbl");
  copy->Copy(l, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->GetOutAnim(), out);
}

// ---- The button's focused look -------------------------------------------------------------------

class BandButtonFocus : public WidgetTest {
 protected:
  BandButton* Button(const char* name) {
    BandButton* b = Make<BandButton>(name, "focusing");
    b->SetTextToken(Symbol("play"));
    return b;
  }
  // The UI clock at seconds, its tasks polled.
  static void At(float seconds) {
    // Setting the clock and polling go together: the animations are expected to move when the
    // tasks are polled, so each call is one step of the test.
    TheTaskMgr.SetUISeconds(seconds, false);
    TheTaskMgr.Poll();
  }
};

TEST_F(BandButtonFocus, FocusingSwapsTheFontAndPlaysTheButtonsOwnCopyOfTheFocusAnimation) {
  At(1);
  BandButton* a = Button("a.btn");
  BandButton* b = Button("b.btn");
  ASSERT_NE(a->FocusAnim(), nullptr);
  ASSERT_NE(a->PulseAnim(), nullptr);
  EXPECT_NE(a->FocusAnim(), b->FocusAnim()) << "each button has its own copies";
  RndFont* normal = a->TextObj()->GetFont();
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(a->NormalFont(), normal);
  // Taken before the focus change, so that the later comparison can show an animation wrongly
  // driving the shared look.
  const float templateSize = a->LabelDir()->TextObj()->Size();
  a->SetState(UIComponent::kFocused);
  EXPECT_EQ(a->TextObj()->GetFont(), a->LabelDir()->FocusFont());
  EXPECT_TRUE(a->FocusAnim()->IsAnimating());
  EXPECT_FALSE(b->FocusAnim()->IsAnimating()) << "the other button stands still";
  // The copy drives this button's text, not the look's template.
  At(1 + 4.0f / 30);
  // The focus animation takes the text size from 10 to 14. Four frames in, at 30 a second, it must
  // lie strictly between, which proves that it plays and does not jump.
  EXPECT_GT(a->TextObj()->Size(), 10);
  EXPECT_LT(a->TextObj()->Size(), 14);
  EXPECT_FLOAT_EQ(a->LabelDir()->TextObj()->Size(), templateSize) << "the look's template stands still";
  At(2);
  EXPECT_FLOAT_EQ(a->TextObj()->Size(), 14);
  // Drawn focused with the focus animation done, the pulse starts and loops.
  a->DrawShowing();
  EXPECT_TRUE(a->PulseAnim()->IsAnimating());
  At(5);
  EXPECT_TRUE(a->PulseAnim()->IsAnimating()) << "it loops until stopped";

  // Unfocused: the pulse stops, the focus animation runs back from where it stands, the font
  // returns.
  a->SetState(UIComponent::kNormal);
  EXPECT_FALSE(a->PulseAnim()->IsAnimating());
  EXPECT_TRUE(a->FocusAnim()->IsAnimating());
  EXPECT_EQ(a->TextObj()->GetFont(), normal);
  At(6);
  EXPECT_FLOAT_EQ(a->TextObj()->Size(), 10);
}

TEST_F(BandButtonFocus, DuringAScreenTransitionTheFocusAnimationSkipsToItsEnd) {
  At(1);
  BandButton* a = Button("a.btn");
  // A screen being gone to: the manager stays in its transition until its next poll.
  mCounting.GotoScreen(Make<UIScreen>("screen_x"), false, false);
  // The rest of the test depends on this. Outside a transition the animation would play at its
  // normal pace and would not reach 14 within one frame.
  ASSERT_NE(mCounting.GetTransitionState(), UIManager::kIdle);
  a->SetState(UIComponent::kFocused);
  At(1 + 1.0f / 30);
  EXPECT_FLOAT_EQ(a->TextObj()->Size(), 14) << "at its end within one frame";
  a->SetState(UIComponent::kNormal);
  At(1 + 2.0f / 30);
  EXPECT_FLOAT_EQ(a->TextObj()->Size(), 10);
  // Scripts skip it too.
  EXPECT_EQ(a->Handle(Message(Symbol("skip_to_focused")), true).Int(), 0);
  // The button is still in its normal state and stood at size 10 one frame ago, so the 14 can come
  // only from the message.
  At(1 + 3.0f / 30);
  EXPECT_FLOAT_EQ(a->TextObj()->Size(), 14);
}

TEST_F(BandButtonFocus, ALookWithoutFocusFontOrAnimationsChangesNothingOnFocus) {
  BandButton* b = Make<BandButton>("plain.btn", "plain");
  RndFont* normal = b->TextObj()->GetFont();
  b->SetState(UIComponent::kFocused);
  EXPECT_EQ(b->TextObj()->GetFont(), normal);
  EXPECT_EQ(b->FocusAnim(), nullptr);
  EXPECT_EQ(b->PulseAnim(), nullptr);
  // Drawing while focused is the path that starts the pulse, and here there is none to start, so
  // the call must cope with a null animation.
  b->DrawShowing();
  EXPECT_EQ(b->TextObj()->GetFont(), normal);
}

}  // namespace

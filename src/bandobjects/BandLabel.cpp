// BandLabel: text changes through the transition handler, the count, and the stored forms of
// every revision, the older band text component's among them.
#include "bandobjects/BandLabel.h"

#include "bandobjects/MeterUtl.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIManager.h"
#include "util/Locale.h"

namespace {
// Holds a label's new text back for its transitions, runs its counts and converts its stored
// layouts. SetDisplayText parks the text and starts a change; the transition handler calls
// FinishValueChange when the text may show. A count is a pair of keys on the UI clock that Poll
// samples, shows and clears. PreLoad reads fields in stream order by revision, so a read that is
// added, dropped or moved shifts everything after it.
const int32_t kBandLabelRev = 17;

// UI time in milliseconds, the count's frames.
float BandLabelCountNow() { return TheTaskMgr.UISeconds() * 1000.0f; }
}  // namespace

BandLabelCountDoneMsg::BandLabelCountDoneMsg(BandLabel* label) : Message(Type(), static_cast<Cvn::Object*>(label)) {}

// The symbol is made on the first call and reused afterwards.
Symbol BandLabelCountDoneMsg::Type() {
  static const Symbol sType("count_done");
  return sType;
}

BandLabel::BandLabel() : UITransitionHandler(this), mPendingClearsToken(false) {}

BandLabel::~BandLabel() {}

void BandLabel::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(BandLabel);
}

// ---- Shown text ---------------------------------------------------------------------------------

void BandLabel::SetDisplayText(const char* text, bool clearToken) {
  // Null becomes empty text. The text and its flag are stored before the change starts, since
  // without an out animation FinishValueChange may need them straight away.
  mPendingText = text ? text : "";
  mPendingClearsToken = clearToken;
  StartValueChange();
}

// Judges the text now shown, not the pending one.
bool BandLabel::IsEmptyValue() const { return Text().empty(); }

void BandLabel::FinishValueChange() {
  // The base is named explicitly: a virtual call would come back to this class's SetDisplayText
  // and start another change. The text is set before the handler goes on, so the in animation
  // plays over the new text.
  UILabel::SetDisplayText(mPendingText.c_str(), mPendingClearsToken);
  UITransitionHandler::FinishValueChange();
}

// ---- The count ----------------------------------------------------------------------------------

void BandLabel::Count(int from, int to, float duration, Symbol token) {
  mCountKeys.clear();
  float now = BandLabelCountNow();
  // Both keys use one clock reading, so the span is exactly the duration: 500 ms begun at 2000
  // gives keys at 2000 and 2500. The clear above keeps the end value at index 1, where FinishCount
  // reads it.
  mCountKeys.Add(float(from), now, false);
  mCountKeys.Add(float(to), now + duration, false);
  mCountToken = token;
}

// The token's format with the value, truncated toward zero and separated, as its one argument.
void BandLabel::ShowCount(float value) {
  DataArrayPtr args{DataNode(mCountToken), DataNode(LocalizeSeparatedInt(int(value)))};
  SetTokenFmtImp(args.Ptr(), 0);
}

void BandLabel::FinishCount() {
  if (!Counting()) return;
  // The end value is taken out before the keys that hold it are cleared.
  float end = mCountKeys[1].value;
  mCountKeys.clear();
  ShowCount(end);
}

void BandLabel::Poll() {
  UILabel::Poll();
  if (Counting()) {
    float now = BandLabelCountNow();
    float value = 0;
    mCountKeys.AtFrame(now, value);
    ShowCount(value);
    // The value is shown before this test, so the last poll of a count still updates the text. The
    // test is strict: with a last key at 2500, a poll at exactly 2500 does not end the count.
    if (now > mCountKeys.LastFrame()) {
      // Cleared before the message goes out, so a count that a receiver starts in answer keeps its
      // keys.
      mCountKeys.clear();
      if (TheUI) TheUI->Handle(BandLabelCountDoneMsg(this), false);
    }
  }
  UpdateHandler();
}

// ---- Copies and the stored form -----------------------------------------------------------------

void BandLabel::Copy(const Cvn::Object* from, CopyType type) {
  UILabel::Copy(from, type);
  // Any source goes to the label's copy, but the transition data needs a BandLabel. A running
  // count and the pending text are not copied here.
  if (const BandLabel* l = dynamic_cast<const BandLabel*>(from)) CopyHandlerData(l);
}

void BandLabel::Save(BinStream& s) {
  s << kBandLabelRev;
  UILabel::Save(s);
  SaveHandlerData(s);
}

void BandLabel::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

UILabel::FitType BandLabel::StoredFit(int32_t fit) {
  // The test relies on these two values being the ends of the fit types; one added outside them
  // would load as wrap.
  return fit >= kFitWrap && fit <= kFitEllipsis ? FitType(fit) : kFitWrap;
}

void BandLabel::LoadOldBandTextComp(BinStream& s) {
  int32_t v = 0;
  s >> v;
  // An unknown version stops here with nothing more read. Version 0 has four extra words before
  // the style; after custom_colors come four words, or in version 2 as many as the stored count
  // says.
  if (v > 2) return;
  if (v == 0) MeterSkipWords(s, 4);
  Symbol style;
  s >> style;
  if (style != Symbol("custom_colors")) return;
  int32_t n = 4;
  if (v == 2) s >> n;
  MeterSkipWords(s, n);
}

// Revisions 11 to 16: the label, then the layout fields it did not yet hold itself.
void BandLabel::LoadLabelLayout(BinStream& s, int rev, bool& caps) {
  UILabel::PreLoad(s);
  // Each test below covers one group of fields. Revision 13, for example, reads the fit and size,
  // then skips four, one and four words; revisions from 15 on read nothing beyond the label.
  if (rev < 14) {
    int32_t fit = 0;
    float w = 0, h = 0;
    s >> fit >> w >> h;
    // A stored fit of 0 discards the stored size.
    if (fit == 0) w = h = 0;
    SetWidth(w);
    SetHeight(h);
    SetFitType(StoredFit(fit));
  }
  if (rev < 13) {
    float leading = 0;
    int32_t align = 0;
    s >> leading >> align;
    SetLeading(leading);
    SetAlignment(RndText::Alignment(align));
  }
  if (rev < 15) MeterSkipWords(s, 4);
  if (rev < 13) {
    uint8_t c = 0;
    float kerning = 0, size = 0;
    s >> c >> kerning >> size;
    caps = c != 0;
    SetKerning(kerning);
    SetTextSize(size);
  }
  if (rev < 14) MeterSkipWords(s, 1);
  if (rev < 15) MeterSkipWords(s, 4);
}

// Revisions 0 to 10: the older band text component's own layout.
void BandLabel::LoadOldLayout(BinStream& s, int rev, bool& caps) {
  // Up to revision 6 there is no label part, so the transform and drawable are read on their own,
  // and the type and token follow further down.
  if (rev <= 6) {
    RndTransformable::Load(s);
    RndDrawable::Load(s);
  } else {
    UILabel::PreLoad(s);
  }
  int32_t fit = 0;
  float w = 0, h = 0;
  // Revisions 6 to 9 hold the fit as a one-byte flag, revision 10 as a full number. Older ones
  // have neither fit nor size: they wrap and leave the size alone.
  if (rev >= 6 && rev <= 9) {
    uint8_t fitFlag = 0;
    s >> fitFlag >> w >> h;
    fit = fitFlag != 0 ? kFitStretch : kFitWrap;
  } else if (rev == 10) {
    s >> fit >> w >> h;
  }
  if (rev >= 6) {
    SetWidth(w);
    SetHeight(h);
  }
  SetFitType(StoredFit(fit));
  if (rev < 8 && fit == kFitStretch) {
    // The older stretched text ignored its rotation.
    DirtyLocalXfm().m.Identity();
  }
  if (rev >= 5) {
    float leading = 0;
    s >> leading;
    SetLeading(leading);
  }
  if (rev >= 4) {
    int32_t align = 0;
    s >> align;
    SetAlignment(RndText::Alignment(align));
  }
  if (rev < 2) MeterSkipWords(s, 4);
  if (rev <= 6) {
    Symbol type;
    s >> type;
    SetType(type);
  }
  caps = false;
  if (rev >= 1) {
    uint8_t c = 0;
    s >> c;
    caps = c != 0;
  }
  if (rev <= 6) {
    Symbol token;
    s >> token;
    SetTextToken(token);
  }
  if (rev < 10) MeterSkipWords(s, 1);
  if (rev == 9 || rev == 10) MeterSkipWords(s, 4);
  if (rev == 10) {
    float kerning = 0, size = 0;
    s >> kerning >> size;
    SetKerning(kerning);
    SetTextSize(size);
  }
}

void BandLabel::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "BandLabel", rev, 0, kBandLabelRev)) return;
  bool caps = false;
  if (rev >= 11) {
    LoadLabelLayout(s, rev, caps);
  } else {
    LoadOldLayout(s, rev, caps);
  }
  // From revision 13 on caps is not read here and stays false, so setting it would overwrite the
  // label's own mode.
  if (rev < 13) SetCapsMode(caps ? RndText::kForceUpper : RndText::kCapsModeNone);
  if (rev == 15) LoadOldBandTextComp(s);
  if (rev >= 17) LoadHandlerData(s);
}

void BandLabel::PostLoad(BinStream& s) { UILabel::PostLoad(s); }

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(BandLabel)
  HANDLE_ACTION(start_count, Count(_msg->Int(2), _msg->Int(3), _msg->Float(4), _msg->ForceSym(5)))
  HANDLE_ACTION(finish_count, FinishCount())
  HANDLE_SUPERCLASS(UILabel)
END_HANDLERS

BEGIN_PROPSYNCS(BandLabel)
  SYNC_PROP_SET(in_anim, static_cast<Cvn::Object*>(GetInAnim()), SetInAnim(PropSyncObj<RndAnimatable>(_val)))
  SYNC_PROP_SET(out_anim, static_cast<Cvn::Object*>(GetOutAnim()), SetOutAnim(PropSyncObj<RndAnimatable>(_val)))
  SYNC_SUPERCLASS(UILabel)
END_PROPSYNCS

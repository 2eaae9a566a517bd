// BandLabel: text changes through the transition handler, and the stored forms of revisions 11
// to 17.
#include "bandobjects/BandLabel.h"

#include "bandobjects/MeterUtl.h"
#include "script/PropSync.h"

namespace {
const int32_t kBandLabelRev = 17;
}  // namespace

BandLabel::BandLabel() : UITransitionHandler(this), mPendingClearsToken(false) {}

BandLabel::~BandLabel() {}

void BandLabel::SetDisplayText(const char* text, bool clearToken) {
  mPendingText = text ? text : "";
  mPendingClearsToken = clearToken;
  StartValueChange();
}

bool BandLabel::IsEmptyValue() const { return Text().empty(); }

void BandLabel::FinishValueChange() {
  UILabel::SetDisplayText(mPendingText.c_str(), mPendingClearsToken);
  UITransitionHandler::FinishValueChange();
}

void BandLabel::Poll() {
  UILabel::Poll();
  UpdateHandler();
}

void BandLabel::Copy(const Cvn::Object* from, CopyType type) {
  UILabel::Copy(from, type);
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

namespace {
// The block an older band text component stored: read and dropped.
void BandLabelSkipOldTextComp(BinStream& s) {
  int32_t v = 0;
  s >> v;
  if (v > 2) return;
  int32_t unused = 0;
  if (v == 0) {
    for (int k = 0; k < 4; k++) s >> unused;
  }
  Symbol style;
  s >> style;
  if (style != Symbol("custom_colors")) return;
  int32_t n = 4;
  if (v == 2) s >> n;
  for (int32_t k = 0; k < n && !s.Fail(); k++) s >> unused;
}
}  // namespace

void BandLabel::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Revisions below 11 stored the older band text component, which no scene of ours holds.
  if (!MeterRevOk(s, this, "BandLabel", rev, 11, kBandLabelRev)) return;
  UILabel::PreLoad(s);
  int32_t unused = 0;
  if (rev < 14) {
    int32_t fit = 0;
    float w = 0, h = 0;
    s >> fit >> w >> h;
    if (fit == 0) w = h = 0;
    SetFitType(FitType(fit >= 0 && fit <= kFitEllipsis ? fit : 0));
    SetWidth(w);
    SetHeight(h);
  }
  if (rev < 13) {
    float leading = 0;
    int32_t align = 0;
    s >> leading >> align;
    SetLeading(leading);
    SetAlignment(RndText::Alignment(align));
  }
  if (rev < 15) {
    for (int k = 0; k < 4; k++) s >> unused;
  }
  bool caps = false;
  if (rev < 13) {
    uint8_t c = 0;
    float kerning = 0, size = 0;
    s >> c >> kerning >> size;
    caps = c != 0;
    SetKerning(kerning);
    SetTextSize(size);
  }
  if (rev < 14) s >> unused;
  if (rev < 15) {
    for (int k = 0; k < 4; k++) s >> unused;
  }
  if (rev < 13) SetCapsMode(caps ? RndText::kForceUpper : RndText::kCapsModeNone);
  if (rev == 15) BandLabelSkipOldTextComp(s);
  if (rev >= 17) LoadHandlerData(s);
}

void BandLabel::PostLoad(BinStream& s) { UILabel::PostLoad(s); }

BEGIN_HANDLERS(BandLabel)
  HANDLE_SUPERCLASS(UILabel)
END_HANDLERS

BEGIN_PROPSYNCS(BandLabel)
  SYNC_PROP_SET(in_anim, static_cast<Cvn::Object*>(GetInAnim()), SetInAnim(PropSyncObj<RndAnimatable>(_val)))
  SYNC_PROP_SET(out_anim, static_cast<Cvn::Object*>(GetOutAnim()), SetOutAnim(PropSyncObj<RndAnimatable>(_val)))
  SYNC_SUPERCLASS(UILabel)
END_PROPSYNCS

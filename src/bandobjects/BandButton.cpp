// BandButton: the focus font and animations, and the stored forms of every revision.
#include "bandobjects/BandButton.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "render/Font.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIColor.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"

namespace {
// Switches a button's text between its normal and focus fonts, runs its focus and pulse
// animations, and reads stored revisions 0 to 16. Update copies the label directory's animations
// into the button's own; SetState swaps fonts and plays the focus animation forward or back;
// DrawShowing advances it and starts the pulse when it is over. Both animations share mAnimTask
// and mAnimStart, which are set together at each start. PreLoad must run before PostLoad, which
// pops the revision it pushed.
const int32_t kBandButtonRev = 16;
// The buttons' animations blend in over this many seconds.
const float kBandButtonBlend = 0.1f;

// The stored fit flag of the older layouts: stretched or wrapped.
UILabel::FitType ButtonFitFlag(uint8_t flag) { return flag != 0 ? UILabel::kFitStretch : UILabel::kFitWrap; }

bool ButtonInScreenTransition() { return TheUI && TheUI->GetTransitionState() != UIManager::kIdle; }
}  // namespace

BandButton::BandButton()
    : mNormalFont(nullptr), mFocusAnim(nullptr), mPulseAnim(nullptr), mAnimTask(this), mAnimStart(0) {}

// The two animations are this button's own copies, made in CopyAnim, so they are deleted here.
BandButton::~BandButton() {
  delete mFocusAnim;
  delete mPulseAnim;
}

void BandButton::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(BandButton);
}

// ---- The focused look ---------------------------------------------------------------------------

void BandButton::SwapFontMat(RndFont* from, RndFont* to) {
  RndMat* a = from ? from->Mat() : nullptr;
  RndMat* b = to ? to->Mat() : nullptr;
  if (!a || !b || a == b) return;
  // The animations refer to a font's material, so a font change has to point them at the material
  // now drawn.
  for (RndPropAnim* anim : {mFocusAnim, mPulseAnim}) {
    if (anim) anim->Replace(a, b);
  }
}

void BandButton::CopyAnim(RndPropAnim*& copy, Cvn::Object* source) {
  auto* anim = dynamic_cast<RndPropAnim*>(source);
  if (!anim) return;
  if (!copy) copy = dynamic_cast<RndPropAnim*>(Cvn::Object::NewObject(RndPropAnim::StaticClassName()));
  if (!copy) return;
  copy->Copy(anim, kCopyShared);
  RndText* templ = LabelDir() ? LabelDir()->TextObj() : nullptr;
  // The source animates the label directory's template text; without this the copy would move the
  // template and not this button's text.
  if (templ) copy->Replace(templ, TextObj());
}

void BandButton::Update() {
  LabelUpdate(false, false);
  // Taken after LabelUpdate and before the focus font goes on, or the focus font would be
  // remembered as the normal one.
  mNormalFont = TextObj()->GetFont();
  UILabelDir* dir = LabelDir();
  RndFont* focus = dir ? dir->FocusFont() : nullptr;
  if (focus && GetState() == kFocused) {
    TextObj()->SetFont(focus);
    SwapFontMat(mNormalFont, focus);
  }
  if (dir && dir->FocusAnim()) CopyAnim(mFocusAnim, dir->FocusAnim());
  if (dir && dir->PulseAnim()) CopyAnim(mPulseAnim, dir->PulseAnim());
}

void BandButton::Play(RndPropAnim* anim, float start, float end, float blend) {
  mAnimTask = anim->Animate(start, end, kTaskUISeconds, 0, blend);
  mAnimStart = TheTaskMgr.UISeconds();
}

void BandButton::SetState(State state) {
  // Read before UIButton::SetState, because the steps below need to know whether focus is being
  // lost.
  State old = GetState();
  if (state == old) return;
  UIButton::SetState(state);
  RndFont* focus = LabelDir() ? LabelDir()->FocusFont() : nullptr;
  if (mNormalFont && focus) {
    if (state == kFocused) {
      TextObj()->SetFont(focus);
      SwapFontMat(mNormalFont, focus);
    } else if (old == kFocused) {
      TextObj()->SetFont(mNormalFont);
      SwapFontMat(focus, mNormalFont);
    }
  }
  if (state == kFocused) {
    if (!mFocusAnim) return;
    if (ButtonInScreenTransition()) {
      SkipToFocused();
    } else {
      // Starts from the current frame, so a change midway does not jump. With frames 0 to 10,
      // losing focus at frame 4 plays 4 back to 0.
      Play(mFocusAnim, mFocusAnim->GetFrame(), mFocusAnim->EndFrame(), kBandButtonBlend);
    }
  } else if (old == kFocused) {
    if (mPulseAnim && mPulseAnim->IsAnimating()) mPulseAnim->StopAnimation();
    if (!mFocusAnim) return;
    if (ButtonInScreenTransition()) {
      SkipToUnfocused();
    } else {
      Play(mFocusAnim, mFocusAnim->GetFrame(), mFocusAnim->StartFrame(), kBandButtonBlend);
    }
  }
}

void BandButton::SkipToFocused() {
  // One last frame with no blend: an animation ending at 20 plays 19 to 20. SkipToUnfocused runs
  // the same step backwards, from 1 to 0 when it starts at 0.
  if (mFocusAnim) Play(mFocusAnim, mFocusAnim->EndFrame() - 1, mFocusAnim->EndFrame(), 0);
}

void BandButton::SkipToUnfocused() {
  if (mFocusAnim) Play(mFocusAnim, mFocusAnim->StartFrame() + 1, mFocusAnim->StartFrame(), 0);
}

void BandButton::StartPulseAnim() {
  if (!mPulseAnim) return;
  static const Symbol kLoop("loop");
  mAnimTask = mPulseAnim->Animate(kBandButtonBlend, false, 0, RndAnimatable::k30_fps_ui, mPulseAnim->StartFrame(),
                                  mPulseAnim->EndFrame(), 0, 1, kLoop);
  mAnimStart = TheTaskMgr.UISeconds();
}

void BandButton::DrawShowing() {
  bool focusRuns = mFocusAnim && mFocusAnim->IsAnimating();
  if (GetState() == kFocused && (focusRuns || mPulseAnim)) {
    // mPulseAnim cannot be null here: with the focus animation not running, the outer test passed
    // because of it.
    if (!focusRuns && !mPulseAnim->IsAnimating()) StartPulseAnim();
    if (focusRuns) {
      if (!TextObj()->GetFont()) Update();
      // The animation stands at the current UI time before the text draws.
      if (AnimTask* task = mAnimTask.Ptr()) task->Poll(TheTaskMgr.UISeconds() - mAnimStart);
      TextObj()->DrawShowing();
      return;
    }
  }
  UIButton::DrawShowing();
}

// ---- The stored form ----------------------------------------------------------------------------

void BandButton::Save(BinStream& s) {
  s << kBandButtonRev;
  UIButton::Save(s);
}

void BandButton::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void BandButton::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "BandButton", rev, 0, kBandButtonRev)) {
    // PostLoad reads nothing more.
    Cvn::Object::PushRev(kBandButtonRev);
    return;
  }
  bool caps = false;
  // Three layouts: below 8, exactly 8, and 9 onwards. Each reads its fields in stored order, and
  // unused words must still be skipped or every later field is misread.
  if (rev < 8) {
    if (rev <= 4) {
      RndTransformable::Load(s);
      RndDrawable::Load(s);
    } else {
      UIButton::PreLoad(s);
    }
    if (rev > 2) MeterSkipWords(s, 4);
    if (rev <= 4) {
      Symbol type;
      s >> type;
      SetType(type);
    }
    uint8_t fit = 0;
    s >> fit;
    SetFitType(ButtonFitFlag(fit));
    if (rev < 7 && fit != 0) DirtyLocalXfm().m.Identity();
    if (rev >= 1) {
      uint8_t c = 0;
      s >> c;
      caps = c != 0;
    }
    float w = 0, h = 0;
    s >> w >> h;
    SetWidth(w);
    SetHeight(h);
    if (rev <= 4) {
      Symbol token;
      s >> token;
      SetTextToken(token);
    }
    if (rev >= 6) {
      int32_t align = 0;
      s >> align;
      SetAlignment(RndText::Alignment(align));
    }
  } else if (rev == 8) {
    UIButton::PreLoad(s);
    int32_t fit = 0, align = 0;
    float w = 0, h = 0, leading = 0, kerning = 0, size = 0;
    uint8_t c = 0;
    s >> fit >> w >> h >> leading >> align;
    MeterSkipWords(s, 4);
    s >> c;
    MeterSkipWords(s, 4);
    s >> kerning >> size;
    caps = c != 0;
    SetWidth(w);
    SetHeight(h);
    SetFitType(BandLabel::StoredFit(fit));
    SetLeading(leading);
    SetAlignment(RndText::Alignment(align));
    SetKerning(kerning);
    SetTextSize(size);
  } else {
    UIButton::PreLoad(s);
    // From 9 on, fields drop out by revision. Revision 10 reads the fit and size, leading and
    // alignment, four skipped words, then caps, kerning and text size; revision 12 has only the
    // four words left.
    if (rev < 12) {
      int32_t fit = 0;
      float w = 0, h = 0;
      s >> fit >> w >> h;
      // A stored fit of 0 discards the width and height read with it.
      if (fit == 0) w = h = 0;
      SetWidth(w);
      SetHeight(h);
      SetFitType(BandLabel::StoredFit(fit));
    }
    if (rev < 11) {
      float leading = 0;
      int32_t align = 0;
      s >> leading >> align;
      SetLeading(leading);
      SetAlignment(RndText::Alignment(align));
    }
    if (rev < 14) MeterSkipWords(s, 4);
    if (rev < 11) {
      uint8_t c = 0;
      float kerning = 0, size = 0;
      s >> c >> kerning >> size;
      caps = c != 0;
      SetKerning(kerning);
      SetTextSize(size);
    }
  }
  if (rev < 12) MeterSkipWords(s, 1);
  // Revision 0 stores no caps byte, so caps is still false and the mode becomes none.
  if (rev < 11) SetCapsMode(caps ? RndText::kForceUpper : RndText::kCapsModeNone);
  if (rev == 14) BandLabel::LoadOldBandTextComp(s);
  // Pushed after UIButton::PreLoad, matching PostLoad, which pops it before UIButton::PostLoad.
  Cvn::Object::PushRev(rev);
}

void BandButton::PostLoad(BinStream& s) {
  int rev = Cvn::Object::PopRev();
  UIButton::PostLoad(s);
  // A mesh these kept after the label; no button draws one now.
  if (rev >= 13 && rev <= 15) {
    char name[128];
    ReadObjRefName(s, this, name);
  }
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(BandButton)
  HANDLE_ACTION(skip_to_focused, SkipToFocused())
  HANDLE_ACTION(skip_to_unfocused, SkipToUnfocused())
  HANDLE_SUPERCLASS(UIButton)
END_HANDLERS

BEGIN_PROPSYNCS(BandButton)
  SYNC_SUPERCLASS(UIButton)
END_PROPSYNCS

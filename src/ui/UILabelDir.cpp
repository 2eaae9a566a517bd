// UILabelDir: the state colours, the references by name and the saved form.
#include "ui/UILabelDir.h"

#include "platform/Debug.h"
#include "render/Anim.h"
#include "render/Font.h"
#include "render/Text.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "ui/UIColor.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Holds what a label type looks like: the objects it refers to by name and one colour slot per
// component state, with a default colour behind them. Save writes this revision first; PreLoad
// checks it and leaves it on the revision stack for PostLoad, which reads just the names that
// revision had. A new saved field needs a higher number here and a matching test in PostLoad.
const int32_t kUILabelDirRev = 3;
}

UILabelDir::UILabelDir()
    : mDefaultColor(this),
      mColors(UIComponent::kNumStates, ObjPtr<UIColor>(this)),
      mTextObj(this),
      mFocusFont(this),
      mFocusAnim(this),
      mPulseAnim(this) {}

UILabelDir::~UILabelDir() {}

void UILabelDir::GetStateColor(UIComponent::State state, Cvn::Color& out) const {
  UIColor* c = StateColor(state);
  // An out-of-range state ends up here too, because StateColor answers null for it.
  if (!c) c = mDefaultColor.Ptr();
  out = c ? c->GetColor() : Cvn::Color(1, 1, 1, 1);
}

UIColor* UILabelDir::StateColor(UIComponent::State state) const {
  if (state < 0 || state >= UIComponent::kNumStates) return nullptr;
  return mColors[size_t(state)].Ptr();
}

void UILabelDir::SetColor(UIComponent::State state, UIColor* color) {
  if (state < 0 || state >= UIComponent::kNumStates) return;
  mColors[size_t(state)] = color;
}

void UILabelDir::Save(BinStream& s) {
  s << kUILabelDirRev;
  RndDir::Save(s);
  s << mTextObj << mFocusFont << mFocusAnim << mPulseAnim << mDefaultColor;
  for (const ObjPtr<UIColor>& c : mColors) s << c;
}

void UILabelDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUILabelDirRev) {
    SceneDamage(s, MakeString("%s: UILabelDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUILabelDirRev));
  } else {
    RndDir::PreLoad(s);
  }
  // Pushed even when the revision is unreadable, so that PopRev in PostLoad has its match;
  // PostLoad repeats the range test and then reads nothing.
  PushRev(rev);
}

void UILabelDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kUILabelDirRev) return;
  RndDir::PostLoad(s);
  mTextObj = ReadObjRef<RndText>(s, this);
  // The tests follow the saved order, not the order of age: the focus font is the newest name but
  // sits second. Revision 1, for example, holds the text, the focus animation, the default colour
  // and the state colours.
  if (rev >= 3) mFocusFont = ReadObjRef<RndFont>(s, this);
  if (rev >= 1) mFocusAnim = ReadObjRef<RndAnimatable>(s, this);
  if (rev >= 2) mPulseAnim = ReadObjRef<RndAnimatable>(s, this);
  mDefaultColor = ReadObjRef<UIColor>(s, this);
  // The constructor fixes the length of mColors, and that length sets how many names are read, so
  // another state would change the saved form.
  for (ObjPtr<UIColor>& c : mColors) c = ReadObjRef<UIColor>(s, this);
}

void UILabelDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  if (const UILabelDir* d = dynamic_cast<const UILabelDir*>(from)) {
    mDefaultColor = d->mDefaultColor.Ptr();
    // Both vectors were sized by the constructor, so one index fits both. The copy refers to the
    // same colour objects as the source.
    for (size_t i = 0; i < mColors.size(); i++) mColors[i] = d->mColors[i].Ptr();
  }
}

BEGIN_HANDLERS(UILabelDir)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

// A state colour is set as any object pointer is (a scene names it); anything but a colour
// clears it.
#define UILABELDIR_STATE_COLOR(name, state) \
  SYNC_PROP_SET(name, static_cast<Cvn::Object*>(StateColor(state)), SetColor(state, PropSyncObj<UIColor>(_val)))

BEGIN_PROPSYNCS(UILabelDir)
  SYNC_PROP(text_obj, mTextObj)
  SYNC_PROP(alt_focus_font, mFocusFont)
  SYNC_PROP(focus_anim, mFocusAnim)
  SYNC_PROP(pulse_anim, mPulseAnim)
  SYNC_PROP(default_color, mDefaultColor)
  UILABELDIR_STATE_COLOR(normal_color, UIComponent::kNormal)
  UILABELDIR_STATE_COLOR(focused_color, UIComponent::kFocused)
  UILABELDIR_STATE_COLOR(disabled_color, UIComponent::kDisabled)
  UILABELDIR_STATE_COLOR(selecting_color, UIComponent::kSelecting)
  UILABELDIR_STATE_COLOR(selected_color, UIComponent::kSelected)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS

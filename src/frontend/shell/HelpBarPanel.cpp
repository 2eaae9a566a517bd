// HelpBarPanel: the legend's items, their fades, text swaps and icons, the screens' configurations
// remembered and brought back, the bar's height and fade.
//
// [SECTIONS] keys and texts; HelpBarWidget; the panel up and down; configurations; icons and
// layout; the frame; messages.
#include "frontend/shell/HelpBarPanel.h"

#include <algorithm>

#include "frontend/shell/InputMgr.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/GamePanel.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Anim.h"
#include "render/Group.h"
#include "render/Rnd.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

// The latest panel constructed, or null. Other panels reach the bar through it and must test it
// first; it owns nothing.
HelpBarPanel* HelpBarPanel::sInstance = nullptr;

// ---- Keys and texts -----------------------------------------------------------------------------

namespace {
struct HelpBarKeys {
  Symbol helpbar{"helpbar"}, widgets{"widgets"}, heightGrp{"height_grp"}, barFadeGrp{"bar_fade_grp"},
      minHeight{"min_height"}, fadeAnimSpeed{"fade_anim_speed"}, switchFrames{"switch_frames"},
      animSpeed{"anim_speed"}, dismiss{"event_dialog_dismiss"}, updateHelpbar{"update_helpbar"},
      inputStatusChanged{"input_status_changed"}, drumIconWidth{"drum_icon_width"},
      vocalIconWidth{"vocal_icon_width"}, guitarIconWidth{"guitar_icon_width"}, labelSpace{"label_space"},
      noDrumIcon{"no_drum_icon"}, noGuitarIcon{"no_guitar_icon"}, noVocalIcon{"no_vocal_icon"}, cancel{"cancel"},
      waiting{"waiting"}, leaveSession{"endgame_hb_leave_session"}, waitingForRemote{"waiting_for_remote_players"},
      waitingFor{"helpbar_waiting_for"};
};
// The keys are built on the first call and not during static initialisation, so they do not depend
// on the order in which other globals are set up.
const HelpBarKeys& HK() {
  static const HelpBarKeys sKeys;
  return sKeys;
}

const DataNode& NoText() {
  static const DataNode sNone{Symbol()};
  return sNone;
}

// A text is either a non-null symbol or an array. Every other type counts as empty, while an array
// counts as text even when it has no elements.
bool IsEmptyText(const DataNode& n) { return n.Type() == kDataSymbol ? n.LiteralSym().Null() : n.Type() != kDataArray; }

// A text as the item keeps it: a token symbol, or a new array of the evaluated elements, so that
// the text does not change under the item. Anything else is no text.
DataNode Evaluated(const DataNode& n) {
  const DataNode& v = n.Evaluate();
  // Strings become symbols here, so the stored texts have just two forms, symbol and array, and
  // the comparisons and ShowText need to handle only those.
  if (v.Type() == kDataSymbol || v.Type() == kDataString) return DataNode(v.ForceSym());
  if (v.Type() != kDataArray) return NoText();
  DataArray* src = v.LiteralArray();
  DataArrayPtr copy(new DataArray(src->Size()));
  // Drops the reference the new array was created with. The smart pointer then holds the only one,
  // and the node returned below takes its own.
  copy->Release();
  for (int i = 0; i < src->Size(); i++) copy->Node(i) = src->Evaluate(i);
  return DataNode(copy);
}

// Tells Update whether a swap animation is needed. Arrays match when their sizes, element types
// and elements all match; types other than symbol and array never count as the same.
bool SameText(const DataNode& a, const DataNode& b) {
  if (a.Type() != b.Type()) return false;
  if (a.Type() == kDataSymbol) return a.LiteralSym() == b.LiteralSym();
  if (a.Type() != kDataArray) return false;
  DataArray* x = a.LiteralArray();
  DataArray* y = b.LiteralArray();
  if (x->Size() != y->Size()) return false;
  for (int i = 0; i < x->Size(); i++) {
    if (x->Type(i) != y->Type(i) || !(x->Node(i) == y->Node(i))) return false;
  }
  return true;
}

UIScreen* CurrentScreen() { return TheUI ? TheUI->CurrentScreen() : nullptr; }
UIScreen* BottomScreen() { return TheUI ? TheUI->BottomScreen() : nullptr; }

// The array after a key's first element, or null.
DataArray* ArrayAfterKey(DataArray* entry) {
  return entry && entry->Size() > 1 && entry->Type(1) == kDataArray ? entry->Array(1) : nullptr;
}

// The entry's text at position i, the empty symbol when it has none.
DataNode EntryText(DataArray* entry, int i) { return entry && entry->Size() > i ? entry->Node(i) : NoText(); }

// Sets position 1 of the key's entry, appending (KEY TEXT) when there is none.
void SetEntryText(DataArray* config, Symbol key, const DataNode& text) {
  // An existing entry is changed in place, so callers must pass an array they may alter. A bare
  // (KEY) entry is first grown to two elements to make room for the text.
  if (DataArray* entry = config->FindArray(key, false)) {
    if (entry->Size() < 2) entry->Resize(2);
    entry->Node(1) = text;
    return;
  }
  DataArrayPtr entry(DataNode(key), text);
  config->Insert(config->Size(), DataNode(entry));
}

bool AlignedLeft(int a) { return a == RndText::kTopLeft || a == RndText::kMiddleLeft || a == RndText::kBottomLeft; }
bool AlignedRight(int a) { return a == RndText::kTopRight || a == RndText::kMiddleRight || a == RndText::kBottomRight; }
bool AlignedCenter(int a) {
  return a == RndText::kTopCenter || a == RndText::kMiddleCenter || a == RndText::kBottomCenter;
}

// Only x changes; the label keeps the height and depth the scene gave it.
void ShowAt(UILabel* label, float x) {
  label->SetShowing(true);
  label->DirtyLocalXfm().v.x = x;
}
}  // namespace

// ---- HelpBarWidget ------------------------------------------------------------------------------

HelpBarWidget::HelpBarWidget(HelpBarPanel& bar, ObjectDir* dir, Symbol name, bool singleIcon, int column)
    : mBar(bar), mName(name), mCurrent(Symbol()), mAlternate(Symbol()), mSingleIcon(singleIcon), mColumn(column) {
  mSaved = NoText();
  mSavedAlternate = NoText();
  // Without a directory the lookups are skipped. Each lookup may also find nothing, so the methods
  // below test every scene pointer before using it.
  if (!dir) return;
  mGroup = dir->Find<RndGroup>(MakeString("%s.grp", name), false);
  mText = dir->Find<UILabel>(MakeString("%s_text.lbl", name), false);
  if (singleIcon) {
    // A single-icon widget uses slot 0 alone, whatever icon kind that slot stands for in the other
    // widgets. Layout relies on this.
    mIcons[0] = dir->Find<UILabel>(MakeString("%s_icon.lbl", name), false);
  } else {
    mIcons[kIconFret] = dir->Find<UILabel>(MakeString("%s_icon_fret.lbl", name), false);
    mIcons[kIconDrum] = dir->Find<UILabel>(MakeString("%s_icon_drum.lbl", name), false);
    mIcons[kIconVocal] = dir->Find<UILabel>(MakeString("%s_icon_vocal.lbl", name), false);
  }
  mIn = dir->Find<RndAnimatable>(MakeString("%s_in.tnm", name), false);
  mUpdateAnim = dir->Find<RndAnimatable>(MakeString("%s_update.tnm", name), false);
  // Frame 100 is fully faded out and lower frames are more visible, so the widget starts hidden.
  // The swap animation rests at 0.
  if (mIn) mIn->SetFrame(100, 1);
  if (mUpdateAnim) mUpdateAnim->SetFrame(0, 1);
  if (mGroup) mGroup->SetShowing(false);
}

void HelpBarWidget::ShowText(const DataNode& text) {
  if (!mText) return;
  if (text.Type() == kDataArray) {
    mText->SetTokenFmt(text.LiteralArray());
  } else {
    mText->SetTextToken(text.Type() == kDataSymbol ? text.LiteralSym() : Symbol());
  }
}

// Sets a new text and its alternate. An empty text starts a fade out; a text on a hidden or nearly
// hidden widget is shown at once; on a visible widget the change goes through the swap animation,
// which UpdateAnim carries on frame by frame. With immediate set, the label changes without
// waiting for the swap.
void HelpBarWidget::Update(const DataNode& text, const DataNode& alternate, bool remember, bool immediate) {
  DataNode value = Evaluated(text);
  mAlternate = Evaluated(alternate);
  // Each update restarts the wait before the alternate takes its turn, so a new text gets its full
  // time.
  mSwitchCountdown = mBar.SwitchFrames();
  if (IsEmptyText(value)) {
    if (mShown) {
      mShown = false;
      // mCurrent is not cleared, since the old words stay readable while they fade. mShown is what
      // tells whether the widget still has a text.
      mFadeTarget = 100;
    }
    if (immediate) {
      mFadeFrame = 100;
      if (mText) mText->SetTextToken(Symbol());
    }
  } else {
    // Below frame 91 the widget is visible enough for a sudden change of text to be noticed, so
    // the label is left alone and only the swap is started.
    if (mFadeFrame < 91 && mShown && !immediate) {
      if (!SameText(value, mCurrent)) {
        // Past the middle the label has already changed for the previous swap. Mirroring the
        // frame, say 70 to 30, makes the animation pass 50 again and pick up the newer text.
        if (mSwapFrame >= 51) mSwapFrame = 100 - mSwapFrame;
        mSwapTarget = 100;
      }
    } else {
      ShowText(value);
    }
    // UpdateAnim reads mCurrent at the middle of the swap, so the new text must be stored even
    // when the label has not changed yet.
    mCurrent = value;
    if (!mShown) {
      mShown = true;
      mFadeTarget = -5;
      if (mGroup) mGroup->SetShowing(true);
    }
  }
  RefreshAnim();
  // The remembered pair is what Restore puts back. Callers that show something temporary pass
  // false and leave it untouched.
  if (remember) {
    mSaved = value;
    mSavedAlternate = mAlternate;
  }
}

void HelpBarWidget::UpdateAnim() {
  // The countdown runs only when there is an alternate, because the test before && fails
  // otherwise. With switch_frames 120 the two texts change places on the 120th call after an
  // update.
  if (!IsEmptyText(mAlternate) && --mSwitchCountdown <= 0) {
    DataNode alternate = mAlternate, current = mCurrent;
    Update(alternate, current, true, false);
  }
  const int speed = mBar.AnimSpeed();
  // A disabled widget heads for 100 while mFadeTarget keeps its value, so enabling it again brings
  // it back without a new Update.
  const int goal = mEnabled ? mFadeTarget : 100;
  if (mFadeFrame != goal) {
    // The last step is cut short at the goal: at speed 8 a fade in runs 4, -4, -5 and stops there.
    mFadeFrame = mFadeFrame < goal ? std::min(mFadeFrame + speed, goal) : std::max(mFadeFrame - speed, goal);
    RefreshAnim();
  }
  if (mSwapFrame < mSwapTarget) {
    int next = std::min(mSwapFrame + speed, mSwapTarget);
    if (mSwapFrame < 50 && next > 50) next = 50;  // the swap itself is never stepped over
    mSwapFrame = next;
    // The label changes at the middle of the swap, and the icons are laid out again because a
    // centred text places them by its width. At speed 8 the frames run 48, 50, 58. This happens
    // inside Poll's loop over mWidgets, so UpdateIcons must not add or remove widgets.
    if (mSwapFrame == 50) {
      ShowText(mCurrent);
      mBar.UpdateIcons();
    }
    // Frame and target go back to 0 together, which ends the stepping and leaves the animation at
    // rest, ready for the next swap.
    if (mSwapFrame >= 100) mSwapFrame = mSwapTarget = 0;
    if (mUpdateAnim) mUpdateAnim->SetFrame(float(mSwapFrame), 1);
  }
}

void HelpBarWidget::RefreshAnim() {
  if (mIn) {
    mIn->SetFrame(float(mFadeFrame), 1);
  } else {
    // Without a fade animation the labels' alpha follows the frame: 1 at frame 0, 0.5 at 25 and 0
    // from 50 on. The clamp covers the negative frames, where -5 would give 1.1.
    const float alpha = std::clamp(1.0f - float(std::min(mFadeFrame, 50)) / 50.0f, 0.0f, 1.0f);
    if (mText) mText->SetAlpha(alpha);
    for (UILabel* icon : mIcons) {
      if (icon) icon->SetAlpha(alpha);
    }
  }
  // Only frame 100 hides the group, so it stays showing through every step of a fade.
  if (mGroup) mGroup->SetShowing(mFadeFrame != 100);
}

// Places the shown icons in a row and the text after them. Left-aligned text grows the row to the
// right and right-aligned text to the left, starting at the first icon. Centred text stays where
// it is and the row starts just beyond its edge. Other alignments leave everything as it was.
void HelpBarWidget::Layout(const bool shown[kNumIcons]) {
  if (!mText) return;
  const int align = mText->GetAlignment();
  UILabel* first = nullptr;
  // The first icon that exists is the anchor for left- and right-aligned text. It is either shown
  // at its own x or hidden without being moved, so repeated layouts do not drift.
  for (UILabel* icon : mIcons) first = first ? first : icon;
  float dir = 1, x = 0;
  const bool centred = AlignedCenter(align);
  if (AlignedLeft(align) || AlignedRight(align)) {
    dir = AlignedLeft(align) ? 1.0f : -1.0f;
    if (!first) {
      // No icon to stand beside: the text keeps its place.
      mText->SetShowing(true);
      return;
    }
    x = first->LocalXfm().v.x;
  } else if (centred) {
    mText->SetShowing(true);
    dir = first && first->GetAlignment() == RndText::kMiddleLeft ? 1.0f : -1.0f;
    const float widest = mText->TextObj() ? mText->TextObj()->MaxLineWidth() : 0.0f;
    // Half the widest line plus a gap of 3: for a text at 0 that is 200 wide, with dir -1, the row
    // starts at -103.
    x = mText->LocalXfm().v.x + dir * widest * 0.5f + 3 * dir;
  } else {
    return;
  }
  // A single icon is shown whatever controllers are connected, and it takes up the configured
  // vocal icon width.
  if (mSingleIcon) {
    if (mIcons[0]) ShowAt(mIcons[0], x);
    x += dir * float(mBar.IconWidth(kIconVocal));
  } else {
    for (int i = 0; i < kNumIcons; i++) {
      UILabel* icon = mIcons[i];
      if (!icon) continue;
      if (!shown[i]) {
        icon->SetShowing(false);
        continue;
      }
      ShowAt(icon, x);
      x += dir * float(mBar.IconWidth(Icon(i)));
    }
  }
  // With the first icon at 10, widths 40 and 30 and a label space of 5, left-aligned text goes to
  // 85 and right-aligned text to -65.
  if (!centred) ShowAt(mText, x + dir * float(mBar.LabelSpace()));
}

// ---- The panel up and down ----------------------------------------------------------------------

HelpBarPanel::HelpBarPanel() : mConfigScreen(this) {
  sInstance = this;
  DataArray* cfg = SystemConfig(HK().helpbar);
  if (!cfg) return;
  String missing;
  // Missing keys are gathered so that one notice names them all. Their members keep the defaults
  // they already had.
  auto read = [&](Symbol key, int& out) {
    if (!cfg->FindData(key, out, false)) missing += MakeString(" %s", key);
  };
  read(HK().drumIconWidth, mIconWidths[HelpBarWidget::kIconDrum]);
  read(HK().vocalIconWidth, mIconWidths[HelpBarWidget::kIconVocal]);
  read(HK().guitarIconWidth, mIconWidths[HelpBarWidget::kIconFret]);
  read(HK().labelSpace, mLabelSpace);
  read(HK().animSpeed, mAnimSpeed);
  read(HK().switchFrames, mSwitchFrames);
  if (!missing.empty()) {
    TheDebug.Notify(kNoticeFrontEnd, "helpbar: the configuration lacks%s; the defaults stand", missing.c_str());
  }
  // Values below 1 would break the stepping in UpdateAnim: at speed 0 a fade would never reach its
  // goal. Both are therefore raised to 1 after the notice.
  if (mAnimSpeed < 1 || mSwitchFrames < 1) {
    TheDebug.Notify(kNoticeFrontEnd, "helpbar: anim_speed %d and switch_frames %d must be at least 1", mAnimSpeed,
                    mSwitchFrames);
    mAnimSpeed = std::max(mAnimSpeed, 1);
    mSwitchFrames = std::max(mSwitchFrames, 1);
  }
  // The dismissal is listened for during the panel's whole life, while the input status is
  // followed only between Enter and Exit.
  if (TheUIEventMgr) TheUIEventMgr->AddSink(this, HK().dismiss);
}

HelpBarPanel::~HelpBarPanel() {
  if (TheUIEventMgr) TheUIEventMgr->RemoveSink(this, HK().dismiss);
  // Covers a panel destroyed without an Exit, which would otherwise stay registered.
  if (TheInputMgr) TheInputMgr->RemoveSink(this, HK().inputStatusChanged);
  DeleteWidgets();
  if (mLastConfig) mLastConfig->Release();
  // A newer panel may have taken over sInstance, and its pointer must not be cleared by the older
  // one.
  if (sInstance == this) sInstance = nullptr;
}

void HelpBarPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void HelpBarPanel::SetTypeDef(DataArray* def) {
  UIPanel::SetTypeDef(def);
  // A null definition keeps the speeds now in use. A type that has the keys overrides the
  // configuration's values, with the same minimum of 1.
  if (!def) return;
  def->FindData(HK().fadeAnimSpeed, mAnimSpeed, false);
  def->FindData(HK().switchFrames, mSwitchFrames, false);
  mAnimSpeed = std::max(mAnimSpeed, 1);
  mSwitchFrames = std::max(mSwitchFrames, 1);
}

void HelpBarPanel::DeleteWidgets() {
  for (HelpBarWidget* w : mWidgets) delete w;
  mWidgets.clear();
  // mColumn3 borrows its pointers from mWidgets, so the two lists must be emptied together.
  mColumn3.clear();
}

void HelpBarPanel::Enter() {
  UIPanel::Enter();
  // A second Enter without an Exit between would otherwise add every widget twice.
  DeleteWidgets();
  PanelDir* dir = LoadedDir();
  if (dir) {
    if (RndGroup* aspect = dir->Find<RndGroup>("aspect_ratio.grp", false)) {
      aspect->SetFrame(TheRnd && TheRnd->GetAspect() == Rnd::kWidescreen ? 1.0f : 0.0f, 1.0f);
    }
  }
  DataArray* cfg = SystemConfig(HK().helpbar);
  if (!cfg) TheDebug.Notify(kNoticeFrontEnd, "%s: the configuration has no helpbar; it shows nothing", Cvn::PathName(this));
  DataArray* list = cfg ? ArrayAfterKey(cfg->FindArray(HK().widgets, false)) : nullptr;
  if (cfg && !list) TheDebug.Notify(kNoticeFrontEnd, "%s: helpbar has no widgets list; it shows nothing", Cvn::PathName(this));
  for (int i = 0; list && i < list->Size(); i++) {
    DataArray* e = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
    // Each entry needs a name and two integers: (start 1 0) makes a widget in column 1 with
    // separate icons for each instrument. A malformed entry is skipped and the rest are still
    // built.
    if (!e || e->Size() < 3 || e->Type(1) != kDataInt || e->Type(2) != kDataInt) {
      TheDebug.Notify(kNoticeFrontEnd, "%s: helpbar widget %d is not (name column single_icon); it is left out",
                      Cvn::PathName(this), i);
      continue;
    }
    auto* w = new HelpBarWidget(*this, dir, e->ForceSym(0), e->Int(2) != 0, e->Int(1));
    if (!w->Valid()) {
      TheDebug.Notify(kNoticeFrontEnd, "%s: widget %s has no label %s_text.lbl; it is left out", Cvn::PathName(this),
                      w->Name(), w->Name());
      delete w;
      continue;
    }
    mWidgets.push_back(w);
    // Column 3 adds no rows to the bar's height in Poll, so Draw needs this list to know that such
    // a widget has something to show.
    if (w->Column() == 3) mColumn3.push_back(w);
  }
  mHeightGroup = nullptr;
  mBarFadeAnim = nullptr;
  Symbol height, fade;
  if (cfg && cfg->FindData(HK().heightGrp, height, false)) {
    if (dir) mHeightGroup = dir->Find<RndGroup>(height.Str(), false);
  } else if (cfg) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: helpbar names no height_grp", Cvn::PathName(this));
  }
  if (cfg && cfg->FindData(HK().barFadeGrp, fade, false)) {
    if (dir) mBarFadeAnim = dir->Find<RndAnimatable>(fade.Str(), false);
  } else if (cfg) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: helpbar names no bar_fade_grp", Cvn::PathName(this));
  }
  if (TheInputMgr) TheInputMgr->AddSink(this, HK().inputStatusChanged);
  // Every widget starts empty, so this must follow the building of the list.
  SetConfig(nullptr, true);
  mMinHeight = 0;
  // The minimum height stays out of force until UpdateWidget gives an enabled widget a text, which
  // keeps an empty bar from being held open.
  mMinHeightInForce = false;
}

void HelpBarPanel::Exit() {
  UIPanel::Exit();
  if (TheInputMgr) TheInputMgr->RemoveSink(this, HK().inputStatusChanged);
  DeleteWidgets();
  // The group and the fade animation were found in the panel's scene, so they are dropped here and
  // looked up again at the next Enter.
  mHeightGroup = nullptr;
  mBarFadeAnim = nullptr;
}

// ---- Configurations -----------------------------------------------------------------------------

DataArray* HelpBarPanel::ConfigWithRemoteExit(DataArray* config) const {
  // SetEntryText writes into the entries, so it works on a copy and leaves the caller's
  // configuration as it was. The copy goes back with a reference that the caller must release.
  DataArray* copy = config ? config->Clone(true, false) : new DataArray(0);
  SetEntryText(copy, HK().cancel, DataNode(HK().leaveSession));
  // TheInputMgr is used without a test; ApplyConfig calls this only after checking it.
  BandUser* user = TheInputMgr->GetUser();
  if (!user && TheSessionMgr) user = TheSessionMgr->GetLeaderUser();
  // Without a known user, or with a local one, the waiting text is the general one. For a remote
  // user it is an array of a token and the user's name, which ShowText formats.
  if (!user || user->IsLocal()) {
    SetEntryText(copy, HK().waiting, DataNode(HK().waitingForRemote));
  } else {
    DataArrayPtr waiting(DataNode(HK().waitingFor), DataNode(user->UserName().c_str()));
    SetEntryText(copy, HK().waiting, DataNode(waiting));
  }
  return copy;
}

void HelpBarPanel::SetConfig(DataArray* config, bool bottom) {
  // While a dialog event holds the bar, configurations are dropped and not queued, except when the
  // current screen contains the game panel. OnEventDialogDismiss later fetches what the screen
  // wants.
  if (mBlockedOnEvent) {
    UIScreen* current = CurrentScreen();
    if (!current || !TheGamePanel || !current->HasPanel(TheGamePanel)) return;
  }
  ApplyConfig(config, bottom);
}

void HelpBarPanel::ApplyConfig(DataArray* config, bool bottom) {
  // A configuration is remembered only when the caller asks for it and no other screen lies over
  // the bottom one, so a pushed screen's legend does not replace the one to restore.
  const bool remember = bottom && CurrentScreen() == BottomScreen();
  DataArrayPtr held;  // keeps a remote-exit copy alive through the call
  if (TheInputMgr && TheInputMgr->AllowRemoteExit()) {
    DataArray* copy = ConfigWithRemoteExit(config);
    held = DataArrayPtr(copy);
    // held now has its own reference, so the one from ConfigWithRemoteExit is given up. The copy
    // lives at least until this call returns.
    copy->Release();
    config = copy;
  }
  // The new reference is taken before the old one is released: if both are the same array,
  // releasing first could free it. An overflow configuration is not recorded, and its flag counts
  // for this one call.
  if (config && !mOverflowActive) {
    config->AddRef();
    if (mLastConfig) mLastConfig->Release();
    mLastConfig = config;
  }
  mOverflowActive = false;
  mMinHeight = 0;
  // The no-icon keys hold only for the configuration that carries them, so all icons are allowed
  // again before it is read.
  std::fill(std::begin(mIconsAllowed), std::end(mIconsAllowed), true);
  // A bar that is faded out completely shows no transition, so texts change at once.
  const bool immediate = mBarFade == 0.0f;
  for (HelpBarWidget* w : mWidgets) {
    DataArray* entry = config ? config->FindArray(w->Name(), false) : nullptr;
    if (entry) {
      UpdateWidget(*w, EntryText(entry, 1), EntryText(entry, 2), remember);
    } else {
      // A widget the configuration does not mention is emptied, so nothing is left over from the
      // previous legend.
      w->Update(NoText(), NoText(), remember, immediate);
    }
  }
  if (config) {
    config->FindData(HK().minHeight, mMinHeight, false);
    // The key's presence alone turns the icon off; its value is not read.
    if (config->FindArray(HK().noDrumIcon, false)) mIconsAllowed[HelpBarWidget::kIconDrum] = false;
    if (config->FindArray(HK().noGuitarIcon, false)) mIconsAllowed[HelpBarWidget::kIconFret] = false;
    if (config->FindArray(HK().noVocalIcon, false)) mIconsAllowed[HelpBarWidget::kIconVocal] = false;
  }
  if (remember) {
    mSavedMinHeight = mMinHeight;
    // Restore and OnEventDialogDismiss compare against this screen to learn whether the remembered
    // texts still belong to it.
    mConfigScreen = CurrentScreen();
  }
  // Height and icons are only marked here. Poll works them out once, however many updates a frame
  // brings.
  mHeightDirty = true;
  mIconsDirty = true;
}

void HelpBarPanel::UpdateWidget(HelpBarWidget& w, const DataNode& text, const DataNode& alternate, bool cache) {
  // Once set, this stays set until the next Enter, even if the widget is emptied again.
  if (!mMinHeightInForce && w.Enabled() && !IsEmptyText(text.Evaluate())) mMinHeightInForce = true;
  w.Update(text, alternate, cache && CurrentScreen() == BottomScreen(), mBarFade == 0.0f);
  mHeightDirty = true;
  mIconsDirty = true;
}

void HelpBarPanel::Restore() {
  // The remembered texts belong to one screen. If another is now at the bottom, the bar is left as
  // it is, and so it is while a dialog event is active.
  if (BottomScreen() != mConfigScreen.Ptr()) return;
  if (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent()) return;
  for (HelpBarWidget* w : mWidgets) {
    DataNode text = w->SavedText(), alternate = w->SavedAlternateText();
    // Nothing is remembered here, so the saved texts stay as they were and can be restored again.
    w->Update(text, alternate, false, false);
  }
  mMinHeight = mSavedMinHeight;
  mHeightDirty = true;
  UpdateIcons();
}

HelpBarWidget* HelpBarPanel::FindWidget(Symbol name) const {
  for (HelpBarWidget* w : mWidgets) {
    if (w->Name() == name) return w;
  }
  return nullptr;
}

DataNode HelpBarPanel::WidgetText(Symbol widget) const {
  HelpBarWidget* w = FindWidget(widget);
  // A widget that is fading out still holds its old text, so the shown flag decides whether there
  // is one to report.
  return w && w->Shown() ? w->CurrentText() : NoText();
}

void HelpBarPanel::OnEventDialogDismiss() {
  // Must come first, since SetConfig would drop the screen's configuration while the bar is
  // blocked.
  mBlockedOnEvent = false;
  UIScreen* current = CurrentScreen();
  // The same screen gets its remembered texts back. For any other screen the legend comes from its
  // type: a helpbar entry if there is one, else its update_helpbar handler is called to set it.
  if (current && current == mConfigScreen.Ptr()) {
    Restore();
    return;
  }
  DataArray* def = current ? current->TypeDef() : nullptr;
  if (!def) return;
  if (DataArray* entry = def->FindArray(HK().helpbar, false)) {
    SetConfig(ArrayAfterKey(entry), current == BottomScreen());
  } else if (def->FindArray(HK().updateHelpbar, false)) {
    // The message is made once and kept for the life of the program, so later dismissals allocate
    // nothing.
    static Message& sUpdate = *new Message(HK().updateHelpbar);
    current->HandleType(sUpdate);
  }
}

// ---- Icons and layout ---------------------------------------------------------------------------

void HelpBarPanel::UpdateIcons() {
  // Indexed by icon slot, like mIconsAllowed and shown, so its order must follow the slots of
  // HelpBarWidget.
  static constexpr ControllerType kTypes[HelpBarWidget::kNumIcons] = {kControllerGuitar, kControllerDrum,
                                                                      kControllerVocals};
  bool shown[HelpBarWidget::kNumIcons];
  bool any = false;
  for (int i = 0; i < HelpBarWidget::kNumIcons; i++) {
    shown[i] = mIconsAllowed[i] && TheInputMgr && TheInputMgr->IsActiveAndConnected(kTypes[i]);
    any = any || shown[i];
  }
  for (HelpBarWidget* w : mWidgets) {
    w->Layout(shown);
    // Without a single icon to show, every widget is disabled and fades out, the single-icon ones
    // included.
    w->SetEnabled(any);
    if (w->FadeFrame() == w->FadeTarget()) w->NudgeFadeFrame();
  }
}

void HelpBarPanel::OnInputStatusChanged() {
  if (!TheUI || !TheUI->InTransition()) UpdateIcons();
}

// ---- The frame ----------------------------------------------------------------------------------

void HelpBarPanel::Poll() {
  if (mHeightDirty) {
    int rows[3] = {};
    for (const HelpBarWidget* w : mWidgets) {
      if (w->Column() >= 0 && w->Column() < 3 && w->Shown()) rows[w->Column()]++;
    }
    // The fullest of columns 0 to 2 sets the height at 100 a row: with 2, 1 and 0 shown widgets
    // the target is 200, or 250 under a minimum of 250 in force.
    mTargetHeight = 100 * std::max({rows[0], rows[1], rows[2]});
    if (mMinHeightInForce && mMinHeight > mTargetHeight) mTargetHeight = mMinHeight;
    mHeightDirty = false;
  }
  const float before = mBarFade;
  // A full fade from 0 to 1 takes about ten polls. The bounds stop the last step from passing the
  // target.
  if (mBarFade < mBarFadeTarget) mBarFade = std::min(mBarFade + 0.1f, mBarFadeTarget);
  if (mBarFade > mBarFadeTarget) mBarFade = std::max(mBarFade - 0.1f, mBarFadeTarget);
  if (mBarFadeAnim && before != mBarFade) mBarFadeAnim->SetFrame(std::min(mBarFade, 1.0f), 1.0f);
  // While the net sync blocks the transition the mark stays set, so the icons are tried again on
  // the next poll.
  if (mIconsDirty && (!TheNetSync || !TheNetSync->IsBlockingTransition())) {
    UpdateIcons();
    mIconsDirty = false;
  }
  // Steps of 10 that settle on a target between two of them.
  if (mHeightFrame > mTargetHeight) mHeightFrame = std::max(mHeightFrame - 10, mTargetHeight);
  if (mHeightFrame < mTargetHeight) mHeightFrame = std::min(mHeightFrame + 10, mTargetHeight);
  if (mHeightGroup) {
    mHeightGroup->SetFrame(float(mHeightFrame), 1.0f);
    mHeightGroup->SetShowing(mHeightFrame != 0);
  }
  // Stepped after UpdateIcons, so a widget that has just been enabled or disabled starts its fade
  // in this same frame.
  for (HelpBarWidget* w : mWidgets) w->UpdateAnim();
  UIPanel::Poll();
}

void HelpBarPanel::Draw() {
  bool column3 = false;
  // Widgets in column 3 can show while the height is 0, so they must be able to make the bar draw
  // by themselves.
  for (const HelpBarWidget* w : mColumn3) column3 = column3 || w->Shown();
  // A bar faded out all the way draws nothing, whatever its fade animation shows.
  if ((mHeightFrame != 0 || column3) && mBarFade > 0.0f) UIPanel::Draw();
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode HelpBarPanel::OnSetConfig(DataArray* msg) {
  DataArray* config = msg->Size() > 2 && msg->Evaluate(2).Type() == kDataArray ? msg->Array(2) : nullptr;
  // The bottom flag defaults to true, so a script that passes only a configuration has it
  // remembered when its screen is the bottom one.
  bool bottom = msg->Size() > 3 && msg->Evaluate(3).Type() == kDataInt ? msg->Int(3) != 0 : true;
  SetConfig(config, bottom);
  return DataNode(0);
}

DataNode HelpBarPanel::OnSetWidget(DataArray* msg) {
  // Unlike SetConfig, this makes no exception for a screen with the game panel.
  if (mBlockedOnEvent) return DataNode(0);
  if (msg->Size() < 3) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: set_widget names no widget", Cvn::PathName(this));
    return DataNode(0);
  }
  Symbol name = msg->ForceSym(2);
  HelpBarWidget* w = FindWidget(name);
  if (!w) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: set_widget names no widget %s", Cvn::PathName(this), name);
    return DataNode(0);
  }
  // Caching is the default; only an integer 0 at position 5 turns it off.
  const bool cache = msg->Size() <= 5 || msg->Evaluate(5).Type() != kDataInt || msg->Int(5) != 0;
  // The message itself serves as the entry, with the text at 3 and the alternate at 4. A call with
  // only the widget's name therefore empties that widget.
  UpdateWidget(*w, EntryText(msg, 3), EntryText(msg, 4), cache);
  return DataNode(0);
}

// input_status_changed and event_dialog_dismiss arrive through the sinks added above, so their
// names here must match the symbols in HelpBarKeys.
BEGIN_HANDLERS(HelpBarPanel)
  HANDLE_ACTION(update_icons, UpdateIcons())
  HANDLE(set_config, OnSetConfig)
  HANDLE(set_widget, OnSetWidget)
  HANDLE_ACTION(fade_out, FadeOut())
  HANDLE_ACTION(fade_in, FadeIn())
  HANDLE_ACTION(input_status_changed, OnInputStatusChanged())
  HANDLE_ACTION(event_dialog_dismiss, OnEventDialogDismiss())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(HelpBarPanel)
  SYNC_PROP(overflow_active, mOverflowActive)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// HelpBarPanel: the screens' legend texts, remembered and brought back, the bar's fade and height.
#include "frontend/shell/HelpBarPanel.h"

#include <algorithm>

#include "frontend/shell/UIEventMgr.h"
#include "gameplay/GamePanel.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Group.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

HelpBarPanel* HelpBarPanel::sInstance = nullptr;

namespace {
struct HelpBarKeys {
  Symbol helpbar{"helpbar"}, widgets{"widgets"}, heightGrp{"height_grp"}, barFadeGrp{"bar_fade_grp"},
      minHeight{"min_height"}, fadeAnimSpeed{"fade_anim_speed"}, switchFrames{"switch_frames"},
      animSpeed{"anim_speed"}, dismiss{"event_dialog_dismiss"}, updateHelpbar{"update_helpbar"};
};
const HelpBarKeys& HK() {
  static const HelpBarKeys sKeys;
  return sKeys;
}

bool IsEmptyText(const DataNode& n) { return n.Type() == kDataSymbol ? n.LiteralSym().Null() : n.Type() != kDataArray; }

// Evaluated, an array element by element, so the text does not change under the widget.
DataNode Evaluated(const DataNode& n) {
  const DataNode& v = n.Evaluate();
  if (v.Type() != kDataArray) return v.Type() == kDataSymbol || v.Type() == kDataString ? DataNode(v.ForceSym()) : DataNode(Symbol());
  DataArray* copy = v.LiteralArray()->Clone(true, true);
  DataNode out(copy, kDataArray);
  copy->Release();
  return out;
}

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
}  // namespace

HelpBarPanel::HelpBarPanel() : mConfigScreen(this) {
  sInstance = this;
  if (DataArray* cfg = SystemConfig(HK().helpbar)) {
    cfg->FindData(HK().animSpeed, mAnimSpeed, false);
    cfg->FindData(HK().switchFrames, mSwitchFrames, false);
    if (TheUIEventMgr) TheUIEventMgr->AddSink(this, HK().dismiss);
  }
}

HelpBarPanel::~HelpBarPanel() {
  if (TheUIEventMgr) TheUIEventMgr->RemoveSink(this, HK().dismiss);
  if (mLastConfig) mLastConfig->Release();
  if (sInstance == this) sInstance = nullptr;
}

void HelpBarPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void HelpBarPanel::SetTypeDef(DataArray* def) {
  UIPanel::SetTypeDef(def);
  if (!def) return;
  def->FindData(HK().fadeAnimSpeed, mAnimSpeed, false);
  def->FindData(HK().switchFrames, mSwitchFrames, false);
}

// ---- Up and down --------------------------------------------------------------------------------

void HelpBarPanel::Enter() {
  UIPanel::Enter();
  mWidgets.clear();
  DataArray* cfg = SystemConfig(HK().helpbar);
  if (!cfg) TheDebug.Notify(kNoticeFrontEnd, "%s: the configuration has no helpbar; it shows nothing", Cvn::PathName(this));
  PanelDir* dir = LoadedDir();
  DataArray* widgets = cfg ? cfg->FindArray(HK().widgets, false) : nullptr;
  DataArray* list = widgets && widgets->Size() > 1 && widgets->Type(1) == kDataArray ? widgets->Array(1) : nullptr;
  for (int i = 0; list && i < list->Size(); i++) {
    DataArray* w = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
    if (!w || w->Size() < 2) continue;
    Widget widget;
    widget.mName = w->ForceSym(0);
    widget.mColumn = w->Int(1);
    if (dir) {
      widget.mText = dir->Find<UILabel>(MakeString("%s_text.lbl", widget.mName), false);
      widget.mGroup = dir->Find<RndGroup>(MakeString("%s.grp", widget.mName), false);
    }
    if (!widget.mText) {
      TheDebug.Notify(kNoticeFrontEnd, "%s: widget %s has no label %s_text.lbl; it is left out", Cvn::PathName(this),
                      widget.mName, widget.mName);
      continue;
    }
    widget.mText->SetShowing(false);
    if (widget.mGroup) widget.mGroup->SetShowing(false);
    mWidgets.push_back(widget);
  }
  Symbol height, fade;
  mHeightGroup = nullptr;
  mBarFadeAnim = nullptr;
  if (cfg && dir && cfg->FindData(HK().heightGrp, height, false)) mHeightGroup = dir->Find<RndGroup>(height.Str(), false);
  if (cfg && dir && cfg->FindData(HK().barFadeGrp, fade, false)) mBarFadeAnim = dir->Find<RndAnimatable>(fade.Str(), false);
  SetConfig(nullptr, true);
  mMinHeight = 0;
}

void HelpBarPanel::Exit() {
  UIPanel::Exit();
  mWidgets.clear();
  mHeightGroup = nullptr;
  mBarFadeAnim = nullptr;
}

// ---- Configurations -----------------------------------------------------------------------------

void HelpBarPanel::SetConfig(DataArray* config, bool bottom) {
  if (mBlockedOnEvent) {
    UIScreen* current = CurrentScreen();
    if (!current || !TheGamePanel || !current->HasPanel(TheGamePanel)) return;
  }
  bool remember = bottom && CurrentScreen() == BottomScreen();
  if (config && !mOverflowActive) {
    config->AddRef();
    if (mLastConfig) mLastConfig->Release();
    mLastConfig = config;
  }
  mOverflowActive = false;
  mMinHeight = 0;
  for (Widget& w : mWidgets) {
    DataArray* entry = config ? config->FindArray(w.mName, false) : nullptr;
    UpdateWidget(w, entry && entry->Size() > 1 ? entry->Node(1) : DataNode(Symbol()), remember);
  }
  if (config) config->FindData(HK().minHeight, mMinHeight, false);
  if (remember) {
    mSavedMinHeight = mMinHeight;
    mConfigScreen = CurrentScreen();
  }
  mHeightDirty = true;
}

void HelpBarPanel::UpdateWidget(Widget& w, const DataNode& text, bool remember) {
  DataNode value = Evaluated(text);
  bool empty = IsEmptyText(value);
  if (!empty && !SameText(value, w.mCurrent)) {
    if (value.Type() == kDataArray) {
      w.mText->SetTokenFmt(value.LiteralArray());
    } else {
      w.mText->SetTextToken(value.LiteralSym());
    }
  }
  w.mText->SetShowing(!empty);
  if (w.mGroup) w.mGroup->SetShowing(!empty);
  w.mCurrent = empty ? DataNode(Symbol()) : value;
  if (remember) w.mSaved = w.mCurrent;
  mHeightDirty = true;
}

void HelpBarPanel::Restore() {
  if (BottomScreen() != mConfigScreen.Ptr()) return;
  if (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent()) return;
  for (Widget& w : mWidgets) UpdateWidget(w, w.mSaved, false);
  mMinHeight = mSavedMinHeight;
  mHeightDirty = true;
}

DataNode HelpBarPanel::WidgetText(Symbol widget) const {
  for (const Widget& w : mWidgets) {
    if (w.mName == widget) return w.mCurrent;
  }
  return DataNode(Symbol());
}

void HelpBarPanel::OnEventDialogDismiss() {
  mBlockedOnEvent = false;
  UIScreen* current = CurrentScreen();
  if (current && current == mConfigScreen.Ptr()) {
    Restore();
    return;
  }
  DataArray* def = current ? current->TypeDef() : nullptr;
  if (!def) return;
  if (DataArray* entry = def->FindArray(HK().helpbar, false)) {
    SetConfig(entry->Size() > 1 && entry->Type(1) == kDataArray ? entry->Array(1) : nullptr, current == BottomScreen());
  } else if (def->FindArray(HK().updateHelpbar, false)) {
    static Message& sUpdate = *new Message(HK().updateHelpbar);
    current->HandleType(sUpdate);
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void HelpBarPanel::Poll() {
  if (mHeightDirty) {
    int rows[3] = {};
    for (const Widget& w : mWidgets) {
      if (w.mColumn >= 0 && w.mColumn < 3 && !IsEmptyText(w.mCurrent)) rows[w.mColumn]++;
    }
    mTargetHeight = 100 * std::max({rows[0], rows[1], rows[2]});
    if (mMinHeight > mTargetHeight) mTargetHeight = mMinHeight;
    mHeightDirty = false;
  }
  float fade = mBarFade;
  if (mBarFade < mBarFadeTarget) mBarFade = std::min(mBarFade + 0.1f, mBarFadeTarget);
  if (mBarFade > mBarFadeTarget) mBarFade = std::max(mBarFade - 0.1f, mBarFadeTarget);
  if (mBarFadeAnim && fade != mBarFade) mBarFadeAnim->SetFrame(std::min(mBarFade, 1.0f), 1.0f);
  // Steps of 10 that settle on a target between two of them.
  if (mHeightFrame > mTargetHeight) mHeightFrame = std::max(mHeightFrame - 10, mTargetHeight);
  if (mHeightFrame < mTargetHeight) mHeightFrame = std::min(mHeightFrame + 10, mTargetHeight);
  if (mHeightGroup) {
    mHeightGroup->SetFrame(float(mHeightFrame), 1.0f);
    mHeightGroup->SetShowing(mHeightFrame != 0);
  }
  UIPanel::Poll();
}

void HelpBarPanel::Draw() {
  bool column3 = false;
  for (const Widget& w : mWidgets) column3 = column3 || (w.mColumn == 3 && !IsEmptyText(w.mCurrent));
  if ((mHeightFrame != 0 || column3) && mBarFade > 0.0f) UIPanel::Draw();
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode HelpBarPanel::OnSetConfig(DataArray* msg) {
  DataArray* config = msg->Size() > 2 && msg->Evaluate(2).Type() == kDataArray ? msg->Array(2) : nullptr;
  bool bottom = msg->Size() > 3 && msg->Evaluate(3).Type() == kDataInt ? msg->Int(3) != 0 : true;
  SetConfig(config, bottom);
  return DataNode(0);
}

DataNode HelpBarPanel::OnSetWidget(DataArray* msg) {
  if (mBlockedOnEvent) return DataNode(0);
  Symbol name = msg->ForceSym(2);
  for (Widget& w : mWidgets) {
    if (w.mName != name) continue;
    bool cache = msg->Size() <= 5 || msg->Int(5) != 0;
    UpdateWidget(w, msg->Size() > 3 ? msg->Node(3) : DataNode(Symbol()), cache && CurrentScreen() == BottomScreen());
    return DataNode(0);
  }
  TheDebug.Notify(kNoticeFrontEnd, "%s: set_widget names no widget %s", Cvn::PathName(this), name);
  return DataNode(0);
}

BEGIN_HANDLERS(HelpBarPanel)
  HANDLE_ACTION(update_icons, (void)0)
  HANDLE(set_config, OnSetConfig)
  HANDLE(set_widget, OnSetWidget)
  HANDLE_ACTION(fade_out, FadeOut())
  HANDLE_ACTION(fade_in, FadeIn())
  HANDLE_ACTION(input_status_changed, (void)0)
  HANDLE_ACTION(event_dialog_dismiss, OnEventDialogDismiss())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(HelpBarPanel)
  SYNC_PROP(overflow_active, mOverflowActive)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

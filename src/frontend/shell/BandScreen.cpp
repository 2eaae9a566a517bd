// BandScreen: the help bar and the background on entering and leaving, and a dialog's input.
#include "frontend/shell/BandScreen.h"

#include "bandobjects/BackgroundDir.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/UIEventMgr.h"
#include "platform/JoypadMsgs.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "ui/UIComponent.h"
#include "ui/UIMessages.h"

namespace {
// Wraps the base screen's enter, exit and message handling with work on panels shared by all menu
// screens. Enter and Exit deal with the help bar and background first and call UIScreen last.
// Handle passes button and component messages through OnEventMsgCommon before the base class can
// see them. The shared panels are looked up again on each call, not stored in the screen.
struct BandScreenKeys {
  Symbol helpbar{"helpbar"}, backgroundView{"background_view"}, showDuringTransition{"show_helpbar_during_transition"},
      setupScreen{"setup_screen"}, componentSelect{"component_select"}, componentSelectDone{"component_select_done"},
      componentFocus{"component_focus"};
};
const BandScreenKeys& BK() {
  static const BandScreenKeys sKeys;
  return sKeys;
}

// The lookup gives null when there is no such panel, and both callers test for that.
UIPanel* BackgroundPanel() { return ObjectDir::sMainDir->Find<UIPanel>("background_panel", false); }
}  // namespace

void BandScreen::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

bool BandScreen::IsEventDialogOnTop() const {
  UIPanel* dialog = TheBandUI->EventDialog();
  return TheUI && TheUI->CurrentScreen() == this && dialog && dialog->GetState() == UIPanel::kUp;
}

bool BandScreen::InComponentSelect() const {
  if (IsEventDialogOnTop()) {
    // The dialog's focused component answers for the screen. Without a focused component the
    // question falls through to the screen's own state.
    if (UIComponent* c = TheBandUI->EventDialog()->FocusComponent()) return c->GetState() == UIComponent::kSelecting;
  }
  return UIScreen::InComponentSelect();
}

void BandScreen::Enter(UIScreen* from) {
  // Must come before the help bar is fetched below.
  TheBandUI->InitPanels();
  if (HelpBarPanel* helpbar = TheBandUI->HelpBar()) {
    // The help bar may still be up from the previous screen, and then it is not entered a second
    // time.
    if (helpbar->GetState() != UIPanel::kUp) helpbar->Enter();
    helpbar->FadeIn();
    if (DataArray* def = TypeDef()) {
      DataArray* entry = def->FindArray(BK().helpbar, false);
      // Element 0 is the key and element 1 must be an array. Anything else passes a null
      // configuration, which is still sent so that SetConfig runs for each screen with a type.
      DataArray* config = entry && entry->Size() > 1 && entry->Type(1) == kDataArray ? entry->Array(1) : nullptr;
      helpbar->SetConfig(config, TheUI && TheUI->BottomScreen() == this);
    }
  }
  UIPanel* background = BackgroundPanel();
  // Only a screen that lists the background among its panels sets it up.
  if (background && HasPanel(background)) {
    static Message& sSetup = *new Message(BK().setupScreen);
    background->Handle(sSetup, false);
  }
  UIScreen::Enter(from);
}

void BandScreen::Exit(UIScreen* to) {
  HelpBarPanel* helpbar = TheBandUI->HelpBar();
  // A screen stacked above another leaves the help bar alone, since the one below still uses it.
  if (helpbar && TheUI && TheUI->BottomScreen() == this) {
    const DataNode* keep = Property(BK().showDuringTransition, false);
    if (!keep || keep->Int() == 0) helpbar->FadeOut();
  }
  if (to) {
    DataArray* def = to->TypeDef();
    Symbol view;
    bool named = def && def->FindData(BK().backgroundView, view, false);
    UIPanel* background = BackgroundPanel();
    BackgroundDir* dir = background ? dynamic_cast<BackgroundDir*>(background->LoadedDir()) : nullptr;
    // The view changes only if the next screen both shows the background and names a view;
    // otherwise it stays as it is. The flag passed below is true when this screen does not show
    // the background itself.
    if (dir && to->HasPanel(background) && named) {
      dir->ChangeView(dir->Find<PanelDir>(view.Str(), false), !HasPanel(background));
    }
  }
  UIScreen::Exit(to);
}

DataNode BandScreen::OnEventMsgCommon(DataArray* msg) {
  if (!TheUIEventMgr || !TheUIEventMgr->HasActiveDialogEvent()) return DataNode(kDataUnhandled, 0);
  // The dialog's own reply is dropped. The 1 below is returned even when the dialog is not on top,
  // so a press made while an event is pending cannot reach the menu underneath.
  if (IsEventDialogOnTop()) TheBandUI->EventDialog()->Handle(msg, false);
  return DataNode(1);
}

DataNode BandScreen::OnMsg(const ButtonDownMsg& msg) { return OnEventMsgCommon(msg); }

DataNode BandScreen::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  if (_sym == ButtonDownMsg::Type() || _sym == BK().componentSelect || _sym == BK().componentSelectDone ||
      _sym == BK().componentFocus) {
    DataNode r = OnEventMsgCommon(_msg);
    // Unhandled means that no dialog event is active, and the message goes on to the screen as
    // usual.
    if (r.Type() != kDataUnhandled) return r;
  }
  return UIScreen::Handle(_msg, _warn);
}

BEGIN_PROPSYNCS(BandScreen)
  SYNC_SUPERCLASS(UIScreen)
END_PROPSYNCS

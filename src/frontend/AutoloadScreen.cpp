// AutoloadScreen: when to push the save screen, and the held confirm press.
#include "frontend/AutoloadScreen.h"

#include "frontend/ProfileMgr.h"
#include "frontend/MemcardMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/NetSession.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"

namespace {
// Decides at each quiet moment whether to push the save screen or replay the held press. Sign-in
// changes, dismissed dialogs and finished transitions lead to AttemptToAutoload; the save
// manager's completion notice leads straight to the replay. The handlers answer "unhandled" or
// fall through, so the base screen sees these messages too. The two sinks added in Enter are
// paired with the removals in Exit, while the one on TheMemcardMgr lasts from a push until its
// notice arrives.
const Symbol& AutoloadSigninChanged() {
  static const Symbol s("signin_changed");
  return s;
}
const Symbol& AutoloadDialogDismiss() {
  static const Symbol s("event_dialog_dismiss");
  return s;
}
const Symbol& AutoloadAllComplete() {
  static const Symbol s("save_load_all_complete_msg");
  return s;
}
}  // namespace

void AutoloadScreen::Enter(UIScreen* from) {
  ThePlatformMgr.AddSink(this, AutoloadSigninChanged());
  if (TheUIEventMgr) TheUIEventMgr->AddSink(this, AutoloadDialogDismiss());
  BandScreen::Enter(from);
}

void AutoloadScreen::Exit(UIScreen* to) {
  ThePlatformMgr.RemoveSink(this, AutoloadSigninChanged());
  if (TheUIEventMgr) TheUIEventMgr->RemoveSink(this, AutoloadDialogDismiss());
  ClearButtonPress();
  BandScreen::Exit(to);
}

void AutoloadScreen::RegisterButtonPress(BandUser* user, int button, int action) {
  if (!user || button == -1 || action == -1 || mPressRegistered) return;
  mPressRegistered = true;
  mUser = user;
  mButton = button;
  mAction = action;
}

bool AutoloadScreen::Settled() const {
  // Without a UI manager the screen never counts as settled; without a session object the session
  // counts as idle.
  return TheUI && !TheUI->InTransition() && TheUI->CurrentScreen() == this && !(TheNetSession && TheNetSession->IsBusy());
}

void AutoloadScreen::AttemptToAutoload() {
  if ((TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent()) || !Settled()) return;
  TheFrontEndProfileMgr.PurgeOldData();
  SaveScreen* save = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false) : nullptr;
  if (!save) return;
  const DataNode* active = save->Property(Symbol("is_active"), false);
  // A save screen already at work is left alone, so a second trigger cannot push it twice.
  if (active && active->Type() == kDataInt && active->Int() != 0) return;
  if (save->IsReasonToAutoload()) {
    // The sink is added before the push, so that a completion notice sent early in the save
    // screen's run is not missed.
    TheMemcardMgr.AddSink(this, AutoloadAllComplete());
    static Message& sInit = *new Message(Symbol("saveload_init"), DataNode(0), DataNode(0));
    save->Handle(sInit, true);
    save->SetProperty(Symbol("mode"), DataNode(int(SaveScreen::kModeAutoload)));
    TheUI->PushScreen(save);
  } else if (mPressRegistered) {
    AttemptToProcessButtonMessage();
  }
}

void AutoloadScreen::AttemptToProcessButtonMessage() {
  if (!Settled()) return;
  // Cleared only after the settled test, so an unsettled screen keeps the press for a later try,
  // and before Handle, so the replay cannot repeat itself.
  mPressRegistered = false;
  if ((TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent()) || !mUser || !mUser->IsLocal()) return;
  LocalBandUser* local = mUser->GetLocalBandUser();
  if (!local) return;
  ButtonDownMsg msg(local, JoypadButton(mButton), JoypadAction(mAction), local->GetPadNum());
  Handle(msg, false);
}

DataNode AutoloadScreen::OnRegisterUserConfirm(DataArray* a) {
  BandUser* user = a->Size() > 2 && a->Type(2) == kDataObject ? dynamic_cast<BandUser*>(a->GetObj(2)) : nullptr;
  if (user && user->IsLocal()) {
    // The button recorded is the one that means confirm under the platform's current layout.
    RegisterButtonPress(user, ThePlatformMgr.IsConfirmCancelSwapped() ? kPadFaceRight : kPadFaceBottom, kActionConfirm);
  }
  return DataNode(0);
}

DataNode AutoloadScreen::OnTransitionComplete(DataArray*) {
  // With a dialog open nothing is tried here; its dismissal event makes the attempt instead.
  if (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent()) return DataNode(kDataUnhandled, 0);
  AttemptToAutoload();
  // Covers the early returns of AttemptToAutoload, such as a missing save screen, which leave the
  // press held.
  if (mPressRegistered) AttemptToProcessButtonMessage();
  return DataNode(kDataUnhandled, 0);
}

DataNode AutoloadScreen::OnSaveLoadAllComplete(DataArray*) {
  TheMemcardMgr.RemoveSink(this, AutoloadAllComplete());
  if (mPressRegistered) AttemptToProcessButtonMessage();
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(AutoloadScreen)
  HANDLE(register_user_confirm, OnRegisterUserConfirm)
  HANDLE_ACTION(clear_button_press, ClearButtonPress())
  {
    // Seen, then passed on.
    if (_sym == AutoloadSigninChanged() || _sym == AutoloadDialogDismiss()) AttemptToAutoload();
  }
  HANDLE(transition_complete, OnTransitionComplete)
  HANDLE(save_load_all_complete_msg, OnSaveLoadAllComplete)
  HANDLE_SUPERCLASS(BandScreen)
END_HANDLERS

BEGIN_PROPSYNCS(AutoloadScreen)
  SYNC_SUPERCLASS(BandScreen)
END_PROPSYNCS

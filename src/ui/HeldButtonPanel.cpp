// HeldButtonPanel: held-back presses, timed on the UI clock for the pads of the local users.
#include "ui/HeldButtonPanel.h"

#include <algorithm>
#include <limits>

#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/UIManager.h"

namespace {
const Symbol& HeldButtonsKey() {
  static const Symbol sKey("held_buttons");
  return sKey;
}

// The local users whose pad is connected and has input data, with that pad's number.
template <class F>
void ForEachLivePad(F&& f) {
  // Callers rely on these checks: a pad passed to f is a valid index into mPresses, and its input
  // data is not null.
  if (!TheUserMgr) return;
  std::vector<LocalUser*> users;
  TheUserMgr->GetLocalUsers(users);
  for (LocalUser* user : users) {
    if (!user || !user->IsJoypadConnected()) continue;
    const int pad = user->GetPadNum();
    if (pad < 0 || pad >= kNumJoypads || !JoypadGetPadData(pad)) continue;
    f(user, pad);
  }
}
}  // namespace

void HeldButtonPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void HeldButtonPanel::Enter() {
  // The list is built from the type definition on each entry, so presses left from an earlier
  // visit are gone.
  UpdateHeldButtons();
  UIPanel::Enter();
}

void HeldButtonPanel::Exit() {
  mHeldActions.clear();
  UIPanel::Exit();
}

void HeldButtonPanel::UpdateHeldButtons() {
  mHeldActions.clear();
  DataArray* def = TypeDef();
  DataArray* list = def ? def->FindArray(HeldButtonsKey(), false) : nullptr;
  // Starts at 1 because element 0 is the list's own key.
  for (int i = 1; list && i < list->Size(); i++) {
    DataArray* e = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
    if (!e || e->Size() < 2 || e->Type(0) != kDataInt) {
      TheDebug.Notify(kNoticeUI, "%s: held_buttons element %d is not (action hold_seconds); it is left out",
                      Cvn::PathName(this), i);
      continue;
    }
    ActionRec rec;
    rec.mAction = e->Int(0);
    rec.mHoldTime = e->Float(1);
    // A hold time of 0 or less leaves the action out without a notice, so its presses are not held
    // back.
    if (rec.mHoldTime > 0) mHeldActions.push_back(rec);
  }
}

DataNode HeldButtonPanel::OnButtonDown(DataArray* raw) {
  // A result of 1 swallows the press, and kDataUnhandled lets it go on. A press of a listed action
  // is recorded and swallowed; Poll later decides whether it was a short press or a hold.
  if (raw->Size() < 6) return DataNode(kDataUnhandled, 0);
  ButtonDownMsg msg(raw);
  if (ThePlatformMgr.OverflowDialogUp()) return DataNode(1);
  const int pad = msg.GetPadNum();
  for (ActionRec& rec : mHeldActions) {
    if (rec.mAction != msg.GetAction()) continue;
    if (pad < 0 || pad >= kNumJoypads) {
      // No record to hold it in: the press goes on as it came.
      TheDebug.Notify(kNoticeUI, "%s: a press of pad %d, which is not a pad (0 to %d), is not held back",
                      Cvn::PathName(this), pad, kNumJoypads - 1);
      break;
    }
    PressRec& p = rec.mPresses[pad];
    p.mButton = msg.GetButton();
    p.mAction = msg.GetAction();
    p.mPadNum = pad;
    // 0 means idle: a press on the very first instant of the UI clock must still count as pending.
    p.mPressTime = std::max(TheTaskMgr.UISeconds(), std::numeric_limits<float>::min());
    return DataNode(1);
  }
  bool pending = false;
  // While a press is waiting on one live pad, other presses are swallowed too, from whichever pad
  // they come.
  ForEachLivePad([&](LocalUser*, int userPad) {
    for (const ActionRec& rec : mHeldActions) pending = pending || rec.mPresses[userPad].mPressTime > 0;
  });
  return pending ? DataNode(1) : DataNode(kDataUnhandled, 0);
}

void HeldButtonPanel::Poll() {
  // The sign of mPressTime holds the state: above 0 a press is waiting, below 0 its hold has been
  // reported, and 0 is idle. With a hold time of 0.8 and a press at 10.0, letting go at 10.5 sends
  // the ordinary press. Still down at 10.8, it sends on_button_held once, and the later release
  // sends nothing. Without focus the records stay as they are.
  if (TheUI && TheUI->FocusPanel() == this && !mHeldActions.empty()) {
    // The handlers may rebuild or clear the list: the timing runs on a copy.
    std::vector<ActionRec> copy = mHeldActions;
    const float now = TheTaskMgr.UISeconds();
    static const Symbol kHeld("on_button_held");
    ForEachLivePad([&](LocalUser* user, int pad) {
      const uint32_t held = JoypadGetPadData(pad)->mButtons;
      for (ActionRec& rec : copy) {
        PressRec& p = rec.mPresses[pad];
        const JoypadButton b = JoypadActionToButton(pad, rec.mAction);
        // The range check comes first, because the button number is used as a shift count.
        const bool down = b >= 0 && b < kPadNumButtons && (held & (1u << b)) != 0;
        if (down) {
          if (p.mPressTime > 0 && now - p.mPressTime >= rec.mHoldTime) {
            HandleType(Message(kHeld, static_cast<Cvn::Object*>(user), int(p.mButton), int(p.mAction), p.mPadNum));
            // Below 0 from now on, so the hold is not reported again while the button stays down.
            p.mPressTime = -now;
          }
        } else if (p.mPressTime > 0) {
          HandleType(ButtonDownMsg(user, p.mButton, p.mAction, p.mPadNum));
          p.mPressTime = 0;
        } else if (p.mPressTime < 0) {
          p.mPressTime = 0;
        }
      }
    });
    // Brings the new states back by action and not by index, since a handler may have rebuilt the
    // list in another order. If it was cleared, there is nothing to write to.
    for (ActionRec& rec : mHeldActions) {
      for (const ActionRec& c : copy) {
        if (c.mAction != rec.mAction) continue;
        for (int i = 0; i < kNumJoypads; i++) rec.mPresses[i] = c.mPresses[i];
        break;
      }
    }
  }
  UIPanel::Poll();
}

// A script can send update_held_buttons to have the list read again, which also drops the presses
// still waiting.
BEGIN_HANDLERS(HeldButtonPanel)
  HANDLE(button_down, OnButtonDown)
  HANDLE_ACTION(update_held_buttons, UpdateHeldButtons())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(HeldButtonPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// SessionPanel and NetworkBusyPanel.
#include "frontend/matchmaking/SessionPanels.h"

#include "frontend/shell/InputMgr.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "render/Group.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"

namespace {
// Runs two independent panels. SessionPanel swallows button presses from WaitForSessionReady until
// the session manager's message arrives, and holds a sink on the manager only for that time.
// NetworkBusyPanel enters itself when SetBusy reports work and leaves from its own Poll, so it
// must go on being polled after the work is done. Its display timer doubles as the sign that it is
// up and waiting to come down.
const Symbol& ReadyComplete() {
  static const Symbol s("session_ready_complete_msg");
  return s;
}
// The session manager, when the one above exports its messages.
MsgSource* SessionMgrSource() { return dynamic_cast<MsgSource*>(TheSessionMgr); }
}  // namespace

// ---- SessionPanel -------------------------------------------------------------------------------

SessionPanel::~SessionPanel() { StopListening(); }

void SessionPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

void SessionPanel::Enter() {
  UIPanel::Enter();
  // A wait left over from an earlier showing does not block this one.
  mWaiting = false;
}

void SessionPanel::Exit() {
  UIPanel::Exit();
  StopListening();
}

void SessionPanel::WaitForSessionReady() {
  mWaiting = true;
  // mListening keeps a repeated call from adding a second sink.
  if (MsgSource* src = SessionMgrSource(); src && !mListening) {
    src->AddSink(this, ReadyComplete());
    mListening = true;
  }
}

void SessionPanel::StopListening() {
  // Reached from Exit, the destructor and the ready message; after the first of them the rest do
  // nothing.
  if (!mListening) return;
  if (MsgSource* src = SessionMgrSource()) src->RemoveSink(this, ReadyComplete());
  mListening = false;
}

BEGIN_HANDLERS(SessionPanel)
  HANDLE_ACTION(wait_for_session_ready, WaitForSessionReady())
  {
    static const Symbol kButton("button_down");
    // Returning a value marks the press as handled, so it never gets to UIPanel.
    if (_sym == kButton && mWaiting) return DataNode(1);
    // The wait ends, and the panel's script hears the message too.
    if (_sym == ReadyComplete()) {
      mWaiting = false;
      StopListening();
    }
  }
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(SessionPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// ---- NetworkBusyPanel ---------------------------------------------------------------------------

NetworkBusyPanel* NetworkBusyPanel::sInstance = nullptr;

NetworkBusyPanel::NetworkBusyPanel() { sInstance = this; }

NetworkBusyPanel::~NetworkBusyPanel() {
  // A newer panel may have taken the pointer over; destroying the older one must not clear it.
  if (sInstance == this) sInstance = nullptr;
}

void NetworkBusyPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

void NetworkBusyPanel::SetTypeDef(DataArray* def) {
  UIPanel::SetTypeDef(def);
  if (!def) return;
  DataArray* min = def->FindArray(Symbol("min_duration"), false);
  // Node 0 is the entry's key and node 1 its value in milliseconds. A value of another type, such
  // as a float, counts as missing and gives 0.
  if (min && min->Size() > 1 && min->Node(1).Type() == kDataInt) {
    mMinDuration = min->Int(1);
  } else {
    TheDebug.Notify(kNoticeUI, "%s: the type has no integer min_duration; the indicator comes down at once",
                    Cvn::PathName(this));
    mMinDuration = 0;
  }
}

void NetworkBusyPanel::Enter() {
  UIPanel::Enter();
  ObjectDir* dir = DataDir();
  mHeightGroup = dir ? dynamic_cast<RndGroup*>(dir->FindObject("height.grp", false)) : nullptr;
}

void NetworkBusyPanel::SetBusy(bool busy) {
  mBusy = busy;
  // Clearing the flag does not take the panel down; Poll does that once the time is over.
  if (!busy) return;
  if (!IsUp()) {
    if (TheInputMgr) TheInputMgr->SetNetworkBusy(true);
    Enter();
  }
  // Each busy report starts the time again. With a minimum of 500, reports at 0 and 300 ms and the
  // end at 400 ms, the panel leaves on the first poll after 800 ms.
  mDisplayTimer.Restart();
}

void NetworkBusyPanel::SetHeightFrame(int frame) {
  if (mHeightGroup) mHeightGroup->SetFrame(float(frame), 1.0f);
}

void NetworkBusyPanel::Poll() {
  UIPanel::Poll();
  if (!mDisplayTimer.Running()) return;
  if (mDisplayTimer.SplitMs() > float(mMinDuration) && !mBusy) {
    if (TheInputMgr) TheInputMgr->SetNetworkBusy(false);
    // With the timer stopped, later polls return early, so Exit and the release of input happen
    // once per showing.
    mDisplayTimer.Stop();
    Exit();
  }
}

BEGIN_HANDLERS(NetworkBusyPanel)
  HANDLE_ACTION(set_busy, SetBusy(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(NetworkBusyPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

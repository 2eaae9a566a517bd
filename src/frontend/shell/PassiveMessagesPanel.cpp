// PassiveMessagesPanel: the queue of waiting messages and the one on screen.
#include "frontend/shell/PassiveMessagesPanel.h"

#include "frontend/shell/PassiveMessenger.h"
#include "gameplay/GamePanel.h"
#include "platform/Debug.h"
#include "render/Anim.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

// Shows queued messages one after another, each for a fixed time. Scripts and the messenger add to
// mQueue; Poll takes down an expired message, moves the next one to the label and enters the panel
// again for it. The display timer doubles as the record that a message is up: while it runs,
// nothing else is taken from the queue. The panel owns the messenger and polls it too, so
// invitations are noticed only while this panel is polled.
PassiveMessagesPanel::PassiveMessagesPanel() : mMessenger(new PassiveMessenger) {}

PassiveMessagesPanel::~PassiveMessagesPanel() { delete mMessenger; }

void PassiveMessagesPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void PassiveMessagesPanel::SetTypeDef(DataArray* def) {
  UIPanel::SetTypeDef(def);
  if (!def) return;
  static const Symbol kDuration("msg_duration");
  if (!def->FindData(kDuration, mMessageDuration, false)) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: the type gives no msg_duration; each message shows %d ms",
                    Cvn::PathName(this), kDefaultDurationMs);
    mMessageDuration = kDefaultDurationMs;
  }
}

void PassiveMessagesPanel::QueueMessage(DataArray* msg) {
  // The message on screen has already left the queue and does not count, so one shown and four
  // waiting is the most held at a time.
  if (int(mQueue.size()) >= kMaxQueued) return;
  mQueue.emplace_back(msg);
}

void PassiveMessagesPanel::SetupMessage(DataArray* msg) {
  PanelDir* dir = LoadedDir();
  if (!dir) return;
  if (RndAnimatable* pos = dir->Find<RndAnimatable>("message_pos.tnm", false)) {
    UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
    pos->SetFrame(screen && TheGamePanel && screen->HasPanel(TheGamePanel) ? 1.0f : 0.0f, 1.0f);
  }
  if (UILabel* label = dir->Find<UILabel>("message.lbl", false)) {
    // An empty message has no token to format, so the label is cleared instead of keeping the
    // previous text.
    if (msg->Size() > 0) {
      label->SetTokenFmt(msg);
    } else {
      label->SetTextToken(Symbol());
    }
  }
}

void PassiveMessagesPanel::Poll() {
  if (mDisplayTimer.Running() && mDisplayTimer.SplitMs() >= float(mMessageDuration)) {
    // Stopping the timer is what lets the next message up; left running, it would also call Exit
    // again on each pass.
    mDisplayTimer.Stop();
    Exit();
  }
  // Waiting for the exit to finish keeps the new text from replacing the old one while that is
  // still leaving.
  if (mAllowMessages && !mQueue.empty() && !mDisplayTimer.Running() && !Exiting()) {
    DataArrayPtr msg = mQueue.front();
    SetupMessage(msg.Ptr());
    mQueue.pop_front();
    mDisplayTimer.Reset();
    mDisplayTimer.Start();
    Enter();
  }
  UIPanel::Poll();
  mMessenger->Poll();
}

DataNode PassiveMessagesPanel::OnQueueMessage(DataArray* msg) {
  // The arguments of a script message start at index 2, so a size below 3 means none was given.
  if (msg->Size() < 3) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: queue_message names no message", Cvn::PathName(this));
    return DataNode(1);
  }
  const DataNode& x = msg->Evaluate(2);
  if (x.Type() == kDataArray) {
    QueueMessage(x.LiteralArray());
  } else if (x.Type() == kDataSymbol && !x.LiteralSym().Null()) {
    // A bare token is wrapped in an array of one, so that SetupMessage has a single form to deal
    // with.
    DataArrayPtr one;
    one->Insert(0, x);
    QueueMessage(one.Ptr());
  } else {
    TheDebug.Notify(kNoticeFrontEnd, "%s: queue_message takes a token or a token array; it is not shown",
                    Cvn::PathName(this));
  }
  return DataNode(1);
}

BEGIN_HANDLERS(PassiveMessagesPanel)
  HANDLE(queue_message, OnQueueMessage)
  HANDLE_ACTION(set_allow_messages, SetAllowMessages(_msg->Size() > 2 && _msg->Int(2) != 0))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(PassiveMessagesPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

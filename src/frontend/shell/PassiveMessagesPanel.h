// PassiveMessagesPanel: the panel that shows the passive messages one at a time, each for its
// type's "msg_duration" milliseconds, in the label "message.lbl" of its scene (the animation
// "message_pos.tnm" places it: frame 1 over the in-game screen, 0 elsewhere). The band UI polls
// it every frame and draws it over every screen while it is up or leaving ("passive_messages_panel").
// At most kMaxQueued messages wait behind the one on screen; a further one is dropped. Clearing
// "allow messages" holds the queue (it keeps filling) without taking down the one on screen.
#pragma once

#include <deque>

#include "platform/Timer.h"
#include "script/DataArray.h"
#include "ui/UIPanel.h"

class PassiveMessenger;

class PassiveMessagesPanel : public UIPanel {
  OBJ_CLASS(PassiveMessagesPanel)

 public:
  static constexpr int kMaxQueued = 4;
  // A type without "msg_duration" shows each message this long.
  static constexpr int kDefaultDurationMs = 4000;

  // Makes ThePassiveMessenger.
  PassiveMessagesPanel();
  ~PassiveMessagesPanel() override;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  // The shown message's time, the next one up, then the panel and the messenger.
  void Poll() override;

  // A null message is queued as an empty one; a fifth waiting one is dropped.
  void QueueMessage(DataArray* msg);
  void SetAllowMessages(bool allow) { mAllowMessages = allow; }
  bool AllowMessages() const { return mAllowMessages; }
  const std::deque<DataArrayPtr>& Queue() const { return mQueue; }
  int MessageDurationMs() const { return mMessageDuration; }
  bool DisplayRunning() const { return mDisplayTimer.Running(); }

 private:
  void SetupMessage(DataArray* msg);
  DataNode OnQueueMessage(DataArray* msg);

  std::deque<DataArrayPtr> mQueue;
  Timer mDisplayTimer;
  int mMessageDuration = kDefaultDurationMs;
  PassiveMessenger* mMessenger;
  bool mAllowMessages = true;
};

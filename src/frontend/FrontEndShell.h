// The front-end shell's small services that gameplay calls, least forms: the label that shows a
// pad's user name, and the passive messages that tell of players joining and leaving.
// FrontEndShellInit hands them down to gameplay with the instrument icons (shell/FrontEndUtl.h).
#pragma once

#include <vector>

#include "ui/UILabel.h"
#include "util/String.h"

class DataArray;

class TqLabel : public UILabel {
  OBJ_CLASS(TqLabel)
  TqLabel() {}
  // The name of the user of that pad.
  void SetUserName(int pad);
};

// The messages shown without interrupting anyone; the newest kMaxQueued are kept.
class PassiveMessenger {
 public:
  static constexpr int kMaxQueued = 16;
  struct Entry {
    Symbol mToken;  // "passive_user_joined" or "passive_user_left"
    String mUserName;
  };

  // The session's "new_remote_user" and "remote_user_left", the user in argument 1.
  void ProcessNewRemoteUserMsg(DataArray* msg);
  void ProcessRemoteUserLeftMsg(DataArray* msg);
  const std::vector<Entry>& Queued() const { return mQueue; }
  void Clear() { mQueue.clear(); }

 private:
  void Queue(Symbol token, DataArray* msg);

  std::vector<Entry> mQueue;
};

extern PassiveMessenger* ThePassiveMessenger;

// Hands the services above down to gameplay (FrontEndServices).
void FrontEndShellInit();

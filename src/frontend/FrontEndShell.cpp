// The front-end shell's user-name label and passive messages, and the services handed down.
#include "frontend/FrontEndShell.h"

#include "frontend/shell/FrontEndUtl.h"
#include "gameplay/FrontEndServices.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "script/DataArray.h"

namespace {
PassiveMessenger gPassiveMessenger;

bool ShowUserName(UILabel* label, int pad) {
  TqLabel* tq = dynamic_cast<TqLabel*>(label);
  if (!tq) return false;
  tq->SetUserName(pad);
  return true;
}

void NewRemoteUser(DataArray* msg) { ThePassiveMessenger->ProcessNewRemoteUserMsg(msg); }
void RemoteUserLeft(DataArray* msg) { ThePassiveMessenger->ProcessRemoteUserLeftMsg(msg); }
}  // namespace

PassiveMessenger* ThePassiveMessenger = &gPassiveMessenger;

void TqLabel::SetUserName(int pad) { SetDisplayText(ThePlatformMgr.GetName(pad).c_str()); }

BEGIN_HANDLERS(TqLabel)
  HANDLE_SUPERCLASS(UILabel)
END_HANDLERS

BEGIN_PROPSYNCS(TqLabel)
  SYNC_SUPERCLASS(UILabel)
END_PROPSYNCS

void PassiveMessenger::Queue(Symbol token, DataArray* msg) {
  User* user = msg && msg->Size() > 2 ? dynamic_cast<User*>(msg->GetObj(2)) : nullptr;
  if (!user) return;
  if (int(mQueue.size()) >= kMaxQueued) mQueue.erase(mQueue.begin());
  mQueue.push_back({token, user->UserName()});
}

void PassiveMessenger::ProcessNewRemoteUserMsg(DataArray* msg) {
  static const Symbol kJoined("passive_user_joined");
  Queue(kJoined, msg);
}

void PassiveMessenger::ProcessRemoteUserLeftMsg(DataArray* msg) {
  static const Symbol kLeft("passive_user_left");
  Queue(kLeft, msg);
}

void FrontEndShellInit() {
  FrontEndServices& fe = TheFrontEndServices;
  fe.fontCharFromTrackType = GetFontCharFromTrackType;
  fe.fontCharFromControllerType = GetFontCharFromControllerType;
  fe.fontCharForHarmonyMics = GetFontCharForHarmonyMics;
  fe.showUserName = ShowUserName;
  fe.newRemoteUser = NewRemoteUser;
  fe.remoteUserLeft = RemoteUserLeft;
}

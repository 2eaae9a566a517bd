// The front-end shell's services handed down: the user-name label and the passive messages.
#include "frontend/FrontEndShell.h"

#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/PassiveMessenger.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/FrontEndServices.h"
#include "platform/PlatformMgr.h"

namespace {
bool ShowUserName(UILabel* label, int pad) {
  TqLabel* tq = dynamic_cast<TqLabel*>(label);
  if (!tq) return false;
  tq->SetUserName(pad);
  return true;
}

// The messenger lives with the passive messages panel; without one nothing is raised.
void NewRemoteUser(DataArray* msg) {
  if (ThePassiveMessenger) ThePassiveMessenger->ProcessNewRemoteUserMsg(msg);
}
void RemoteUserLeft(DataArray* msg) {
  if (ThePassiveMessenger) ThePassiveMessenger->ProcessRemoteUserLeftMsg(msg);
}
bool HasActiveTransitionEvent() { return TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent(); }
}  // namespace

void FrontEndShellInit() {
  FrontEndServices& fe = TheFrontEndServices;
  fe.fontCharFromTrackType = GetFontCharFromTrackType;
  fe.fontCharFromControllerType = GetFontCharFromControllerType;
  fe.fontCharForHarmonyMics = GetFontCharForHarmonyMics;
  fe.showUserName = ShowUserName;
  fe.newRemoteUser = NewRemoteUser;
  fe.remoteUserLeft = RemoteUserLeft;
  fe.hasActiveTransitionEvent = HasActiveTransitionEvent;
}

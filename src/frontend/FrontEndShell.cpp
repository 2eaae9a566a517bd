// The front-end shell's icons, user-name label and passive messages.
#include "frontend/FrontEndShell.h"

#include "frontend/shell/TqLabel.h"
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

const char* GetFontCharFromTrackType(TrackType track, int iconLevel) {
  switch (track) {
    case kTrackDrum:
      return "D";
    case kTrackBass:
      return "B";
    case kTrackGuitar:
      return "G";
    case kTrackVocals:
      return "V";
    default:
      return "";
  }
}

const char* GetFontCharFromControllerType(ControllerType controller, int iconLevel) {
  switch (controller) {
    case kControllerDrum:
      return "d";
    case kControllerGuitar:
      return "g";
    case kControllerVocals:
      return "v";
    default:
      return "";
  }
}

const char* GetFontCharForHarmonyMics(int vocalParts, int iconLevel) { return vocalParts >= 3 ? "3" : "2"; }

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

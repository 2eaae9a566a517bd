// UserMgr: the local and remote users of whichever manager is installed, and the pads' users.
#include "platform/UserMgr.h"

#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/User.h"
#include "script/Dir.h"

// Splits the one list that a manager's GetUsers supplies into local and remote users, and takes
// pad lookups from the joypad layer instead of from that list. TheUserMgr is null until
// SetTheUserMgr runs.
UserMgr* TheUserMgr = nullptr;

UserMgr::UserMgr() { SetName("user_mgr", ObjectDir::sMainDir); }

void UserMgr::GetLocalUsers(std::vector<LocalUser*>& users) const {
  std::vector<User*> all;
  GetUsers(all);
  for (User* u : all) {
    // Appends, so what the caller's vector already holds stays in front.
    if (u->IsLocal()) users.push_back(u->GetLocalUser());
  }
}

void UserMgr::GetRemoteUsers(std::vector<RemoteUser*>& users) const {
  std::vector<User*> all;
  GetUsers(all);
  for (User* u : all) {
    if (!u->IsLocal()) users.push_back(u->GetRemoteUser());
  }
}

LocalUser* UserMgr::GetLocalUserFromPadNum(int pad) const { return JoypadGetUserFromPadNum(pad); }

DataNode UserMgr::OnGetUserFromPadNum(DataArray* msg) {
  int pad = msg->Int(2);
  // A pad that fails the check gives a null object, the same answer as a pad without a user.
  LocalUser* user = JoypadValidPad(pad, "get_user_from_pad_num") ? GetLocalUserFromPadNum(pad) : nullptr;
  return DataNode(static_cast<Cvn::Object*>(user));
}

BEGIN_HANDLERS(UserMgr)
  HANDLE(get_user_from_pad_num, OnGetUserFromPadNum)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UserMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void SetTheUserMgr(UserMgr* mgr) {
  // Stored before the reset, so code reached from JoypadReset finds the new manager.
  TheUserMgr = mgr;
  JoypadReset();
}

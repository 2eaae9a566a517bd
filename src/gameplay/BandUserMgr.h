// BandUserMgr: the users who can take a seat in the band, four on this console and three for the
// players of other consoles, and the four band slots, each holding the guid of the user seated
// there; installed as the engine's user manager.
#pragma once

#include <vector>

#include "platform/UserMgr.h"

class BandUser;
class LocalBandUser;
class RemoteBandUser;

class BandUserMgr : public UserMgr {
  OBJ_CLASS(BandUserMgr)
  static constexpr int kNumLocalUsers = 4;
  static constexpr int kNumRemoteUsers = 3;
  static constexpr int kNumSlots = 4;

  BandUserMgr();
  ~BandUserMgr() override;

  void GetUsers(std::vector<User*>& users) const override;
  User* GetUser(const UserGuid& guid, bool fail) const override;
  LocalUser* GetLocalUser(const UserGuid& guid, bool fail) const override;
  RemoteUser* GetRemoteUser(const UserGuid& guid, bool fail) const override;
  // The band user with the guid, local or remote; null when none.
  BandUser* GetBandUser(const UserGuid& guid) const;

  // Slot -1 takes the guid out of the slot that holds it; slots outside 0..3 change nothing.
  void SetSlot(const UserGuid& guid, int slot);
  // The first slot holding the guid, -1 when none.
  int GetSlot(const UserGuid& guid) const;
  // The user of the i-th occupied slot, counting occupied slots only; null when there are fewer.
  BandUser* GetParticipantByIndex(int i) const;
  // Appends every user that holds a slot, local users first.
  void GetParticipatingBandUsers(std::vector<BandUser*>& users) const;
  // Empties guids, then appends every local user that holds a slot.
  void GetLocalParticipantGuids(std::vector<UserGuid>& guids) const;

 private:
  std::vector<LocalBandUser*> mLocalUsers;
  std::vector<RemoteBandUser*> mRemoteUsers;
  UserGuid mSlots[kNumSlots];
};

extern BandUserMgr* TheBandUserMgr;

// Creates the manager with its users, installs it (pads 0 to 3 get the local users) and registers
// its terminate function.
void BandUserMgrInit();
void BandUserMgrTerminate();

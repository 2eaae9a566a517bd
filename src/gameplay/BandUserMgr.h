// BandUserMgr: the users who can take a seat in the band, four on this console and three for the
// players of other consoles, and the four band slots; installed as the engine's user manager.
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

  // The band user of that guid, null when none.
  BandUser* GetBandUser(const UserGuid& guid, bool warn) const;
  const std::vector<LocalBandUser*>& GetLocalBandUsers() const { return mLocalUsers; }
  const std::vector<RemoteBandUser*>& GetRemoteBandUsers() const { return mRemoteUsers; }

  // Slots hold guids. The first slot holding the guid, -1 when none.
  int GetSlot(const UserGuid& guid) const;
  // Seats the guid in the slot (whatever the slot held); slot -1 empties the guid's slot.
  void SetSlot(const UserGuid& guid, int slot);
  void ResetSlots();
  // Null for an empty slot or one outside 0 to 3.
  BandUser* GetUserFromSlot(int slot) const;
  int GetNumParticipants() const;
  bool IsMultiplayerGame() const { return GetNumParticipants() >= 2; }
  // The users holding a slot, local users first, each list in its order.
  void GetParticipatingBandUsers(std::vector<BandUser*>& users) const;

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

// BandUserMgr: owns every band user (four on this console, three for the players of other
// consoles) and the four band slots, and is installed as the engine's user manager; the object
// "user_mgr". Slots hold user guids, not users.
//
// The filtered queries take a mask whose set bits leave users out (0 keeps everybody): see the
// kFilter... constants. A remote user counts as unable to save, without a joypad, not signed in
// and without online privilege, and passes every controller-type bit; a local user whose
// connected controller type is none passes the three controller-type bits.
#pragma once

#include <list>
#include <vector>

#include "gameplay/BandUserProvider.h"
#include "gameplay/GameplayTypes.h"
#include "platform/UserMgr.h"
#include "util/CvGuid.h"

class BandUser;
class DataArray;
class LocalBandUser;
class RemoteBandUser;

class BandUserMgr : public UserMgr {
  OBJ_CLASS(BandUserMgr)
  static constexpr int kNumLocalUsers = 4;
  static constexpr int kNumRemoteUsers = 3;
  static constexpr int kNumSlots = 4;

  enum Filter : int {
    kFilterLocal = 0x1,
    kFilterRemote = 0x2,
    kFilterParticipating = 0x4,
    kFilterNotParticipating = 0x8,
    kFilterCanSave = 0x10,
    kFilterCannotSave = 0x20,
    kFilterJoypadConnected = 0x40,
    kFilterNoJoypad = 0x80,
    kFilterGuitar = 0x100,
    kFilterVocals = 0x200,
    kFilterDrum = 0x400,
    kFilterNotSignedIn = 0x800,
    kFilterNoOnlinePrivilege = 0x1000,
    kFilterInSession = 0x2000,
    kFilterNotInSession = 0x4000,
  };

  BandUserMgr() : BandUserMgr(kNumLocalUsers, kNumRemoteUsers) {}
  BandUserMgr(int locals, int remotes);
  ~BandUserMgr() override;

  void GetUsers(std::vector<User*>& users) const override;
  User* GetUser(const UserGuid& guid, bool warn) const override;
  LocalUser* GetLocalUser(const UserGuid& guid, bool warn) const override;
  RemoteUser* GetRemoteUser(const UserGuid& guid, bool warn) const override;
  // The user of the i-th occupied slot, in slot order; null past the last.
  User* GetParticipantByIndex(int i) const override;

  BandUser* GetBandUser(User* user) const;
  LocalBandUser* GetLocalBandUser(LocalUser* user) const;
  // The first user of that guid; warn gives a notice naming a guid nobody has.
  BandUser* GetBandUser(const UserGuid& guid, bool warn) const;
  LocalBandUser* GetLocalBandUser(const UserGuid& guid, bool warn) const;
  RemoteBandUser* GetRemoteBandUser(const UserGuid& guid, bool warn) const;
  const std::vector<BandUser*>& GetBandUsers() const { return mUsers; }
  const std::vector<LocalBandUser*>& GetLocalBandUsers() const { return mLocalUsers; }
  const std::vector<RemoteBandUser*>& GetRemoteBandUsers() const { return mRemoteUsers; }

  void ResetSlots();
  // The first slot holding the guid, -1 when none.
  int GetSlot(const UserGuid& guid) const;
  // -1 empties the guid's slot; a slot 0 to 3 takes the guid (whatever it held; the guid's other
  // slot is not emptied) and its user records it as its original slot. Either way the new seating
  // is marked for the other consoles and the matchmaker told. Other slot numbers are refused.
  void SetSlot(const UserGuid& guid, int slot);
  void ClearSlot(const UserGuid& guid) { SetSlot(guid, -1); }
  bool IsSlotParticipating(int slot) const;
  bool IsParticipating(const UserGuid& guid) const { return GetSlot(guid) != -1; }
  // The null guid for an empty slot or a slot out of range.
  const UserGuid& GetUserGuidFromSlot(int slot) const;
  BandUser* GetUserFromSlot(int slot) const;
  int GetNumParticipants() const;
  bool IsMultiplayerGame() const { return GetNumParticipants() >= 2; }
  int GetNumLocalPlayers() const;
  void ListParticipantConfigs(std::list<BandUser*>& users) const;
  void GetLocalParticipantGuids(std::vector<UserGuid>& guids) const;

  // The users that pass the mask, local ones first; out may be null to count only.
  int GetBandUsers(std::vector<BandUser*>* out, int mask) const;
  int GetLocalBandUsers(std::vector<LocalBandUser*>* out, int mask) const;
  int GetRemoteBandUsers(std::vector<RemoteBandUser*>* out, int mask) const;
  int CountBandUsers(int mask) const { return GetBandUsers(nullptr, mask); }
  int GetNumSignedInUsers() const;
  void GetParticipatingBandUsers(std::vector<BandUser*>& users) const;
  void GetBandUsersInSession(std::vector<BandUser*>& users) const;
  void GetLocalParticipants(std::vector<LocalBandUser*>& users) const;
  void GetLocalBandUsers(std::vector<LocalBandUser*>& users) const;
  void GetLocalBandUsersInSession(std::vector<LocalBandUser*>& users) const;
  void GetLocalNonParticipantsWithAnyController(std::vector<LocalBandUser*>& users) const;
  void GetLocalNonParticipantsWithControllerType(std::vector<LocalBandUser*>& users, ControllerType type) const;

  // (foreach_user $var (command) ...): the commands run with $var set to each user of the mask.
  void ForEachUser(const DataArray* msg, int mask);

  BandUserProvider* GetUserProvider() { return &mUserProvider; }

 private:
  bool LocalPasses(const LocalBandUser* user, int mask) const;
  bool RemotePasses(const RemoteBandUser* user, int mask) const;
  DataNode OnSetSlot(DataArray* msg);

  std::vector<BandUser*> mUsers;
  std::vector<LocalBandUser*> mLocalUsers;
  std::vector<RemoteBandUser*> mRemoteUsers;
  UserGuid mSlots[kNumSlots];
  BandUserProvider mUserProvider;
};

extern BandUserMgr* TheBandUserMgr;

// (command $var (body) (body) ...): the bodies run with $var set to each object in turn; $var gets
// its value back afterwards.
void ForEachObject(const DataArray* msg, const std::vector<Cvn::Object*>& objects);

// Creates the manager with its users and installs it as the engine's user manager (pads 0 to 3
// get the local users); the manager goes at the exit.
void BandUserMgrInit();
void BandUserMgrTerminate();

// User: the person behind a player, on this console (a local user, tied to a pad) or on another
// console of an online session (a remote user, known by the name its console sent); and the
// small sync record that carries a user's identity to the other consoles:
// int32 machine id, then the name as a string (32-bit length and bytes); the online id adds
// nothing on this console.
#pragma once

#include "script/Object.h"
#include "util/CvGuid.h"
#include "util/String.h"

class BinStream;
class LocalUser;
class RemoteUser;

// The online identity: only a received flag here. Two identities never compare equal.
class OnlineID {
 public:
  bool Received() const { return mReceived; }
  bool operator==(const OnlineID&) const { return false; }
  bool operator!=(const OnlineID&) const { return true; }
  void SyncSave(BinStream& s) const {}
  void SyncLoad(BinStream& s) { mReceived = true; }

 private:
  bool mReceived = false;
};

class User : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(User)
  User();
  ~User() override;

  virtual void Reset() { mMachineID = -1; }
  virtual void SyncSave(BinStream& s, unsigned int mask) const;
  virtual bool IsLocal() const = 0;
  virtual LocalUser* GetLocalUser() = 0;
  virtual const LocalUser* GetLocalUser() const = 0;
  virtual RemoteUser* GetRemoteUser() = 0;
  virtual const RemoteUser* GetRemoteUser() const = 0;
  virtual String UserName() const = 0;

  // The order of the users' guids.
  bool operator<(const User& u) const { return mUserGuid < u.mUserGuid; }
  const UserGuid& GetUserGuid() const { return mUserGuid; }
  void SetUserGuid(const UserGuid& guid) { mUserGuid = guid; }
  OnlineID* GetOnlineID() const { return mOnlineID; }
  int GetMachineID() const { return mMachineID; }
  void SetMachineID(int id) { mMachineID = id; }

 protected:
  OnlineID* mOnlineID;
  UserGuid mUserGuid;
  int mMachineID;  // the session station of the user's console, -1 for none
};

class LocalUser : public virtual User {
  OBJ_CLASS(LocalUser)
  LocalUser() = default;
  ~LocalUser() override {}

  virtual bool IsJoypadConnected() const;
  String UserName() const override;
  bool IsLocal() const override { return true; }
  LocalUser* GetLocalUser() override { return this; }
  const LocalUser* GetLocalUser() const override { return this; }
  RemoteUser* GetRemoteUser() override { return nullptr; }
  const RemoteUser* GetRemoteUser() const override { return nullptr; }

  // The pad the joypad layer associates with this user, -1 when none.
  int GetPadNum() const;
  void UpdateOnlineID();
  bool IsSignedIn() const { return mSignedIn; }

 private:
  bool mSignedIn = false;
};

class RemoteUser : public virtual User {
  OBJ_CLASS(RemoteUser)
  // The longest name taken from a sync record, in bytes.
  static constexpr int kMaxNameBytes = 64;

  RemoteUser() = default;
  ~RemoteUser() override {}

  bool IsLocal() const override { return false; }
  LocalUser* GetLocalUser() override { return nullptr; }
  const LocalUser* GetLocalUser() const override { return nullptr; }
  RemoteUser* GetRemoteUser() override { return this; }
  const RemoteUser* GetRemoteUser() const override { return this; }
  String UserName() const override { return mName; }
  // Reads a sync record. The name comes from the network: it is cut to kMaxNameBytes (the rest is
  // skipped) and anything but printable text in it becomes '?', with a notice.
  virtual void SyncLoad(BinStream& s, unsigned int mask);

 private:
  String mName;
};

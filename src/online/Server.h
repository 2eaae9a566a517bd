// Server and WiiServer: the console's online server, the object "server". It logs the console in
// to the back end under the player's nickname (or a new user name), keeps the service clients the
// online layer calls while logged in, renames the account, and exports how it went:
// "server_status_changed" (1 up, 0 down), "user_login" (the pad) and "naming_result_msg" (0
// accepted, 1 taken, 2 refused, 3 flagged by the console's own check, 4 invalid).
//
// Every wait is bounded: a logout still running when a login starts, and the back end's end at
// Terminate, are waited for at most kWaitMs; a back end that stops answering is a lost link.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CriticalSection.h"
#include "script/Msg.h"
#include "util/String.h"

class CustomMatchMakingClient;

namespace netkit {
class BackEnd;
class MatchMakingClient;
class CallContext;
class LoginClient;
class ServiceClient;
class FriendsClient;
class MessagingClient;
class SecureConnectionClient;
struct Credentials;
}  // namespace netkit

class Server : public MsgSource {
  OBJ_ABSTRACT_CLASS(Server)

 public:
  Server() {}
  ~Server() override {}

  // Names the object "server" and reads "net" "server"; every player id 0.
  virtual void Init();
  virtual void Terminate() {}
  virtual void Poll() = 0;
  virtual void Login() = 0;
  virtual void Logout() = 0;
  virtual bool IsConnected() const { return mConnected; }
  virtual bool IsLoggingIn() const { return mLoggingIn; }
  virtual unsigned GetPlayerID(int pad) const { return 0; }
  virtual void GetAllPlayerIDs(std::vector<unsigned>& ids) const {}
  virtual netkit::FriendsClient* GetFriendsClient() const { return nullptr; }
  virtual netkit::MessagingClient* GetMessagingClient() const { return nullptr; }
  virtual netkit::MatchMakingClient* GetMatchMakingClient() const { return nullptr; }
  virtual CustomMatchMakingClient* GetCustomMatchMakingClient() const { return nullptr; }
  virtual netkit::ServiceClient* GetPersistentStoreClient() const { return nullptr; }
  virtual netkit::ServiceClient* GetCompetitionClient() const { return nullptr; }
  virtual netkit::SecureConnectionClient* GetSecureConnectionClient() const { return nullptr; }
  virtual bool CreatingUsername() const { return false; }
  virtual bool ReturnedNamingError() { return false; }
  // The login error: the low 16 bits of the back end's code of the last failed login, 0 for none.
  virtual int GetLoginError() const { return 0; }

 protected:
  bool mConnected = false;
  bool mLoggingIn = false;
  CriticalSection mLock;
  String mAccessKey;
  String mGuestPassword;
  String mAddress;
  int mPort = 0;
  int mLoginTimeout = 10000;
  int mLoginPad = 0;
  unsigned mPlayerIDs[4] = {0, 0, 0, 0};
};

class WiiServer : public Server {
  OBJ_CLASS(WiiServer)

 public:
  // A wait the login or the end may make for the kit, at most.
  static constexpr int kWaitMs = 2000;

  WiiServer();
  ~WiiServer() override;

  void Init() override;
  void Terminate() override;
  void Poll() override;
  void Login() override;
  void Logout() override;
  void LogoutImpl(bool exportStatus);
  void RenameUser(const String& name);
  void SetNewUsername(const String& name) { mNewUsername = name; }
  unsigned GetPlayerID(int pad) const override;
  void GetAllPlayerIDs(std::vector<unsigned>& ids) const override;
  netkit::FriendsClient* GetFriendsClient() const override { return mFriends.get(); }
  netkit::MessagingClient* GetMessagingClient() const override { return mMessaging.get(); }
  netkit::MatchMakingClient* GetMatchMakingClient() const override { return mMatchMaking.get(); }
  CustomMatchMakingClient* GetCustomMatchMakingClient() const override { return mCustomMatchMaking.get(); }
  netkit::ServiceClient* GetPersistentStoreClient() const override { return mPersistentStore.get(); }
  netkit::ServiceClient* GetCompetitionClient() const override { return mCompetition.get(); }
  netkit::SecureConnectionClient* GetSecureConnectionClient() const override { return mSecureConnection.get(); }
  bool CreatingUsername() const override { return mCreatingUsername; }
  bool ReturnedNamingError() override;
  int GetLoginError() const override { return mLoginError; }

  // The back-end link the server logs in through (tests reach the back end through it too).
  netkit::BackEnd* GetBackEnd() const { return mBackEnd.get(); }
  const String& GetNewUsername() const { return mNewUsername; }

 private:
  DataNode OnSigninChanged(DataArray* msg);
  void ExportNamingResult(int result);
  void ExportStatus(int up);
  bool BindClients();
  void DeleteClients();
  String CurrentName() const;
  static uint64_t ConsoleID();

  bool mHostResolved = false;
  bool mLogoutPending = false;
  bool mCreatingUsername = false;
  bool mNamingError = false;
  int mLoginError = 0;
  String mNewUsername;
  std::unique_ptr<netkit::Credentials> mCredentials;
  std::unique_ptr<netkit::CallContext> mLoginCtx;
  std::unique_ptr<netkit::CallContext> mLogoutCtx;
  std::unique_ptr<netkit::CallContext> mRenameCtx;
  std::unique_ptr<netkit::BackEnd> mBackEnd;
  std::unique_ptr<netkit::LoginClient> mLoginClient;
  std::unique_ptr<netkit::FriendsClient> mFriends;
  std::unique_ptr<netkit::MessagingClient> mMessaging;
  std::unique_ptr<netkit::MatchMakingClient> mMatchMaking;
  std::unique_ptr<CustomMatchMakingClient> mCustomMatchMaking;
  std::unique_ptr<netkit::ServiceClient> mPersistentStore;
  std::unique_ptr<netkit::ServiceClient> mCompetition;
  std::unique_ptr<netkit::ServiceClient> mNatTraversal;
  std::unique_ptr<netkit::SecureConnectionClient> mSecureConnection;
};

extern Server* TheServer;
// Whether the one server is up; safe before it is made.
inline bool ServerConnected() { return TheServer && TheServer->IsConnected(); }
// The one server, made before main.
extern WiiServer TheWiiServer;

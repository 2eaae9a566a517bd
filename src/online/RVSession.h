// RVSession: the network session of this console, the object "session" of the main directory:
// the players of one session spread over one host console and its clients, and the kit session
// they share. It is host-centred: the host decides every change of the player list and relays it;
// clients talk to the host only. It runs the states below, hosts a session (advertised on the back
// end as a CorvaneGathering unless the play is on the local network), joins another console's
// through the handshake, adds and removes players, sends to stations, agrees on the moment a game
// starts and tells everyone when it ends; what happened is exported to its sinks.
//
// Every session message from another console is checked against the station that sent it: the
// join's answer, the players introduced, the start and the end come only from the host; a player's
// departure or data only from the station that owns the player (or the host relaying it); a
// message that does not fit the state is refused with a notice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gameplay/NetSession.h"
#include "online/Job.h"
#include "online/NetGameData.h"
#include "online/MatchmakingSettings.h"
#include "platform/Timer.h"
#include "sdk/netkit/Matchmaking.h"

class JoinRequestMsg;
class JoinResponseMsg;
class LocalUser;
class NetSearchResult;
class QuazalSession;
class RemoteUser;
class RVSessionData;
class SessionData;

class RVSession : public NetSession {
  OBJ_CLASS(RVSession)
  enum SessionState : int {
    kDisabled = 0,
    kCreatingHost = 1,
    kRegistering = 2,
    kReady = 3,
    kCreatingJoin = 4,
    kConnecting = 5,
    kAwaitingJoin = 6,
    kJoinFailed = 7,
    kAddingUser = 8,
    kArbitrating = 9,
    kRegisteringArbitration = 10,
    kWaitingForStart = 11,
    kInGame = 12,
  };
  enum JoinResponseError : int {
    kJoined = 0,
    kNotHost = 1,
    kHostBusy = 2,
    kNoOpenSlots = 3,
    kModeMismatch = 4,
    kTimedOut = 5,
    kAlreadyInSession = 6,
    kNotLocal = 7,
    kConnectFailed = 8,
    kAlreadyMember = 9,
    kRefusedByGameData = 10,
  };

  // Named "session", reads "net" "session", registers the session's messages (codes 3 to 15)
  // and installs itself as TheNetSession.
  RVSession();
  ~RVSession() override;
  // The console's session.
  static RVSession* New() { return new RVSession; }

  void Poll();
  // The kit's links follow the configuration's time-out and silence.
  void ConfigureKit();

  // Hosting: a new session around the local user, the kit session made by a job (or at once,
  // and registered on the spot).
  void Reset(LocalUser* host, bool withKitJob);
  void Clear();
  // Leaves the session and keeps the local players.
  void Disconnect() override;
  void Join(NetSearchResult* result);
  void AddLocalUser(LocalUser* user);
  void RemoveLocalUser(LocalUser* user);
  void UpdateUserData(User* user, unsigned int mask) override;
  void SendMsg(const User* to, NetMessage& msg, PacketType type) override;
  void SendMsgToAll(NetMessage& msg, PacketType type) override;
  // Once to every station with a member, but this console's and the one given.
  void SendToAllClientsExcept(const NetMessage& msg, PacketType type, unsigned int station);
  void GetUserList(std::vector<User*>& users) const;
  void GetLocalUserList(std::vector<LocalUser*>& users) const;
  LocalUser* GetLocalHost() const { return mLocalHost; }

  bool IsDisabled() const override { return mState == kDisabled; }
  bool IsBusy() const override;
  bool IsJoining() const;
  bool IsInGame() const override { return mState == kInGame; }
  bool IsHost() const override;
  bool IsLocal() const override;
  bool HasUser(const User* user) const override;
  int NumOpenSlots() const override;
  int GetState() const { return mState; }
  int NumUsers() const { return int(mUsers.size()); }

  // The game: the synchronised start (the host), the end (any console).
  // The players' results of the game that ended; kept for the session's readers (ranked results
  // have no writer on the back end yet).
  void WriteStats(const std::vector<struct UserStat>& stats) { mLastStats = stats; }
  const std::vector<struct UserStat>& LastStats() const { return mLastStats; }
  void StartGame() override;
  void EndGame(int result, bool flag) override;
  void SetDoneArbitrating(unsigned int station);
  // The station the start time was fixed for, 0 when none.
  uint64_t GetStartTime() const { return mStartTime ? *mStartTime : 0; }
  // The kit's session clock in ms.
  uint64_t SessionTime() const;

  void HandleSessionMsg(NetMessage* msg) override;
  void OnCreateSessionJobComplete() override;
  void OnRegisterSessionJobComplete(bool success) override;
  void OnConnectSessionJobComplete(bool success) override;

  SessionSettings& GetSettings() { return *mSettings; }
  SessionData* GetSessionData() const { return mData; }
  netkit::GatheringHolder& GetGathering() { return mGathering; }
  bool JoinedAsClient() const { return mJoinedAsClient; }
  // The station of the session's host; 0 without a kit session.
  unsigned int HostStation() const;
  JobMgr& GetJobs() { return mJobs; }
  // The players a console may bring with its join.
  int GetJoinWaitTime() const { return mJoinWaitTime; }

  // The matchmaking half.
  void SetInvitesAllowed(bool allowed) override {}
  void UpdateSettings() override;
  void OnSetPublic() override {}
  // Whether the invitation went on its way.
  bool InviteFriend(class Friend* who, const char* a, const char* b);
  void MigrateHost();

 protected:
  // The jobs the session asks for; tests replace them.
  virtual Job* PrepareRegisterHostSessionJob();
  virtual Job* PrepareConnectSessionJob();
  // The session's arbitration: none exists, so a ranked start goes straight to the countdown
  // rather than waiting for reports no console sends.
  virtual bool HasArbitrationJob() const { return false; }
  virtual Job* PrepareRegisterArbitrationJob() { return nullptr; }
  // One message to one station; every send of the session goes through here.
  virtual void Deliver(unsigned int station, const NetMessage& msg, PacketType type);

  void SetState(int state);

 private:
  std::vector<struct UserStat> mLastStats;
  void TerminateSession();
  void StartSession();
  void EndSession(bool flag);
  void DeleteSession();
  void FinishJoin(const JoinResponseMsg& response);
  void LeaveSession(RVSessionData* data);
  void FillGathering();
  // A context for a call whose end nobody waits for; kept until it ends.
  netkit::CallContext* Unkept();

  void AddLocalToSession(LocalUser* user);
  void AddRemoteToSession(RemoteUser* user);
  void RemoveLocalFromSession(LocalUser* user);
  void RemoveRemoteFromSession(RemoteUser* user);
  RemoteUser* GetNewRemoteUser() const;
  RemoteUser* AcceptRemote(const UserGuid& guid, const std::vector<char>& data, unsigned int station);
  bool CheckJoinable(int& error, int& customError, const std::vector<UserGuid>& guids,
                     const std::vector<char>& authentication, int players);
  void DenyRequest(unsigned int station, int error, int customError);
  void UpdateSyncStore(const User* newUser);
  void RemoveClient(int station);
  void ProcessUserLeft(RemoteUser* user);
  void QueueCurrent(Job* job);
  void StartArbitration();
  void BeginGameStartCountdown();
  // The message came from the host; otherwise a notice and false.
  bool FromHost(const NetMessage& msg);
  // The message about the user came from the user's console, or to a client from the host.
  bool FromOwner(const NetMessage& msg, const User* user);
  bool Refuse(const NetMessage& msg, const char* why);

  void OnJoinRequest(const JoinRequestMsg& msg);
  void OnJoinResponse(const JoinResponseMsg& msg);
  void OnNewUser(const class NewUserMsg& msg);
  void OnAddUserRequest(const class AddUserRequestMsg& msg);
  void OnAddUserResponse(const class AddUserResponseMsg& msg);
  void OnUserLeft(const class UserLeftMsg& msg);
  void OnUpdateUserData(const class UpdateUserDataMsg& msg);
  void OnBeginArbitration(const NetMessage& msg);
  void OnFinishedArbitration(const class FinishedArbitrationMsg& msg);
  void OnStartGameOnTime(const class StartGameOnTimeMsg& msg);
  void OnEndGame(const class EndGameMsg& msg);

  SessionData* mData;
  std::vector<User*> mUsers;
  Timer mTimer;
  LocalUser* mLocalHost = nullptr;
  SessionData* mJoiningData = nullptr;
  std::unique_ptr<SessionSettings> mSettings;
  JobMgr mJobs;
  int mCurrentJob = -1;
  float mJoinDeadline = 0;
  std::unique_ptr<Message> mHeldJoinResult;
  std::vector<unsigned int> mArbitrationStations;
  std::unique_ptr<uint64_t> mStartTime;
  int mJoinWaitTime = 10000;
  int mGameStartDelay = 3000;
  int mConnectionTimeout = 10000;
  int mMaxSilence = 1000;
  int mState = kDisabled;
  QuazalSession* mKitSession = nullptr;

  netkit::GatheringHolder mGathering;
  bool mJoinedAsClient = false;
  int mUpdateJob = -1;
  std::vector<std::unique_ptr<netkit::CallContext>> mUnkept;
};

// LocalSession and LocalSessionMgr: the network session of a console playing on its own, which
// offline play needs as much as online play does. The console hosts it, its members are the
// local users: StartGame moves it to "in game" at its next poll (no other console to wait for),
// EndGame exports "game_ended" at once. Its messages go to the other stations of the kit's
// session when this console's station is in one (none while it plays alone), through the
// messenger; it registers the session's messages.
#pragma once

#include <map>
#include <vector>

#include "gameplay/NetSession.h"
#include "online/MatchmakingSettings.h"
#include "util/CvGuid.h"

class LocalUser;

class LocalSession : public NetSession {
  OBJ_CLASS(LocalSession)
  // With NetSession::kStateInGame, the states this session passes through.
  enum State : int {
    kStateDisabled = 0,
    kStateReady = 3,
    kStateWaitingForStart = 11,
  };

  LocalSession() {}
  ~LocalSession() override {}

  // Opens the session: the lobby state.
  void Init();
  // A start asked for begins now; the user data queued goes nowhere.
  void Poll();

  // A local user who joined.
  bool HasUser(const User* user) const override;
  // Joining twice, or leaving without having joined, changes nothing; a remote user never joins.
  void AddLocalUser(LocalUser* user);
  void RemoveLocalUser(LocalUser* user);
  void UpdateUserData(User* user, unsigned int mask) override;
  bool IsInGame() const override { return mState == kStateInGame; }
  bool IsLocal() const override { return true; }
  bool IsHost() const override { return true; }
  // The places the game data allows that no member holds.
  int NumOpenSlots() const override;
  // From the lobby only.
  void StartGame() override;
  // Ends a game that was started; a game already over does not end again.
  void EndGame(int result, bool flag) override;
  void SetInvitesAllowed(bool allowed) override { mInvitesAllowed = allowed; }
  // To the station of the user's console (a user without one: nothing).
  void SendMsg(const User* to, NetMessage& msg, PacketType type) override;
  // To every station of the kit's session but this console's.
  void SendMsgToAll(NetMessage& msg, PacketType type) override;
  // No network session while this console's station is in no session of the kit: nothing can be
  // left or heard from.
  bool IsDisabled() const override;

  int GetState() const { return mState; }
  SessionSettings& GetSettings() { return mSettings; }
  bool InvitesAllowed() const { return mInvitesAllowed; }
  // The mask queued for the user since the last poll.
  unsigned int PendingUserData(const User* user) const;

 private:
  int mState = kStateDisabled;
  bool mInvitesAllowed = false;
  std::map<UserGuid, unsigned int> mPending;
  std::vector<UserGuid> mMembers;
  SessionSettings mSettings;
};

class LocalSessionMgr : public SessionMgr {
 public:
  BandUser* GetLeaderUser() const override;
  void SetLeader(const UserGuid& guid) override { mLeader = guid; }
  // No matchmaking without a network.
  void UpdateMatchmakingSettings() override {}
  void UpdateMatchmakingUI() override {}

 private:
  UserGuid mLeader;
};

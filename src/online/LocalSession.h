// LocalSession and LocalSessionMgr: the network session of a console playing on its own, which
// offline play needs as much as online play does. The console hosts it, its members are the
// local users who joined it (as a player joins the band: AddLocalUser), and nothing is sent
// anywhere: StartGame moves it to "in game" at its next poll (no other console to wait for),
// EndGame exports "game_ended" at once. It is no network session (IsDisabled): nothing can be
// left or heard from.
#pragma once

#include <map>
#include <vector>

#include "gameplay/NetSession.h"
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
  void Init() { mState = kStateReady; }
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
  // From the lobby only.
  void StartGame() override;
  // Ends a game that was started; a game already over does not end again.
  void EndGame(int result, bool flag) override;
  void SetInvitesAllowed(bool allowed) override { mInvitesAllowed = allowed; }
  bool IsDisabled() const override { return true; }

  int GetState() const { return mState; }
  bool InvitesAllowed() const { return mInvitesAllowed; }
  // The mask queued for the user since the last poll.
  unsigned int PendingUserData(const User* user) const;

 private:
  int mState = kStateDisabled;
  bool mInvitesAllowed = false;
  std::map<UserGuid, unsigned int> mPending;
  std::vector<UserGuid> mMembers;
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

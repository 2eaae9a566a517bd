// BandSessionMgr ("session_mgr", TheSessionMgr): puts this console's local players into the
// network session and takes them out, and remembers the band leader. The first player creates
// the session (reset around that player; its settings applied once the session is ready). When
// the player who hosts it leaves while other local players stay, the session is rebuilt around
// one of them (the leader when there is one among them, outside story mode) and the others are
// added back with their controller types and band slots ("preserving the session"). It owns the
// matchmaker, the band's network game data and the two lists of the session's players.
//
// It tells its sinks "wait_for_session", "add_local_user_result_msg" (1 and the player, or 0 and
// 0) and "session_ready_complete_msg" (the player added, or 0).
//
// A kick (KickPlayerMsg, no fields) is sent only from the console of the band leader, and taken
// only from it: it raises the disband event with error 3 on the kicked console.
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/NetMessage.h"
#include "gameplay/NetSession.h"
#include "script/Msg.h"
#include "ui/UIListProvider.h"

class BandNetGameData;
class LocalBandUser;
class Matchmaker;
class RndMat;
class User;

class KickPlayerMsg : public NetMessage {
  NET_MESSAGE(KickPlayerMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  void Dispatch() override;
};

// The session's players of other consoles (the list of "kick_player").
class RemotePlayersProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(RemotePlayersProvider)
  RemotePlayersProvider();
  void InitData(RndDir* dir) override;
  int NumData() const override { return int(mUsers.size()); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void Refresh();
  void Cleanup();
  // To the console of the listed player; only the band leader's console kicks.
  void KickPlayer(int index);
  bool IsMuted(int) const { return false; }
  const std::vector<User*>& Users() const { return mUsers; }

 private:
  std::vector<User*> mUsers;
  bool mShowMuteStatus = false;
  RndMat* mChecked = nullptr;
  RndMat* mUnchecked = nullptr;
};

// Every member of the session and every participating player.
class SessionPlayersProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(SessionPlayersProvider)
  SessionPlayersProvider();
  void InitData(RndDir*) override { Refresh(); }
  int NumData() const override { return int(mUsers.size()); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int, int, UIListMesh*) const override { return nullptr; }
  void Refresh();
  const std::vector<User*>& Users() const { return mUsers; }

 private:
  std::vector<User*> mUsers;
};

class BandSessionMgr : public SessionMgr, public MsgSource {
  OBJ_CLASS(BandSessionMgr)
  // What the next "session_ready" completes.
  static constexpr int kAddFirst = 0;
  static constexpr int kAddRebuilt = 1;

  BandSessionMgr();
  ~BandSessionMgr() override;

  // Registers KickPlayerMsg (its code follows song selection's messages).
  static void Init();
  // The matchmaker's frame, and every lock's time-out.
  void Poll();

  BandUser* GetLeaderUser() const override;
  void SetLeader(const UserGuid& guid) override;
  void SetLeaderUser(BandUser* user) override;
  void UpdateMatchmakingSettings() override;
  void UpdateMatchmakingUI() override;
  void AddLocalUser(LocalBandUser* user) override;
  void RemoveLocalUser(LocalBandUser* user) override;
  void UpdateBandLeader() override;
  bool IsPreservingSession() const override { return mPreservingSession; }
  void SetPossibleAutoJoinPads(const std::vector<int>& pads) override { mAutoJoinPads = pads; }
  bool HasPossibleAutoJoinPads() const override { return !mAutoJoinPads.empty(); }
  void GetPossibleAutoJoinPads(std::vector<int>& pads) const override { pads = mAutoJoinPads; }
  void ClearPossibleAutoJoinPads() override { mAutoJoinPads.clear(); }
  Cvn::Object* GetMatchmaker() const override;

  Matchmaker* GetMatchmakerObj() const { return mMatchmaker; }
  BandNetGameData* GetGameData() const { return mGameData; }
  RemotePlayersProvider& RemotePlayers() { return *mRemotePlayers; }
  SessionPlayersProvider& SessionPlayers() { return *mSessionPlayers; }
  LocalBandUser* PendingUser() const { return mPendingUser; }

 private:
  struct Saved {
    LocalBandUser* user;
    ControllerType controller;
    int slot;
  };
  DataNode OnSessionReady(bool success);
  DataNode OnAddUserResult(bool success);
  DataNode OnSigninChanged(int mask);
  void LockPad(LocalBandUser* user, ControllerType type);
  void ForgetPending();

  int mAddMode = kAddFirst;
  LocalBandUser* mPendingUser = nullptr;
  ControllerType mPendingController = kControllerNone;
  int mPendingSlot = 0;
  std::vector<Saved> mSaved;
  Matchmaker* mMatchmaker = nullptr;
  RemotePlayersProvider* mRemotePlayers = nullptr;
  SessionPlayersProvider* mSessionPlayers = nullptr;
  BandNetGameData* mGameData = nullptr;
  std::vector<int> mAutoJoinPads;
  BandUser* mLeader = nullptr;
  UserGuid mLeaderGuid;
  bool mPreservingSession = false;
};

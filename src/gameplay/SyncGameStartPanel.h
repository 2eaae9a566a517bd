// SyncGameStartPanel: holds the in-game screen back until every console of the session has loaded
// the song and is ready, then lets all of them through together. It reports itself not loaded
// while synchronising, so the UI keeps waiting on it. Each console tells the band leader's
// console which of its users are ready (StartGameReadyMsg, code 47); once the leader has heard
// from every user of the session it asks the session to start the game, and the session's
// "sync_start_game" releases the panel on every console.
//
// States: 0 start requested, 1 waiting for the game, 2 waiting for the external block, 3 waiting
// for everybody (a console not the leader's sends its report again every 60 frames), 4 starting
// (the leader), 5 synced.
#pragma once

#include <vector>

#include "gameplay/NetMessage.h"
#include "ui/UIPanel.h"
#include "util/CvGuid.h"

class BandUser;
class User;

class SyncGameStartPanel : public UIPanel {
  OBJ_CLASS(SyncGameStartPanel)
  enum State : int {
    kStartRequested = 0,
    kWaitingForGame = 1,
    kWaitingForExternalBlock = 2,
    kWaitingForEverybody = 3,
    kStarting = 4,
    kSynced = 5,
  };

  // The newest panel receives the ready reports; the first made registers their message.
  SyncGameStartPanel();
  ~SyncGameStartPanel() override;

  // Its types are the configuration's "SyncGameStartPanel" ones.
  void SetType(Symbol type) override;
  void Load() override;
  bool IsLoaded() override;

  void StartSync(bool externalBlock);
  void SetExternalBlock(bool block) { mExternalBlock = block; }
  bool IsExternallyBlocking() const { return mExternalBlock; }
  // Steps the synchronisation; true once every console may go (or a UI transition is under way).
  bool IsSynced();
  // On the leader: the users no longer waited for; the start once nobody is.
  void SetUsersReady(const std::vector<BandUser*>& users);
  void CheckAllSynced();

  int SyncState() const { return mSyncState; }
  size_t NumWaitingUsers() const { return mWaitingUsers.size(); }
  // The panel the reports go to, null when none.
  static SyncGameStartPanel* Current();

 private:
  void ReportLocalUsers();
  DataNode OnRemoteUserLeft(DataArray* msg);

  int mSyncState = kSynced;
  std::vector<User*> mWaitingUsers;
  bool mExternalBlock = false;
};

// The users of one console that are ready to start: an int32 count, then their guids.
class StartGameReadyMsg : public NetMessage {
  NET_MESSAGE(StartGameReadyMsg)
  // The most users one report names.
  static constexpr int32_t kMaxUsers = 8;
  StartGameReadyMsg() {}
  explicit StartGameReadyMsg(const std::vector<BandUser*>& users);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // On the leader's console: the users to the current panel; ignored without one.
  void Dispatch() override;

  std::vector<UserGuid> mUsers;
};

// LeaderboardsMgr: the model behind the leaderboard screens, the object "leaderboards"
// (TheLeaderboards). For one song (or "career") and one score type it builds three boards, the
// friends', everyone's and this console's, after collecting the console user's friends from the
// invitations service; it is itself a list that shows the board its filter picks. Screens drive it
// by script messages: set the song, score type, band user, page size and limits, "enumerate",
// poll "enum_complete" until true, "rotate_filter", and "destroy" on leaving.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "online/Leaderboard.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class Friend;
class LocalBandUser;

class LeaderboardsMgr : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(LeaderboardsMgr)

 public:
  enum EnumState {
    kIdle = 0,
    kWaitingFriends = 1,
    kFriendsFailed = 2,
    kFriendsArrived = 3,
    kFriendsCollected = 4,
    kFriendsBoard = 5,
    kAllBoard = 6,
    kLocalBoard = 7,
    kDone = 8
  };
  enum Filter { kFilterAll = 0, kFilterFriends = 1, kFilterLocal = 2 };
  enum Connection { kOffline = 0, kOnline = 2 };

  LeaderboardsMgr();
  ~LeaderboardsMgr() override;
  // The one manager, named "leaderboards"; made once.
  static void Init();
  static void Terminate();

  void Enumerate();
  bool EnumComplete();
  bool CancelEnumerate();
  void Destroy();
  void RotateFilter();
  Leaderboard* GetCurrentBoard() const;
  int GetBoardLimit() const;
  void SetSizeLimits(DataArray* limits);
  int64_t GetLowScore() const;
  void UpdateFilter();
  void HandleIOError();
  Symbol GetTrackTypeChar() const;

  void SetBandUser(LocalBandUser* user) { mBandUser = user; }
  void SetScoreType(ScoreType type) { mScoreType = type; }
  ScoreType GetScoreType() const { return mScoreType; }
  Symbol GetSongSym() const { return mSong; }
  void SetSongSym(Symbol song) { mSong = song; }
  void SetBoardType(int type) { mType = type; }
  int GetBoardType() const { return mType; }
  void SetConnectionState(int state) { mConnection = state; }
  void SetPageSize(int size) { mPageSize = size; }
  int GetPageSize() const { return mPageSize; }
  int GetFilter() const { return mFilter; }
  int GetEnumState() const { return mEnumState; }
  void ClearType();
  const std::vector<Friend*>& GetFriends() const { return mFriends; }

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  int NumData() const override;
  void InitData(RndDir* dir) override;
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override {
    Leaderboard* b = GetCurrentBoard();
    return b ? b->ComponentStateOverride(showing, data, state) : UIComponent::kNormal;
  }

  LeaderboardLive* AllBoard() const { return mAll.get(); }
  LeaderboardFriends* FriendsBoard() const { return mFriendsBoard.get(); }
  LeaderboardLocal* LocalBoard() const { return mLocal.get(); }

 private:
  void CollectFriends();
  EntityID Centre() const;
  void CreateFriendsBoard();
  void CreateAllBoard();
  void CreateLocalBoard();
  void ShowCurrent();

  std::vector<int> mUsersToEnumerate;
  std::vector<Friend*> mFriends;
  std::vector<Friend*> mBatch;
  int mEnumState = kIdle;
  int mConnection = kOffline;
  int mPageSize = -1;
  RndDir* mListDir = nullptr;
  int mType = 0;
  int mFilter = kFilterFriends;
  bool mApplyDefaultFilter = true;
  LocalBandUser* mBandUser = nullptr;
  Symbol mSong;
  ScoreType mScoreType = kScoreGuitar;
  std::unique_ptr<LeaderboardLive> mAll;
  std::unique_ptr<LeaderboardFriends> mFriendsBoard;
  std::unique_ptr<LeaderboardLocal> mLocal;
  int mLimits[5] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
};

extern LeaderboardsMgr* TheLeaderboards;

// LeaderboardData: where a leaderboard view's rows come from. A view asks its source to
// enumerate (around a player, from a rank, among the friends, or from the signed-in profiles),
// waits for the state to say the rows arrived, lays them out and only then reads them by index.
// SoloScoreLeaderboard is the solo high scores of one song (or "career") for one score type,
// through the gateway or from the local profiles.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "online/LeaderboardResults.h"
#include "script/Object.h"

class BandUser;

class LeaderboardData : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(LeaderboardData)

 public:
  enum EnumState { kNone = 0, kWaiting = 1, kSelecting = 2, kFailed = 3, kArrived = 4, kShown = 5 };

  ~LeaderboardData() override;

  virtual void EnumerateFromID(const EntityID& who, int count) = 0;
  virtual void EnumerateFromRank(int rank, int count) = 0;
  virtual void EnumerateFriendStats() = 0;
  virtual void EnumerateLocal() = 0;
  virtual int GetEnumState() const { return mState; }
  // Cancels the pending calls; nothing requested.
  virtual void CleanUp();
  virtual Symbol OnSelectRow(const LeaderboardResultRow* row, BandUser* user) = 0;
  virtual bool CanRowsBeSelected() const = 0;
  virtual void OnSelectRowComplete() {}
  virtual const LeaderboardResultList& GetResultList() const = 0;

  // Set by the view once it laid the rows out.
  void SetEnumState(int state) { mState = state; }
  Symbol Units() const { return mUnits; }
  int NumRows() const { return int(GetResultList().Rows().size()); }
  // None outside the shown state or past the rows.
  const PlayerResultRow* GetRowFromIndex(int index) const;
  // The rows as they arrived, readable in any state (the view lays them out from these).
  const PlayerResultRow* RawRow(int index) const;
  // The index of the last row ranked at most rank; 0 when none is.
  int GetRowIxFromRank(int rank) const;

 protected:
  int mState = kNone;
  Symbol mUnits;

 private:
  DataNode OnComplete(DataArray* msg);
};

class PlayerLeaderboardData : public LeaderboardData {
  OBJ_ABSTRACT_CLASS(PlayerLeaderboardData)

 public:
  PlayerLeaderboardData() { mUnits = Symbol("points"); }
  Symbol OnSelectRow(const LeaderboardResultRow*, BandUser*) override { return Symbol(); }
  bool CanRowsBeSelected() const override { return false; }
};

class SoloScoreLeaderboard : public PlayerLeaderboardData {
  OBJ_CLASS_NAME(SoloScoreLeaderboard)

 public:
  SoloScoreLeaderboard(ScoreType type, Symbol song) : mType(type), mSong(song) {}

  void EnumerateFromID(const EntityID& who, int count) override;
  void EnumerateFromRank(int rank, int count) override;
  void EnumerateFriendStats() override;
  // From the signed-in profiles, at once: rows arrived, no message.
  void EnumerateLocal() override;
  const LeaderboardResultList& GetResultList() const override { return mList; }
  PlayerResultList& List() { return mList; }
  ScoreType GetScoreType() const { return mType; }
  Symbol GetSong() const { return mSong; }

 private:
  void Start();
  PlayerResultList mList;
  ScoreType mType;
  Symbol mSong;
};

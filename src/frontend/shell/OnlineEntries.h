// OnlineEntries, least form: what the front end's labels and boards show of the online services,
// which sit above the front end and fill these in: the rows of a leaderboard reply (a player's row
// with its tie rank, difficulty and band size), a friend with the game they play and their friend
// code, and the friend code's dashed form. They live in the namespace shell: the online layer's
// own row and friend classes share these names, and both are linked into one program.
#pragma once

#include <cstdint>
#include <vector>

#include "util/String.h"

namespace shell {

// Who a board's entry is: kind 1 a player (the service's player id), 0 nobody.
struct EntityID {
  int mKind = 0;
  uint32_t mId = 0;
  uint64_t mOnlineId = 0;
  // Nobody to centre a page on.
  bool IsAbsent() const { return mKind == 0 || (mKind == 1 && mId == 0 && mOnlineId == 0); }
  // A row's entry with id 0 stands for anyone of its kind; online ids count when both have one.
  bool SameAs(const EntityID& row) const {
    if (mKind != row.mKind) return false;
    if (mKind == 1 && mId != row.mId && row.mId != 0) return false;
    return mOnlineId == row.mOnlineId || mOnlineId == 0 || row.mOnlineId == 0;
  }
};

class LeaderboardResultRow {
 public:
  LeaderboardResultRow(const char* name, int rank, int64_t score) : mName(name ? name : ""), mRank(rank), mScore(score) {}
  virtual ~LeaderboardResultRow() {}

  const EntityID& GetEntity() const { return mEntity; }
  void SetEntity(const EntityID& e) { mEntity = e; }

  virtual void SetRanking(int rank) { mRank = rank; }
  virtual int GetRanking() const { return mRank; }
  virtual const char* GetName() const { return mName.c_str(); }
  virtual int64_t GetScore() const { return mScore; }

 private:
  EntityID mEntity;
  String mName;
  int mRank;
  int64_t mScore;
};

// The order of local boards: the higher score first, equal scores by name in byte order.
bool RowHasHigherScore(const LeaderboardResultRow* a, const LeaderboardResultRow* b);

// A player's row: the rank shared with ties, and the difficulty and band size of the score.
class PlayerResultRow : public LeaderboardResultRow {
 public:
  PlayerResultRow(const char* name, int rank, int64_t score, int tieRank, int difficulty, int numPlayers)
      : LeaderboardResultRow(name, rank, score), mTieRank(tieRank), mDifficulty(difficulty), mNumPlayers(numPlayers) {}

  virtual int GetTieRanking() const { return mTieRank; }
  virtual int GetDifficulty() const { return mDifficulty; }
  virtual int GetNumPlayers() const { return mNumPlayers; }
  // The rank and the rank shared with ties, both.
  void SetRanking(int rank) override {
    LeaderboardResultRow::SetRanking(rank);
    mTieRank = rank;
  }

  const char* GetSecondText() const { return mSecondText.c_str(); }
  int GetHardcoreStatus() const { return mHardcore; }
  uint64_t GetOnlineID() const { return mOnlineId; }
  void SetSecondText(const char* text) { mSecondText = text ? text : ""; }
  void SetHardcoreStatus(int status) { mHardcore = status; }
  void SetOnlineID(uint64_t id) { mOnlineId = id; }

 private:
  int mTieRank;
  int mDifficulty;
  int mNumPlayers;
  String mSecondText;
  int mHardcore = 0;
  uint64_t mOnlineId = 0;
};

// What a call to the online service fills (the online layer makes it): its rows, in reply order.
class OnlineResults {
 public:
  virtual ~OnlineResults() {}
  virtual void Clear() = 0;
  // Appends the reply's rows.
  virtual void GetRows(std::vector<PlayerResultRow>& out) const = 0;
};

struct Friend {
  String mName;
  // The game the friend is playing.
  String mGame;
  uint64_t mFriendCode = 0;
};

// A twelve-digit friend code with dashes after its fourth and eighth digits; any other text as
// it is.
String FriendCodeDashed(const char* code);

}  // namespace shell

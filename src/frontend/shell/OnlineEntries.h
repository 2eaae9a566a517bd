// OnlineEntries, least form: what the front end's labels and boards show of the online services,
// which sit above the front end and fill these in: the rows of a leaderboard reply (a player's row
// with its tie rank, difficulty and band size), a friend with the game they play and their friend
// code, and the friend code's dashed form. Nothing fetches them yet.
#pragma once

#include <cstdint>

#include "util/String.h"

class LeaderboardResultRow {
 public:
  LeaderboardResultRow(const char* name, int rank, int64_t score) : mName(name ? name : ""), mRank(rank), mScore(score) {}
  virtual ~LeaderboardResultRow() {}

  virtual void SetRanking(int rank) { mRank = rank; }
  virtual int GetRanking() const { return mRank; }
  virtual const char* GetName() const { return mName.c_str(); }
  virtual int64_t GetScore() const { return mScore; }

 private:
  String mName;
  int mRank;
  int64_t mScore;
};

// A player's row: the rank shared with ties, and the difficulty and band size of the score.
class PlayerResultRow : public LeaderboardResultRow {
 public:
  PlayerResultRow(const char* name, int rank, int64_t score, int tieRank, int difficulty, int numPlayers)
      : LeaderboardResultRow(name, rank, score), mTieRank(tieRank), mDifficulty(difficulty), mNumPlayers(numPlayers) {}

  virtual int GetTieRanking() const { return mTieRank; }
  virtual int GetDifficulty() const { return mDifficulty; }
  virtual int GetNumPlayers() const { return mNumPlayers; }

 private:
  int mTieRank;
  int mDifficulty;
  int mNumPlayers;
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

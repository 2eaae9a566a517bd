// LeaderboardResults: the leaderboards' rows as the online service returns them. A result list
// hands its reply buffer to a service call; when the call succeeds its Update turns the records
// into rows, in reply order. InstaRankResult keeps the instant-rank text of a score submission.
#pragma once

#include <string>
#include <vector>

#include "online/ContextWrapper.h"
#include "util/String.h"

class PlayerResultRow {
 public:
  explicit PlayerResultRow(const TWSoloResults& r);
  PlayerResultRow(const String& name, unsigned playerId, int score, const String& secondText, int difficulty,
                  unsigned players, unsigned hardCore);
  void SetRanking(int n) { mRanking = mTieRanking = n; }
  int GetRanking() const { return mRanking; }
  int GetTieRanking() const { return mTieRanking; }
  const char* GetName() const { return mName.c_str(); }
  int64_t GetScore() const { return mScore; }
  int GetDifficulty() const { return mDifficulty; }
  int GetNumPlayers() const { return mPlayers; }
  int GetHardcoreStatus() const { return mHardCore; }
  const char* GetSecondText() const { return mSecond.c_str(); }
  unsigned GetPlayerID() const { return mPlayerId; }

 private:
  unsigned mPlayerId;
  String mName;
  int mRanking = 0;
  int mTieRanking = 0;
  int mScore;
  String mSecond;
  int mDifficulty;
  int mPlayers;
  int mHardCore;
};

class PlayerResultList : public Updatable {
 public:
  PlayerResultList() {}
  ~PlayerResultList() override { Clear(); }
  PlayerResultList(const PlayerResultList&) = delete;
  PlayerResultList& operator=(const PlayerResultList&) = delete;

  void Update(Message* msg) override;
  void Update(std::vector<PlayerResultRow*> rows);
  bool Updated() const { return mUpdated; }
  // Deletes the rows; not updated.
  void Clear();
  const std::vector<PlayerResultRow*>& Rows() const { return mRows; }
  // What the service call fills.
  std::vector<TWSoloResults>& ReplyBuffer() { return mReply; }

 private:
  std::vector<TWSoloResults> mReply;
  std::vector<PlayerResultRow*> mRows;
  bool mUpdated = false;
};

class InstaRankResult : public Updatable {
 public:
  void Update(Message* msg) override {
    mText = mReply.c_str();
    mUpdated = true;
  }
  std::string& ServiceReply() { return mReply; }
  const char* Text() const { return mText.c_str(); }
  bool Updated() const { return mUpdated; }

 private:
  std::string mReply;
  String mText;
  bool mUpdated = false;
};

// LeaderboardResults: the leaderboards' rows as the online service returns them. A result list
// hands its reply buffer to a service call; when the call succeeds its Update turns the records
// into rows, in reply order. The rows are the front end's own (its labels show them), each with
// the player's entry. InstaRankResult keeps the instant-rank text of a score submission.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/shell/OnlineEntries.h"
#include "online/ContextWrapper.h"
#include "util/String.h"

using shell::EntityID;
using shell::LeaderboardResultRow;
using shell::PlayerResultRow;
using shell::RowHasHigherScore;

// A service record's row: rank and tie rank the record's, the difficulty from its id, the
// name cut to kMaxRowName bytes.
PlayerResultRow* NewPlayerResultRow(const TWSoloResults& r);
// A row from local data; its ranking is set afterwards.
PlayerResultRow* NewPlayerResultRow(const String& name, unsigned playerId, int score, const String& secondText,
                                    int difficulty, unsigned players, unsigned hardCore, uint64_t onlineId);

class LeaderboardResultList {
 public:
  LeaderboardResultList() {}
  virtual ~LeaderboardResultList() {}
  LeaderboardResultList(const LeaderboardResultList&) = delete;
  LeaderboardResultList& operator=(const LeaderboardResultList&) = delete;

  // A reply arrived since the last Clear.
  virtual bool Updated() const = 0;
  // Deletes the rows.
  void Clear();
  const std::vector<PlayerResultRow*>& Rows() const { return mRows; }

 protected:
  virtual void SpecializedClear() {}
  std::vector<PlayerResultRow*> mRows;
};

class PlayerResultList : public Updatable, public LeaderboardResultList {
 public:
  // A name longer than this is cut; a reply keeps at most the rows asked for (kMaxRows when
  // nobody said).
  static constexpr size_t kMaxRowName = 64;
  static constexpr size_t kMaxRows = 1000;

  PlayerResultList() {}
  ~PlayerResultList() override { Clear(); }

  void Update(Message* msg) override;
  void Update(std::vector<PlayerResultRow*> rows);
  bool Updated() const override { return mUpdated; }
  // What the service call fills.
  std::vector<TWSoloResults>& ReplyBuffer() { return mReply; }
  // The rows the call asked for; more in a reply are dropped.
  void SetExpected(size_t rows) { mExpected = std::min(rows, kMaxRows); }

 protected:
  void SpecializedClear() override {
    mReply.clear();
    mUpdated = false;
  }

 private:
  std::vector<TWSoloResults> mReply;
  size_t mExpected = kMaxRows;
  bool mUpdated = false;
};

class InstaRankResult : public Updatable {
 public:
  // The service's text is kept to this many bytes.
  static constexpr size_t kMaxText = 1024;
  void Update(Message* msg) override;
  std::string& ServiceReply() { return mReply; }
  const char* Text() const { return mText.c_str(); }
  bool Updated() const { return mUpdated; }
  // The text stays readable.
  void Clear() { mUpdated = false; }

 private:
  std::string mReply;
  String mText;
  bool mUpdated = false;
};

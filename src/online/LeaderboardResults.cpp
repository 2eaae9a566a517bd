// LeaderboardResults: rows from the service's records.
#include "online/LeaderboardResults.h"

#include <algorithm>

#include "online/SkyhallGateway.h"

// Builds player rows from service records or local data and puts them into result lists, which own
// the rows and delete them in Clear. Both list updates append, so a list must be cleared before a
// new request or old rows stay in front.
PlayerResultRow* NewPlayerResultRow(const TWSoloResults& r) {
  std::string name = r.name.substr(0, PlayerResultList::kMaxRowName);
  // Clamped while still unsigned: 4000000000 becomes 2147483647 rather than a negative rank.
  int rank = int(std::min<uint32_t>(r.rank, INT32_MAX));
  auto* row = new PlayerResultRow(name.c_str(), rank, int64_t(int32_t(r.score)), rank,
                                  SkyhallGateway::GetDifficultyFromID(r.difficultyId), r.players);
  row->SetHardcoreStatus(r.hardCore);
  row->SetOnlineID(r.playerId);
  row->SetEntity(EntityID{1, r.playerId, 0});
  return row;
}

PlayerResultRow* NewPlayerResultRow(const String& name, unsigned playerId, int score, const String& secondText,
                                    int difficulty, unsigned players, unsigned hardCore, uint64_t onlineId) {
  auto* row = new PlayerResultRow(name.c_str(), 0, score, 0, difficulty, int(players));
  row->SetSecondText(secondText.c_str());
  row->SetHardcoreStatus(int(hardCore));
  row->SetOnlineID(playerId);
  row->SetEntity(EntityID{1, playerId, onlineId});
  return row;
}

void LeaderboardResultList::Clear() {
  for (PlayerResultRow* r : mRows) delete r;
  mRows.clear();
  SpecializedClear();
}

void PlayerResultList::Update(Message*) {
  // With 30 records and 25 expected, 25 become rows and the other 5 go with the buffer.
  size_t n = std::min(mReply.size(), mExpected);
  for (size_t i = 0; i < n; i++) mRows.push_back(NewPlayerResultRow(mReply[i]));
  mReply.clear();
  mUpdated = true;
}

void PlayerResultList::Update(std::vector<PlayerResultRow*> rows) {
  // The list takes over these pointers, so the caller must not delete them.
  mRows.insert(mRows.end(), rows.begin(), rows.end());
  mUpdated = true;
}

void InstaRankResult::Update(Message*) {
  mText = mReply.substr(0, kMaxText).c_str();
  mUpdated = true;
}

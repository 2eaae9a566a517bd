// LeaderboardResults: rows from the service's records.
#include "online/LeaderboardResults.h"

#include "online/SkyhallGateway.h"

PlayerResultRow::PlayerResultRow(const TWSoloResults& r)
    : mPlayerId(r.playerId),
      mName(r.name.c_str()),
      mRanking(int(r.rank)),
      mTieRanking(int(r.rank)),
      mScore(int(r.score)),
      mDifficulty(SkyhallGateway::GetDifficultyFromID(r.difficultyId)),
      mPlayers(r.players),
      mHardCore(r.hardCore) {}

PlayerResultRow::PlayerResultRow(const String& name, unsigned playerId, int score, const String& secondText,
                                 int difficulty, unsigned players, unsigned hardCore)
    : mPlayerId(playerId),
      mName(name),
      mScore(score),
      mSecond(secondText),
      mDifficulty(difficulty),
      mPlayers(int(players)),
      mHardCore(int(hardCore)) {}

void PlayerResultList::Update(Message*) {
  for (const TWSoloResults& r : mReply) mRows.push_back(new PlayerResultRow(r));
  mUpdated = true;
}

void PlayerResultList::Update(std::vector<PlayerResultRow*> rows) {
  mRows.insert(mRows.end(), rows.begin(), rows.end());
  mUpdated = true;
}

void PlayerResultList::Clear() {
  for (PlayerResultRow* r : mRows) delete r;
  mRows.clear();
  mUpdated = false;
}

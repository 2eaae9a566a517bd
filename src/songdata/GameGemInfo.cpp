// GameGemInfo: the play-state lists of every player.
#include "songdata/GameGemInfo.h"

#include <algorithm>

#include "songdata/GameGem.h"
#include "songdata/PlayerTrackConfig.h"
#include "util/MemMgr.h"

void GameGemInfoList::AddMultiGem(const MultiGemInfo&) {
  MemDoTempAllocations temp;
  // The info isn't read, since only the count matters. Call this just for gems the gem list
  // accepted; a byte for a refused gem would shift the state of every later one.
  mInfos.push_back(0);
}

// The length stays, so the bytes still match the gems.
void GameGemInfoList::Reset() { std::fill(mInfos.begin(), mInfos.end(), GameGemInfo(0)); }

void GameGemInfoList::CopyList(const GameGemInfoList* other) {
  // Only the bytes are taken; the list keeps its own track number. A null source changes nothing.
  if (other) mInfos = other->mInfos;
}

// The copy is allocated afresh for the present contents, and the old buffer goes with the
// temporary after the swap.
void GameGemInfoList::Finalize() { std::vector<GameGemInfo>(mInfos).swap(mInfos); }

GameGemInfoPlayerDB::~GameGemInfoPlayerDB() {
  for (GameGemInfoList* l : mLists) delete l;
}

void GameGemInfoPlayerDB::AddTrack(int track) { mLists.push_back(new GameGemInfoList(track)); }

void GameGemInfoPlayerDB::CopyTrack(int track) {
  // The new track's number is its index in mLists, so this must be read before the push. Copying a
  // track that doesn't exist still adds an empty list, which keeps the numbering in step.
  auto* copy = new GameGemInfoList(int(mLists.size()));
  copy->CopyList(GetGemInfoList(track));
  mLists.push_back(copy);
}

void GameGemInfoPlayerDB::AddMultiGem(const MultiGemInfo& info) {
  if (GameGemInfoList* l = GetGemInfoList(info.mTrack)) l->AddMultiGem(info);
}

GameGemInfoList* GameGemInfoPlayerDB::GetGemInfoList(int track) const {
  return track >= 0 && size_t(track) < mLists.size() ? mLists[size_t(track)] : nullptr;
}

void GameGemInfoPlayerDB::Finalize() {
  for (GameGemInfoList* l : mLists) l->Finalize();
}

GameGemInfoDB::GameGemInfoDB(PlayerTrackConfigList* players) {
  // Without a player list there are simply no databases, and the loops over mPlayers do nothing.
  int n = players ? players->NumConfigs() : 0;
  mUsers.SetSize(n);
  for (int i = 0; i < n; i++) {
    auto* db = new GameGemInfoPlayerDB;
    mPlayers.push_back(db);
    // mPlayers owns the database; the user map holds a second pointer to it for lookup, which is
    // why the destructor deletes through mPlayers alone.
    mUsers.Set(players->GetUserGuidByIndex(i), db);
  }
}

GameGemInfoDB::~GameGemInfoDB() {
  for (GameGemInfoPlayerDB* p : mPlayers) delete p;
}

GameGemInfoPlayerDB* GameGemInfoDB::GetPlayerDB(const UserGuid& user) const {
  return static_cast<GameGemInfoPlayerDB*>(mUsers.Get(user));
}

void GameGemInfoDB::AddTrack(int track) {
  for (GameGemInfoPlayerDB* p : mPlayers) p->AddTrack(track);
}

void GameGemInfoDB::CopyTrack(int track) {
  for (GameGemInfoPlayerDB* p : mPlayers) p->CopyTrack(track);
}

void GameGemInfoDB::AddMultiGem(const MultiGemInfo& info) {
  for (GameGemInfoPlayerDB* p : mPlayers) p->AddMultiGem(info);
}

void GameGemInfoDB::Finalize() {
  for (GameGemInfoPlayerDB* p : mPlayers) p->Finalize();
}

// GameGemInfo: one byte of play state per gem and player, index for index with the gem lists:
// per track (GameGemInfoList), per player (GameGemInfoPlayerDB) and for every player of the game
// (GameGemInfoDB). The track watchers own the meaning of the bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/UserDataMap.h"

class PlayerTrackConfigList;
struct MultiGemInfo;

typedef uint8_t GameGemInfo;

class GameGemInfoList {
 public:
  explicit GameGemInfoList(int track) : mTrack(track) {}

  // One cleared byte for the gem the gem list just took.
  void AddMultiGem(const MultiGemInfo& info);
  void Reset();
  void CopyList(const GameGemInfoList* other);
  void Finalize();

  int GetTrack() const { return mTrack; }
  int NumGems() const { return int(mInfos.size()); }
  GameGemInfo& operator[](int gem) { return mInfos[size_t(gem)]; }
  GameGemInfo operator[](int gem) const { return mInfos[size_t(gem)]; }
  std::vector<GameGemInfo>& GetInfos() { return mInfos; }

 private:
  int mTrack;
  std::vector<GameGemInfo> mInfos;
};

class GameGemInfoPlayerDB {
 public:
  GameGemInfoPlayerDB() {}
  ~GameGemInfoPlayerDB();
  GameGemInfoPlayerDB(const GameGemInfoPlayerDB&) = delete;
  GameGemInfoPlayerDB& operator=(const GameGemInfoPlayerDB&) = delete;

  void AddTrack(int track);
  // A new track whose bytes copy track's (a copy, not shared).
  void CopyTrack(int track);
  void AddMultiGem(const MultiGemInfo& info);
  // Null for a track that does not exist.
  GameGemInfoList* GetGemInfoList(int track) const;
  int NumTracks() const { return int(mLists.size()); }
  void Finalize();

 private:
  std::vector<GameGemInfoList*> mLists;
};

class GameGemInfoDB {
 public:
  // One player database per configured player, in the list's order.
  explicit GameGemInfoDB(PlayerTrackConfigList* players);
  ~GameGemInfoDB();
  GameGemInfoDB(const GameGemInfoDB&) = delete;
  GameGemInfoDB& operator=(const GameGemInfoDB&) = delete;

  // Null for a user who is not playing.
  GameGemInfoPlayerDB* GetPlayerDB(const UserGuid& user) const;
  int NumPlayers() const { return int(mPlayers.size()); }

  void AddTrack(int track);
  void CopyTrack(int track);
  void AddMultiGem(const MultiGemInfo& info);
  void Finalize();

 private:
  std::vector<GameGemInfoPlayerDB*> mPlayers;
  UserDataMapImpl mUsers;
};

// GameConfig: the session's configuration, the object "gamecfg": who plays which track of the
// song, the song limit and whether the game is a versus game. Until the session is built, only
// what the song database and the game read of it.
#pragma once

#include <cfloat>

#include "gameplay/GameplayTypes.h"
#include "script/Object.h"
#include "songdata/PlayerTrackConfig.h"

class GameConfig : public virtual Cvn::Object {
  OBJ_CLASS(GameConfig)

  static constexpr int kMaxPlayers = 4;

  GameConfig() : mTrackConfigs(kMaxPlayers) {}

  PlayerTrackConfigList* GetTrackConfigs() { return &mTrackConfigs; }
  // In ms; the largest float until "set_song_limit" (seconds) sets it.
  float SongLimitMs() const { return mSongLimitMs; }
  void SetSongLimitMs(float ms) { mSongLimitMs = ms; }
  // A game of two players or more in a head-to-head mode.
  bool IsMultiplayerVs() const;
  // The integer mean of the participating band users' difficulties; 0 when nobody plays.
  int GetAverageDifficulty() const;
  // Whether this console may end the game: the session is in game and the band's leader, when
  // there is one, is a member and a user of this console. Without a network session it may.
  bool CanEndGame() const;

 private:
  PlayerTrackConfigList mTrackConfigs;
  float mSongLimitMs = FLT_MAX;
};

extern GameConfig* TheGameConfig;

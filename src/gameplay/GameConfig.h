// GameConfig: the session's configuration, the object "gamecfg": who plays which track of the
// song, the song limit and whether the game is a versus game. Until the session is built, only
// what the song database and the game read of it.
#pragma once

#include <cfloat>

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
  // A game of two players or more whose mode is a versus mode.
  bool IsMultiplayerVs() const;
  // No participating band user plays another instrument than the track symbol (also true with
  // nobody participating).
  bool IsOnlyInstrumentUsed(Symbol track) const;

 private:
  PlayerTrackConfigList mTrackConfigs;
  float mSongLimitMs = FLT_MAX;
};

extern GameConfig* TheGameConfig;

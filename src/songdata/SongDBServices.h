// SongDBServices: what the song database asks of the game above it (the players' maximum points
// from band gameplay, the session's configuration and mode, the set list's bonus rule, the game's
// song clock), handed down at start-up as a table of functions. An empty entry answers as a game
// without that service would.
#pragma once

#include "songdata/SongData.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BeatMaster;
class PlayerTrackConfigList;

// Each player's maximum points over the parsed song; also a sink of the parsed song.
class PointsAnalyzer : public SongParserSink {
 public:
  // Sizes the per-player records to the configured players and zeroes them.
  virtual void Configure(PlayerTrackConfigList* configs) = 0;
  // After parsing: the gems', solos' and coda's points added up.
  virtual void PostLoad() = 0;
  virtual void CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) = 0;
  // 0 for a player without a record.
  virtual int GetMaxPoints(const UserGuid& user) const = 0;
  virtual int GetMaxStreakPoints(const UserGuid& user) const = 0;
  virtual int GetBonusPoints(const UserGuid& user) const = 0;
  // 1 with fewer than two players: the first player's maximum over the second's.
  virtual float GetNormalizationFactor() const = 0;
  virtual int TotalBasePoints() const = 0;
};

struct SongDBServices {
  // Band gameplay's analyzer over the song; none gives 0 points and a factor of 1.
  PointsAnalyzer* (*newAnalyzer)(SongData* song) = nullptr;
  // The current game mode's int property ("separate_parts", "allow_surge_phrases"); none gives 0.
  int (*gameModeProperty)(Symbol name) = nullptr;
  // The current set list forbids the band-wide bonus in this song.
  bool (*noSurge)() = nullptr;
  // The game configuration: who plays which track (none: every track counts as played), a
  // versus game, and the song limit in ms (none: no limit).
  PlayerTrackConfigList* (*trackConfigs)() = nullptr;
  bool (*isMultiplayerVs)() = nullptr;
  float (*songLimitMs)() = nullptr;
  // The game's song clock, whose event parsers hold the song's sections.
  BeatMaster* (*beatMaster)() = nullptr;
};

extern SongDBServices TheSongDBServices;

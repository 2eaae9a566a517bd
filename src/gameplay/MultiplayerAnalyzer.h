// MultiplayerAnalyzer: each configured player's points over the parsed song, before a note is
// played. Every gem the player has to play scores its heads and sustain ("scoring" "points" of
// its instrument), once plainly and once at the streak multiplier a perfect player has at it
// (x2 from the tenth counted gem, x3 from the twentieth, then up to the instrument's cap); the
// gems of the big ending score nothing (a hit there goes to the ending), its last fill its length
// at the coda's point rate; every guitar solo pays its notes at the award of a perfect solo. The
// song database owns it and asks it.
#pragma once

#include <vector>

#include "songdata/SongDBServices.h"
#include "util/UserDataMap.h"

class MultiplayerAnalyzer : public PointsAnalyzer {
 public:
  struct GemScore {
    int mTick;
    float mPoints;
  };
  struct Data {
    float mMaxStreakPoints = 0;
    float mMaxPoints = 0;
    float mBonusPoints = 0;
    float mCodaPoints = 0;
    // The cap of the player's own instrument.
    int mMaxMultiplier = 4;
    std::vector<GemScore> mGemScores;
  };

  explicit MultiplayerAnalyzer(SongData* song) : mSongData(song) {}

  void Configure(PlayerTrackConfigList* configs) override;
  // The solos, then the gems, then the coda.
  void PostLoad() override;
  // A player's own computation in place of the analysis; the coda is then in it. Negative
  // maximums count as 0.
  void CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) override;
  int GetMaxPoints(const UserGuid& user) const override;
  int GetMaxStreakPoints(const UserGuid& user) const override;
  // The solos' and the coda's.
  int GetBonusPoints(const UserGuid& user) const override;
  // The player of slot 0's streak and bonus points over slot 1's; 1 with fewer than two players,
  // with an empty slot, or when either has none.
  float GetNormalizationFactor() const override;
  int TotalBasePoints() const override;

  void SetNumTracks(int) override {}
  // The instrument's head and tail points and its multiplier cap, for the gems that follow.
  void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) override;
  void AddMultiGem(int track, const GameGem& gem) override;
  void AddPhrase(BeatmatchPhraseType, int, const Phrase&) override {}

 private:
  const Data* Find(const UserGuid& user) const;
  int PlayerOfTrack(int track) const;
  int TrackOf(int player) const;
  // In separate-parts modes a gem marked for other players is not this one's to play.
  bool PlaysGem(int player, const GameGem& gem) const;
  void AddGuitarSolos();
  void AddSolo(int player, int notes);
  void GetCodaExtents(int player, int& start, int& end) const;
  void AddGems();
  void AddCodas();

  SongData* mSongData;
  int mMaxMultiplier = 1;
  int mHeadPoints = 0;
  int mTailPoints = 0;
  std::vector<Data> mPlayers;
  UserDataMapImpl mUsers;
  PlayerTrackConfigList* mConfigs = nullptr;
};

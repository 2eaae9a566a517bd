// MultiplayerAnalyzer: each configured player's maximum points over the parsed song, worked out
// while the chart is handed over: every gem the player has to play scores its heads and sustain,
// once plainly and once at the streak multiplier a perfect player would have; the coda's last
// fill scores nothing. Until band gameplay's scoring is built there are no solo or coda bonuses.
#pragma once

#include <vector>

#include "songdata/SongDBServices.h"
#include "util/UserDataMap.h"

class MultiplayerAnalyzer : public PointsAnalyzer {
 public:
  explicit MultiplayerAnalyzer(SongData* song) : mSongData(song) {}

  void Configure(PlayerTrackConfigList* configs) override;
  void PostLoad() override;
  void CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) override;
  int GetMaxPoints(const UserGuid& user) const override;
  int GetMaxStreakPoints(const UserGuid& user) const override;
  int GetBonusPoints(const UserGuid& user) const override;
  float GetNormalizationFactor() const override;
  int TotalBasePoints() const override;

  void SetNumTracks(int) override {}
  // The instrument's head and tail points ("scoring" "points"), its multiplier cap.
  void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) override;
  void AddMultiGem(int track, const GameGem& gem) override;
  void AddPhrase(BeatmatchPhraseType, int, const Phrase&) override {}

 private:
  struct GemScore {
    int mTick;
    float mPoints;
  };
  struct Data {
    float mMaxStreakPoints = 0;
    float mMaxPoints = 0;
    float mBonusPoints = 0;
    float mCodaPoints = 0;
    int mMaxMultiplier = 4;
    std::vector<GemScore> mGemScores;
  };
  const Data* Find(const UserGuid& user) const;
  int PlayerOfTrack(int track) const;

  SongData* mSongData;
  PlayerTrackConfigList* mConfigs = nullptr;
  std::vector<Data> mPlayers;
  UserDataMapImpl mUsers;
  int mHeadPoints = 0;
  int mTailPoints = 0;
  int mMaxMultiplier = 4;
};

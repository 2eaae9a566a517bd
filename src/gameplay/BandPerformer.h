// BandPerformer: the band as one score keeper. Its score, stars and hit fraction are its players',
// summed; its crowd meter weighs their meters, the weakest most; it loses the song for the whole
// band.
#pragma once

#include "gameplay/Performer.h"
#include "gameplay/Scoring.h"

class DataArray;

class BandPerformer : public Performer {
  OBJ_CLASS_NAME(BandPerformer)
  // The crowd meter at the players' average difficulty, with the band's lose level.
  BandPerformer(Zora* band, BandUser* user);
  ~BandPerformer() override;

  // The players' scores summed into the band's.
  void ComputePoints();
  int GetScore() override;
  virtual int GetGhostScore();
  // With the score carried over from the songs before.
  int GetAccumulatedScore() override;
  int CodaScore() override;
  // The first player takes the score, every other one none.
  void ForceScore(int score) override;
  bool IsNet() const override;
  int GetNumStars() override;
  float GetNumStarsFloat(bool useDifficulty) override;
  void GetNumStarsFloatStore(bool useDifficulty) override;
  float GetNumStarsFloatFast(bool useDifficulty) override;
  float GetTotalStars() override;
  // Hits over notes of every player; 0 when there is nothing to hit.
  float GetNotesHitFraction() override;
  Symbol GetStreakType() const override;
  int GetScoreForStars(int stars) override;

  // The band's steps each frame: the score summed, the crowd meter set and the loss checked.
  void Poll(float songMs, const SongPos& pos) override;
  // Base points, bonus points and instrument mask of the players with an instrument.
  void ComputeScoreData(int& maxPoints, int& bonusPoints, int& instrumentMask) const;
  void ComputeScoreDataStore();
  // The players' meters sorted lowest first, times the weights of the band's size; 0 when every
  // player has failed.
  float WeightedCrowdLevel() const;
  void SetCrowdMeter();
  virtual void Lose();
  bool AllPlayersDisconnected() const;
  bool AnyPlayerDisconnected() const;

 private:
  DataArray* mCrowdWeights;  // one reference held, or null
  float mGhostScore = 0;
  int mStoredMaxPoints = 0;
  int mStoredBonusPoints = 0;
  int mStoredInstrumentMask = 0;
  Scoring::StarCache mStarCache;
};

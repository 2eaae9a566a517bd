// Scoring: the numeric rules of play every score keeper consults, all from the configuration's
// "scoring" tree: points per gem head and per beat of sustain, the timing classes of a hit, the
// streak lists that turn a streak into a multiplier, the star thresholds, the crowd meter's
// settings per difficulty and instrument, the solo awards and the band energy's tuning. One
// exists while a game is loaded (the game panel holds it); it is TheScoring.
#pragma once

#include <cstdint>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BandUser;
class DataArray;

class Scoring {
 public:
  // Star levels a performer can cache: N ≤ 7, the slots indexed by level.
  static constexpr int kStarCacheSize = 8;

  struct PointsInfo {
    int32_t mHeadPoints = 0;
    int32_t mTailPoints = 0;
  };
  // From a streak of mNotes notes on, mValue applies.
  struct StreakItem {
    int32_t mNotes;
    float mValue;
  };
  struct StreakList {
    Symbol mName;
    std::vector<StreakItem> mItems;
  };
  struct StarPowerConfig {
    float mRechargeRate = 0;
    float mStarPhrase = 0;
    float mCommonPhrase = 0;
    float mFillBoost = 0;
    // Energy per beat of whammied sustain.
    float mWhammyRate = 0;
    float mReadyLevel = 0;
    int32_t mMultiplier = 0;
    float mCrowdBoost = 0;
  };
  // What a performer keeps to count its stars every frame with no configuration search: the
  // levels' fractions of the base points and bonus weights (index = level), their lowest average
  // difficulties (index = level - 1), and the average difficulty when it was filled.
  struct StarCache {
    int mCount = 0;  // levels + 1; 0 when no threshold list fits
    float mMultipliers[kStarCacheSize] = {};
    int mMinDifficulties[kStarCacheSize] = {};
    float mBonusWeights[kStarCacheSize] = {};
    Difficulty mAverageDifficulty = kDifficultyEasy;
  };

  // Reads the tables; a missing key gives a notice naming it and its file, and that rule is 0.
  Scoring();
  ~Scoring();
  Scoring(const Scoring&) = delete;
  Scoring& operator=(const Scoring&) = delete;

  // One list per child of lists from element 1: (name (notes value) ...).
  static void InitializeStreakList(std::vector<StreakList>& out, DataArray* lists);

  // 2 perfect, 1 good, 0 poor.
  int ClassifyHit(float errorMs) const;
  int GetHeadPoints(TrackType t) const;
  // ticks / 480 beats of sustain at the tail points, rounded half away from zero.
  int GetTailPoints(TrackType t, int ticks) const;

  // The list named so, else the last list named "default", else none.
  static const StreakList* GetStreakList(const std::vector<StreakList>& lists, Symbol name);
  const StreakList* GetStreakMultList(Symbol name) const { return GetStreakList(mMultiplierLists, name); }
  // The value of the last item whose notes ≤ streak; 0 before the first or with no list.
  static float GetStreakData(int streak, Symbol name, const std::vector<StreakList>& lists);
  int GetStreakMult(int streak, Symbol name) const;
  // The way from the last multiplier's streak to the next one's; 1 past the last (or no list).
  float GetPartialStreakFraction(int streak, Symbol name) const;
  // The notes of the second multiplier item; 0 with fewer than two.
  int GetNotesPerMultiplier(Symbol name) const;

  // The crowd meter's entry for the difficulty and the user's instrument ("default" for no user,
  // or when the instrument has none).
  DataArray* GetCrowdConfig(Difficulty d, const BandUser* user) const;
  // The star thresholds of the instrument combination (bit t for track type t), or none.
  DataArray* GetMultiplierThresholds(int instrumentMask) const;

  // Stars for a score: a whole level plus the fraction of the way to the next level that counts.
  // Levels above the average difficulty do not count when useDifficulty is set. A combination
  // without thresholds has 0 stars, and so has a score below every level when no level counts.
  int GetNumStars(int score, int instrumentMask, int baseMaxPoints, int bonusPoints) const;
  float GetNumStarsFloat(int score, int instrumentMask, int baseMaxPoints, int bonusPoints, bool useDifficulty) const;
  void GetNumStarsFloatStore(int score, int instrumentMask, int baseMaxPoints, int bonusPoints, StarCache& cache) const;
  static float GetNumStarsFloatFast(int score, int baseMaxPoints, int bonusPoints, bool useDifficulty,
                                    const StarCache& cache);
  // Just above the base points of the level; 0 for a level the thresholds do not have.
  int GetScoreForStars(int stars, int instrumentMask, int baseMaxPoints, int bonusPoints) const;
  // The rating symbol of a star count; the empty symbol for 0 or a count the list lacks.
  Symbol GetStarRating(int stars) const;

  // The best award row of "solo" <track> "awards" whose percent is reached; points and award stay
  // as they were when none is.
  void GetSoloAward(int percent, Symbol track, int& points, Symbol& award) const;
  // The crowd weights of a solo's gems (the guitar's rows for every instrument).
  float GetSoloGemReward() const;
  float GetSoloGemPenalty() const;

  const StarPowerConfig& GetStarPowerConfig() const { return mStarPower; }
  float GetUnisonPhraseReward() const { return mUnisonReward; }
  float GetUnisonPhrasePenalty() const { return mUnisonPenalty; }
  // The "scoring" tree, for the rules read by other parts of the game.
  DataArray* Config() const { return mConfig; }

 private:
  std::vector<PointsInfo> mPoints;
  int32_t mErrorClasses[3] = {0, 0, 0};
  std::vector<StreakList> mMultiplierLists;
  std::vector<StreakList> mEnergyLists;
  DataArray* mConfig;  // one reference held
  StarPowerConfig mStarPower;
  float mUnisonReward = 0;
  float mUnisonPenalty = 0;
};

extern Scoring* TheScoring;

// Bits 0 to 15 set.
int NumInstrsInBitfield(int mask);
// The list holds exactly count track symbols, each of an instrument in the mask.
bool MatchInstruments(int mask, int count, DataArray* list);
// The stars of a score for one user's own instrument and base points; 0 without a game.
int GetStarsForScore(int score, const UserGuid& user);

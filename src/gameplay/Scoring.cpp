// Scoring: reading the rules and answering them.
#include "gameplay/Scoring.h"

#include <bit>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/GameConfig.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/SongDB.h"

// Answers scoring questions from the "scoring" configuration. The constructor copies star power
// values, note points, hit windows and streak lists into members, while crowd, star rating and
// solo lookups go back to the configuration tree on each call. Star counts take two steps:
// GetNumStarsFloatStore gathers the thresholds for a set of instruments into a StarCache, and
// GetNumStarsFloatFast rates a score from that cache alone. TheScoring points to the instance
// built last until that instance is destroyed, and GetStarsForScore works through it.
Scoring* TheScoring = nullptr;

namespace {
constexpr int kScoringTicksPerBeat = 480;
}  // namespace

Scoring::Scoring() : mConfig(RequiredConfig("scoring")) {
  static const Symbol kStarPower("star_power"), kRechargeRate("recharge_rate"), kStarPhrase("star_phrase"),
      kCommonPhrase("common_phrase"), kFillBoost("fill_boost"), kWhammyRate("whammy_rate"),
      kReadyLevel("ready_level"), kMultiplier("multiplier"), kCrowdBoost("crowd_boost"), kPoints("points"),
      kErrorClass("error_class"), kGood("good"), kPerfect("perfect"), kStreaks("streaks"),
      kMultipliers("multipliers"), kEnergy("energy"), kUnisonPhrase("unison_phrase"), kReward("reward"),
      kPenalty("penalty"), kHead("head"), kTail("tail");
  // Later methods keep reading mConfig, so this reference holds the tree until the destructor
  // releases it.
  if (mConfig) mConfig->AddRef();
  DataArray* sp = RequiredArray(mConfig, kStarPower, "scoring");
  const char* spPath = "scoring star_power";
  mStarPower.mRechargeRate = RequiredFloat(sp, kRechargeRate, spPath);
  mStarPower.mStarPhrase = RequiredFloat(sp, kStarPhrase, spPath);
  mStarPower.mCommonPhrase = RequiredFloat(sp, kCommonPhrase, spPath);
  mStarPower.mFillBoost = RequiredFloat(sp, kFillBoost, spPath);
  mStarPower.mWhammyRate = RequiredFloat(sp, kWhammyRate, spPath);
  mStarPower.mReadyLevel = RequiredFloat(sp, kReadyLevel, spPath);
  mStarPower.mMultiplier = RequiredInt(sp, kMultiplier, spPath);
  mStarPower.mCrowdBoost = RequiredFloat(sp, kCrowdBoost, spPath);
  TheScoring = this;

  DataArray* points = RequiredArray(mConfig, kPoints, "scoring");
  DataArray* errors = RequiredArray(mConfig, kErrorClass, "scoring");
  // Indices match the results of ClassifyHit: 1 for good, 2 for perfect.
  mErrorClasses[1] = RequiredInt(errors, kGood, "scoring error_class");
  mErrorClasses[2] = RequiredInt(errors, kPerfect, "scoring error_class");
  DataArray* streaks = RequiredArray(mConfig, kStreaks, "scoring");
  InitializeStreakList(mMultiplierLists, RequiredArray(streaks, kMultipliers, "scoring streaks"));
  InitializeStreakList(mEnergyLists, RequiredArray(streaks, kEnergy, "scoring streaks"));
  DataArray* unison = RequiredArray(mConfig, kUnisonPhrase, "scoring");
  mUnisonReward = RequiredFloat(unison, kReward, "scoring unison_phrase");
  mUnisonPenalty = RequiredFloat(unison, kPenalty, "scoring unison_phrase");

  mPoints.resize(4);
  // Element 0 is the array's own name, so the rows start at 1.
  for (int i = 1; points && i < points->Size(); i++) {
    DataArray* inst = points->Node(i).Type() == kDataArray ? points->Array(i) : nullptr;
    if (!inst || inst->Size() < 1 || inst->Type(0) != kDataSymbol) continue;
    TrackType t = SymToTrackType(inst->LiteralSym(0));
    // mPoints is indexed by track type, so a row naming anything outside this range is skipped
    // before it can be used as an index.
    if (t < kTrackDrum || t > kTrackVocals) continue;
    const char* path = MakeString("scoring points %s", inst->LiteralSym(0));
    mPoints[size_t(t)].mHeadPoints = RequiredInt(inst, kHead, path);
    mPoints[size_t(t)].mTailPoints = RequiredInt(inst, kTail, path);
  }
}

Scoring::~Scoring() {
  // A newer instance may have taken the pointer over; then it is left alone.
  if (TheScoring == this) TheScoring = nullptr;
  if (mConfig) mConfig->Release();
}

// Each list is a name followed by pairs of a note count and a value. The pairs keep the
// configuration's order and must ascend by note count, because the lookups stop at the first pair
// above the streak.
void Scoring::InitializeStreakList(std::vector<StreakList>& out, DataArray* lists) {
  for (int i = 1; lists && i < lists->Size(); i++) {
    if (lists->Type(i) != kDataArray) continue;
    DataArray* l = lists->Array(i);
    if (l->Size() < 1 || l->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeGame, "a streak list has no name%s", DataWhere(l));
      continue;
    }
    StreakList list;
    list.mName = l->LiteralSym(0);
    for (int j = 1; j < l->Size(); j++) {
      DataArray* item = l->Array(j);
      if (!item) continue;
      list.mItems.push_back({item->Int(0), item->Float(1)});
    }
    out.push_back(list);
  }
}

// Tests the narrower window first, and both limits are inclusive. With windows of 30 and 60 ms, an
// error of 30 gives 2, 45 gives 1 and 61 gives 0. The error is expected as a magnitude, since any
// negative value would pass the first test.
int Scoring::ClassifyHit(float errorMs) const {
  if (errorMs <= float(mErrorClasses[2])) return 2;
  if (errorMs <= float(mErrorClasses[1])) return 1;
  return 0;
}

int Scoring::GetHeadPoints(TrackType t) const {
  return t >= kTrackDrum && t <= kTrackVocals ? mPoints[size_t(t)].mHeadPoints : 0;
}

int Scoring::GetTailPoints(TrackType t, int ticks) const {
  if (t < kTrackDrum || t > kTrackVocals) return 0;
  // The configured tail points are per beat: at 12 a beat, 720 ticks are 1.5 beats and give 18.
  float x = float(ticks) / float(kScoringTicksPerBeat) * float(mPoints[size_t(t)].mTailPoints);
  // Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
  return x > 0 ? int(x + 0.5f) : int(x - 0.5f);
}

// An exact name wins wherever it stands, because the "default" list is used only after the whole
// search; null when there is neither.
const Scoring::StreakList* Scoring::GetStreakList(const std::vector<StreakList>& lists, Symbol name) {
  static const Symbol kDefault("default");
  const StreakList* fallback = nullptr;
  for (const StreakList& l : lists) {
    if (l.mName == name) return &l;
    if (l.mName == kDefault) fallback = &l;
  }
  return fallback;
}

// Gives the value of the last step the streak has reached. With steps (0 1) (10 2) (20 3), a
// streak of 19 gives 2 and 20 gives 3; below the first step, or without a list, the result is 0.
float Scoring::GetStreakData(int streak, Symbol name, const std::vector<StreakList>& lists) {
  const StreakList* l = GetStreakList(lists, name);
  float value = 0;
  if (!l) return value;
  for (const StreakItem& item : l->mItems) {
    if (streak < item.mNotes) break;
    value = item.mValue;
  }
  return value;
}

int Scoring::GetStreakMult(int streak, Symbol name) const { return int(GetStreakData(streak, name, mMultiplierLists)); }

// How far the streak is from the step it has reached to the next one. With steps at 0, 10 and 20,
// a streak of 15 gives 5 / 10 = 0.5. Past the last step, or without a list, it is 1.
float Scoring::GetPartialStreakFraction(int streak, Symbol name) const {
  const StreakList* l = GetStreakMultList(name);
  if (!l) return 1.0f;
  int prev = 0;
  for (const StreakItem& item : l->mItems) {
    if (streak < item.mNotes) {
      // Guards the division when a step does not lie above the one before it.
      return item.mNotes > prev ? float(streak - prev) / float(item.mNotes - prev) : 0.0f;
    }
    prev = item.mNotes;
  }
  return 1.0f;
}

// Reads the second step's note count, as the first step is the starting value; 0 when the list has
// fewer than two.
int Scoring::GetNotesPerMultiplier(Symbol name) const {
  const StreakList* l = GetStreakMultList(name);
  return l && l->mItems.size() > 1 ? l->mItems[1].mNotes : 0;
}

// Picks the entry for the user's track within the difficulty, falling back to "default" when there
// is no user or no entry for that track.
DataArray* Scoring::GetCrowdConfig(Difficulty d, const BandUser* user) const {
  static const Symbol kCrowd("crowd"), kDefault("default");
  DataArray* crowd = RequiredArray(mConfig, kCrowd, "scoring");
  DataArray* diff = RequiredArray(crowd, int(d), "scoring crowd");
  if (!diff) return nullptr;
  DataArray* entry = user ? diff->FindArray(user->GetTrackSym(), false) : nullptr;
  if (!entry) entry = RequiredArray(diff, kDefault, MakeString("scoring crowd %d", int(d)));
  return entry;
}

// Counts set bits in the low 16 only: the mask 0b1011 gives 3.
int NumInstrsInBitfield(int mask) { return std::popcount(unsigned(mask) & 0xFFFFu); }

// Equal size plus every listed instrument being in the mask means the two sets are the same, in
// whatever order, provided the list names no instrument twice.
bool MatchInstruments(int mask, int count, DataArray* list) {
  if (!list || list->Size() != count) return false;
  for (int i = 0; i < list->Size(); i++) {
    if (list->Type(i) != kDataSymbol) return false;
    TrackType t = SymToTrackType(list->LiteralSym(i));
    if (!(mask & (1 << t))) return false;
  }
  return true;
}

// Returns the first row whose leading list names exactly the instruments in the mask. That list
// stays at element 0, so the fraction for star level n is at index n; null when no row fits.
DataArray* Scoring::GetMultiplierThresholds(int instrumentMask) const {
  static const Symbol kStarRatings("star_ratings"), kBandThresholds("band_thresholds");
  DataArray* thresholds = RequiredArray(RequiredArray(mConfig, kStarRatings, "scoring"), kBandThresholds,
                                        "scoring star_ratings");
  int count = NumInstrsInBitfield(instrumentMask);
  for (int i = 1; thresholds && i < thresholds->Size(); i++) {
    if (thresholds->Type(i) != kDataArray) continue;
    DataArray* child = thresholds->Array(i);
    if (child->Size() > 0 && child->Type(0) == kDataArray && MatchInstruments(instrumentMask, count, child->Array(0))) {
      return child;
    }
  }
  return nullptr;
}

// Truncates, so 3.9 stars count as 3, and levels above the band's average difficulty are left out.
int Scoring::GetNumStars(int score, int instrumentMask, int baseMaxPoints, int bonusPoints) const {
  return int(GetNumStarsFloat(score, instrumentMask, baseMaxPoints, bonusPoints, true));
}

float Scoring::GetNumStarsFloat(int score, int instrumentMask, int baseMaxPoints, int bonusPoints,
                                bool useDifficulty) const {
  StarCache cache;
  GetNumStarsFloatStore(score, instrumentMask, baseMaxPoints, bonusPoints, cache);
  return GetNumStarsFloatFast(score, baseMaxPoints, bonusPoints, useDifficulty, cache);
}

// The result depends on the instruments, the configuration and the current average difficulty, not
// on the score or points passed in. A cache can therefore serve a changing score until one of
// those changes.
void Scoring::GetNumStarsFloatStore(int score, int instrumentMask, int baseMaxPoints, int bonusPoints,
                                    StarCache& cache) const {
  static const Symbol kStarRatings("star_ratings"), kDifficultyThresholds("difficulty_thresholds"),
      kBonusThresholds("bonus_thresholds");
  cache = StarCache();
  cache.mAverageDifficulty = Difficulty(TheGameConfig ? TheGameConfig->GetAverageDifficulty() : 0);
  DataArray* fractions = GetMultiplierThresholds(instrumentMask);
  if (!fractions) return;
  // Element 0 is the instrument list, not a level.
  int levels = fractions->Size() - 1;
  if (levels >= kStarCacheSize) {
    TheDebug.Notify(kNoticeGame, "%d star levels; the first %d count%s", levels, kStarCacheSize - 1,
                    DataWhere(fractions));
    // Level n is stored at index n, leaving index 0 unused, so there is room for one level fewer
    // than the cache size.
    levels = kStarCacheSize - 1;
  }
  DataArray* ratings = RequiredArray(mConfig, kStarRatings, "scoring");
  DataArray* minDiffs = RequiredArray(ratings, kDifficultyThresholds, "scoring star_ratings");
  DataArray* bonuses = RequiredArray(ratings, kBonusThresholds, "scoring star_ratings");
  DataArray* minList = minDiffs && minDiffs->Size() > 1 ? minDiffs->Array(1) : nullptr;
  // A level the other lists leave out asks for no difficulty and no bonus.
  for (int n = 1; n <= levels; n++) {
    cache.mMultipliers[n] = fractions->Float(n);
    // The difficulty list has no leading name and counts from 0, unlike the fractions and bonuses,
    // which count from 1.
    if (minList && n - 1 < minList->Size()) cache.mMinDifficulties[n - 1] = minList->Int(n - 1);
    if (bonuses && n < bonuses->Size()) cache.mBonusWeights[n] = bonuses->Float(n);
  }
  // One past the highest level, so that GetNumStarsFloatFast starts its walk at mCount - 1.
  cache.mCount = levels + 1;
}

// Walks from the highest level down; prev holds the threshold of the next higher level that
// counts, 0 while there is none. With base points 1000, fractions 0.5 and 1.0 and no bonus, 750
// passes 500 but not 1000 and gives 1 + 250 / 500 = 1.5. A score of 1200 gives 2.0, as nothing
// lies above the top level.
float Scoring::GetNumStarsFloatFast(int score, int baseMaxPoints, int bonusPoints, bool useDifficulty,
                                    const StarCache& cache) {
  float s = float(score);
  float prev = 0;
  for (int n = cache.mCount - 1; n >= 1; n--) {
    float t = float(baseMaxPoints) * cache.mMultipliers[n] + float(bonusPoints) * cache.mBonusWeights[n];
    bool eligible = !useDifficulty || cache.mAverageDifficulty >= cache.mMinDifficulties[n - 1];
    // Skipped without touching prev, so the fraction runs on to the next level that does count.
    if (!eligible) continue;
    if (s >= t) return float(n) + (prev == 0 ? 0.0f : (s - t) / (prev - t));
    prev = t;
  }
  // Below every level: the way to the lowest one that counts, none when no level counts.
  return prev != 0 ? s / prev : 0.0f;
}

int Scoring::GetScoreForStars(int stars, int instrumentMask, int baseMaxPoints, int bonusPoints) const {
  DataArray* fractions = GetMultiplierThresholds(instrumentMask);
  if (!fractions || stars < 1 || stars >= fractions->Size()) return 0;
  // Adding one makes up for the truncation: 999 * 0.5 = 499.5 becomes 500. A whole product goes up
  // as well, from 500 to 501.
  return int(float(baseMaxPoints) * fractions->Float(stars)) + 1;
}

Symbol Scoring::GetStarRating(int stars) const {
  static const Symbol kStarRatings("star_ratings"), kSymbols("symbols");
  // Zero stars have no symbol; star n is element n - 1 of the nested list.
  if (stars == 0) return Symbol();
  DataArray* symbols = RequiredArray(RequiredArray(mConfig, kStarRatings, "scoring"), kSymbols, "scoring star_ratings");
  DataArray* list = symbols && symbols->Size() > 1 ? symbols->Array(1) : nullptr;
  if (!list || stars < 1 || stars > list->Size()) return Symbol();
  return list->ForceSym(stars - 1);
}

// Each row holds a minimum percentage, points and an award. When no row fits, points and award are
// left untouched, so the caller must set them beforehand.
void Scoring::GetSoloAward(int percent, Symbol track, int& points, Symbol& award) const {
  static const Symbol kSolo("solo"), kAwards("awards");
  DataArray* solo = RequiredArray(mConfig, kSolo, "scoring");
  DataArray* awards = RequiredArray(RequiredArray(solo, track, "scoring solo"), kAwards,
                                    MakeString("scoring solo %s", track));
  // Scanning from the end finds the highest minimum reached, which needs rows in ascending order:
  // with minimums 50, 80 and 100, 85 percent takes the row for 80.
  for (int i = awards ? awards->Size() - 1 : 0; i >= 1; i--) {
    DataArray* row = awards->Array(i);
    if (!row || row->Size() < 3) continue;
    if (row->Int(0) <= percent) {
      points = row->Int(1);
      award = row->ForceSym(2);
      return;
    }
  }
}

float Scoring::GetSoloGemReward() const {
  static const Symbol kSolo("solo"), kGuitar("guitar"), kReward("reward");
  return RequiredFloat(RequiredArray(RequiredArray(mConfig, kSolo, "scoring"), kGuitar, "scoring solo"), kReward,
                       "scoring solo guitar");
}

float Scoring::GetSoloGemPenalty() const {
  static const Symbol kSolo("solo"), kGuitar("guitar"), kPenalty("penalty");
  return RequiredFloat(RequiredArray(RequiredArray(mConfig, kSolo, "scoring"), kGuitar, "scoring solo"), kPenalty,
                       "scoring solo guitar");
}

// Rates the score for the user's own instrument alone, through a mask with just that track's bit.
// Without the scoring rules, song data, user manager or a matching user the answer is 0.
int GetStarsForScore(int score, const UserGuid& user) {
  if (!TheScoring || !TheSongDB || !TheBandUserMgr) return 0;
  const BandUser* u = TheBandUserMgr->GetBandUser(user, true);
  if (!u) return 0;
  return TheScoring->GetNumStars(score, 1 << u->GetTrackType(), TheSongDB->GetBaseMaxPoints(user),
                                 TheSongDB->GetBaseBonusPoints(user));
}

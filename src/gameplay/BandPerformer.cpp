// BandPerformer: the summed score, the band's stars, its weighted crowd meter and its loss.
#include "gameplay/BandPerformer.h"

#include <algorithm>

#include "gameplay/ConfigKeys.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/SongDB.h"
#include "songdata/VocalNoteList.h"

namespace {
// Derives the band's score, stars and crowd meter from the active players whenever they are
// needed, instead of adding up points as they are earned. Each Poll sums the score, sets the meter
// and then checks for a loss, which is passed on to every active player. The star functions
// combine that sum with the players' base points and instrument mask. GetNumStarsFloatStore keeps
// those inputs and a cache for GetNumStarsFloatFast, so it has to run first.
const char* kCrowdPath = "scoring crowd";
}  // namespace

BandPerformer::BandPerformer(Zora* band, BandUser* user) : Performer(user, band) {
  static const Symbol kWeights("weights"), kLoseLevel("multiplayer_lose_level");
  DataArray* crowd = RequiredArray(SystemConfig("scoring"), Symbol("crowd"), "scoring");
  mCrowdWeights = RequiredArray(crowd, kWeights, kCrowdPath);
  // The reference keeps the weights alive as long as this performer, which reads them on every
  // poll; the destructor releases it.
  if (mCrowdWeights) mCrowdWeights->AddRef();
  mCrowd->SetLoseLevel(RequiredFloat(crowd, kLoseLevel, kCrowdPath));
}

BandPerformer::~BandPerformer() {
  if (mCrowdWeights) mCrowdWeights->Release();
}

void BandPerformer::ComputePoints() {
  float sum = 0;
  if (mBand) {
    for (Player* p : mBand->GetActivePlayers()) sum += float(p->GetScore());
  }
  mScore = sum;
}

int BandPerformer::GetScore() {
  ComputePoints();
  return int(mScore);
}

int BandPerformer::GetGhostScore() {
  ComputePoints();
  return int(mGhostScore);
}

// GetScore sums afresh, so the current song's part is up to date without a Poll.
int BandPerformer::GetAccumulatedScore() { return GetScore() + (mBand ? mBand->GetAccumulatedScore() : 0); }

int BandPerformer::CodaScore() {
  int sum = 0;
  if (mBand) {
    for (Player* p : mBand->GetActivePlayers()) sum += p->CodaScore();
  }
  return sum;
}

// ComputePoints overwrites mScore with the players' sum, so the score has to be put into the
// players. Forcing 5000 on three players gives 5000, 0 and 0, which sums to 5000 again.
void BandPerformer::ForceScore(int score) {
  if (!mBand) return;
  bool first = true;
  for (Player* p : mBand->GetActivePlayers()) {
    p->ForceScore(first ? score : 0);
    first = false;
  }
}

bool BandPerformer::IsNet() const {
  if (!mBand) return false;
  for (Player* p : mBand->GetActivePlayers()) {
    if (p->IsNet()) return true;
  }
  return false;
}

void BandPerformer::ComputeScoreData(int& maxPoints, int& bonusPoints, int& instrumentMask) const {
  // Zeroed before the band test because callers pass uninitialised variables.
  maxPoints = bonusPoints = instrumentMask = 0;
  if (!mBand) return;
  for (Player* p : mBand->GetActivePlayers()) {
    if (p->GetTrackType() == kTrackNone) continue;
    maxPoints += p->GetBaseMaxPoints();
    bonusPoints += p->GetBaseBonusPoints();
    // One bit per track type: types 0 and 3 give 1 | 8 = 9. Two players of the same type share a
    // bit, though the points of both are added.
    instrumentMask |= 1 << p->GetTrackType();
  }
}

void BandPerformer::ComputeScoreDataStore() {
  ComputeScoreData(mStoredMaxPoints, mStoredBonusPoints, mStoredInstrumentMask);
}

// The star functions read the score fresh: a caller may ask for the stars before the score, or
// in one call with it, whose arguments run in an order the compiler picks.
int BandPerformer::GetNumStars() {
  ComputePoints();
  int maxPoints, bonusPoints, mask;
  ComputeScoreData(maxPoints, bonusPoints, mask);
  // The mask goes second here but comes last out of ComputeScoreData. All are ints, so the
  // compiler would not notice a swap.
  return TheScoring ? TheScoring->GetNumStars(int(mScore), mask, maxPoints, bonusPoints) : 0;
}

float BandPerformer::GetNumStarsFloat(bool useDifficulty) {
  ComputePoints();
  int maxPoints, bonusPoints, mask;
  ComputeScoreData(maxPoints, bonusPoints, mask);
  return TheScoring ? TheScoring->GetNumStarsFloat(int(mScore), mask, maxPoints, bonusPoints, useDifficulty) : 0;
}

void BandPerformer::GetNumStarsFloatStore(bool) {
  ComputePoints();
  ComputeScoreDataStore();
  if (TheScoring) {
    TheScoring->GetNumStarsFloatStore(int(mScore), mStoredInstrumentMask, mStoredMaxPoints, mStoredBonusPoints,
                                      mStarCache);
  }
}

float BandPerformer::GetNumStarsFloatFast(bool useDifficulty) {
  // Walks no players: mScore is the last computed sum, and the maxima are those of the last
  // GetNumStarsFloatStore. After a change of players the store has to be repeated.
  return Scoring::GetNumStarsFloatFast(int(mScore), mStoredMaxPoints, mStoredBonusPoints, useDifficulty, mStarCache);
}

float BandPerformer::GetTotalStars() { return (mBand ? mBand->GetTotalStars() : 0) + GetNumStarsFloat(false); }

float BandPerformer::GetNotesHitFraction() {
  if (!mBand || !TheSongDB) return 0;
  int hits = 0, notes = 0;
  for (Player* p : mBand->GetActivePlayers()) {
    hits += p->GetTotalHits();
    // A vocal part has no gems to count, so its notes come from vocal note list 0.
    if (p->GetTrackType() == kTrackVocals) {
      VocalNoteList* list = TheSongDB->GetVocalNoteList(0);
      notes += list ? int(list->Notes().size()) : 0;
    } else {
      notes += TheSongDB->GetTotalGems(p->GetTrackNum());
    }
  }
  // The casts keep the fraction: 45 hits of 60 notes give 0.75, where integer division would give
  // 0.
  return notes > 0 ? float(hits) / float(notes) : 0.0f;
}

Symbol BandPerformer::GetStreakType() const {
  static const Symbol kMulti("multi");
  return kMulti;
}

int BandPerformer::GetScoreForStars(int stars) {
  int maxPoints, bonusPoints, mask;
  ComputeScoreData(maxPoints, bonusPoints, mask);
  return TheScoring ? TheScoring->GetScoreForStars(stars, mask, maxPoints, bonusPoints) : 0;
}

void BandPerformer::Poll(float songMs, const SongPos& pos) {
  Performer::Poll(songMs, pos);
  // Follows the base poll and precedes the meter, so a loss found in SetCrowdMeter meets the
  // current score.
  ComputePoints();
  SetCrowdMeter();
}

float BandPerformer::WeightedCrowdLevel() const {
  int n = mBand ? mBand->NumActivePlayers() : 0;
  // Needed before the loop below, which would otherwise take an empty band for one whose players
  // have all failed.
  if (n == 0) return 0;
  bool allFailed = true;
  for (Player* p : mBand->GetActivePlayers()) allFailed = allFailed && p->GetEnabledState() == kPlayerFailed;
  if (allFailed) return 0;
  DataArray* child = RequiredArray(mCrowdWeights, n, "scoring crowd weights");
  // The entry for a band of n holds its list of weights as element 1. A list shorter than n is
  // refused, since the sum reads one weight per rating.
  DataArray* weights = child && child->Size() > 1 && child->Type(1) == kDataArray ? child->Array(1) : nullptr;
  if (!weights || weights->Size() < n) {
    if (child) {
      TheDebug.Notify(kNoticeGame, "scoring crowd weights %d needs %d weights%s", n, n, DataWhere(child));
    }
    return 0;
  }
  float ratings[8];
  int count = std::min(n, 8);
  for (int i = 0; i < count; i++) ratings[i] = mBand->GetActivePlayer(i)->GetCrowdRating();
  // Lowest first, by insertion: eight at most. (GCC's optimiser misreads std::sort over a short
  // local array as reading past its end.)
  for (int i = 1; i < count; i++) {
    // For 0.9, 0.3, 0.6 the first pass moves 0.9 right and puts 0.3 in front; the second moves 0.9
    // again and puts 0.6 between them.
    const float r = ratings[i];
    int j = i;
    for (; j > 0 && r < ratings[j - 1]; j--) ratings[j] = ratings[j - 1];
    ratings[j] = r;
  }
  float level = 0;
  // Weight 0 belongs to the lowest rating, not to player 0. Sorted ratings 0.3, 0.6, 0.9 with
  // weights 0.5, 0.3, 0.2 give 0.15 + 0.18 + 0.18 = 0.51.
  for (int i = 0; i < count; i++) level += ratings[i] * weights->Float(i);
  return level;
}

void BandPerformer::SetCrowdMeter() {
  mCrowd->SetValue(WeightedCrowdLevel());
  // No-fail holds off the loss at a low meter just while nobody is disconnected. A band that is
  // wholly disconnected loses at any meter level.
  if (mCrowd->IsBelowLoseLevel() && (!SetIsNoFailActive() || AnyPlayerDisconnected())) {
    Lose();
  } else if (AllPlayersDisconnected()) {
    Lose();
  }
}

void BandPerformer::Lose() {
  // When LoseGame answers false, neither the band nor its players are marked as lost.
  if (!LoseGame()) return;
  SetLost();
  if (mBand) {
    for (Player* p : mBand->GetActivePlayers()) p->SetLost();
  }
}

bool BandPerformer::AllPlayersDisconnected() const {
  // An empty band would fall through the loop to true and lose the song.
  if (!mBand || mBand->NumActivePlayers() == 0) return false;
  for (Player* p : mBand->GetActivePlayers()) {
    if (p->GetEnabledState() != kPlayerDisconnected) return false;
  }
  return true;
}

bool BandPerformer::AnyPlayerDisconnected() const {
  if (!mBand) return false;
  for (Player* p : mBand->GetActivePlayers()) {
    if (p->GetEnabledState() == kPlayerDisconnected) return true;
  }
  return false;
}

BEGIN_HANDLERS(BandPerformer)
  HANDLE_EXPR(num_stars, GetNumStars())
  HANDLE_EXPR(star_rating, GetStarRating())
  HANDLE_SUPERCLASS(Performer)
END_HANDLERS

BEGIN_PROPSYNCS(BandPerformer)
  SYNC_SUPERCLASS(Performer)
END_PROPSYNCS

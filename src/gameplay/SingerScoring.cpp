// Singer: what a singer keeps per vocal part about how well it matches it. Two harmony parts in
// unison score the singer alike; the frame points then go to the part the singer was given first,
// and once the parts split the singer's hit sums say which part it really sang: when that is the
// other part, the points earned in unison move there.
#include <algorithm>
#include <cmath>

#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"

namespace {
// The relative difference of two hit sums that settles an ambiguity, strictly exceeded.
constexpr float kResolveDifference = 0.1f;
}  // namespace

VocalScoreCache& Singer::AccessScoreCache(int part) {
  if (part < 0 || part >= kMaxParts) {
    // The spare is reset at each use, so nothing written through one bad index shows up at the
    // next.
    mSpareCache = VocalScoreCache();
    return mSpareCache;
  }
  return mScoreCaches[size_t(part)];
}

VocalScoreHistory& Singer::AccessScoreHistory(int part) {
  if (part < 0 || part >= kMaxParts) {
    mSpareHistory.Reset();
    return mSpareHistory;
  }
  return mScoreHistories[size_t(part)];
}

const SingerResultsData& Singer::GetResults(int part) const {
  static const SingerResultsData kNone;
  return part >= 0 && part < kMaxParts ? mResults[size_t(part)] : kNone;
}

void Singer::AppendToScoreHistory(float ms, int part, float hit, int octaveOffset) {
  VocalScoreHistory& h = AccessScoreHistory(part);
  h.AddScore(ms, hit);
  h.SetOctaveOffset(octaveOffset);
}

// A pair is refused when either part is already the first part of a stored pair, diverged or not.
// With 0 and 1 stored, 0 and 2 is refused but 1 and 2 is added.
void Singer::AddAmbiguousPart(int a, int b) {
  for (int i = 0; i < mNumAmbiguities; i++) {
    if (mAmbiguities[size_t(i)].mPartA == a || mAmbiguities[size_t(i)].mPartA == b) return;
  }
  if (mNumAmbiguities == kMaxParts) return;  // three parts make no more pairs
  mAmbiguities[size_t(mNumAmbiguities++)] = AmbiguousData{a, b, false, -1, -1.0f};
}

void Singer::DisableAmbiguousPart(int a, int b) {
  for (int i = 0; i < mNumAmbiguities; i++) {
    AmbiguousData& e = mAmbiguities[size_t(i)];
    if (e.mPartA == a && e.mPartB == b && !e.mDiverged) e.mDiverged = true;
  }
}

float Singer::GetHistoricalScore(float ms, int part) { return AccessScoreHistory(part).CalculateSum(ms); }

void Singer::SetAssignedPart(int part, float bias) {
  mAssignedPart = part;
  VocalScoreCache& cache = AccessScoreCache(part);
  // Added before the points are used below, so vibrato counts for the phrase and for ambiguities.
  // Clearing the payout keeps a second call in the same frame from paying it twice.
  cache.mFramePoints += mVibratoPayout;
  mVibratoPayout = 0.0f;
  AccessScoreHistory(part).BiasLastScore(bias);
  if (ValidPart(part)) {
    SingerResultsData& r = mResults[size_t(part)];
    // Capped at the phrase limit: with a limit of 100, 95 plus 10 gives 100.
    r.mAssignedPhrasePoints = std::min(cache.mPhraseLimit, r.mAssignedPhrasePoints + cache.mFramePoints);
  }
  // Advances for an invalid part too, so the ring gains one entry per call and FrameStep can count
  // back through it.
  mRingIndex = (mRingIndex + 1) % kPossibleRing;
  mPossiblePoints[size_t(mRingIndex)] = cache.mPossibleFramePoints;
  for (int i = 0; i < mNumAmbiguities; i++) {
    AmbiguousData& e = mAmbiguities[size_t(i)];
    if ((e.mPartA != part && e.mPartB != part) || e.mDiverged) continue;
    // The first part given collects the unison points. After two frames of 5 on part 0, mPoints is
    // 10; being given part 1 next marks the pair diverged and leaves the 10 for ResolveAmbiguity.
    if (e.mAwardedPart == part) {
      e.mPoints += cache.mFramePoints;
    } else if (e.mAwardedPart != -1) {
      e.mDiverged = true;
    } else {
      e.mPoints = cache.mFramePoints;
      e.mAwardedPart = part;
    }
  }
}

// Expects this frame's SetAssignedPart to have run, since it reads mAssignedPart and the caches
// with the vibrato included. Every kept part is summed, assigned or not.
void Singer::AllScoresAreIn(const int* assignedParts, int count) {
  for (int p = 0; p < mNumParts; p++) {
    const VocalScoreCache& cache = mScoreCaches[size_t(p)];
    SingerResultsData& r = mResults[size_t(p)];
    r.mAllFramePhrasePoints = std::min(cache.mPhraseLimit, r.mAllFramePhrasePoints + cache.mFramePoints);
    r.mRawPhrasePoints += cache.mRawFramePoints;
    r.mHitSum += cache.mHitQuality;
  }
  auto takenByOther = [&](int part) {
    // The singer's own part does not count as taken, even if another singer was given it too.
    return part != mAssignedPart && std::find(assignedParts, assignedParts + count, part) != assignedParts + count;
  };
  for (int i = 0; i < mNumAmbiguities; i++) {
    AmbiguousData& e = mAmbiguities[size_t(i)];
    if (e.mDiverged) continue;
    if (takenByOther(e.mPartA) || takenByOther(e.mPartB)) e.mDiverged = true;
  }
}

// Has to run before HandlePhraseEnd, which clears the hit sums and drops the pairs.
void Singer::ResolveAmbiguity() {
  for (int i = 0; i < mNumAmbiguities; i++) {
    AmbiguousData& e = mAmbiguities[size_t(i)];
    if (!e.mDiverged || e.mAwardedPart == -1 || !ValidPart(e.mPartA) || !ValidPart(e.mPartB)) continue;
    const float a = mResults[size_t(e.mPartA)].mHitSum, b = mResults[size_t(e.mPartB)].mHitSum;
    const float d = a - b, most = std::max(a, b);
    // Sums of 10 and 9.2 differ by 0.08 of the larger, so the pair stays open for a later call; 10
    // and 8 differ by 0.2 and settle it. The first test also avoids dividing by zero.
    if (!(most > 0.0f) || !(std::fabs(d) / most > kResolveDifference)) continue;
    const int winner = d > 0.0f ? e.mPartA : e.mPartB;
    const int loser = winner == e.mPartA ? e.mPartB : e.mPartA;
    if (winner != e.mAwardedPart) {
      mOwner->SwapAmbiguousPoints(e.mPoints, loser, winner);
      SingerResultsData& lost = mResults[size_t(loser)];
      // mPoints is summed without the phrase limit, so it can exceed what the part was credited;
      // the floor keeps the result from going negative.
      lost.mAssignedPhrasePoints = std::max(0.0f, lost.mAssignedPhrasePoints - e.mPoints);
      mResults[size_t(winner)].mAssignedPhrasePoints += e.mPoints;
    }
    // Marks the pair as settled. It stays diverged, so SetAssignedPart does not award it again.
    e.mAwardedPart = -1;
  }
}

void Singer::HandlePhraseEnd(float, const float* phraseMaxima, int count) {
  for (int p = 0; p < mNumParts; p++) {
    SingerResultsData& r = mResults[size_t(p)];
    const float m = p < count ? phraseMaxima[p] : 0.0f;
    // A part with no maximum in this phrase is left out of sums and counts, so it does not lower
    // the percentage. 30 points of 40 add 0.75.
    if (m > 0.0f) {
      r.mAllFrameFractionSum += std::clamp(r.mAllFramePhrasePoints / m, 0.0f, 1.0f);
      r.mAllFramePhraseCount++;
      r.mAssignedFractionSum += std::clamp(r.mAssignedPhrasePoints / m, 0.0f, 1.0f);
      r.mAssignedPhraseCount++;
    }
    r.mAllFramePhrasePoints = r.mRawPhrasePoints = r.mHitSum = r.mAssignedPhrasePoints = 0.0f;
  }
  mNumAmbiguities = 0;
}

float Singer::GetPartPercentage(int part) const {
  const SingerResultsData& r = GetResults(part);
  // The mean fraction per counted phrase, from 0 to 1: phrases of 0.75 and 0.25 give 0.5. It
  // includes frames in which the singer was not assigned to the part.
  return r.mAllFramePhraseCount == 0 ? 0.0f : r.mAllFrameFractionSum / float(r.mAllFramePhraseCount);
}

int Singer::GetFrameMatchType() const {
  if (mAssignedPart == -1) return VocalPart::kMatchNoPart;
  const VocalPart* part = mOwner->GetPart(mAssignedPart);
  return part ? part->GetFrameMatchType() : VocalPart::kMatchNoPart;
}

void Singer::ClearScoreHistories() {
  for (VocalScoreHistory& h : mScoreHistories) h.Reset();
}

// Stats: the counters, the singers' rankings and the end-of-song block.
#include "gameplay/Stats.h"

#include <algorithm>

#include "platform/Debug.h"
#include "util/BinStream.h"

// Keeps a performer's running counts through a song and turns them into a block of bytes that
// another console can read back. The vocal side needs an order of calls:
// SetVocalSingerAndPartCounts builds one SingerStats per singer, SetSingerPartPercentage fills it
// by part, and SetFinalized sorts it, after which the ranked getters and SaveForEndGame see the
// best part first. SaveForEndGame and LoadForEndGame must name the same fields in the same order,
// since the block holds bare values.
SingerStats::SingerStats(int parts) {
  for (int p = 0; p < parts; p++) mParts.push_back({p, 0.0f});
}

// The entry is looked up by its part and not by index, because Finalize reorders the entries. A
// value set after ranking stays in its old place until Finalize runs again.
void SingerStats::SetPartPercentage(int part, float percentage) {
  auto it = std::find_if(mParts.begin(), mParts.end(), PartPercentageFinder{part});
  if (it != mParts.end()) {
    it->mPercentage = percentage;
  } else {
    mParts.push_back({part, percentage});
  }
}

void SingerStats::Finalize() { std::sort(mParts.begin(), mParts.end(), PartPercentageSorter()); }

// Two streaks run side by side, and only the current one can be carried in. After
// SetCurrentStreak(40) on new statistics, one call here gives a current streak of 41 and a song
// streak of 1.
void Stats::Streak() {
  mCurrentStreak++;
  mLongestStreak = std::max(mLongestStreak, mCurrentStreak);
  mSongStreak++;
  mLongestSongStreak = std::max(mLongestSongStreak, mSongStreak);
}

void Stats::SetCurrentStreak(int n) {
  mCurrentStreak = n;
  mLongestStreak = std::max(mLongestStreak, n);
}

void Stats::EndStreak() {
  mCurrentStreak = 0;
  mSongStreak = 0;
}

void Stats::SetFinalized(bool finalized) {
  mFinalized = finalized;
  // Passing false only resets the flag; parts already ranked keep their ranked order.
  if (!finalized) return;
  for (SingerStats& s : mSingerStats) s.Finalize();
}

void Stats::UpdateBestSolo(int percent) { mSoloPercentage = std::max(mSoloPercentage, percent); }

void Stats::SetVocalSingerAndPartCounts(int singers, int parts) {
  mSingerCount = singers;
  mVocalPartCount = parts;
  // A negative count becomes 0, as the cast would otherwise ask for a huge vector. Parts that
  // remain keep their percentages, while the singers below start over.
  mVocalPartPercentages.resize(size_t(std::max(parts, 0)), 0.0f);
  mSingerStats.clear();
  for (int s = 0; s < singers; s++) mSingerStats.emplace_back(parts);
}

// The singer index is not checked, so SetVocalSingerAndPartCounts must have made that singer
// first.
void Stats::SetSingerPartPercentage(int singer, int part, float percentage) {
  mSingerStats[size_t(singer)].SetPartPercentage(part, percentage);
}

float Stats::GetSingerRankedPercentage(int singer, int rank) const {
  return mSingerStats[size_t(singer)].GetRankData(rank).mPercentage;
}

int Stats::GetSingerRankedPart(int singer, int rank) const {
  return mSingerStats[size_t(singer)].GetRankData(rank).mPart;
}

void Stats::SaveForEndGame(BinStream& s) const {
  // This order is the wire format and differs from the order of declaration: strummed down goes
  // before strummed up, for example. With the two song streaks at the end these fields make 67
  // bytes, so 2 singers on 3 parts give 67 + 8 * 6 = 115.
  s << mHitCount << mCurrentStreak << mLongestStreak << mNotesHitFraction << mFailedDeploy << mSavedCount
    << mFillHitCount << mStrummedDown << mStrummedUp << mDeployCount << mSoloPercentage << mDoubleHarmonyHit
    << mDoubleHarmonyTotal << mTripleHarmonyHit << mTripleHarmonyTotal << mSingerCount << mVocalPartCount;
  // Each singer holds its ranked parts; one built with fewer than the count sends what it has
  // and zeros for the rest, so the block always has the size its counts say.
  for (int i = 0; i < mSingerCount; i++) {
    const SingerStats* singer = size_t(i) < mSingerStats.size() ? &mSingerStats[size_t(i)] : nullptr;
    for (int r = 0; r < mVocalPartCount; r++) {
      if (singer && r < singer->NumParts()) {
        s << singer->GetRankData(r).mPart << singer->GetRankData(r).mPercentage;
      } else {
        s << int32_t(r) << 0.0f;
      }
    }
  }
  s << mSongStreak << mLongestSongStreak;
}

bool Stats::LoadForEndGame(BinStream& s) {
  // Reading goes into a scratch object, so an early return leaves this one as it was.
  Stats in;
  s >> in.mHitCount >> in.mCurrentStreak >> in.mLongestStreak >> in.mNotesHitFraction >> in.mFailedDeploy >>
      in.mSavedCount >> in.mFillHitCount >> in.mStrummedDown >> in.mStrummedUp >> in.mDeployCount >>
      in.mSoloPercentage >> in.mDoubleHarmonyHit >> in.mDoubleHarmonyTotal >> in.mTripleHarmonyHit >>
      in.mTripleHarmonyTotal >> in.mSingerCount >> in.mVocalPartCount;
  if (s.Fail()) {
    TheDebug.Notify(kNoticeGame, "an end-of-song statistics block is cut short; it is not taken");
    return false;
  }
  // The counts drive the loops and allocations below, so they are bounded before use. At most 3 *
  // 3 = 9 pairs follow, so one check after the loops is enough for a short stream.
  if (in.mSingerCount < 0 || in.mSingerCount > kMaxSingers || in.mVocalPartCount < 0 ||
      in.mVocalPartCount > kMaxVocalParts) {
    TheDebug.Notify(kNoticeGame,
                    "an end-of-song statistics block names %d singers on %d parts (at most %d on %d); it is not "
                    "taken",
                    in.mSingerCount, in.mVocalPartCount, kMaxSingers, kMaxVocalParts);
    return false;
  }
  for (int i = 0; i < in.mSingerCount; i++) {
    SingerStats singer(in.mVocalPartCount);
    for (int r = 0; r < in.mVocalPartCount; r++) {
      int32_t part = 0;
      float percentage = 0;
      s >> part >> percentage;
      // Pairs arrive in the sender's rank order and are matched by part: (1, 0.9) then (0, 0.4)
      // fill entries 1 and 0, and Finalize puts part 1 first again.
      singer.SetPartPercentage(part, percentage);
    }
    singer.Finalize();
    in.mSingerStats.push_back(singer);
  }
  s >> in.mSongStreak >> in.mLongestSongStreak;
  if (s.Fail()) {
    TheDebug.Notify(kNoticeGame, "an end-of-song statistics block is cut short; it is not taken");
    return false;
  }
  // Only what the block carries: the rest stays as it was.
  mHitCount = in.mHitCount;
  mCurrentStreak = in.mCurrentStreak;
  mLongestStreak = in.mLongestStreak;
  mNotesHitFraction = in.mNotesHitFraction;
  mFailedDeploy = in.mFailedDeploy;
  mSavedCount = in.mSavedCount;
  mFillHitCount = in.mFillHitCount;
  mStrummedDown = in.mStrummedDown;
  mStrummedUp = in.mStrummedUp;
  mDeployCount = in.mDeployCount;
  mSoloPercentage = in.mSoloPercentage;
  mDoubleHarmonyHit = in.mDoubleHarmonyHit;
  mDoubleHarmonyTotal = in.mDoubleHarmonyTotal;
  mTripleHarmonyHit = in.mTripleHarmonyHit;
  mTripleHarmonyTotal = in.mTripleHarmonyTotal;
  mSingerCount = in.mSingerCount;
  mVocalPartCount = in.mVocalPartCount;
  for (SingerStats& singer : in.mSingerStats) mSingerStats.push_back(singer);
  mSongStreak = in.mSongStreak;
  mLongestSongStreak = in.mLongestSongStreak;
  return true;
}

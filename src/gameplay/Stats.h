// Stats: how one performer played a song (hits, streaks, band energy, fills, strums, solos, the
// vocal harmony results and each singer's parts), and the end-of-song block that carries it to
// the other consoles: 67 bytes plus 8 per singer and part, in the stream's byte order.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class BinStream;

// How well one singer sang each vocal part: (part, percentage) pairs, in part order until
// finalized, then best first.
class SingerStats {
 public:
  struct PartPercentage {
    int32_t mPart;
    float mPercentage;
  };
  // Whether an entry is of the part sought.
  struct PartPercentageFinder {
    int mPart;
    bool operator()(const PartPercentage& p) const { return p.mPart == mPart; }
  };
  // The higher percentage first; a percentage that is no number (a peer may send one) last, so
  // the order stays one a sort can rely on.
  struct PartPercentageSorter {
    bool operator()(const PartPercentage& a, const PartPercentage& b) const {
      if (std::isnan(a.mPercentage)) return false;
      if (std::isnan(b.mPercentage)) return true;
      return a.mPercentage > b.mPercentage;
    }
  };

  // One entry at 0 for each of the parts.
  explicit SingerStats(int parts);
  // The part's entry, or a new one appended.
  void SetPartPercentage(int part, float percentage);
  // Ranks the entries, the best first; equal percentages keep no particular order.
  void Finalize();
  // Entry rank; callers stay within the entries.
  const PartPercentage& GetRankData(int rank) const { return mParts[size_t(rank)]; }
  int NumParts() const { return int(mParts.size()); }

 private:
  std::vector<PartPercentage> mParts;
};

class Stats {
 public:
  // A peer's block names at most this many singers and parts.
  static constexpr int kMaxSingers = 3;
  static constexpr int kMaxVocalParts = 3;
  // The block without singers.
  static constexpr int kBaseBlockBytes = 67;

  void Hit() { mHitCount++; }
  // One more note in the streak (and in this song's).
  void Streak();
  // Carries a streak over (from the song before, or from another console); the song's own streak
  // stays.
  void SetCurrentStreak(int n);
  void EndStreak();
  // Final: every singer's parts ranked.
  void SetFinalized(bool finalized);
  void UpdateBestSolo(int percent);
  // The vocal player's singers and the song's parts: the part percentages resized, every singer
  // made anew at 0 on each part.
  void SetVocalSingerAndPartCounts(int singers, int parts);
  void SetSingerPartPercentage(int singer, int part, float percentage);
  // Singer and rank must be within the counts.
  float GetSingerRankedPercentage(int singer, int rank) const;
  int GetSingerRankedPart(int singer, int rank) const;

  // The end-of-song block. Loading refuses (false, with a notice, the statistics unchanged) a
  // block cut short or naming more singers or parts than a vocal player has.
  void SaveForEndGame(BinStream& s) const;
  bool LoadForEndGame(BinStream& s);

  int32_t mHitCount = 0;
  int32_t mCurrentStreak = 0;
  int32_t mLongestStreak = 0;
  float mNotesHitFraction = 0;
  bool mFailedDeploy = false;
  int32_t mSavedCount = 0;
  int32_t mDeployCount = 0;
  int32_t mFillHitCount = 0;
  bool mStrummedUp = false;
  bool mStrummedDown = false;
  bool mFinalized = false;
  int32_t mSoloPercentage = 0;
  bool mPerfectSoloWithSoloButtons = false;
  int32_t mSingerCount = 0;
  int32_t mVocalPartCount = 0;
  int32_t mDoubleHarmonyHit = 0;
  int32_t mDoubleHarmonyTotal = 0;
  int32_t mTripleHarmonyHit = 0;
  int32_t mTripleHarmonyTotal = 0;
  std::vector<float> mVocalPartPercentages;
  std::vector<SingerStats> mSingerStats;
  int32_t mSongStreak = 0;
  int32_t mLongestSongStreak = 0;
};

// PhraseList: the stretches of a track marked in the chart (common phrases, solos, and the two
// players' parts in separate-parts mode), and whether a time or tick lies in one.
#pragma once

#include <cstddef>
#include <vector>

enum BeatmatchPhraseType {
  kCommonPhrase = 0,
  kSoloPhrase = 1,
  kPlayer1Phrase = 2,
  kPlayer2Phrase = 3,
  kNumPhraseTypes = 4,
};

struct Phrase {
  Phrase(float ms, float durationMs, int tick, int durationTicks)
      : mMs(ms), mDurationMs(durationMs), mTick(tick), mDurationTicks(durationTicks) {}
  float mMs;
  float mDurationMs;
  int mTick;
  int mDurationTicks;
};

// In the order added, which the chart gives in time order.
class PhraseList {
 public:
  void AddPhrase(float ms, int tick, float durationMs, int durationTicks);
  // Start and end both count as inside.
  bool IsMsInPhrase(float ms) const;
  bool IsTickInPhrase(int tick) const;

  int NumPhrases() const { return int(mPhrases.size()); }
  const Phrase& GetPhrase(int i) const { return mPhrases[size_t(i)]; }
  const std::vector<Phrase>& GetPhrases() const { return mPhrases; }

 private:
  std::vector<Phrase> mPhrases;
};

// One list per phrase type.
class PhraseListCollection {
 public:
  // A type out of range adds nothing.
  void AddPhrase(BeatmatchPhraseType type, float ms, int tick, float durationMs, int durationTicks);
  // Null for a type out of range.
  PhraseList* GetList(BeatmatchPhraseType type);

 private:
  PhraseList mLists[kNumPhraseTypes];
};

// The searches: a phrase that ends before ms, or tick.
bool PhraseMsCmp(const Phrase& p, float ms);
bool PhraseTickCmp(const Phrase& p, int tick);

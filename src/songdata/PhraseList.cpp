// PhraseList: phrases and their searches.
#include "songdata/PhraseList.h"

#include <algorithm>
#include <cstdint>

// Answers whether a moment lies in a phrase by binary search. The two comparators skip phrases
// that end before it, and the caller then checks that the phrase found has started. Nothing here
// sorts, so ends must ascend in the order added.
bool PhraseMsCmp(const Phrase& p, float ms) { return p.mMs + p.mDurationMs < ms; }
bool PhraseTickCmp(const Phrase& p, int tick) { return int64_t(p.mTick) + p.mDurationTicks < tick; }

void PhraseList::AddPhrase(float ms, int tick, float durationMs, int durationTicks) {
  mPhrases.emplace_back(ms, durationMs, tick, durationTicks);
}

// For a phrase at 1000 lasting 500, 1500 is inside; 900 finds the same phrase but fails the start
// check.
bool PhraseList::IsMsInPhrase(float ms) const {
  auto it = std::lower_bound(mPhrases.begin(), mPhrases.end(), ms, PhraseMsCmp);
  return it != mPhrases.end() && it->mMs <= ms;
}

bool PhraseList::IsTickInPhrase(int tick) const {
  auto it = std::lower_bound(mPhrases.begin(), mPhrases.end(), tick, PhraseTickCmp);
  return it != mPhrases.end() && it->mTick <= tick;
}

void PhraseListCollection::AddPhrase(BeatmatchPhraseType type, float ms, int tick, float durationMs,
                                     int durationTicks) {
  if (PhraseList* l = GetList(type)) l->AddPhrase(ms, tick, durationMs, durationTicks);
}

PhraseList* PhraseListCollection::GetList(BeatmatchPhraseType type) {
  return type >= 0 && type < kNumPhraseTypes ? &mLists[type] : nullptr;
}

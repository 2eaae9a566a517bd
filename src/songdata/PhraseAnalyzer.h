// PhraseAnalyzer: groups the common phrases of all tracks into band phrases: phrases of different
// tracks that start within the tolerance (a beat) of each other share one id.
#pragma once

#include <vector>

struct RawPhrase {
  int mTrack;
  int mStartTick;
  int mEndTick;
  bool mOwnPhrase;  // never joins others
  int mPhraseID;    // -1 until analyzed
};

class PhraseAnalyzer {
 public:
  explicit PhraseAnalyzer(int toleranceTicks = 480) : mTolerance(toleranceTicks) {}

  void AddInfo(int track, int startTick, int endTick, bool ownPhrase);
  // Gives every raw phrase its band phrase id.
  void Analyze();
  bool Analyzed() const { return mAnalyzed; }

  // Per band phrase id, the mask of the tracks taking part (bit t = track t).
  const std::vector<int>& GetPhrases() const { return mPhrases; }
  const std::vector<RawPhrase>& GetRawPhrases() const { return mRawPhrases; }
  // The raw phrases [from, to) without an id take the next one, whose mask is trackMask.
  void SetPhraseIDs(int from, int to, int trackMask);

 private:
  bool mAnalyzed = false;
  int mTolerance;
  std::vector<int> mPhrases;
  std::vector<RawPhrase> mRawPhrases;
};

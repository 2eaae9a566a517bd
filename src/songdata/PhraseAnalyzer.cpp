// PhraseAnalyzer: one walk over the phrases in start order.
#include "songdata/PhraseAnalyzer.h"

#include <algorithm>
#include <cstdlib>

#include "util/MemMgr.h"

namespace {
bool RawPhraseCmp(const RawPhrase& a, const RawPhrase& b) { return a.mStartTick < b.mStartTick; }

// A track outside 0 to 31 has no bit and gives 0; track 3 gives 8.
int TrackBit(int track) { return track >= 0 && track < 32 ? int(1u << track) : 0; }
}  // namespace

void PhraseAnalyzer::AddInfo(int track, int startTick, int endTick, bool ownPhrase) {
  MemDoTempAllocations temp;
  mRawPhrases.push_back({track, startTick, endTick, ownPhrase, -1});
}

void PhraseAnalyzer::SetPhraseIDs(int from, int to, int trackMask) {
  int id = int(mPhrases.size());
  for (int i = std::max(from, 0); i < to && size_t(i) < mRawPhrases.size(); i++) {
    // A phrase that already has an id keeps it, so an own phrase lying inside a group's range
    // stays out of that group.
    if (mRawPhrases[size_t(i)].mPhraseID == -1) mRawPhrases[size_t(i)].mPhraseID = id;
  }
  mPhrases.push_back(trackMask);
}

void PhraseAnalyzer::Analyze() {
  std::sort(mRawPhrases.begin(), mRawPhrases.end(), RawPhraseCmp);
  int groupFirst = 0;
  int64_t groupStart = -1000;
  int groupMask = 0;
  for (int i = 0; i < int(mRawPhrases.size()); i++) {
    const RawPhrase& p = mRawPhrases[size_t(i)];
    if (p.mOwnPhrase) {
      SetPhraseIDs(i, i + 1, TrackBit(p.mTrack));
    } else if (std::llabs(p.mStartTick - groupStart) < mTolerance) {
      groupMask |= TrackBit(p.mTrack);
    } else {
      if (groupMask != 0) SetPhraseIDs(groupFirst, i, groupMask);
      groupFirst = i;
      groupStart = p.mStartTick;
      groupMask = TrackBit(p.mTrack);
    }
  }
  SetPhraseIDs(groupFirst, int(mRawPhrases.size()), groupMask);
  // The copy is allocated outside AddInfo's temp scope, and the swap releases the buffer that grew
  // there.
  std::vector<RawPhrase>(mRawPhrases).swap(mRawPhrases);
  mAnalyzed = true;
}

// GameGemList: appending under the spacing rules, the hammer-on rule, searches and section copies.
#include "songdata/GameGemList.h"

#include <algorithm>
#include <cmath>

#include "script/DataArray.h"
#include "songdata/BeatMatchUtl.h"
#include "util/MemMgr.h"

namespace {
// A gem this many ticks or fewer after the last one is refused: two notes that close are one
// fumbled chord.
constexpr int kMinGemSpacing = 10;
// Gems left over after a section copy lie this far apart, far beyond the copied section.
constexpr int kLeftoverSpacing = 10000;
constexpr float kAfterLastGemMs = 4000;
}  // namespace

GameGemList::GameGemList(int track, int hopoThreshold) : mTrack(track), mHopoThreshold(hopoThreshold) {}

bool GameGemList::AddMultiGem(const MultiGemInfo& info) {
  // The list grows on the temporary heap while the song loads; Finalize moves it out.
  MemDoTempAllocations temp;
  if (!mGems.empty()) {
    const GameGem& last = mGems.back();
    // Equal times pass. Refusing earlier ones keeps the list ascending, which the binary searches
    // depend on.
    if (last.GetMs() > info.mMs) return false;
    // With the last gem at tick 480, tick 480 passes, 481 to 490 are refused and 491 passes. A
    // tick below 480 is refused as well.
    if (last.GetTick() != info.mTick && int64_t(last.GetTick()) + kMinGemSpacing >= info.mTick) return false;
  }
  if (info.mStrumRule == kGemAutoHopo) {
    // The rule compares with the last gem in the list, so it has to run before the push;
    // afterwards the gem would be compared with itself.
    bool noStrum = WillBeNoStrum(info);
    mGems.push_back(GameGem(info));
    mGems.back().SetNoStrum(noStrum);
  } else {
    mGems.push_back(GameGem(info));
  }
  return true;
}

bool GameGemList::WillBeNoStrum(const MultiGemInfo& info) const {
  if (mGems.empty()) return false;
  const GameGem& last = mGems.back();
  // The threshold itself still counts: with 170 and a last gem at tick 480, tick 650 can be a
  // hammer-on and 651 can't.
  if (int64_t(info.mTick) - last.GetTick() > mHopoThreshold) return false;
  // The lookup happens once, but the value is read on each call, so a change to the variable
  // applies from the next gem added.
  static DataNode* sChordHopos = DataVariable("chord_hopos");
  if (sChordHopos->Type() == kDataInt && sChordHopos->LiteralInt() != 0) {
    return info.mSlots != last.GetSlots();
  }
  // Without chord hammer-ons, the gem must be a single note not contained in the last one. After
  // slots 0 and 1 together, a lone slot 1 needs a strum and a lone slot 2 doesn't.
  return GemNumSlots(info.mSlots) == 1 && (info.mSlots & last.GetSlots()) == 0;
}

int GameGemList::ClosestMarkerIdx(float ms) const {
  if (mGems.empty()) return -1;
  int i = ClosestMarkerIdxAtOrAfter(ms);
  // Index 0 has no earlier neighbour to compare with, and a negative index means ms lies past the
  // last gem.
  if (i == 0) return 0;
  if (i < 0) return NumGems() - 1;
  float after = mGems[size_t(i)].GetMs() - ms;
  float before = ms - mGems[size_t(i - 1)].GetMs();
  return before <= after ? i - 1 : i;
}

int GameGemList::ClosestMarkerIdxAtOrAfter(float ms) const {
  auto it = std::lower_bound(mGems.begin(), mGems.end(), ms, GameGemCmp);
  return it == mGems.end() ? -1 : int(it - mGems.begin());
}

int GameGemList::ClosestMarkerIdxAtOrAfterTick(int tick) const {
  auto it = std::lower_bound(mGems.begin(), mGems.end(), tick, GameGemTickCmp);
  return it == mGems.end() ? -1 : int(it - mGems.begin());
}

float GameGemList::TimeAtNext(int i) const {
  if (i + 1 < NumGems()) return mGems[size_t(i + 1)].GetMs();
  // There must be a gem i; an empty list isn't handled here.
  return mGems[size_t(i)].GetMs() + kAfterLastGemMs;
}

void GameGemList::Finalize() { std::vector<GameGem>(mGems).swap(mGems); }

void GameGemList::RecalculateGemTimes(TempoMap* map) {
  for (GameGem& g : mGems) g.RecalculateTimes(map);
  // Searches by time need ascending order again after the times change.
  std::sort(mGems.begin(), mGems.end());
}

// Gems are overwritten in place and their number never changes, so play-state lists stay the same
// length. Only ticks, slots and flags are written; the times are stale until RecalculateGemTimes
// runs.
void GameGemList::CopyGems(int startTick, int endTick, int destTick, int count, int stopTick,
                           const GameGemList* src) {
  if (!src) return;
  std::vector<int> section;
  for (int i = 0; i < src->NumGems(); i++) {
    int tick = src->GetGem(i).GetTick();
    if (tick >= endTick) break;
    if (tick >= startTick) section.push_back(i);
  }
  // A copy of the source's gems: the source may be this very list.
  std::vector<GameGem> from;
  for (int i : section) from.push_back(src->GetGem(i));

  // For a section from 960 to 1920 copied to 3840 the offset is 2880, so a gem at 1000 lands on
  // 3880, and on 4840 in the next repetition.
  int64_t offset = int64_t(destTick) - startTick;
  int64_t length = int64_t(endTick) - startTick;
  size_t pos = 0;
  // A section without length would put every repetition on the same ticks.
  bool stopped = from.empty() || length <= 0;
  for (int rep = 0; rep < count && !stopped; rep++) {
    for (const GameGem& g : from) {
      // Copying ends for good when the list has no gem left to overwrite or a gem would reach
      // stopTick.
      if (pos >= mGems.size() || offset + g.GetTick() >= stopTick) {
        stopped = true;
        break;
      }
      mGems[pos++].CopyGem(&g, int(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
    }
    offset += length;
  }
  // With nothing copied the list stays as it was; the loop below also needs a gem at pos - 1.
  if (pos == 0) return;
  // Each leftover is made from the one before it, so the distances add up: after a last copy at
  // 5000 they lie at 15000, 25000 and so on.
  for (; pos < mGems.size(); pos++) mGems[pos].CopyGem(&mGems[pos - 1], kLeftoverSpacing);
}

GameGemDB::GameGemDB(SongData* song, int hopoThreshold) : mSong(song), mHopoThreshold(hopoThreshold) {}

void GameGemDB::AddTrack(int track) { mLists.Add(new GameGemList(track, mHopoThreshold)); }

void GameGemDB::CopyTrack(int track) { mLists.Share(track); }

bool GameGemDB::AddMultiGem(const MultiGemInfo& info) {
  GameGemList* list = mLists.Get(info.mTrack);
  return list && list->AddMultiGem(info);
}

void GameGemDB::Finalize() {
  for (int t = 0; t < mLists.Size(); t++) {
    if (!mLists.Shared(t)) mLists.Get(t)->Finalize();
  }
}

void GameGemDB::CopyGems(int startTick, int endTick, int destTick, int count, int dstTrack,
                         int srcTrack, int stopTick) {
  GameGemList* dst = mLists.Get(dstTrack);
  // A missing source track arrives as null and is ignored by the list; source and destination may
  // be the same track.
  if (dst) dst->CopyGems(startTick, endTick, destTick, count, stopTick, mLists.Get(srcTrack));
}

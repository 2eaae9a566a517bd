// FillInfo: fills on their grid, their searches and the drum map's lanes.
#include "songdata/FillInfo.h"

#include <algorithm>
#include <cstdint>

namespace {
// The nearest multiple of 30 ticks (a sixteenth of a beat).
int64_t RoundToGrid(int64_t tick) { return (tick + 15) / 30 * 30; }
}  // namespace

bool FillExtentCmp(const FillExtent& e, int tick) { return e.mEnd <= tick; }
bool FillExtentCmpIncludingEnd(const FillExtent& e, int tick) { return e.mEnd < tick; }

bool FillInfo::AddFill(int startTick, int durationTicks) {
  // Both ends are rounded separately, so the length can change: start 100 with duration 50 becomes
  // 90 to 150. The sum is taken in 64 bits so that a large duration can't overflow before the
  // range check.
  int64_t start = RoundToGrid(startTick);
  int64_t end = RoundToGrid(int64_t(startTick) + durationTicks);
  // Comparing with the last fill is enough because fills are only appended here. A fill may begin
  // on the very tick where the last one ends.
  if (!mFills.empty() && mFills.back().mEnd > start) return false;
  // Backwards or out of the tick range it would break the order the searches rely on.
  if (end < start || end > INT32_MAX || start < INT32_MIN) return false;
  mFills.push_back({int(start), int(end)});
  return true;
}

bool FillInfo::AddLanes(int tick, int lanes) { return mLanes.AddInfo(tick, lanes); }

bool FillInfo::FillAt(int tick, bool includeEnd) const {
  FillExtent e;
  return FillAt(tick, e, includeEnd);
}

bool FillInfo::FillAt(int tick, FillExtent& out, bool includeEnd) const {
  // Ends ascend along with starts, so the first fill that hasn't ended by tick is the only
  // candidate, and its start decides. Where fills 90 to 150 and 150 to 210 touch, tick 150 gives
  // the first with includeEnd and the second without.
  auto it = std::lower_bound(mFills.begin(), mFills.end(), tick,
                             includeEnd ? FillExtentCmpIncludingEnd : FillExtentCmp);
  if (it == mFills.end()) return false;
  // out is filled even when the answer is false because tick lies before this fill; only a search
  // past the last fill leaves it untouched.
  out = *it;
  return it->mStart <= tick;
}

bool FillInfo::NextFillExtents(int tick, FillExtent& out) const {
  auto it = std::lower_bound(mFills.begin(), mFills.end(), tick,
                             [](const FillExtent& e, int t) { return e.mStart < t; });
  if (it == mFills.end()) return false;
  out = *it;
  return true;
}

bool FillInfo::FillExtentAtOrBefore(int tick, FillExtent& out) const {
  auto it = std::upper_bound(mFills.begin(), mFills.end(), tick,
                             [](int t, const FillExtent& e) { return t < e.mStart; });
  if (it == mFills.begin()) return false;
  out = *(it - 1);
  return true;
}

int FillInfo::LanesAt(int tick) const {
  if (mLanes.Empty()) return 0;
  int i = mLanes.IndexAtOrBefore(tick);
  return mLanes[i < 0 ? 0 : i].mInfo;
}

DrumMap::DrumMap() { mLanes.AddInfo(0, 0); }

bool DrumMap::LaneOn(int tick, int lane) {
  // A lane outside 0 to 31 gets an empty bit and is refused below, as shifting by it would be
  // undefined.
  int bit = lane >= 0 && lane < 32 ? int(1u << lane) : 0;
  if (!bit || (mCurrentLanes & bit)) return false;
  UpdateLanes(tick, mCurrentLanes | bit);
  return true;
}

bool DrumMap::LaneOff(int tick, int lane) {
  int bit = lane >= 0 && lane < 32 ? int(1u << lane) : 0;
  if (!bit || !(mCurrentLanes & bit)) return false;
  UpdateLanes(tick, mCurrentLanes & ~bit);
  return true;
}

void DrumMap::UpdateLanes(int tick, int mask) {
  mCurrentLanes = mask;
  // Changes on one tick collapse into one entry: lanes 0 and 1 switched on at tick 480 leave a
  // single mask of 3 there.
  if (!mLanes.Empty() && mLanes.Back().mTick == tick) {
    mLanes.Back().mInfo = mask;
  } else {
    mLanes.AddInfo(tick, mask);
  }
}

DrumMap* DrumMap::Duplicate() const {
  DrumMap* d = new DrumMap;
  // The assignment replaces the entry at tick 0 that the constructor made.
  d->mLanes = mLanes;
  d->mFills = mFills;
  d->mCurrentLanes = mCurrentLanes;
  return d;
}

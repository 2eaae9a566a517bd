// FillInfo: a drum track's fills (stretches the player improvises over, on a 30-tick grid) and
// lane masks by tick; DrumMap, the pads active over time.
#pragma once

#include <vector>

#include "songdata/TickedInfo.h"

struct FillExtent {
  int mStart;
  int mEnd;
};

class FillInfo {
 public:
  FillInfo() {}
  FillInfo(const TickedInfoCollection<int>& lanes, const std::vector<FillExtent>& fills)
      : mLanes(lanes), mFills(fills) {}
  virtual ~FillInfo() {}

  // Start and end rounded to the nearest 30 ticks; refused when it would begin before the last
  // fill ends, or end before it begins.
  bool AddFill(int startTick, int durationTicks);
  // Refused for a tick earlier than the last entry's.
  bool AddLanes(int tick, int lanes);

  // Whether tick lies in a fill: from its start up to its end, the end itself with includeEnd.
  bool FillAt(int tick, bool includeEnd) const;
  bool FillAt(int tick, FillExtent& out, bool includeEnd) const;
  // The first fill starting at or after tick.
  bool NextFillExtents(int tick, FillExtent& out) const;
  // The last fill starting at or before tick.
  bool FillExtentAtOrBefore(int tick, FillExtent& out) const;
  // The mask in force at tick: before every entry the first entry's; 0 with none.
  int LanesAt(int tick) const;

  const TickedInfoCollection<int>& Lanes() const { return mLanes; }
  const std::vector<FillExtent>& Fills() const { return mFills; }

 protected:
  TickedInfoCollection<int> mLanes;
  std::vector<FillExtent> mFills;
};

class DrumFillInfo : public FillInfo {
 public:
  using FillInfo::FillInfo;
};

// Lane bit i is drum lane i. Starts with every lane off from tick 0.
class DrumMap : public DrumFillInfo {
 public:
  DrumMap();

  // False when the lane already is in that state; otherwise the mask changes at tick.
  bool LaneOn(int tick, int lane);
  bool LaneOff(int tick, int lane);
  // The mask becomes mask from tick: an entry at the same tick is replaced, a later one appended;
  // an earlier tick changes only the current mask.
  void UpdateLanes(int tick, int mask);
  int CurrentLanes() const { return mCurrentLanes; }
  // A copy for a duplicated track; the caller owns it.
  DrumMap* Duplicate() const;

 private:
  int mCurrentLanes = 0;
};

// Fill searches by end tick: FillExtentCmp passes extents that end at or before the tick,
// FillExtentCmpIncludingEnd those that end before it.
bool FillExtentCmp(const FillExtent& e, int tick);
bool FillExtentCmpIncludingEnd(const FillExtent& e, int tick);

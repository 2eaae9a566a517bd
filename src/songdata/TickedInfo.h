// TickedInfo: (tick, value) pairs kept in non-decreasing tick order: drum mixes, lyric events,
// drum lanes, pitch offsets.
#pragma once

#include <cstddef>
#include <vector>

template <class T>
struct TickedInfo {
  int mTick;
  T mInfo;
};

template <class T>
class TickedInfoCollection {
 public:
  // Refused (false) for a tick earlier than the last entry's; equal ticks are kept.
  bool AddInfo(int tick, const T& value) {
    if (!mInfos.empty() && tick < mInfos.back().mTick) return false;
    mInfos.push_back({tick, value});
    return true;
  }
  int Size() const { return int(mInfos.size()); }
  bool Empty() const { return mInfos.empty(); }
  const TickedInfo<T>& operator[](int i) const { return mInfos[size_t(i)]; }
  TickedInfo<T>& operator[](int i) { return mInfos[size_t(i)]; }
  const TickedInfo<T>& Back() const { return mInfos.back(); }
  TickedInfo<T>& Back() { return mInfos.back(); }
  // The index of the last entry at or before tick; -1 when every entry is later.
  int IndexAtOrBefore(int tick) const {
    int lo = 0, hi = int(mInfos.size());
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (mInfos[size_t(mid)].mTick <= tick) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo - 1;
  }

 private:
  std::vector<TickedInfo<T>> mInfos;
};

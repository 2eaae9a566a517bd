// TrackTable: per-track entries of a song's databases, where a track duplicated for an extra
// player shares its source's entry instead of holding a copy. Each entry is deleted once: by the
// track that made it.
#pragma once

#include <cstddef>
#include <vector>

template <class T>
class TrackTable {
 public:
  TrackTable() {}
  ~TrackTable() {
    for (size_t i = 0; i < mEntries.size(); i++) {
      if (!mShared[i]) delete mEntries[i];
    }
  }
  TrackTable(const TrackTable&) = delete;
  TrackTable& operator=(const TrackTable&) = delete;

  // Takes the entry.
  void Add(T* entry) {
    mEntries.push_back(entry);
    mShared.push_back(false);
  }
  // A new track on the entry of track; false when there is no such track.
  bool Share(int track) {
    T* source = Get(track);
    if (!source) return false;
    mEntries.push_back(source);
    mShared.push_back(true);
    return true;
  }
  // Null for a track out of range.
  T* Get(int track) const {
    return track >= 0 && size_t(track) < mEntries.size() ? mEntries[size_t(track)] : nullptr;
  }
  bool Shared(int track) const { return Get(track) && mShared[size_t(track)]; }
  int Size() const { return int(mEntries.size()); }

 private:
  std::vector<T*> mEntries;
  std::vector<bool> mShared;
};

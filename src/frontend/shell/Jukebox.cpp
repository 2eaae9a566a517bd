// Jukebox: picking among the least recently played candidates.
#include "frontend/shell/Jukebox.h"

#include <algorithm>

#include "gameplay/SongMgr.h"
#include "math/Rand.h"

// Keeps a play stamp for each song and draws a random candidate from those with the lowest stamps.
// Play hands out rising stamps and Pick sorts by them; either adds a song it does not know yet.
Jukebox::Jukebox(int capacity) { mItems.reserve(size_t(std::max(capacity, 0))); }

Jukebox::Item* Jukebox::Find(Symbol song) {
  auto it = std::find(mItems.begin(), mItems.end(), song);
  return it == mItems.end() ? nullptr : &*it;
}

void Jukebox::AddItem(Symbol song, int stamp) { mItems.push_back({song, stamp}); }

Symbol Jukebox::Pick(const std::vector<Symbol>& candidates) {
  if (candidates.empty()) return Symbol();
  std::vector<Item> work;
  work.reserve(candidates.size());
  for (Symbol s : candidates) {
    Item* item = Find(s);
    if (!item) {
      AddItem(s, -1);
      // The pointer is taken after the insertion and copied from at once, since a later insertion
      // may move the items.
      item = &mItems.back();
    }
    work.push_back(*item);
  }
  // Shuffled first, so that the stable sort leaves equal stamps in a random order.
  for (size_t i = work.size(); i > 1; i--) std::swap(work[i - 1], work[size_t(RandomInt(0, int(i)))]);
  std::stable_sort(work.begin(), work.end(), [](const Item& a, const Item& b) { return a.mStamp < b.mStamp; });
  int n = int(candidates.size());
  // The upper bound is exclusive, as in the shuffle: 5 candidates draw from indices 0 to 2, and a
  // single one gives 0.
  return work[size_t(RandomInt(0, n / 2 + 1))].mSong;
}

int Jukebox::Play(Symbol song) {
  int stamp = mPlayCounter;
  if (Item* item = Find(song)) item->mStamp = stamp;
  else AddItem(song, stamp);
  mPlayCounter++;
  return stamp;
}

Jukebox& LibraryJukebox() {
  static Jukebox* sJukebox = new Jukebox(SongMgr::kJukeboxSize);
  return *sJukebox;
}

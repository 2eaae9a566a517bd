// Jukebox: a random song picker that remembers when each song was last played, so that a pick
// falls among the songs played longest ago (never-played songs first).
#pragma once

#include <vector>

#include "util/Symbol.h"

class Jukebox {
 public:
  struct Item {
    Symbol mSong;
    int mStamp;  // the play counter when last played; -1 never
    bool operator==(Symbol s) const { return mSong == s; }
  };

  // Room for capacity items up front.
  explicit Jukebox(int capacity);

  // One of the candidates, from the least recently played half (plus one), ties broken at
  // random; the empty symbol for none. Unknown candidates join as never played.
  Symbol Pick(const std::vector<Symbol>& candidates);
  // Stamps the song as just played; returns the stamp used.
  int Play(Symbol song);
  // Appends an item; callers look the song up first.
  void AddItem(Symbol song, int stamp);
  const std::vector<Item>& Items() const { return mItems; }

 private:
  Item* Find(Symbol song);

  std::vector<Item> mItems;
  int mPlayCounter = 0;
};

// The song library's jukebox, made with room for its 2000 songs on first use.
Jukebox& LibraryJukebox();

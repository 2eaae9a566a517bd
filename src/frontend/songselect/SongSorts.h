// The five sorts of song selection: by difficulty of the relevant part, by title, by album, by
// number of vocal parts and by venue. Each makes its nodes with a comparator of its own class.
#pragma once

#include "frontend/songselect/SongSort.h"

class SongSortByDiff : public SongSort {
 public:
  SongSortByDiff() { SetSortName("by_difficulty"); }
  void Init() override;
  SongSortNode* NewSongNode(SongRecord* record) const override;
  ShortcutNode* NewShortcutNode(SongSortNode* song) const override;
  HeaderSortNode* NewHeaderNode(SongSortNode* song) const override;
  // The part whose difficulty orders the list, chosen at each tree build.
  static Symbol part;
};

class SongSortBySong : public SongSort {
 public:
  SongSortBySong() { SetSortName("by_song"); }
  // The configured buckets ("song_select" "alpha_shortcuts"), each a shortcut with or without
  // songs.
  void Init() override;
  SongSortNode* NewSongNode(SongRecord* record) const override;
  ShortcutNode* NewShortcutNode(SongSortNode* song) const override;
  HeaderSortNode* NewHeaderNode(SongSortNode* song) const override;
};

class SongSortByAlbum : public SongSort {
 public:
  SongSortByAlbum() { SetSortName("by_album"); }
  SongSortNode* NewSongNode(SongRecord* record) const override;
  ShortcutNode* NewShortcutNode(SongSortNode* song) const override;
  HeaderSortNode* NewHeaderNode(SongSortNode* song) const override;
};

class SongSortByVocalParts : public SongSort {
 public:
  SongSortByVocalParts() { SetSortName("by_vocal_parts"); }
  SongSortNode* NewSongNode(SongRecord* record) const override;
  ShortcutNode* NewShortcutNode(SongSortNode* song) const override;
  HeaderSortNode* NewHeaderNode(SongSortNode* song) const override;
};

class SongSortByVenue : public SongSort {
 public:
  SongSortByVenue() { SetSortName("by_venue"); }
  SongSortNode* NewSongNode(SongRecord* record) const override;
  ShortcutNode* NewShortcutNode(SongSortNode* song) const override;
  HeaderSortNode* NewHeaderNode(SongSortNode* song) const override;
  VenueCmp* MakeVenueCmp(const SongRecord* record, Symbol venue, const char* title) const;
};

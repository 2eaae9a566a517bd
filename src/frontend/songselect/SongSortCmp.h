// SongSortCmp: the sort keys of song selection's trees. A node holds a comparator of its sort's
// class; two comparators compare through a double dispatch (the one comparing asks the other
// for its view of its own class) at a level: 1 and 2 compare the group (shortcut and header), 4
// the songs inside a group, any other level is equal. Texts are the library's and the records'
// and outlive the trees.
#pragma once

#include "platform/DateTime.h"
#include "util/Symbol.h"

enum SongNodeType : int { kNodeShortcut = 1, kNodeHeader = 2, kNodeSubheader = 3, kNodeSong = 4, kNodeFunction = 5 };

class DifficultyCmp;
class SongCmp;
class AlbumCmp;
class VenueCmp;
class VocalPartsCmp;

class SongSortCmp {
 public:
  virtual ~SongSortCmp() {}
  // Negative when this orders first.
  virtual int Compare(const SongSortCmp* other, SongNodeType level) const = 0;
  virtual bool HasSubheader() const { return false; }
  virtual void Finish() {}
  virtual const DifficultyCmp* GetDifficultyCmp() const { return nullptr; }
  virtual const SongCmp* GetSongCmp() const { return nullptr; }
  virtual const AlbumCmp* GetAlbumCmp() const { return nullptr; }
  virtual const SongSortCmp* GetDecadeCmp() const { return nullptr; }
  virtual const SongSortCmp* GetDateCmp() const { return nullptr; }
  virtual const SongSortCmp* GetLocationCmp() const { return nullptr; }
  virtual const VenueCmp* GetVenueCmp() const { return nullptr; }
  virtual const VocalPartsCmp* GetVocalPartsCmp() const { return nullptr; }
};

// The shared empty title of group comparators.
extern const char* const kNoSortTitle;

class DifficultyCmp : public SongSortCmp {
 public:
  DifficultyCmp(int tier, float rank, const char* title) : mTier(tier), mRank(rank), mTitle(title) {}
  int Compare(const SongSortCmp* other, SongNodeType level) const override;
  const DifficultyCmp* GetDifficultyCmp() const override { return this; }
  int mTier;  // -1: no part
  float mRank;
  const char* mTitle;
};

class SongCmp : public SongSortCmp {
 public:
  SongCmp(const char* title, Symbol first) : mTitle(title), mFirstChar(first) {}
  int Compare(const SongSortCmp* other, SongNodeType level) const override;
  const SongCmp* GetSongCmp() const override { return this; }
  const char* mTitle;
  Symbol mFirstChar;
};

class AlbumCmp : public SongSortCmp {
 public:
  AlbumCmp(int track, const char* title, const DateTime& date, const char* album)
      : mTrackNum(track), mTitle(title), mDate(date), mAlbum(album) {}
  int Compare(const SongSortCmp* other, SongNodeType level) const override;
  // Once the tree stands, every song's key counts as a single's for the comparisons after it.
  void Finish() override { mTrackNum = -1; }
  const AlbumCmp* GetAlbumCmp() const override { return this; }
  int mTrackNum;  // -1: a single
  const char* mTitle;
  DateTime mDate;
  const char* mAlbum;
};

class VenueCmp : public SongSortCmp {
 public:
  VenueCmp(const char* name, int index, const char* title, const DateTime& date)
      : mName(name), mIndex(index), mTitle(title), mDate(date) {}
  int Compare(const SongSortCmp* other, SongNodeType level) const override;
  const VenueCmp* GetVenueCmp() const override { return this; }
  const char* mName;
  int mIndex;  // -1: not in the configured list
  const char* mTitle;
  DateTime mDate;
};

class VocalPartsCmp : public SongSortCmp {
 public:
  VocalPartsCmp(int parts, const char* title) : mParts(parts), mTitle(title) {}
  int Compare(const SongSortCmp* other, SongNodeType level) const override;
  const VocalPartsCmp* GetVocalPartsCmp() const override { return this; }
  int mParts;  // 0: no vocals
  const char* mTitle;
};

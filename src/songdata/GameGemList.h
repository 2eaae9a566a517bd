// GameGemList: one track's gems at one difficulty in time order, with the rules a new gem must
// pass, the automatic hammer-on rule and the searches by time and tick; GameGemDB, the lists of
// one difficulty by track.
#pragma once

#include <cstddef>
#include <vector>

#include "songdata/GameGem.h"
#include "songdata/TrackTable.h"

class SongData;
class TempoMap;

class GameGemList {
 public:
  // hopoThreshold: the most ticks after the last gem at which a gem can be an automatic hammer-on.
  GameGemList(int track, int hopoThreshold);

  // Refused (false) when it starts before the last gem, or 1 to 10 ticks after it; gems on the
  // very same tick are kept (drum pads, separate parts).
  bool AddMultiGem(const MultiGemInfo& info);
  // The automatic hammer-on rule for a gem about to be appended.
  bool WillBeNoStrum(const MultiGemInfo& info) const;

  // The gem nearest in time (the earlier on a tie); -1 for an empty list.
  int ClosestMarkerIdx(float ms) const;
  // The first gem not earlier than ms, or tick; -1 when every gem is earlier.
  int ClosestMarkerIdxAtOrAfter(float ms) const;
  int ClosestMarkerIdxAtOrAfterTick(int tick) const;
  float TimeAt(int i) const { return mGems[size_t(i)].GetMs(); }
  // The next gem's time; after the last gem, its time plus 4 seconds.
  float TimeAtNext(int i) const;

  // Lets go of the room the list grew into while loading.
  void Finalize();
  void RecalculateGemTimes(TempoMap* map);
  // Overwrites the list with count repetitions of src's gems in [startTick, endTick), the first
  // at destTick, none at or after stopTick; the gems left over move 10000 ticks apart beyond.
  void CopyGems(int startTick, int endTick, int destTick, int count, int stopTick, const GameGemList* src);

  int GetTrack() const { return mTrack; }
  int NumGems() const { return int(mGems.size()); }
  const GameGem& GetGem(int i) const { return mGems[size_t(i)]; }
  GameGem& GetGem(int i) { return mGems[size_t(i)]; }
  std::vector<GameGem>& GetGems() { return mGems; }
  const std::vector<GameGem>& GetGems() const { return mGems; }
  int HopoThreshold() const { return mHopoThreshold; }

 private:
  int mTrack;
  int mHopoThreshold;
  std::vector<GameGem> mGems;
};

class GameGemDB {
 public:
  GameGemDB(SongData* song, int hopoThreshold);

  void AddTrack(int track);
  // The new track shares track's list: a change to one shows in the other.
  void CopyTrack(int track);
  // Into the list of info's track; false when refused or the track does not exist.
  bool AddMultiGem(const MultiGemInfo& info);
  // Null for a track that does not exist.
  GameGemList* GetGemList(int track) { return mLists.Get(track); }
  const GameGemList* GetGemList(int track) const { return mLists.Get(track); }
  int NumTracks() const { return mLists.Size(); }
  void Finalize();
  void CopyGems(int startTick, int endTick, int destTick, int count, int dstTrack, int srcTrack, int stopTick);
  SongData* GetSong() const { return mSong; }

 private:
  SongData* mSong;
  int mHopoThreshold;
  TrackTable<GameGemList> mLists;
};

// SongMgr: the song library. Until it is built, it takes the song lists of the game's data and of
// every downloaded content from the content manager and keeps the short names they bring, with
// each song's entry.
#pragma once

#include <vector>

#include "platform/ContentMgr.h"
#include "util/String.h"

class DataArray;

class SongMgr : public ContentMgr::Callback {
 public:
  // The library lives for the whole run; its entries are let go of at the exit, before the
  // script engine is torn down (which happens before static objects would be destroyed).
  ~SongMgr() override {}
  // Registers with the content manager, starts a refresh and lets go of the entries at the exit.
  virtual void Init();
  static void Terminate();

  void ContentStarted() override { Clear(); }
  // No song cache yet: every content is mounted and read.
  bool ContentDiscovered(Symbol) override { return false; }
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol content) override;
  const char* ContentPattern() override { return "songs.dta"; }
  const char* ContentDir() override { return "songs"; }
  const char* ContentDirAlt() override { return "songs"; }

  // The short names of the songs found by the last refresh, in load order.
  const std::vector<Symbol>& Songs() const { return mSongs; }
  // The song's entry in its list, or null when no list brought it.
  DataArray* SongEntry(Symbol song) const;
  // The entry's "song" block: the chart's and stream's names, the tracks and the audio's mix.
  DataArray* SongAudioData(Symbol song) const;
  // The song's chart file; the empty text for a song without an entry.
  const char* MidiFile(Symbol song) const;
  // The index of the instrument's track in the song block's "tracks"; -1 when none.
  int TrackNumOfInstrument(Symbol song, Symbol instrument) const;
  // The part is not "none" and its rank in the song is not 0 (a song or rank list unknown ranks
  // every part 1).
  bool PartPlaysInSong(Symbol song, Symbol part) const;

 private:
  void Clear();

  std::vector<Symbol> mSongs;
  std::vector<DataArray*> mEntries;  // one reference each, in the order of mSongs
  std::vector<String> mFiles;        // the lists read by this refresh
};

extern SongMgr* TheSongMgr;

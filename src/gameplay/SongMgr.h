// SongMgr: the song library. Until it is built, it takes the song lists of the game's data and of
// every downloaded content from the content manager and keeps the short names they bring.
#pragma once

#include <vector>

#include "platform/ContentMgr.h"

class SongMgr : public ContentMgr::Callback {
 public:
  ~SongMgr() override {}
  // Registers with the content manager and starts a refresh.
  virtual void Init();

  void ContentStarted() override { mSongs.clear(); }
  // No song cache yet: every content is mounted and read.
  bool ContentDiscovered(Symbol) override { return false; }
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol content) override;
  const char* ContentPattern() override { return "songs.dta"; }
  const char* ContentDir() override { return "songs"; }
  const char* ContentDirAlt() override { return "songs"; }

  // The short names of the songs found by the last refresh, in load order.
  const std::vector<Symbol>& Songs() const { return mSongs; }

 private:
  std::vector<Symbol> mSongs;
};

extern SongMgr* TheSongMgr;

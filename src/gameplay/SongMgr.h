// SongMgr: the song library.
#pragma once

class SongMgr {
 public:
  virtual ~SongMgr() {}
  virtual void Init();
};

extern SongMgr* TheSongMgr;

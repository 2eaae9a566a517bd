// SongMgr: an empty library until the song library is built.
#include "gameplay/SongMgr.h"

#include "util/ServiceLog.h"

namespace {
SongMgr gSongMgr;
}

SongMgr* TheSongMgr = &gSongMgr;

void SongMgr::Init() { ServiceLog("SongMgr::Init"); }

// SongRecord, least form: song selection's snapshot of one song of the library. Only its short
// name and its album's name exist so far; the rest (ranks, tiers, release date, whether it can be
// picked) come with song selection.
#pragma once

#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class SongRecord : public Cvn::Object {
  OBJ_CLASS(SongRecord)

  SongRecord() {}
  SongRecord(Symbol shortName, const char* album) : mShortName(shortName), mAlbumName(album ? album : "") {}

  Symbol ShortName() const { return mShortName; }
  // Empty when the song names no album.
  const char* AlbumName() const { return mAlbumName.c_str(); }

 private:
  Symbol mShortName;
  String mAlbumName;
};

// SongRecord: song selection's snapshot of one song of the library, made each time song
// selection is entered and never updated: what the sort trees group and order by (rank and tier
// per part, release date, album, the disc or download icon, vocal parts) and whether the song can
// be picked now (playable by the roster, a supported version, shared in the session).
#pragma once

#include <map>

#include "platform/DateTime.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class DataArray;

class SongRecord : public Cvn::Object {
  OBJ_CLASS(SongRecord)

  SongRecord() {}
  // From the song's library entry (its first element the short name); reads the current
  // performer, the band users and the game mode.
  explicit SongRecord(const DataArray* entry);
  // A record of only a name and an album, for the labels' tests.
  SongRecord(Symbol shortName, const char* album) : mShortName(shortName), mAlbumName(album ? album : "") {}

  Symbol ShortName() const { return mShortName; }
  // Empty when the song names no album.
  const char* AlbumName() const { return mAlbumName.c_str(); }
  const DateTime& DateReleased() const { return mDateReleased; }
  bool IsDownload() const { return mIsDownload; }
  bool IsUnplayable() const { return mUnplayable; }
  bool IsVersionSupported() const { return mVersionSupported; }
  // -1 for a single, and whenever the song names no album.
  int AlbumTrackNumber() const { return mAlbumTrackNum; }
  Symbol Icon() const { return mIcon; }
  int VocalParts() const { return mVocalParts; }
  bool IsShared() const { return mShared; }

  // 0.0 and 0 for a part the entry does not rank.
  float GetRank(Symbol part) const;
  int GetTier(Symbol part) const;
  // The blank image until the song is mounted or when the library has none; a downloaded
  // song's prepared image inside its content.
  String AlbumArtPath() const;

 private:
  Symbol mShortName;
  DateTime mDateReleased{1900, 1, 0, 0, 0, 0};
  bool mIsDownload = false;
  bool mUnplayable = false;
  bool mVersionSupported = true;
  String mAlbumName;
  int mAlbumTrackNum = -1;
  Symbol mIcon;
  int mVocalParts = 0;
  std::map<Symbol, float> mRanks;
  std::map<Symbol, int> mTiers;
  bool mShared = true;
};

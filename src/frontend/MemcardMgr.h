// MemcardMgr: the game's save file (a 32-bit version in the clear, then its records, every
// multi-byte value little-endian). Until options and profiles are saved, the part the song
// library asks for: its cache of downloaded songs is the file's last record, written with every
// save and read for each version the loader accepts.
#pragma once

#include "util/FixedSizeSaveable.h"

class BinStream;

class MemcardMgr {
 public:
  static constexpr int kSaveVersion = 47;
  static constexpr int kOldestVersion = 41;

  // The last record: the song library's cached song info.
  void SaveLastRecord(BinStream& s);
  // False (nothing read) for a version the loader does not accept.
  bool LoadLastRecord(BinStream& s, int version);

  // The version records are read with: the version of the file being (or last) loaded, the
  // current one before any load.
  int GetSaveVersion() const { return FixedSizeSaveable::LoadVersion(); }
  void SetSaveVersion(int version) { FixedSizeSaveable::SetLoadVersion(version); }
};

extern MemcardMgr TheMemcardMgr;

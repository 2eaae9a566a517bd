// Fuzz target for what reaches the song library from outside: the plan byte's low two bits pick a
// downloaded content's song list (text, read as outside data), the game's own list, a saved song
// cache record (the binary form, little-endian) or a list of downloadable songs (.dtz; with plan
// bit 2 the rest is what the deflated data holds, deflated here with its true size). The cache is
// converted and asked for a content, the refresh's end cuts the tiers, every query runs on every
// song, and the cache is saved and read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gameplay/WiiSongMgr.h"
#include "platform/DateTime.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"
#include "util/Compress.h"
#include "util/MemStream.h"

namespace {
constexpr int kMaxBytes = 1 << 20;

DataArray* Config() {
  static DataArray* sConfig =
      DataReadString("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (a (band t_a)) (b (band t_b)) (c (band t_c))))");
  return sConfig;
}

void Query(WiiSongMgr& lib, Symbol s) {
  static const Symbol kParts[] = {"band", "guitar", "bass", "drum", "vocals", "none"};
  float start = 0, end = 0;
  DateTime date;
  const DataArray* entry = lib.Data(s);
  lib.SongAudioData(s);
  lib.MidiFile(s);
  lib.SongFilePath(s, ".bik");
  lib.SongDirPath(s);
  lib.GetAlbumArtPath(s);
  lib.SongName(s);
  lib.SongPreviewTimes(s, start, end);
  lib.GetSongGuidePitchVolume(s);
  lib.TuningOffset(s);
  lib.SongScrollSpeed(s);
  lib.Bank(s);
  lib.Venue(s);
  lib.DateReleased(s, date);
  lib.DateRecorded(s, date);
  lib.MuteWinCues(s);
  lib.Tri_Frame(s);
  lib.TrackNumOfInstrument(s, "guitar");
  lib.GetNumVocalParts(s, entry);
  lib.HasVocalHarmony(s, entry);
  for (Symbol p : kParts) {
    lib.PartPlaysInSong(s, p, entry);
    lib.RankTier(s, p);
  }
  lib.CheckVersion(s, entry);
  lib.IsPrivate(s, entry);
  lib.IsBonus(s, entry);
  lib.IsOnDisc(s, entry);
  lib.IsUnlocked(s);
  lib.IsSongShared(s, entry);
  lib.IsInMedley(s, lib.Song(0));
  lib.IsSinger(s, "female", entry);
  lib.IsSongType(s, "rock", entry);
  lib.GetNumSoundCategoryEntries(s, "loading_sounds", entry);
  lib.GetSoundCategoryEntry(s, "loading_sounds", 0, entry);
  lib.ContentName(s);
  lib.GetSongIDFromShortName(s);
  lib.GetShortNameFromSongID(lib.GetSongIDFromShortName(s));
  DataArrayPtr missing;
  lib.FindMissingParts(s, missing.Ptr());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1 || size > size_t(kMaxBytes)) return 0;
  DataArray* saved = SystemConfig();
  if (saved) saved->AddRef();
  SetSystemConfig(Config());
  WiiSongMgr& lib = *static_cast<WiiSongMgr*>(TheSongMgr);
  lib.Init();
  const char* rest = reinterpret_cast<const char*>(data + 1);
  int n = int(size - 1);
  switch (data[0] & 3) {
    case 0:
    case 1: {
      bool own = (data[0] & 3) == 1;
      if (DataArray* songs = DataReadBuffer(rest, n, "dlc/content/songs/songs.dta", kDataReadDataOnly)) {
        lib.CacheSongData(songs, own ? kContentLocRoot : kContentLocFlash, own ? "." : "HOST/001");
        lib.AddSongData(songs, ".", own ? kContentLocRoot : kContentLocFlash);
        songs->Release();
      }
      break;
    }
    case 2: {
      BufStream s(const_cast<char*>(rest), n, true);
      lib.LoadCachedSongInfo(s);
      break;
    }
    default: {
      if (!(data[0] & 4)) {
        lib.ReadContentList(rest, n);
        break;
      }
      std::vector<char> dtz(size_t(CompressBound(n)) + 4);
      int packed = int(dtz.size()) - 4;
      if (!CompressMem(rest, n, dtz.data(), packed)) break;
      for (int i = 0; i < 4; i++) dtz[size_t(packed + i)] = char((uint32_t(n) >> (8 * i)) & 0xFF);
      lib.ReadContentList(dtz.data(), packed + 4);
      break;
    }
  }
  lib.InitCachedSongs();
  lib.ContentDiscovered("HOST/001");
  lib.ContentDone();
  for (int i = 0; i < lib.NumSongs(); i++) Query(lib, lib.Song(i));
  MemStream out(true);
  lib.SaveCachedSongInfo(out);
  out.Seek(0, BinStream::kSeekBegin);
  lib.LoadCachedSongInfo(out);
  lib.ContentStarted();
  lib.ContentDone();
  lib.Terminate();
  SetSystemConfig(saved);
  if (saved) saved->Release();
  return 0;
}

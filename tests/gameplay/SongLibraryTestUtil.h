// The song library (TheSongMgr, the console's) started on a configuration of its own, and song
// lists handed to it as the content manager hands over a loaded "songs.dta": the game's own data
// (content ".", location 2) or a downloaded content's, read as outside data.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/SongMgrServices.h"
#include "gameplay/WiiSongMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"

inline constexpr const char* kSongLibraryConfig =
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)\n"
    "(song_mgr (alt_dir \"songs\"))\n"
    "(song_groupings (rank (t1 (band tier_1)) (t2 (band tier_2)) (t3 (band tier_3)) (t4 (band tier_4))"
    " (t5 (band tier_5))))\n";

// The songs' short names, for comparing lists.
inline std::vector<std::string> SongNames(const std::vector<Symbol>& songs) {
  std::vector<std::string> names;
  for (Symbol s : songs) names.push_back(s.Str());
  return names;
}

class SongLibraryTest : public testing::Test {
 protected:
  explicit SongLibraryTest(const char* config = kSongLibraryConfig) : mConfig(config) {}
  void SetUp() override { Lib().Init(); }
  void TearDown() override {
    // The rank tiers and the shared songs outlive the library's end: an empty refresh resets them.
    Lib().ContentStarted();
    Lib().ContentDone();
    Lib().Terminate();
    TheSongMgrServices = SongMgrServices();
  }

  static WiiSongMgr& Lib() { return *static_cast<WiiSongMgr*>(TheSongMgr); }

  // One list as a refresh delivers it: cached and converted when downloaded, then added. The
  // number of songs added.
  static int Load(const std::string& text, const char* content = ".", ContentLocT location = kContentLocRoot) {
    DataArray* songs = DataReadString(text.c_str(), kDataReadDataOnly);
    if (!songs) return -1;
    Lib().CacheSongData(songs, location, Symbol(content));
    int added = Lib().AddSongData(songs, ".", location);
    songs->Release();
    return added;
  }

  static std::vector<std::string> LibrarySongs() {
    std::vector<std::string> names;
    for (int i = 0; i < Lib().NumSongs(); i++) names.push_back(Lib().Song(i).Str());
    return names;
  }

  ScopedConfig mConfig;
};

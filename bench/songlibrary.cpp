// The song library at the jukebox's size: a refresh of 2,000 songs (the entries added, the name
// and id maps built, the five parts' rank tiers cut), and a lookup by short name and by id.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gameplay/WiiSongMgr.h"
#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"

namespace {
constexpr int kSongs = SongMgr::kJukeboxSize;

// 2,000 entries as a song list has them: id, name, audio block with tracks, ranks of every part.
DataArray* SongList() {
  static DataArray* sList = [] {
    SeedRand(7);
    std::string text;
    for (int i = 0; i < kSongs; i++) {
      std::string n = "song_" + std::to_string(i);
      text += "(" + n + " (song_id " + std::to_string(i + 1) + ") (name \"Song " + std::to_string(i) + "\")" +
              " (song (name \"songs/" + n + "/" + n + "\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5)))"
              " (vocal_parts 1))";
      text += " (rank";
      for (const char* part : {"band", "guitar", "bass", "drum", "vocals"}) {
        text += std::string(" (") + part + " " + std::to_string(RandomInt(0, 7)) + ")";
      }
      text += ") (version 1) (venue brix))";
    }
    return DataReadString(text.c_str());
  }();
  return sList;
}

class Library {
 public:
  Library()
      : mConfig("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (a (band a)) (b (band b)) (c (band c))"
                " (d (band d)) (e (band e))))") {
    TheSongMgr->Init();
  }
  ~Library() { TheSongMgr->Terminate(); }
  void Refresh() {
    TheSongMgr->ContentStarted();
    TheSongMgr->AddSongData(SongList(), ".", kContentLocRoot);
    TheSongMgr->ContentDone();
  }

 private:
  ScopedConfig mConfig;
};

void BM_RefreshOf2000Songs(benchmark::State& state) {
  Library lib;
  for (auto _ : state) lib.Refresh();
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_RefreshOf2000Songs)->Unit(benchmark::kMillisecond);

void BM_LookupByName(benchmark::State& state) {
  Library lib;
  lib.Refresh();
  std::vector<Symbol> names;
  for (int i = 0; i < kSongs; i++) names.push_back(TheSongMgr->Song(i));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TheSongMgr->GetSongIDFromShortName(names[i]));
    i = (i + 997) % names.size();
  }
}
BENCHMARK(BM_LookupByName);

void BM_LookupById(benchmark::State& state) {
  Library lib;
  lib.Refresh();
  int id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TheSongMgr->GetShortNameFromSongID(id));
    id = (id + 997) % kSongs + 1;
  }
}
BENCHMARK(BM_LookupById);
}  // namespace

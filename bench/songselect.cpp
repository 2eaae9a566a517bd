// Song selection over the jukebox's 2,000 songs: entering (the records made and the five sorts'
// trees built), changing the sort, and rebuilding the current sort's rows. Aims: entering at most
// 30 ms, a sort change and a rebuild of the rows at most 5 ms each.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"

namespace {
// Fills the song library with generated entries and times the song sort manager working over them.
// SongList writes the entries as script text, and Selection loads them into the library and then
// starts the sort manager, so each benchmark begins with both ready. That set-up happens before
// the timed loop and is undone when the benchmark function returns.
constexpr int kSongs = SongMgr::kJukeboxSize;

std::string SongList() {
  // A fixed seed gives the same initials, vocal parts and ranks on every run, so timings can be
  // compared.
  SeedRand(11);
  const char* albums[] = {"Night Shift", "Paper Crowns", "Iron Tide", "Glass Hours"};
  const char* venues[] = {"brix", "foundry", "velvet_room"};
  std::string text;
  for (int i = 0; i < kSongs; i++) {
    std::string n = "song_" + std::to_string(i);
    text += "(" + n + " (song_id " + std::to_string(i + 1) + ") (name \"" + char('A' + RandomInt(0, 26)) + "ong " +
            std::to_string(i) + "\") (song (name \"songs/" + n + "/" + n + "\") (vocal_parts " +
            std::to_string(RandomInt(1, 4)) + ")) (rank";
    for (const char* part : {"band", "guitar", "bass", "drum", "vocals"}) {
      text += std::string(" (") + part + " " + std::to_string(RandomInt(1, 7)) + ")";
    }
    text += ")";
    // Every third song has album fields: song 9 gets albums[1] and track 10, while song 10 has
    // neither field.
    if (i % 3 == 0) {
      text += std::string(" (album_name \"") + albums[i % 4] + "\") (album_track_number " + std::to_string(i % 12 + 1) + ")";
    }
    text += " (date_released \"20" + std::to_string(10 + i % 15) + "-01-01\") (venue " + venues[i % 3] + ") (version 1))";
  }
  return text;
}

class Selection {
 public:
  Selection()
      : mConfig("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (a (band a)) (b (band b)) (c (band c))"
                " (d (band d)) (e (band e)))) (song_select (alpha_shortcuts 123 A B C D E F G H I J K L M N O P Q R S"
                " T U V W X Y Z)) (venues brix foundry velvet_room)") {
    // The configuration is already in place here, because mConfig is constructed before this body
    // runs.
    TheSongMgr->Init();
    DataArray* songs = DataReadString(SongList().c_str());
    TheSongMgr->ContentStarted();
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    TheSongMgr->ContentDone();
    songs->Release();
    SongSortMgr::Init();
  }
  ~Selection() {
    // The sort manager goes before the library it was started after; mConfig is destroyed last,
    // once this body ends.
    SongSortMgr::Terminate();
    TheSongMgr->Terminate();
  }

 private:
  ScopedConfig mConfig;
};

void BM_EnterSongSelectionOf2000Songs(benchmark::State& state) {
  Selection sel;
  for (auto _ : state) {
    // Both calls are timed, so the figure covers leaving as well as entering.
    TheSongSortMgr->OnEnter();
    TheSongSortMgr->OnExit();
  }
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_EnterSongSelectionOf2000Songs)->Unit(benchmark::kMillisecond);

void BM_ChangeSortOf2000Songs(benchmark::State& state) {
  Selection sel;
  TheSongSortMgr->OnEnter();
  int i = 0;
  // Asks for sorts 1, 2, 3, 4, 0 and round again, so no two calls in a row name the same one.
  for (auto _ : state) TheSongSortMgr->SetSort(++i % 5);
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_ChangeSortOf2000Songs)->Unit(benchmark::kMillisecond);

void BM_BuildSongListOf2000Songs(benchmark::State& state) {
  Selection sel;
  TheSongSortMgr->OnEnter();
  for (auto _ : state) TheSongSortMgr->GetCurrentSort()->BuildSongList();
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_BuildSongListOf2000Songs)->Unit(benchmark::kMillisecond);
}  // namespace

// Save records: a full profile's song status (2,000 songs) saved into and loaded from a memory
// stream in the save file's order, as a save or a load does it before the file moves.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/SongStatusMgr.h"
#include "gameplay/SongMgr.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {
void Fill(FrontEndSongStatusMgr& songs) {
  for (int id = 1; id <= FrontEndSongStatusMgr::kMaxSongs; id++) {
    for (int t = 0; t < kNumScoreTypes; t++) songs.UpdateSong(id, ScoreType(t), id * 10 + t, t % 4, 1 + t % 4, 3, true);
  }
}

void BM_SongStatusSave2000(benchmark::State& state) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  Fill(songs);
  std::vector<char> buf(size_t(FrontEndSongStatusMgr::SaveSize(47)));
  for (auto _ : state) {
    BufStream s(buf.data(), int(buf.size()), true);
    songs.Save(s);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_SongStatusSave2000)->Unit(benchmark::kMillisecond);

void BM_SongStatusLoad2000(benchmark::State& state) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  Fill(songs);
  MemStream saved(true);
  songs.Save(saved);
  std::vector<char> buf(saved.Buffer(), saved.Buffer() + saved.BufferSize());
  for (auto _ : state) {
    FrontEndSongStatusMgr back(nullptr, TheSongMgr);
    BufStream s(buf.data(), int(buf.size()), true);
    benchmark::DoNotOptimize(back.Read(s, 47));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_SongStatusLoad2000)->Unit(benchmark::kMillisecond);
}  // namespace

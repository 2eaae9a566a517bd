// The back end's leaderboard page around a player: one song's board of 1,000,000 scores, the
// player's rank and the ten rows around it, as the service answers a board asked for a player.
// Aim: at most 5 ms a query.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "backend/BackendStore.h"

namespace {

constexpr int kScores = 1000000;

class Board {
 public:
  Board() {
    std::mt19937_64 rng(std::random_device{}());
    mFolder = std::filesystem::temp_directory_path() / ("zora_bench_board_" + std::to_string(rng()));
    std::filesystem::create_directories(mFolder);
    std::string why;
    if (!mStore.Open((mFolder / "backend.db").string(), why)) return;
    std::mt19937 scores(11);
    mStore.Begin();
    for (int i = 0; i < kScores; i++) {
      uint32_t pid = mStore.CreateAccount("p" + std::to_string(i), uint64_t(i));
      mStore.RecordScore(pid, 2, "song1", scores() % 2000000, 2, 1, 0);
      if (i == 0) mFirst = pid;
    }
    mOk = mStore.Commit() && mStore.BoardSize(2, "song1") == uint32_t(kScores);
  }
  ~Board() {
    mStore.Close();
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }
  bool Ok() const { return mOk; }
  BackendStore& Store() { return mStore; }
  uint32_t FirstPid() const { return mFirst; }

 private:
  std::filesystem::path mFolder;
  BackendStore mStore;
  uint32_t mFirst = 0;
  bool mOk = false;
};

void BM_PageAroundPlayer(benchmark::State& state) {
  static Board board;
  if (!board.Ok()) {
    state.SkipWithError("the board was not stored");
    return;
  }
  std::mt19937 rng(3);
  size_t rows = 0;
  for (auto _ : state) {
    uint32_t pid = board.FirstPid() + rng() % kScores;
    uint32_t rank = board.Store().RankOf(pid, 2, "song1");
    uint32_t first = rank > 5 ? rank - 5 : 1;
    auto page = board.Store().RankRange(2, "song1", first, first + 9);
    rows += page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["rows_per_query"] = state.iterations() ? double(rows) / double(state.iterations()) : 0;
}
BENCHMARK(BM_PageAroundPlayer)->Unit(benchmark::kMicrosecond);

}  // namespace

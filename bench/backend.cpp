// The online back end under load: 8 consoles on loopback, each logged in over its own link, send
// 125 score submissions and 125 leaderboard pages one after the other (1,000 of each in all).
// Aims: at least 5,000 calls a second, and each call's latency at the 99th percentile at most
// 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/SkyhallProtocols.h"
#include "sdk/netkit/BackEnd.h"
#include "support/BackendProcess.h"

namespace {

// One pump thread dispatches the scheduler for all the links, while a thread for each console
// makes a call, waits for it, and makes the next. The logins happen one by one before anything is
// timed. Each console writes latencies to its own vector, merged after the threads join, so only
// the failure count needs to be atomic.
constexpr int kConsoles = 8, kCallsEach = 125;

using Clock = std::chrono::steady_clock;

// Needs both a finished wait and the success state, so a call that ends in an error counts as
// failed.
bool WaitFor(netkit::CallContext& ctx) {
  return ctx.Wait(5000) && ctx.GetState() == netkit::CallContext::kCallSuccess;
}

void BM_BackendScoresAndPages(benchmark::State& state) {
  BackendProcess backend;
  if (!backend.Running()) {
    state.SkipWithError("the back end did not start");
    return;
  }
  std::vector<std::unique_ptr<netkit::BackEnd>> links;
  std::vector<uint32_t> pids;
  std::atomic<bool> stop{false};
  for (int i = 0; i < kConsoles; i++) links.push_back(std::make_unique<netkit::BackEnd>());
  std::thread pump([&] {
    while (!stop.load()) {
      netkit::Scheduler::GetInstance()->Dispatch(2, 0);
      netkit::Scheduler::GetInstance()->WaitForTraffic(1);
    }
  });
  for (int i = 0; i < kConsoles; i++) {
    netkit::CallContext ctx;
    netkit::Credentials c;
    links[size_t(i)]->Login(&ctx, "bench" + std::to_string(i), "127.0.0.1", uint16_t(backend.Port()), "testaccess42",
                            "guestpass77", uint64_t(1000 + i), &c);
    if (!WaitFor(ctx)) {
      state.SkipWithError("a console did not log in");
      // The pump must be stopped and joined on this path too: destroying a std::thread that is
      // still joinable ends the process.
      stop = true;
      pump.join();
      return;
    }
    pids.push_back(c.principalId);
  }
  std::vector<double> latencies;
  double seconds = 0;
  int64_t calls = 0;
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<std::vector<double>> each(kConsoles);
    auto start = Clock::now();
    std::vector<std::thread> consoles;
    for (int i = 0; i < kConsoles; i++) {
      // i is captured by value, since the loop moves on while the thread runs.
      consoles.emplace_back([&, i] {
        TWScoresClient scores(links[size_t(i)].get());
        TWLeaderboardsClient boards(links[size_t(i)].get());
        std::string rank;
        TWLeaderboardsClient::Rows rows;
        for (int n = 0; n < kCallsEach; n++) {
          netkit::CallContext a, b;
          auto t0 = Clock::now();
          // Ten songs shared by all consoles, with scores that differ between them: console 3 at n
          // = 12 sends 1203 for song2.
          scores.CallRecordSoloScore(&a, {pids[size_t(i)]}, 0, "song" + std::to_string(n % 10), uint32_t(n * 100 + i),
                                     0, 2, 1, false, true, &rank);
          if (!WaitFor(a)) failed++;
          auto t1 = Clock::now();
          boards.CallGetSoloHighScoresByRankRange(&b, 0, "song" + std::to_string(n % 10), 1, 10, &rows);
          if (!WaitFor(b)) failed++;
          auto t2 = Clock::now();
          each[size_t(i)].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
          each[size_t(i)].push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
      });
    }
    for (std::thread& t : consoles) t.join();
    // Wall time from before the first thread starts to the last join, so the rate is that of all
    // consoles together.
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& v : each) latencies.insert(latencies.end(), v.begin(), v.end());
    calls += int64_t(kConsoles) * kCallsEach * 2;
  }
  // The pump ends before the links are destroyed, so no dispatch runs during their destruction.
  stop = true;
  pump.join();
  links.clear();
  if (failed.load()) state.SkipWithError("calls failed");
  std::sort(latencies.begin(), latencies.end());
  state.counters["calls_per_s"] = seconds > 0 ? double(calls) / seconds : 0;
  // Three iterations of 2,000 calls give 6,000 samples, so this reads index 5940, with 59 samples
  // after it.
  state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  state.counters["p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
}
// Real time, because the main thread mostly sleeps in join() and its CPU time would say little.
BENCHMARK(BM_BackendScoresAndPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

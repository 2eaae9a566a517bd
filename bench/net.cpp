// Online play's costs: the network thread's dispatch pass with nothing to do, and the round trip
// of a reliable game message of 64 bytes to another console in another process (net_peer) over
// loopback and back, message to message.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gameplay/BandUserMgr.h"
#include "online/DataArrayMsg.h"
#include "online/Net.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "sdk/netkit/NetKit.h"
#include "online/NetConsole.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

extern char** environ;

namespace {

// A station in a session of its own: nothing arrives, nothing is due.
void BM_DispatchIdle(benchmark::State& state) {
  netkit::Kit kit(netkit::KitSettings{});
  if (!kit.CreateSession()) {
    state.SkipWithError("the session did not open");
    return;
  }
  netkit::Scheduler* scheduler = netkit::Scheduler::GetInstance();
  for (auto _ : state) scheduler->Dispatch(2, 0);
}
BENCHMARK(BM_DispatchIdle);

int gPongs = 0;
DataNode NetBenchPong(DataArray*) {
  gPongs++;
  return DataNode(0);
}

void BM_ReliableRoundTrip64(benchmark::State& state) {
  ScopedConfig config(kNetTestConfig);
  GameplayNetMsgsInit();
  DataRegisterFunc("net_test_note", NetBenchPong);
  BandUserMgrInit();
  TheNet.Init();
  netkit::Kit* kit = TheNetMessenger.GetKit();
  pid_t peer = 0;
  uint32_t station = 0;
  auto pollUntil = [&](auto done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) TheNet.Poll();
    return done();
  };
  std::string url;
  if (kit->CreateSession()) url = kit->GetLocalURL();
  const char* argv[] = {ZORA_NET_PEER, url.c_str(), "120", nullptr};
  if (url.empty() || posix_spawn(&peer, ZORA_NET_PEER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
      !pollUntil([&] { return kit->GetStations().size() == 2; })) {
    state.SkipWithError("the peer did not join");
  } else {
    for (const netkit::StationInfo& s : kit->GetStations()) {
      if (!s.local) station = s.id;
    }
    // The peer runs net_echo and sends its argument back, which runs here. The text pads the
    // message to 64 bytes as it goes out: its code, its length and the array.
    std::string pad = "x";
    DataArrayMsg ask;
    for (;;) {
      DataArray* a = DataReadString(("(net_echo (net_test_note \"" + pad + "\"))").c_str());
      ask = DataArrayMsg(a->Array(0));
      a->Release();
      if (1 + 4 + ask.mBytes.size() >= 64) break;
      pad += "x";
    }
    state.counters["bytes"] = double(1 + 4 + ask.mBytes.size());
    std::vector<double> us;
    for (auto _ : state) {
      int want = gPongs + 1;
      auto t0 = std::chrono::steady_clock::now();
      TheNetMessenger.DeliverMsg(station, ask, kReliablePacket);
      if (!pollUntil([&] { return gPongs >= want; })) {
        state.SkipWithError("no answer");
        break;
      }
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!us.empty()) {
      std::sort(us.begin(), us.end());
      state.counters["median_us"] = us[us.size() / 2];
      state.counters["p90_us"] = us[us.size() * 9 / 10];
    }
    PlayerGameplayMsg bye(nullptr, kBye, 0, 0, 0);
    TheNetMessenger.DeliverMsg(station, bye, kReliablePacket);
  }
  if (peer > 0) {
    int status = 0;
    if (!pollUntil([&] { return waitpid(peer, &status, WNOHANG) == peer; })) {
      kill(peer, SIGKILL);
      waitpid(peer, &status, 0);
    }
  }
  TheNet.Terminate();
  BandUserMgrTerminate();
}
BENCHMARK(BM_ReliableRoundTrip64)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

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
#include "online/MessageBroker.h"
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

// The transport's own floor, for comparison: two stations of this process, one thread
// dispatching both, a 64-byte reliable call there and back (no network thread, no messenger).
int gEchoes = 0;
class EchoClass : public netkit::DOClass {
 public:
  EchoClass() : DOClass("BenchEcho") { mEcho = AddMethod("Echo"); }
  netkit::DuplicatedObject* Create() override { return new netkit::DuplicatedObject; }
  void Delete(netkit::DuplicatedObject* obj) override { delete obj; }
  bool DispatchRMCCall(netkit::DuplicatedObject* obj, uint16_t method, netkit::KitReader& args,
                       uint32_t caller) override {
    uint8_t hops = 0;
    args.U8(hops);
    gEchoes++;
    if (hops > 0) {
      std::vector<uint8_t> back(64, 0);
      back[0] = uint8_t(hops - 1);
      obj->GetKit()->CallOneWay(caller, GetClassID(), mEcho, back.data(), back.size(), netkit::Kit::kCallReliable);
    }
    return true;
  }
  uint16_t mEcho;
};

void BM_KitRoundTripInProcess(benchmark::State& state) {
  static EchoClass sClass;
  // Declared after the game's classes, whose ids the other process's must match.
  TheGameDeclarations.Register();
  netkit::InitDOClasses();
  netkit::DeclareClass(sClass);
  netkit::KitSettings settings;
  netkit::Kit a(settings), b(settings);
  auto factory = [](netkit::Kit& k) { k.CreateWellKnown(sClass); };
  a.SetWellKnownFactory(factory);
  b.SetWellKnownFactory(factory);
  netkit::Scheduler* scheduler = nullptr;
  netkit::CallContext joined;
  if (a.CreateSession() && b.JoinSession(&joined, {a.GetLocalURL()})) scheduler = netkit::Scheduler::GetInstance();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (scheduler && joined.GetState() == netkit::CallContext::kCallInProgress && std::chrono::steady_clock::now() < end) {
    scheduler->Dispatch(2, 0);
  }
  if (joined.GetState() != netkit::CallContext::kCallSuccess) {
    state.SkipWithError("the second station did not join");
    return;
  }
  std::vector<uint8_t> ping(64, 0);
  ping[0] = 1;
  for (auto _ : state) {
    int want = gEchoes + 2;
    a.CallOneWay(b.GetLocalStationID(), sClass.GetClassID(), sClass.mEcho, ping.data(), ping.size(),
                 netkit::Kit::kCallReliable);
    while (gEchoes < want) scheduler->Dispatch(2, 0);
  }
}
BENCHMARK(BM_KitRoundTripInProcess)->Unit(benchmark::kMicrosecond);

int gPongs = 0;
DataNode NetBenchPong(DataArray*) {
  gPongs++;
  return DataNode(0);
}

// Round trips with another console in another process (net_peer) over loopback: send asks
// once, answered tells how many answers have come; the median and 90th percentile in µs.
template <class Send, class Answered>
void PeerRoundTrips(benchmark::State& state, Send send, Answered answered) {
  ScopedConfig config(kNetTestConfig);
  GameplayNetMsgsInit();
  DataRegisterFunc("net_note", NetBenchPong);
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
    std::vector<double> us;
    for (auto _ : state) {
      int want = answered() + 1;
      auto t0 = std::chrono::steady_clock::now();
      send(station);
      if (!pollUntil([&] { return answered() >= want; })) {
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

void BM_ReliableRoundTrip64(benchmark::State& state) {
  // The peer runs net_echo and sends its argument back, which runs here. The text pads the
  // message to 64 bytes as it goes out: its code, its length and the array.
  DataArray* a = DataReadString("(net_echo (net_note \"xyz\"))");
  DataArrayMsg ask(a->Array(0));
  a->Release();
  state.counters["bytes"] = double(1 + 4 + ask.mBytes.size());
  PeerRoundTrips(
      state, [&](uint32_t station) { TheNetMessenger.DeliverMsg(station, ask, kReliablePacket); },
      [] { return gPongs; });
}
BENCHMARK(BM_ReliableRoundTrip64)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A player's gem hit to another console and back: the gameplay message (reliable, as hits go)
// handed to the messenger, delivered, dispatched to the other console's delegator, which answers
// with the same, dispatched here. Half of it is the hit's way to the other console; the copy
// shows it in the first frame after it arrives, so a hit is shown within that and one frame.
void BM_GemHitToAnotherConsole(benchmark::State& state) {
  NetTestDelegator delegator;
  PlayerGameplayMsg hit(nullptr, kAskReliable, 12, 3400, 800);
  auto answers = [&] {
    int n = 0;
    for (const NetTestSeen& s : delegator.mSeen) n += s.opcode == kAnswerReliable;
    return n;
  };
  PeerRoundTrips(
      state, [&](uint32_t station) { TheNetMessenger.DeliverMsg(station, hit, kReliablePacket); }, answers);
  const double frameUs = 1e6 / 60;
  if (state.counters.count("median_us")) {
    state.counters["shown_within_frames"] = state.counters["median_us"] / 2 / frameUs + 1;
    state.counters["shown_within_frames_p90"] = state.counters["p90_us"] / 2 / frameUs + 1;
  }
}
BENCHMARK(BM_GemHitToAnotherConsole)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

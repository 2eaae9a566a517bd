// The session kit alone: stations of one process over loopback, joined by URL, with their clocks,
// their calls, their departures and the emulation devices.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/netkit/NetKit.h"
#include "sdk/os/OS.h"

using namespace netkit;

namespace {

struct Call {
  uint32_t caller;
  std::string bytes;
};

// A well-known object that keeps every call of its one method.
class Recorder : public DuplicatedObject {
 public:
  std::vector<Call> mCalls;
};

class RecorderClass : public DOClass {
 public:
  RecorderClass() : DOClass("Recorder") { mNote = AddMethod("Note"); }
  DuplicatedObject* Create() override { return new Recorder; }
  void Delete(DuplicatedObject* obj) override { delete obj; }
  bool DispatchRMCCall(DuplicatedObject* obj, uint16_t method, KitReader& args, uint32_t caller) override {
    if (method != mNote) return false;
    static_cast<Recorder*>(obj)->mCalls.push_back(
        Call{caller, std::string(reinterpret_cast<const char*>(args.Here()), args.Left())});
    return true;
  }
  uint16_t mNote;
};

RecorderClass& Recorders() {
  static RecorderClass sClass;
  DeclareClass(sClass);
  return sClass;
}

void MakeRecorder(Kit& kit) { kit.CreateWellKnown(Recorders()); }

Recorder* RecorderOf(Kit& kit) { return static_cast<Recorder*>(kit.FindWellKnown(Recorders().GetClassID())); }

// Keeps the operations a station is told of.
class Ops : public OperationCallback {
 public:
  void CallMethod(const Operation& op) override { mSeen.push_back(op); }
  std::vector<Operation> mSeen;
};

constexpr uint32_t kSignature = 0x5A4F5241;

KitSettings Settings(uint32_t seed, int64_t skewUs = 0, uint32_t signature = kSignature) {
  KitSettings s;
  s.signature = signature;
  s.seed = seed;
  s.clockSkewUs = skewUs;
  s.connectionTimeoutMs = 400;
  s.maxSilenceMs = 50;
  return s;
}

// Dispatches until done says so, within a generous bound of real time.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Scheduler::GetInstance()->Dispatch(2, 0);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Scheduler::GetInstance()->WaitForTraffic(1);
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool Joined(CallContext& ctx) { return ctx.GetState() != CallContext::kCallInProgress; }

bool Send(Kit& from, uint32_t to, const std::string& bytes, uint8_t flags) {
  return from.CallOneWay(to, Recorders().GetClassID(), Recorders().mNote, reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size(), flags);
}

// A link of the transport's own making to a station, outside the kit: it connects with the
// kit's signature and then says and answers only what the test has it.
struct RawLink {
  explicit RawLink(uint16_t port) {
    host = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress to;
    to.host = htonl(INADDR_LOOPBACK);
    to.port = port;
    peer = host ? enet_host_connect(host, &to, 3, kSignature) : nullptr;
  }
  ~RawLink() {
    if (host) enet_host_destroy(host);
  }
  void Service() {
    ENetEvent e;
    while (host && enet_host_service(host, &e, 0) > 0) {
      connected |= e.type == ENET_EVENT_TYPE_CONNECT;
      dropped |= e.type == ENET_EVENT_TYPE_DISCONNECT;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
  }
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false, dropped = false;
};

class NetKitTest : public testing::Test {
 protected:
  // Three stations whose clocks lie hours apart; the second and third join the first by URL.
  void MakeSession(int count = 3) {
    const int64_t skews[] = {0, 3600LL * 1000000 + 123457, 7200LL * 1000000 - 654321};
    for (int i = 0; i < count; i++) {
      mKits.push_back(std::make_unique<Kit>(Settings(uint32_t(11 + i), skews[i])));
      mKits.back()->SetWellKnownFactory(MakeRecorder);
      mKits.back()->AddOperationCallback(&mOps[i]);
    }
    ASSERT_TRUE(mKits[0]->CreateSession());
    std::string url = mKits[0]->GetLocalURL();
    ASSERT_EQ(url.rfind("udp://127.0.0.1:", 0), 0u) << url;
    for (int i = 1; i < count; i++) {
      CallContext ctx;
      ASSERT_TRUE(mKits[size_t(i)]->JoinSession(&ctx, {url}));
      ASSERT_TRUE(PumpUntil([&] { return Joined(ctx); }));
      ASSERT_EQ(ctx.GetState(), CallContext::kCallSuccess) << std::hex << ctx.GetOutcome();
    }
    // Every station holds all the others.
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& k : mKits) {
        if (int(k->GetStations().size()) != count) return false;
      }
      return true;
    }));
  }

  Kit& K(int i) { return *mKits[size_t(i)]; }
  uint32_t Id(int i) { return K(i).GetLocalStationID(); }

  std::vector<std::unique_ptr<Kit>> mKits;
  Ops mOps[4];
};

TEST_F(NetKitTest, StationsJoinedByURLShareTheMasterAndAgreeOnTheSessionClock) {
  MakeSession();
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(K(i).InSession());
    EXPECT_EQ(K(i).GetMasterID(), Id(0));
    EXPECT_EQ(K(i).IsADuplicationMaster(), i == 0);
    EXPECT_NE(Id(i), 0u);
    EXPECT_LT(Id(i), 0x80000000u);
    EXPECT_TRUE(RecorderOf(K(i))) << "the session's well-known object is made on every station";
  }
  EXPECT_NE(Id(0), Id(1));
  EXPECT_NE(Id(1), Id(2));
  // The clocks lie an hour apart; after the first exchanges the stations read the master's.
  PumpFor(700);
  int64_t worst = 0;
  for (int attempt = 0; attempt < 5; attempt++) {
    // Read in quick succession; the least spread of a few readings leaves out a read cut by
    // the machine's other work.
    int64_t a = int64_t(K(0).GetSessionTime()), b = int64_t(K(1).GetSessionTime()),
            c = int64_t(K(2).GetSessionTime());
    int64_t spread = std::max({std::abs(a - b), std::abs(a - c), std::abs(b - c)});
    worst = attempt == 0 ? spread : std::min(worst, spread);
  }
  EXPECT_LE(worst, 2);
  // The master's clock is its own.
  EXPECT_GT(K(1).GetSessionTime() + 1000, K(0).GetSessionTime());
}

TEST_F(NetKitTest, ReliableCallsArriveCompleteAndInOrderThroughLossWhileUnreliableOnesMayBeLost) {
  MakeSession();
  // The receiver loses half of every datagram; the transport sends reliable ones again, given
  // the time to.
  K(1).SetConnectionTimeout(15000);
  K(2).SetConnectionTimeout(15000);
  K(2).GetInputEmulationDevice().SetDropProbability(0.5f);
  K(2).GetInputEmulationDevice().Activate();
  const int kCount = 120;
  for (int i = 0; i < kCount; i++) {
    // Some larger than a datagram, so they travel in fragments.
    std::string body = std::to_string(i) + ":" + std::string(size_t(i % 7 == 0 ? 3000 : i), char('a' + i % 26));
    ASSERT_TRUE(Send(K(1), Id(2), body, Kit::kCallReliable));
    ASSERT_TRUE(Send(K(1), Id(2), "u" + std::to_string(i), 0));
    // On the wire at once: the loss decides each pair apart, whatever the batching.
    Scheduler::GetInstance()->Dispatch(2, 0);
  }
  // The unreliable ones have met the loss for good; the lost reliable ones come with the
  // transport's next resend once the loss is off, where under loss it would back off longer and
  // longer on a slow machine.
  K(2).GetInputEmulationDevice().Deactivate();
  auto reliable = [&] {
    int n = 0;
    for (const Call& c : RecorderOf(K(2))->mCalls) n += c.bytes[0] != 'u';
    return n;
  };
  // Each call went out as it was made, so the unreliable ones that came did so before the last
  // reliable one.
  ASSERT_TRUE(PumpUntil([&] { return reliable() == kCount; })) << reliable() << (K(2).HasStation(Id(1)) ? "" : " gone");
  int next = 0, unreliable = 0;
  for (const Call& c : RecorderOf(K(2))->mCalls) {
    EXPECT_EQ(c.caller, Id(1)) << "the caller is the station of the connection";
    if (c.bytes[0] == 'u') {
      unreliable++;
      continue;
    }
    std::string want = std::to_string(next) + ":" + std::string(size_t(next % 7 == 0 ? 3000 : next), char('a' + next % 26));
    EXPECT_EQ(c.bytes, want);
    next++;
  }
  EXPECT_EQ(next, kCount);
  EXPECT_LT(unreliable, kCount) << "half the datagrams were lost, and nothing sends unreliable ones again";
  EXPECT_GT(unreliable, 0);
  EXPECT_EQ(K(2).GetInputEmulationDevice().GetDropProbability(), 0.5f) << "switching off keeps the values";
}

TEST_F(NetKitTest, ACallToThisStationRunsInTheNextDispatch) {
  MakeSession(1);
  ASSERT_TRUE(Send(K(0), Id(0), "self", Kit::kCallReliable));
  EXPECT_TRUE(RecorderOf(K(0))->mCalls.empty());
  Scheduler::GetInstance()->Dispatch(2, 0);
  ASSERT_EQ(RecorderOf(K(0))->mCalls.size(), 1u);
  EXPECT_EQ(RecorderOf(K(0))->mCalls[0].caller, Id(0));
  // Not to a station outside the session.
  EXPECT_FALSE(Send(K(0), Id(0) ^ 1, "nobody", Kit::kCallReliable));
}

TEST_F(NetKitTest, AStationKilledIsRemovedThenTheLowestRemainingIdBecomesMaster) {
  MakeSession();
  uint32_t master = Id(0), b = Id(1), c = Id(2);
  uint32_t lowest = std::min(b, c);
  mKits[0].reset();  // switched off: it tells nobody
  ASSERT_TRUE(PumpUntil([&] { return !K(1).HasStation(master) && !K(2).HasStation(master); }));
  for (int i : {1, 2}) {
    EXPECT_EQ(K(i).GetMasterID(), lowest);
    EXPECT_EQ(K(i).IsADuplicationMaster(), Id(i) == lowest);
    EXPECT_EQ(K(i).GetStations().size(), 2u);
    ASSERT_FALSE(mOps[i].mSeen.empty());
    EXPECT_EQ(mOps[i].mSeen[0].type, Operation::kRemoveFromStore);
    EXPECT_EQ(mOps[i].mSeen[0].station, master);
    if (Id(i) == lowest) {
      ASSERT_EQ(mOps[i].mSeen.size(), 2u);
      EXPECT_EQ(mOps[i].mSeen[1].type, Operation::kChangeMaster);
      EXPECT_EQ(mOps[i].mSeen[1].station, lowest);
    } else {
      EXPECT_EQ(mOps[i].mSeen.size(), 1u);
    }
  }
  // The two go on as a session: calls pass, the clock follows the new master.
  ASSERT_TRUE(Send(K(1), c, "after", Kit::kCallReliable));
  ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(K(2))->mCalls.empty(); }));
  EXPECT_EQ(RecorderOf(K(2))->mCalls.back().bytes, "after");
}

TEST_F(NetKitTest, AStationThatLeavesIsRemovedAtOnce) {
  MakeSession();
  uint32_t leaving = Id(2);
  CallContext ctx;
  K(2).TerminateSession(&ctx);
  EXPECT_TRUE(K(2).StillDeleting());
  ASSERT_TRUE(PumpUntil([&] { return Joined(ctx) && !K(0).HasStation(leaving) && !K(1).HasStation(leaving); }, 2000))
      << "well within the 400 ms a silent station takes";
  EXPECT_EQ(ctx.GetState(), CallContext::kCallSuccess);
  EXPECT_FALSE(K(2).InSession());
  EXPECT_FALSE(K(2).StillDeleting());
  EXPECT_EQ(K(0).GetMasterID(), Id(0));
  EXPECT_TRUE(mOps[2].mSeen.empty()) << "the one leaving is told nothing";
  ASSERT_EQ(mOps[0].mSeen.size(), 1u);
  EXPECT_EQ(mOps[0].mSeen[0].station, leaving);
}

TEST_F(NetKitTest, AStationOfAnotherBuildIsRefusedAndBothSidesSaySo) {
  MakeSession(1);
  Kit other(Settings(99, 0, kSignature + 1));
  CallContext ctx;
  ASSERT_TRUE(other.JoinSession(&ctx, {K(0).GetLocalURL()}));
  ASSERT_TRUE(PumpUntil([&] { return Joined(ctx); }));
  EXPECT_EQ(ctx.GetState(), CallContext::kCallFailure);
  EXPECT_EQ(ctx.GetOutcome(), kResultOtherBuild);
  EXPECT_FALSE(other.InSession());
  std::vector<std::string> mine = K(0).TakeNotices(), theirs = other.TakeNotices();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_NE(mine[0].find("another build"), std::string::npos) << mine[0];
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_NE(theirs[0].find("another build"), std::string::npos) << theirs[0];
  EXPECT_EQ(K(0).GetStations().size(), 1u);
}

TEST_F(NetKitTest, JoiningFailsOnABadURLAndTimesOutOnASilentOne) {
  Kit joiner(Settings(5));
  struct Case {
    const char* url;
    uint32_t outcome;
  };
  // A port nobody listens on: the handshake never comes.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string silent = "udp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const Case cases[] = {
      {"udp://127.0.0.1", kResultNotConnected},
      {"udp://localhost:9", kResultNotConnected},
      {"udp://127.0.0.1:99999", kResultNotConnected},
      {silent.c_str(), kResultTimeout},
  };
  for (const Case& c : cases) {
    CallContext ctx;
    ASSERT_TRUE(joiner.JoinSession(&ctx, {c.url}));
    ASSERT_TRUE(PumpUntil([&] { return Joined(ctx); })) << c.url;
    EXPECT_EQ(ctx.GetOutcome(), c.outcome) << c.url;
    EXPECT_FALSE(joiner.InSession());
    EXPECT_EQ(joiner.TakeNotices().size(), 1u) << c.url;
  }
  ::close(fd);
}

TEST_F(NetKitTest, AContextDeletedWhileJoiningIsForgotten) {
  MakeSession(1);
  Kit joiner(Settings(6));
  {
    CallContext ctx;
    ASSERT_TRUE(joiner.JoinSession(&ctx, {K(0).GetLocalURL()}));
  }
  PumpFor(200);
  EXPECT_FALSE(joiner.InSession()) << "the join was given up with its context";
  CallContext again;
  EXPECT_TRUE(joiner.JoinSession(&again, {K(0).GetLocalURL()}));
  ASSERT_TRUE(PumpUntil([&] { return Joined(again); }));
  EXPECT_EQ(again.GetState(), CallContext::kCallSuccess);
}

TEST_F(NetKitTest, DamagedPacketsAndGarbageDatagramsAreRefusedAndTheSessionGoesOn) {
  MakeSession(2);
  const std::string damaged[] = {
      std::string(""),                                    // nothing
      std::string("\x63", 1),                             // an unknown kind
      std::string("\x09\x01\x00", 3),                     // a call cut short
      std::string("\x02\x01\x00\x00\x00", 5),             // a welcome cut short
      std::string("\x05\xFF", 2),                         // a station list longer than the session
      std::string("\x04\x01\x00\x00\x00\x00", 6),         // an answer that runs on
  };
  for (const std::string& d : damaged) {
    ASSERT_TRUE(K(1).SendRaw(Id(0), reinterpret_cast<const uint8_t*>(d.data()), d.size()));
  }
  // Datagrams that are not the transport's at all, straight to the station's port.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(K(0).GetPort());
  const std::string garbage[] = {std::string("\xFF\xFF", 2), std::string(1400, '\xA5'), std::string("\x00\x00\x00\x00", 4)};
  for (const std::string& g : garbage) {
    ::sendto(fd, g.data(), g.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  ::close(fd);
  ASSERT_TRUE(Send(K(1), Id(0), "still here", Kit::kCallReliable));
  ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(K(0))->mCalls.empty(); }));
  EXPECT_EQ(RecorderOf(K(0))->mCalls[0].bytes, "still here");
  EXPECT_EQ(K(0).DamagedPackets(), std::size(damaged));
  EXPECT_EQ(K(0).TakeNotices().size(), std::size(damaged));
  EXPECT_TRUE(K(0).HasStation(Id(1)));
  EXPECT_TRUE(K(1).HasStation(Id(0)));
}


// The kit's clock held still: the emulation devices' delays and the links' time-outs run on it.
class NetKitHeldClockTest : public NetKitTest {
 protected:
  void TearDown() override { OSSetManualClock(false); }
};

TEST_F(NetKitHeldClockTest, LatencyAndJitterHoldPacketsBackAndReliableOnesKeepTheirOrder) {
  MakeSession(2);
  OSSetManualClock(true);
  struct Case {
    bool input;  // the receiver's input device, or the sender's output device
    uint32_t latency, jitter;
  };
  const Case cases[] = {{true, 100, 0}, {true, 100, 50}, {false, 80, 40}};
  int sent = 0;
  for (const Case& c : cases) {
    EmulationDevice& dev = c.input ? K(1).GetInputEmulationDevice() : K(0).GetOutputEmulationDevice();
    dev.SetLatency(c.latency);
    dev.SetJitter(c.jitter);
    dev.Activate();
    size_t before = RecorderOf(K(1))->mCalls.size();
    for (int i = 0; i < 10; i++) ASSERT_TRUE(Send(K(0), Id(1), "r" + std::to_string(sent + i), Kit::kCallReliable));
    // Every packet reaches the device, which holds it.
    ASSERT_TRUE(PumpUntil([&] { return K(0).DelayedPackets() + K(1).DelayedPackets() >= 10; })) << c.latency;
    OSAdvanceClock(OSMillisecondsToTicks(c.latency - 1));
    Scheduler::GetInstance()->Dispatch(2, 0);
    EXPECT_EQ(RecorderOf(K(1))->mCalls.size(), before) << "held back for the latency";
    OSAdvanceClock(OSMillisecondsToTicks(c.jitter + 1));
    ASSERT_TRUE(PumpUntil([&] { return RecorderOf(K(1))->mCalls.size() == before + 10; }));
    for (int i = 0; i < 10; i++) EXPECT_EQ(RecorderOf(K(1))->mCalls[before + size_t(i)].bytes, "r" + std::to_string(sent + i));
    sent += 10;
    dev.Deactivate();
  }
}

TEST_F(NetKitHeldClockTest, APacketLongerThanAStationTakesInIsNeverHeldAndACallThatLongIsNotSent) {
  MakeSession(2);
  // The kits' clock held and their links' time-outs long, so that a busy machine's pauses end no
  // link: only the one below times out, and only because its packet is never acknowledged.
  OSSetManualClock(true);
  for (int i = 0; i < 2; i++) K(i).SetConnectionTimeout(20000);
  std::string tooLong(kMaxPacketBytes, 'x');
  EXPECT_FALSE(Send(K(1), Id(0), tooLong, Kit::kCallReliable));
  EXPECT_EQ(K(1).TakeNotices().size(), 1u);
  // A link of its own making sends one anyway, of bytes that would be refused as damaged were
  // they taken in. The station refuses it as it comes, unacknowledged, so the link times out,
  // and nothing of it was read.
  {
    RawLink raw(K(0).GetPort());
    ASSERT_NE(raw.peer, nullptr);
    ASSERT_TRUE(PumpUntil([&] { raw.Service(); return raw.connected; }));
    // Only now a short time-out: a busy machine's pause while connecting must not end the link,
    // and a packet the station never acknowledges ends it soon.
    enet_peer_timeout(raw.peer, 0, 300, 300);
    std::vector<uint8_t> big(kMaxPacketBytes + 1, 0x63);
    ASSERT_EQ(enet_peer_send(raw.peer, 0, enet_packet_create(big.data(), big.size(), ENET_PACKET_FLAG_RELIABLE)), 0);
    ASSERT_TRUE(PumpUntil([&] { raw.Service(); return raw.dropped; }));
  }
  EXPECT_EQ(K(0).DamagedPackets(), 0u);
  ASSERT_TRUE(Send(K(1), Id(0), "still here", Kit::kCallReliable));
  ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(K(0))->mCalls.empty(); }));
  EXPECT_TRUE(K(1).HasStation(Id(0)));
}

TEST_F(NetKitHeldClockTest, ALinkThatNeverJoinsTheSessionIsLetGoAfterTheTimeOut) {
  MakeSession(2);
  OSSetManualClock(true);
  RawLink raw(K(0).GetPort());
  ASSERT_NE(raw.peer, nullptr);
  ASSERT_TRUE(PumpUntil([&] { raw.Service(); return raw.connected; }));
  // A byte it is refused for shows that the station holds the link.
  const uint8_t unknown = 0x63;
  ASSERT_EQ(enet_peer_send(raw.peer, 0, enet_packet_create(&unknown, 1, ENET_PACKET_FLAG_RELIABLE)), 0);
  ASSERT_TRUE(PumpUntil([&] { raw.Service(); return K(0).DamagedPackets() == 1; }));
  K(0).TakeNotices();
  // Settings(): a time-out of 400 ms. Each pass looks at the links once.
  OSAdvanceClock(OSMillisecondsToTicks(390));
  Scheduler::GetInstance()->Dispatch(2, 0);
  EXPECT_TRUE(K(0).TakeNotices().empty()) << "kept within the time-out";
  OSAdvanceClock(OSMillisecondsToTicks(20));
  Scheduler::GetInstance()->Dispatch(2, 0);
  std::vector<std::string> notices = K(0).TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("let go"), std::string::npos) << notices[0];
  ASSERT_TRUE(PumpUntil([&] { raw.Service(); return raw.dropped; }));
  // The station that joined stays.
  ASSERT_TRUE(Send(K(1), Id(0), "still here", Kit::kCallReliable));
  ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(K(0))->mCalls.empty(); }));
  EXPECT_TRUE(K(0).HasStation(Id(1)));
}

TEST_F(NetKitTest, OutputDropLosesOnlyUnreliableCalls) {
  MakeSession(2);
  EmulationDevice& out = K(0).GetOutputEmulationDevice();
  out.SetDropProbability(1.0f);
  out.Activate();
  ASSERT_TRUE(Send(K(0), Id(1), "lost", 0));
  ASSERT_TRUE(Send(K(0), Id(1), "kept", Kit::kCallReliable));
  // Sent first, the lost call would have come first.
  ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(K(1))->mCalls.empty(); }));
  ASSERT_EQ(RecorderOf(K(1))->mCalls.size(), 1u);
  EXPECT_EQ(RecorderOf(K(1))->mCalls[0].bytes, "kept");
  out.Deactivate();
  ASSERT_TRUE(Send(K(0), Id(1), "through", 0));
  ASSERT_TRUE(PumpUntil([&] { return RecorderOf(K(1))->mCalls.size() == 2; }));
}

TEST(NetKitMemory, EveryBlockOfTheTransportGoesThroughTheInstalledFunctions) {
  static int sAllocs = 0, sFrees = 0;
  auto alloc = [](size_t n) -> void* {
    sAllocs++;
    return std::malloc(n);
  };
  auto release = [](void* p) {
    sFrees++;
    std::free(p);
  };
  SetMemoryFunctions(alloc, release);
  {
    Kit a(Settings(1)), b(Settings(2));
    a.SetWellKnownFactory(MakeRecorder);
    b.SetWellKnownFactory(MakeRecorder);
    ASSERT_TRUE(a.CreateSession());
    CallContext ctx;
    ASSERT_TRUE(b.JoinSession(&ctx, {a.GetLocalURL()}));
    ASSERT_TRUE(PumpUntil([&] { return Joined(ctx); }));
    ASSERT_TRUE(Send(b, a.GetLocalStationID(), "x", Kit::kCallReliable));
    ASSERT_TRUE(PumpUntil([&] { return !RecorderOf(a)->mCalls.empty(); }));
  }
  EXPECT_GT(sAllocs, 0);
  EXPECT_EQ(sAllocs, sFrees);
  SetMemoryFunctions(nullptr, nullptr);
  EXPECT_FALSE(MemoryFunctionsSet());
  EXPECT_FALSE(SetUsesThreads(true)) << "the kit has no threads of its own";
}

}  // namespace

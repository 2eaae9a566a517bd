// NetKit: stations, sessions, the session clock and remote calls over ENet.
//
// Channels: 0 reliable and ordered (the kit's own packets and reliable calls), 1 unreliable and
// unsequenced (unreliable calls, the clock), 2 voice. A joiner connects to the master (HELLO),
// which gives it an id and the list of stations (WELCOME) and tells the others of it
// (NEW_STATION); the joiner then greets each of them (PEER_HELLO, answered by PEER_ACK) and has
// joined once all have answered. A station is taken in only under the id the master announced,
// from the address the master saw, and every call is run as coming from the station of the
// connection it arrived on.
#include "sdk/netkit/NetKit.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "sdk/os/OS.h"

namespace netkit {

// ---- Memory -------------------------------------------------------------------------------------

namespace {
// Null stands for malloc and free. Both are atomics because KitAlloc and KitFree read them without
// taking a lock.
std::atomic<AllocFunc> gAlloc{nullptr};
std::atomic<FreeFunc> gFree{nullptr};
// Blocks given out and not yet returned. SetMemoryFunctions refuses a different pair while this is
// not zero.
std::atomic<int64_t> gOutstanding{0};
std::atomic<SystemCheckFunc> gSystemCheck{nullptr};

void* ENET_CALLBACK EnetAlloc(size_t size) { return KitAlloc(size); }
void ENET_CALLBACK EnetFree(void* block) { KitFree(block); }
// ENet's default is to abort; the kit treats a null block as a failed step instead.
void ENET_CALLBACK EnetNoMemory() {}

void InitEnet() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  ENetCallbacks callbacks;
  std::memset(&callbacks, 0, sizeof(callbacks));
  callbacks.malloc = EnetAlloc;
  callbacks.free = EnetFree;
  callbacks.no_memory = EnetNoMemory;
  enet_initialize_with_callbacks(ENET_VERSION, &callbacks);
}

void SystemCheck(const char* what, unsigned line) {
  // The hook is loaded once, so clearing it between the test and the call cannot lead to a null
  // call. Without a hook the report is lost, and in either case control returns: the caller has to
  // get out of the bad state itself.
  if (SystemCheckFunc f = gSystemCheck.load()) f(__FILE__, what, line);
}
}  // namespace

void SetMemoryFunctions(AllocFunc alloc, FreeFunc free) {
  // Blocks must go back to the functions that gave them: the pair changes only while the kit
  // holds none.
  if (gOutstanding.load() != 0 && (alloc != gAlloc.load() || free != gFree.load())) {
    SystemCheck("memory functions changed while the kit holds blocks", __LINE__);
    return;
  }
  gAlloc = alloc;
  gFree = free;
}

bool MemoryFunctionsSet() { return gAlloc.load() != nullptr; }

void* KitAlloc(size_t size) {
  AllocFunc f = gAlloc.load();
  void* p = f ? f(size) : std::malloc(size);
  // Only blocks really obtained are counted; a failed allocation must not hold the memory
  // functions in place for good.
  if (p) gOutstanding++;
  return p;
}

void KitFree(void* block) {
  if (!block) return;
  gOutstanding--;
  FreeFunc f = gFree.load();
  if (f) {
    f(block);
  } else {
    std::free(block);
  }
}

// Turning threads off succeeds and asking for them fails; nothing is stored, since the kit's work
// is done inside Scheduler::Dispatch on the thread that calls it.
bool SetUsesThreads(bool on) { return !on; }

void SetSystemCheckHook(SystemCheckFunc func) { gSystemCheck = func; }

void InitTransport() { InitEnet(); }

// ---- Declarations -------------------------------------------------------------------------------

namespace {
// The list is built at first use, so a Register run during another file's static initialisation
// finds it ready.
std::vector<DDLDeclarations*>& Declarations() {
  static std::vector<DDLDeclarations*> sList;
  return sList;
}
// Counting starts at 1 because 0 marks a class that has not been declared; CreateWellKnown makes
// no object for such a class.
uint32_t gNextClassID = 1;
}  // namespace

void DDLDeclarations::Register() {
  if (mRegistered) return;
  mRegistered = true;
  Declarations().push_back(this);
}

void InitDOClasses() {
  for (DDLDeclarations* d : Declarations()) {
    if (d->mInitialised) continue;
    // Marked before Init runs, so a nested call does not initialise the same declaration twice.
    // Calling InitDOClasses again later initialises just those registered since.
    d->mInitialised = true;
    d->Init();
  }
}

// Ids follow the order of declaration: the first class gets 1, the second 2. Calls carry this
// number and DeliverCall looks the object up by it, so the stations of a session must declare
// their classes in the same order. Declaring a class again keeps its id.
void DeclareClass(DOClass& cls) {
  if (cls.mID == 0) cls.mID = gNextClassID++;
}

// A method's id is its place in the list plus one, so 0 is free to mean "no such method". The
// pointer is kept, not the text: the name must outlive the class. Adding a known name gives its
// old id back.
uint16_t DOClass::AddMethod(const char* name) {
  if (uint16_t id = GetMethodID(name)) return id;
  mMethods.push_back(name);
  return uint16_t(mMethods.size());
}

uint16_t DOClass::GetMethodID(const char* name) const {
  for (size_t i = 0; i < mMethods.size(); i++) {
    if (std::strcmp(mMethods[i], name) == 0) return uint16_t(i + 1);
  }
  return 0;
}

// ---- Scheduler ----------------------------------------------------------------------------------

namespace {
Scheduler* gScheduler = nullptr;
std::atomic<Kit*> gDefaultKit{nullptr};
// The kit whose transport is being serviced on this thread. Intercept is a plain function that
// gets only the ENet host, and finds its kit through this.
thread_local Kit* tDispatching = nullptr;

uint64_t SteadyUs() {
  // The tick count runs at a quarter of the bus clock. With a bus clock of 162,000,000, for
  // example, 40,500,000 ticks times 4, divided by 162, are 1,000,000 microseconds. Multiplying
  // before dividing keeps the fraction of a tick's worth of time.
  return uint64_t(OSGetTime()) * 4 / (OS_BUS_CLOCK / 1000000);
}

// Disconnect reasons, in the transport's disconnect data.
enum : uint32_t { kReasonLeave = 1, kReasonOtherBuild = 2, kReasonNoSession = 3, kReasonFull = 4, kReasonRefused = 5 };

constexpr int kChannelReliable = 0, kChannelUnreliable = 1, kChannelVoice = 2, kChannels = 3;
// The longest a leaving station waits for its links to close before RunTimers ends the session
// anyway.
constexpr uint64_t kLeaveWaitUs = 500000;
// Further notices are dropped until TakeNotices empties the list, so a peer that keeps causing
// them cannot make it grow without end.
constexpr size_t kMaxNotices = 64;
// What a link may have arrived and not yet taken in; each pass takes in all there is.
constexpr size_t kMaxWaitingBytes = 32 * kMaxPacketBytes;
constexpr int kClockSamples = 16;
constexpr int kFastClockRequests = 8;
constexpr uint64_t kFastClockUs = 50000, kSlowClockUs = 500000;

bool ParseURL(const std::string& url, uint32_t& host, uint16_t& port) {
  std::string s = url;
  if (s.rfind("udp://", 0) == 0) s = s.substr(6);
  size_t colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  std::string addr = s.substr(0, colon), portText = s.substr(colon + 1);
  // Digits alone, and five at most, are let through: strtoul would otherwise take signs, leading
  // blanks or trailing text.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long p = std::strtoul(portText.c_str(), nullptr, 10);
  in_addr a;
  if (p == 0 || p > 65535 || inet_pton(AF_INET, addr.c_str(), &a) != 1) return false;
  host = ntohl(a.s_addr);
  port = uint16_t(p);
  return true;
}
}  // namespace

Scheduler* Scheduler::GetInstance() { return gScheduler; }

// One lock guards the scheduler, the kits and the emulation devices. It is recursive because
// locked methods call one another, and because callbacks run from Dispatch with the lock held and
// may call back into the kit.
std::recursive_mutex& Scheduler::Lock() {
  static std::recursive_mutex sLock;
  return sLock;
}

Scheduler& Scheduler::Make() {
  if (!gScheduler) gScheduler = new Scheduler;
  return *gScheduler;
}

void Scheduler::AddPump(Pump* pump) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  InitEnet();
  std::vector<Pump*>& pumps = Make().mPumps;
  if (std::find(pumps.begin(), pumps.end(), pump) == pumps.end()) pumps.push_back(pump);
}

// Taking the lock waits out a Dispatch running on another thread, so once this returns no such
// pass is still inside the pump.
void Scheduler::RemovePump(Pump* pump) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!gScheduler) return;
  std::vector<Pump*>& pumps = gScheduler->mPumps;
  pumps.erase(std::remove(pumps.begin(), pumps.end(), pump), pumps.end());
}

namespace {
// A few elements on the stack, the heap only past them: a copy of a list, or room for up to
// `capacity` elements added one by one.
template <class T>
class SmallCopy {
 public:
  explicit SmallCopy(const std::vector<T>& from) : SmallCopy(from.size()) {
    for (const T& v : from) Add(v);
  }
  explicit SmallCopy(size_t capacity) {
    if (capacity > kInline) {
      // The room is reserved up front so that push_back never moves the block mData points to.
      // This is also why Add must not go past the capacity.
      mSpill.reserve(capacity);
      mData = mSpill.data();
    }
  }
  // A copy's mData would still point into the inline array, or the spill, of the object copied
  // from.
  SmallCopy(const SmallCopy&) = delete;
  SmallCopy& operator=(const SmallCopy&) = delete;
  // Never past the capacity asked for.
  void Add(const T& v) {
    // mData equals the spill's block only when the constructor chose the heap, so this comparison
    // tells which storage is in use.
    if (mData == mSpill.data()) mSpill.push_back(v);
    else mData[mSize] = v;
    mSize++;
  }
  size_t Size() const { return mSize; }
  T* begin() { return mData; }
  T* end() { return mData + mSize; }

 private:
  static constexpr size_t kInline = 16;
  T mInline[kInline];
  std::vector<T> mSpill;
  T* mData = mInline;
  size_t mSize = 0;
};
}  // namespace

void Scheduler::Dispatch(int limitMs, int /*flags*/) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // A negative limit counts as 0. Even then a kit handles one waiting event, because DispatchPass
  // looks at the deadline only after each event.
  uint64_t deadline = SteadyUs() + uint64_t(std::max(limitMs, 0)) * 1000;
  // A callback may make or delete a Kit or a pump: walk copies, skipping those gone meanwhile.
  // The copies stay off the heap: the kit's thread passes a thousand times a second, and each
  // allocation off the main thread costs every thread of the process a barrier.
  SmallCopy<Kit*> kits(mKits);
  for (Kit* kit : kits) {
    if (std::find(mKits.begin(), mKits.end(), kit) != mKits.end()) kit->DispatchPass(deadline);
  }
  SmallCopy<Pump*> pumps(mPumps);
  for (Pump* pump : pumps) {
    if (std::find(mPumps.begin(), mPumps.end(), pump) != mPumps.end()) pump->PumpPass(deadline);
  }
}

void Scheduler::WaitForTraffic(int ms) {
  // Off the heap, as the dispatch's copies are.
  SmallCopy<pollfd> fds(mKits.size() + mPumps.size());
  {
    // The lock covers gathering the sockets and is released before the poll, so other threads can
    // call into the kit while this one sleeps. Work already due makes the function return at once:
    // no socket would wake the poll for it.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (Kit* kit : mKits) {
      if (kit->HasDueWork()) return;
      if (kit->mHost) fds.Add(pollfd{int(kit->mHost->socket), POLLIN, 0});
    }
    for (Pump* pump : mPumps) {
      if (pump->PumpDue()) return;
      if (pump->PumpSocket() >= 0) fds.Add(pollfd{pump->PumpSocket(), POLLIN, 0});
    }
  }
  if (ms <= 0) return;
  if (fds.Size() == 0) {
    // The host's time, never the console's clock, which tests may hold still or step: a wait
    // of the kit's thread must not move it.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  ::poll(fds.begin(), nfds_t(fds.Size()), ms);
}

uint64_t KitClockUs() { return SteadyUs(); }

// ---- Call contexts ------------------------------------------------------------------------------

CallContext::~CallContext() {
  // The lock keeps a dispatch on another thread from completing this context while it is being
  // destroyed; Forget then removes it from the kit that still points to it.
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mKit) mKit->Forget(this);
}

void CallContext::Reset() {
  // A call under way keeps its state: the kit still holds this context and will complete it.
  if (GetState() == kCallInProgress) return;
  mState = kAvailable;
  mOutcome = 0;
}

// Returns true once the call is no longer in progress, whether it succeeded or not, and false when
// the time runs out. It runs no dispatch itself, so another thread must be passing the Scheduler
// for the call to get anywhere.
bool CallContext::Wait(int ms) {
  std::unique_lock<std::mutex> lock(mWaitLock);
  return mDone.wait_for(lock, std::chrono::milliseconds(ms), [this] { return GetState() != kCallInProgress; });
}

void CallContext::Start(ContextOwner* owner) {
  mKit = owner;
  mOutcome = 0;
  mState = kCallInProgress;
}

void CallContext::Complete(State state, uint32_t outcome) {
  // The owner is let go before the new state shows, so a context seen as done no longer refers to
  // a kit.
  mKit = nullptr;
  {
    // The state changes under the lock Wait holds while testing it; otherwise a waiter could test,
    // miss the notification and sleep on. The outcome is written first, so whoever sees the new
    // state finds the outcome that belongs to it.
    std::lock_guard<std::mutex> lock(mWaitLock);
    mOutcome = outcome;
    mState = state;
  }
  mDone.notify_all();
}

// ---- Emulation devices --------------------------------------------------------------------------

bool EmulationDevice::IsActive() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mActive;
}

void EmulationDevice::Activate() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mActive = true;
  // Latency, jitter and loss are looked up for each packet, but the bandwidth limit lives in the
  // transport and has to be handed over again whenever the device is switched or its limit
  // changes.
  mKit->ApplyBandwidth();
}

void EmulationDevice::Deactivate() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mActive = false;
  mKit->ApplyBandwidth();
}

void EmulationDevice::SetBandwidth(uint32_t bytesPerSecond) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mBandwidth = bytesPerSecond;
  mKit->ApplyBandwidth();
}

void EmulationDevice::SetJitter(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Applies from the next packet on; those already held keep the due time they were given.
  mJitter = ms;
}

void EmulationDevice::SetLatency(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mLatency = ms;
}

void EmulationDevice::SetDropProbability(float p) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mDrop = std::clamp(p, 0.0f, 1.0f);
}

uint32_t EmulationDevice::GetBandwidth() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mBandwidth;
}

uint32_t EmulationDevice::GetJitter() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mJitter;
}

uint32_t EmulationDevice::GetLatency() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mLatency;
}

float EmulationDevice::GetDropProbability() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mDrop;
}

// ---- The kit's records --------------------------------------------------------------------------

struct Kit::Station {
  uint32_t id;
  uint32_t host;
  uint16_t port;
  ENetPeer* peer;  // null for this station
  bool acked;      // joining: it has taken this station in
};

// What the kit knows of a transport connection (the peer's data).
struct Kit::PeerInfo {
  // How the link came about: opened by the other side, by this station towards the master it joins
  // through, or by this station towards a station the master listed. Deliver accepts handshake
  // packets according to it.
  enum Role { kIncoming, kToMaster, kToStation };
  Role role;
  uint32_t host;
  uint16_t port;
  uint32_t station = 0;  // the station of the session it is the link to, once known
  uint32_t claimed = 0;  // the id it gave (incoming) or the master announced (outgoing)
  uint64_t sinceUs = 0;  // incoming: when it connected
};

// A packet held back by an emulation device.
struct Kit::Delayed {
  // Measured on LocalUs, skew included. While the record is in a queue the kit owns the packet and
  // must send, deliver or destroy it.
  uint64_t dueUs;
  ENetPeer* peer;
  uint32_t connectID;  // the connection it belongs to (a peer slot may be reused)
  int channel;
  ENetPacket* packet;
  bool reliable;
};

// ---- Kit ----------------------------------------------------------------------------------------

Kit::Kit(const KitSettings& settings) : mSettings(settings) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  InitEnet();
  Scheduler::Make().mKits.push_back(this);
  mRandom = settings.seed ? settings.seed : std::random_device{}();
  // The generator cannot leave zero: it would return 0 for ever, and NewStationID, which refuses
  // 0, would never end.
  if (mRandom == 0) mRandom = 0x9E3779B9u;
}

Kit::~Kit() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Pending contexts are completed while the kit still exists, and a leave cut short counts as
  // done. The session then ends without a word to the peers, so the other stations notice through
  // their connection time-out.
  if (mJoinCtx) mJoinCtx->Complete(CallContext::kCallFailure, kResultNotConnected);
  if (mLeaveCtx) mLeaveCtx->Complete(CallContext::kCallSuccess, kResultSuccess);
  mJoinCtx = mLeaveCtx = nullptr;
  EndSession(false);
  CloseTransport();
  auto& kits = gScheduler->mKits;
  kits.erase(std::remove(kits.begin(), kits.end(), this), kits.end());
  if (gDefaultKit.load() == this) gDefaultKit = nullptr;
}

Kit* Kit::GetDefault() { return gDefaultKit.load(); }
void Kit::SetDefault(Kit* kit) { gDefaultKit = kit; }

// A 32-bit xorshift step: three shifts turn the state into the next, and a state other than zero
// never becomes zero. Equal seeds give equal runs of losses, delays and station ids as long as the
// calls come in the same order.
uint32_t Kit::Random() {
  uint32_t x = mRandom;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return mRandom = x;
}

// The kit's deadlines and held packets run on this skewed clock; only the limit on a dispatch pass
// uses SteadyUs.
uint64_t Kit::LocalUs() const { return uint64_t(int64_t(SteadyUs()) + mSettings.clockSkewUs); }
uint64_t Kit::SessionUs() const { return uint64_t(int64_t(LocalUs()) + mOffsetUs); }

void Kit::Notice(const std::string& text) {
  if (mNotices.size() < kMaxNotices) mNotices.push_back(text);
}

std::vector<std::string> Kit::TakeNotices() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  std::vector<std::string> out;
  out.swap(mNotices);
  return out;
}

std::string Kit::AddressText(uint32_t host, uint16_t port) const {
  char text[40];
  std::snprintf(text, sizeof(text), "udp://%u.%u.%u.%u:%u", host >> 24, (host >> 16) & 255, (host >> 8) & 255,
                host & 255, unsigned(port));
  return text;
}

bool Kit::OpenTransport() {
  if (mHost) return true;
  ENetAddress address;
  address.host = htonl(mHostAddr);
  address.port = mSettings.port;
  // Twice as many slots as a session has stations leave room for links that are not yet stations,
  // or no longer.
  mHost = enet_host_create(&address, kMaxStations * 2, kChannels, 0, 0);
  // A wanted port that is taken is not fatal: port 0 lets the system choose, which is why other
  // stations must be given the address GetLocalURL reports and not the one in the settings.
  if (!mHost && mSettings.port != 0) {
    Notice("the port " + std::to_string(mSettings.port) + " could not be had; the system picks another");
    address.port = 0;
    mHost = enet_host_create(&address, kMaxStations * 2, kChannels, 0, 0);
  }
  if (!mHost) {
    Notice("the transport could not open on 127.0.0.1");
    return false;
  }
  // Read back from the host, because the port asked for may have been 0 or replaced.
  mPort = mHost->address.port;
  mHost->intercept = &Kit::Intercept;
  // The transport's own limits (tens of megabytes) would let any peer make it hold that much.
  mHost->maximumPacketSize = kMaxPacketBytes;
  mHost->maximumWaitingData = kMaxWaitingBytes;
  ApplyBandwidth();
  return true;
}

void Kit::CloseTransport() {
  // Held packets belong to the kit and not to ENet, so destroying the host would not free them.
  for (auto* q : {&mDelayedIn, &mDelayedOut}) {
    for (Delayed& d : *q) enet_packet_destroy(d.packet);
    q->clear();
  }
  for (ENetPacket* p : mSelfCalls) enet_packet_destroy(p);
  mSelfCalls.clear();
  if (!mHost) return;
  for (size_t i = 0; i < mHost->peerCount; i++) {
    ENetPeer* peer = &mHost->peers[i];
    // ENet treats a peer's data as an opaque pointer and does not free it; this has to happen
    // while the peer array still exists.
    delete static_cast<PeerInfo*>(peer->data);
    peer->data = nullptr;
  }
  enet_host_destroy(mHost);
  mHost = nullptr;
  mPort = 0;
}

std::string Kit::GetLocalURL() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Opens the transport if need be, so the address is known before any session. An empty string
  // means it could not be opened.
  return OpenTransport() ? AddressText(mHostAddr, mPort) : std::string();
}

int Kit::Intercept(_ENetHost* host, _ENetEvent* /*event*/) {
  Kit* kit = tDispatching;
  // A host serviced outside its own kit's pass is left alone: 0 lets ENet handle the datagram as
  // usual.
  if (!kit || kit->mHost != host) return 0;
  kit->mDatagrams++;
  // Returning 1 makes ENet ignore the datagram. The loss strikes below ENet's reliability, so
  // reliable packets are hit as well and the sender's ENet repeats them.
  return kit->mIn.mActive && kit->Drop(kit->mIn) ? 1 : 0;
}

void Kit::ApplyBandwidth() {
  if (!mHost) return;
  // To ENet a limit of 0 means none, so both an inactive device and kNoLimit are turned into 0.
  auto limit = [](const EmulationDevice& d) { return d.mActive && d.mBandwidth != EmulationDevice::kNoLimit ? d.mBandwidth : 0; };
  enet_host_bandwidth_limit(mHost, limit(mIn), limit(mOut));
}

uint64_t Kit::Delay(const EmulationDevice& dev) {
  uint64_t ms = dev.mLatency;
  // The jitter is added on top, both ends included: a latency of 100 and a jitter of 20 give 100
  // to 120 ms, returned in microseconds.
  if (dev.mJitter) ms += Random() % (dev.mJitter + 1);
  return ms * 1000;
}

bool Kit::Drop(const EmulationDevice& dev) {
  // Dividing by 2 to the 32nd gives a number from 0 to just under 1. A probability of 0.25 thus
  // drops on draws below 1,073,741,824, and 1.0 drops on every draw. At 0 no random number is used
  // up.
  return dev.mDrop > 0 && double(Random()) / 4294967296.0 < dev.mDrop;
}

// ---- Well-known objects -------------------------------------------------------------------------

DuplicatedObject* Kit::CreateWellKnown(DOClass& cls) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // A kit holds one object per class: asking again returns the one there is. For an undeclared
  // class the lookup of id 0 finds nothing and gives null.
  if (cls.GetClassID() == 0 || mWellKnown.count(cls.GetClassID())) return FindWellKnown(cls.GetClassID());
  DuplicatedObject* obj = cls.Create();
  if (!obj) return nullptr;
  obj->mClassID = cls.GetClassID();
  obj->mKit = this;
  // The class is kept beside its object because both running a call on it and deleting it go
  // through the class.
  mWellKnown[cls.GetClassID()] = {&cls, obj};
  return obj;
}

DuplicatedObject* Kit::FindWellKnown(uint32_t classId) const {
  auto it = mWellKnown.find(classId);
  return it == mWellKnown.end() ? nullptr : it->second.second;
}

// ---- Sessions -----------------------------------------------------------------------------------

uint32_t Kit::NewStationID() {
  // Draws 31-bit numbers until one is neither 0, which means "no station", nor in use.
  for (;;) {
    uint32_t id = Random() & 0x7FFFFFFFu;
    if (id != 0 && !mStations.count(id)) return id;
  }
}

Kit::Station* Kit::FindStation(uint32_t id) {
  auto it = mStations.find(id);
  return it == mStations.end() ? nullptr : it->second;
}

const Kit::Station* Kit::FindStation(uint32_t id) const {
  auto it = mStations.find(id);
  return it == mStations.end() ? nullptr : it->second;
}

void Kit::StartSession(uint32_t localId, uint32_t master) {
  mLocalId = localId;
  mMaster = master;
  // This station is in its own list, with no peer. It counts as acknowledged from the start, so
  // the test for a finished join can simply ask it of all entries.
  mStations[localId] = new Station{localId, mHostAddr, mPort, nullptr, true};
  mSamples.clear();
  mClockRequests = 0;
  // Due at once: the first request goes out with the next pass in which this station is in a
  // session and not its master.
  mNextClockUs = LocalUs();
}

bool Kit::CreateSession() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mPhase != kIdle || !OpenTransport()) return false;
  mOffsetUs = 0;
  // The id is drawn inside the call, so the master can be set to it only afterwards.
  StartSession(NewStationID(), 0);
  mMaster = mLocalId;
  mPhase = kInSession;
  // Run after the phase has changed, so that what the factory makes can already use the session.
  if (mFactory) mFactory(*this);
  return true;
}

// False means the join was not begun and the context was left untouched. Once it has begun the
// result is true, even when it fails on the spot, and the outcome is told through the context.
// Only the first URL is tried.
bool Kit::JoinSession(CallContext* ctx, const std::vector<std::string>& urls) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mPhase != kIdle || (ctx && ctx->GetState() == CallContext::kCallInProgress)) return false;
  if (ctx) ctx->Start(this);
  mJoinCtx = ctx;
  mPhase = kJoining;
  uint32_t host = 0;
  uint16_t port = 0;
  if (urls.empty() || !ParseURL(urls[0], host, port)) {
    FailJoin(kResultNotConnected, "a session cannot be joined at \"" + (urls.empty() ? std::string() : urls[0]) +
                                      "\": it is not a station's URL (udp://ADDRESS:PORT)");
    return true;
  }
  if (!OpenTransport()) {
    FailJoin(kResultNotConnected, "a session cannot be joined: the transport did not open");
    return true;
  }
  mJoinDeadlineUs = LocalUs() + uint64_t(mSettings.connectionTimeoutMs) * 1000;
  mJoinPeer = Connect(host, port, 0);
  if (!mJoinPeer) FailJoin(kResultNotConnected, "a session cannot be joined: no connection could be made");
  return true;
}

ENetPeer* Kit::Connect(uint32_t host, uint16_t port, uint32_t claimedId) {
  ENetAddress address;
  address.host = htonl(host);
  address.port = port;
  // The signature travels as the connect request's data, where the other side's OnConnected
  // compares it with its own.
  ENetPeer* peer = enet_host_connect(mHost, &address, kChannels, mSettings.signature);
  if (!peer) return nullptr;
  PeerInfo* info = new PeerInfo{claimedId ? PeerInfo::kToStation : PeerInfo::kToMaster, host, port};
  info->claimed = claimedId;
  info->station = claimedId;
  // Set before the transport is next serviced: OnConnected takes a peer without data for a link
  // the other side opened.
  peer->data = info;
  ConfigurePeer(peer);
  return peer;
}

void Kit::ConfigurePeer(ENetPeer* peer) {
  // Minimum and maximum are the same, so a link that leaves reliable data unacknowledged is
  // dropped after that time and not sooner; the 0 keeps ENet's own limit. The pings, being
  // reliable, make a silent link show up.
  enet_peer_timeout(peer, 0, mSettings.connectionTimeoutMs, mSettings.connectionTimeoutMs);
  // At least 1, because ENet reads an interval of 0 as its default.
  enet_peer_ping_interval(peer, std::max<uint32_t>(mSettings.maxSilenceMs, 1));
}

void Kit::SetConnectionTimeout(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mSettings.connectionTimeoutMs = ms;
  if (mHost) {
    for (size_t i = 0; i < mHost->peerCount; i++) {
      if (mHost->peers[i].data) ConfigurePeer(&mHost->peers[i]);
    }
  }
}

void Kit::SetMaxSilenceTime(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mSettings.maxSilenceMs = ms;
  // Called for its side effect: it runs ConfigurePeer on the open links, which passes the new ping
  // interval on.
  SetConnectionTimeout(mSettings.connectionTimeoutMs);
}

void Kit::FailJoin(uint32_t outcome, const std::string& why) {
  if (!why.empty()) Notice(why);
  // The context is detached first and completed last. EndSession has made the kit idle by then, so
  // whoever sees the failure can start another join at once.
  CallContext* ctx = mJoinCtx;
  mJoinCtx = nullptr;
  EndSession();
  if (ctx) {
    ctx->Complete(outcome == kResultCancelled ? CallContext::kCallCancelled : CallContext::kCallFailure, outcome);
  }
}

void Kit::CancelJoinSession() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mPhase == kJoining) FailJoin(kResultCancelled, "");
}

void Kit::FinishJoin() {
  mPhase = kInSession;
  mJoinPeer = nullptr;
  // The clock starts afresh, so the first request goes out in this pass or the next and the
  // estimate taken from the welcome is soon refined.
  mSamples.clear();
  mClockRequests = 0;
  mNextClockUs = LocalUs();
  // The factory comes before the context's completion, so a thread that waits for the join finds
  // the objects made.
  if (mFactory) mFactory(*this);
  CallContext* ctx = mJoinCtx;
  mJoinCtx = nullptr;
  if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
}

void Kit::EndSession(bool tell) {
  for (auto& [id, entry] : mWellKnown) entry.first->Delete(entry.second);
  mWellKnown.clear();
  for (auto& [id, st] : mStations) delete st;
  mStations.clear();
  mAnnounced.clear();
  if (mHost) {
    for (size_t i = 0; i < mHost->peerCount; i++) {
      ENetPeer* peer = &mHost->peers[i];
      if (!peer->data) continue;
      delete static_cast<PeerInfo*>(peer->data);
      // With its data gone the peer no longer belongs to the kit: Deliver and OnDisconnected
      // ignore what may still arrive for it.
      peer->data = nullptr;
      // This form sends one notice and frees the slot without raising a disconnect event here. The
      // notice is not repeated if lost.
      if (tell) enet_peer_disconnect_now(peer, kReasonLeave);
    }
  }
  for (auto* q : {&mDelayedIn, &mDelayedOut}) {
    for (Delayed& d : *q) enet_packet_destroy(d.packet);
    q->clear();
  }
  for (ENetPacket* p : mSelfCalls) enet_packet_destroy(p);
  mSelfCalls.clear();
  mOperations.clear();
  mSamples.clear();
  mJoinPeer = nullptr;
  mPhase = kIdle;
  mLocalId = mMaster = 0;
  mOffsetUs = 0;
  // The next session counts from its own start; a value left over would hold GetSessionTime at the
  // old session's time.
  mLastTimeMs = 0;
}

void Kit::TerminateSession(CallContext* ctx) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (ctx) ctx->Start(this);
  // Leaving during a join cancels it. The kit is idle afterwards, so the test below completes the
  // leave at once, as it does when there is no session or one is being left already.
  if (mPhase == kJoining) FailJoin(kResultCancelled, "");
  if (mPhase != kInSession) {
    if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
    return;
  }
  // The session's objects go first: nothing more is run for the session being left.
  for (auto& [id, entry] : mWellKnown) entry.first->Delete(entry.second);
  mWellKnown.clear();
  KitPacket leave;
  leave.kind = kPacketLeave;
  for (auto& [id, st] : mStations) {
    if (!st->peer) continue;
    Send(st->peer, leave, kCallReliable);
    // ENet closes such a link only after what is queued on it has gone out, so the leave packet
    // queued there is not cut off.
    enet_peer_disconnect_later(st->peer, kReasonLeave);
  }
  if (mHost) enet_host_flush(mHost);
  // The rest is RunTimers' work: it completes the context once all links are closed or the
  // deadline has passed, so Dispatch must go on being called.
  mPhase = kLeaving;
  mLeaveCtx = ctx;
  mLeaveDeadlineUs = LocalUs() + kLeaveWaitUs;
}

bool Kit::StillDeleting() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kLeaving;
}

bool Kit::InSession() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kInSession;
}

bool Kit::IsADuplicationMaster() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kInSession && mMaster == mLocalId;
}

uint32_t Kit::GetLocalStationID() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kInSession ? mLocalId : 0;
}

uint32_t Kit::GetMasterID() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kInSession ? mMaster : 0;
}

std::vector<StationInfo> Kit::GetStations() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  std::vector<StationInfo> out;
  if (mPhase != kInSession) return out;
  for (auto& [id, st] : mStations) out.push_back(StationInfo{id, AddressText(st->host, st->port), st->peer == nullptr});
  return out;
}

bool Kit::HasStation(uint32_t id) const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kInSession && FindStation(id) != nullptr;
}

uint64_t Kit::GetSessionTime() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  uint64_t ms = SessionUs() / 1000;
  // The time never runs backwards within a session, although a better estimate may set the clock
  // back: after 5000 has been returned, a reading of 4990 gives 5000 again until the clock has
  // caught up.
  mLastTimeMs = std::max(mLastTimeMs, ms);
  return mLastTimeMs;
}

// ENet's round trip in milliseconds, 0 for this station itself and -1 for one the session does not
// hold.
int Kit::GetPing(uint32_t station) const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  const Station* st = mPhase == kInSession ? FindStation(station) : nullptr;
  if (!st) return -1;
  return st->peer ? int(st->peer->roundTripTime) : 0;
}

void Kit::RemoveStation(uint32_t id) {
  Station* st = FindStation(id);
  // This station has no peer and cannot be removed. A second removal finds nothing and does
  // nothing, which matters because a leave packet and the closing of its link can both lead here.
  if (!st || !st->peer) return;
  if (PeerInfo* info = static_cast<PeerInfo*>(st->peer->data)) info->station = 0;
  enet_peer_disconnect(st->peer, kReasonLeave);
  mStations.erase(id);
  delete st;
  // The master is settled before the removal is told, so that a callback of the removal already
  // sees who the master is.
  bool masterLeft = id == mMaster;
  if (masterLeft) {
    mMaster = mStations.begin()->first;  // the lowest id; this station is always among them
    // The samples were measured against the old master's clock. The offset itself stays, so
    // session time runs on without a jump, also when this station becomes the master.
    mSamples.clear();
    mClockRequests = 0;
    mNextClockUs = LocalUs();
  }
  // Queued and not told from here, since this may run in the middle of handling a packet;
  // RunOperations calls the callbacks later in the pass.
  mOperations.push_back(Operation{Operation::kRemoveFromStore, id});
  // Only the station that takes over is told of the change of master.
  if (masterLeft && mMaster == mLocalId) mOperations.push_back(Operation{Operation::kChangeMaster, mLocalId});
}

// ---- Sending ------------------------------------------------------------------------------------

bool Kit::HoldBack(std::deque<Delayed>& queue, uint64_t delayUs, ENetPeer* peer, int channel, ENetPacket* packet,
                   bool reliable) {
  // A reliable packet waits behind those of its link already held, even once the device is
  // off, so that none overtakes another.
  uint64_t due = LocalUs() + delayUs;
  bool behind = false;
  if (reliable) {
    for (const Delayed& d : queue) {
      if (!d.reliable || d.peer != peer) continue;
      behind = true;
      // With one held until 500, a new packet due at 450 is moved to 500. RunDelayed walks the
      // queue in order, so equal times keep their sequence.
      due = std::max(due, d.dueUs);
    }
  }
  if (!delayUs && !behind) return false;
  // From here the queue owns the packet, and true tells the caller to leave it alone. After false
  // the caller still has to send or deliver it. The connection's id is stored because the slot may
  // serve another by then.
  queue.push_back(Delayed{due, peer, peer->connectID, channel, packet, reliable});
  return true;
}

void Kit::SendPacket(ENetPeer* peer, int channel, ENetPacket* packet, bool reliable) {
  // Unreliable packets alone are dropped here: ENet has not seen the packet yet, so a reliable one
  // would be lost and never repeated.
  if (mOut.mActive && !reliable && Drop(mOut)) {
    enet_packet_destroy(packet);
    return;
  }
  if (HoldBack(mDelayedOut, mOut.mActive ? Delay(mOut) : 0, peer, channel, packet, reliable)) return;
  // When ENet refuses a packet it does not take ownership. A count of 0 shows that nothing in the
  // transport refers to it, so it is freed here.
  if (enet_peer_send(peer, uint8_t(channel), packet) < 0 && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Kit::Send(ENetPeer* peer, const KitPacket& p, uint8_t flags) {
  std::vector<uint8_t> bytes = WriteKitPacket(p);
  bool reliable = flags & kCallReliable;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (!packet) {
    Notice("a packet to a station could not be sent: no memory");
    return;
  }
  // Voice decides the channel ahead of reliability; the packet's own flag still makes a reliable
  // voice call reliable.
  int channel = (flags & kCallVoice) ? kChannelVoice : reliable ? kChannelReliable : kChannelUnreliable;
  SendPacket(peer, channel, packet, reliable);
}

bool Kit::CallOneWay(uint32_t station, uint32_t classId, uint16_t methodId, const uint8_t* args, size_t length,
                     uint8_t flags) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mPhase != kInSession) return false;
  KitPacket p;
  p.kind = kPacketCall;
  p.classId = classId;
  p.methodId = methodId;
  p.args = args;
  p.argsLength = length;
  // Checked before anything is sent, against the size a receiving host accepts less the call's
  // header. A longer one could not be taken in there.
  if (length > kMaxPacketBytes - kCallHeaderBytes) {
    Notice("a call of " + std::to_string(length) + " bytes is not sent: a station takes in at most " +
           std::to_string(kMaxPacketBytes - kCallHeaderBytes));
    return false;
  }
  if (station == mLocalId) {
    // A call to itself is encoded like any other and run by RunSelfCalls in a later step, not
    // inside this function. The caller's argument bytes are therefore needed only until this
    // returns. The emulation devices do not touch it.
    std::vector<uint8_t> bytes = WriteKitPacket(p);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), 0);
    if (!packet) return false;
    mSelfCalls.push_back(packet);
    return true;
  }
  Station* st = FindStation(station);
  if (!st || !st->peer) return false;
  Send(st->peer, p, flags);
  // Sent now rather than at the next pass: the round trip is what online play feels.
  enet_host_flush(mHost);
  return true;
}

bool Kit::SendRaw(uint32_t station, const uint8_t* bytes, size_t length) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  Station* st = mPhase == kInSession ? FindStation(station) : nullptr;
  if (!st || !st->peer) return false;
  ENetPacket* packet = enet_packet_create(bytes, length, ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  // The bytes go out as they stand, with no kit header added, so the receiver's ReadKitPacket
  // judges them whole. Held packets and the link's order are respected as in Send.
  SendPacket(st->peer, kChannelReliable, packet, true);
  enet_host_flush(mHost);
  return true;
}

size_t Kit::DelayedPackets() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  size_t n = 0;
  // Unreliable packets that are being held are left out of the count.
  for (const auto* q : {&mDelayedIn, &mDelayedOut}) n += size_t(std::count_if(q->begin(), q->end(), [](const Delayed& d) { return d.reliable; }));
  return n;
}

// ---- Receiving ----------------------------------------------------------------------------------

void Kit::DispatchPass(uint64_t deadlineUs) {
  if (mHost) {
    // Set just around the servicing, which is when ENet calls Intercept.
    tDispatching = this;
    ENetEvent event;
    for (;;) {
      int r = enet_host_service(mHost, &event, 0);
      if (r < 0) {
        SystemCheck("the transport's service failed", __LINE__);
        break;
      }
      if (r == 0) break;
      HandleEvent(&event);
      // Handling an event runs user code, so the host is looked at again before the next turn. The
      // time limit covers this loop alone; the steps below run in full.
      if (!mHost || SteadyUs() >= deadlineUs) break;
    }
    tDispatching = nullptr;
  }
  // Arrivals and held packets come first, then timers, then this station's own calls. Operations
  // come last, so their callbacks see a settled station list, and the closing flush sends what all
  // these steps have queued.
  RunDelayed(mDelayedIn, true);
  RunDelayed(mDelayedOut, false);
  RunTimers();
  RunSelfCalls();
  RunOperations();
  if (mHost) enet_host_flush(mHost);
}

// Tells WaitForTraffic whether sleeping would delay something. The deadlines for joining and
// leaving are not among the tests, so the length of the wait decides how soon those are noticed.
bool Kit::HasDueWork() const {
  if (!mSelfCalls.empty() || !mOperations.empty()) return true;
  uint64_t now = LocalUs();
  for (const auto* q : {&mDelayedIn, &mDelayedOut}) {
    for (const Delayed& d : *q) {
      if (d.dueUs <= now) return true;
    }
  }
  if (mPhase == kInSession && mMaster != mLocalId && mNextClockUs <= now) return true;
  return false;
}

void Kit::HandleEvent(void* e) {
  ENetEvent* event = static_cast<ENetEvent*>(e);
  switch (event->type) {
    case ENET_EVENT_TYPE_CONNECT:
      OnConnected(event->peer, event->data);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      OnDisconnected(event->peer, event->data);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      Receive(event->peer, event->channelID, event->packet);
      break;
    default:
      break;
  }
}

void Kit::OnConnected(ENetPeer* peer, uint32_t data) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  // No data means the other side opened this link. It gets a record only when its build matches
  // and a session is running, and even then it is no station until it greets.
  if (!info) {
    uint32_t host = ntohl(peer->address.host);
    std::string where = AddressText(host, peer->address.port);
    if (data != mSettings.signature) {
      Notice("a station at " + where + " was refused: it runs another build (signature " + std::to_string(data) +
             ", this build's " + std::to_string(mSettings.signature) + ")");
      // The reason goes with the disconnect, so the joiner's OnDisconnected can report another
      // build and not a mere time-out.
      enet_peer_disconnect(peer, kReasonOtherBuild);
      return;
    }
    if (mPhase != kInSession) {
      enet_peer_disconnect(peer, kReasonNoSession);
      return;
    }
    info = new PeerInfo{PeerInfo::kIncoming, host, peer->address.port};
    info->sinceUs = LocalUs();
    peer->data = info;
    ConfigurePeer(peer);
    return;
  }
  KitPacket p;
  // The master is greeted without an id, since this station has none yet. The others are told the
  // id the master gave, which they check against its announcement.
  if (info->role == PeerInfo::kToMaster) {
    p.kind = kPacketHello;
  } else {
    p.kind = kPacketPeerHello;
    p.id = mLocalId;
  }
  Send(peer, p, kCallReliable);
}

void Kit::OnDisconnected(ENetPeer* peer, uint32_t data) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  // ENet will use this slot again. Data left in it would make OnConnected take the next incoming
  // link for one opened from here.
  peer->data = nullptr;
  if (!info) return;
  std::string where = AddressText(info->host, info->port);
  uint32_t station = info->station;
  PeerInfo::Role role = info->role;
  delete info;
  if (mPhase == kJoining) {
    if (data == kReasonOtherBuild) {
      FailJoin(kResultOtherBuild, "the session at " + where + " refused this station: it runs another build");
    } else if (data == kReasonNoSession || data == kReasonFull || data == kReasonRefused) {
      FailJoin(kResultNotConnected, "the session at " + where + " could not be joined: the station " +
                                        (data == kReasonNoSession ? "holds no session" : "refused this one"));
    } else if (role != PeerInfo::kIncoming) {
      // A link this station opened closed with no refusal, so it counts as unanswered. Losing an
      // incoming link says nothing about the join and is ignored.
      FailJoin(kResultTimeout, "the session at " + where + " could not be joined: the station did not answer");
    }
    return;
  }
  if (mPhase == kInSession && station) RemoveStation(station);
}

void Kit::Receive(ENetPeer* peer, int channel, ENetPacket* packet) {
  // The packet's flag is not consulted on this side: what came on the reliable channel is kept in
  // order, the rest may overtake.
  if (HoldBack(mDelayedIn, mIn.mActive ? Delay(mIn) : 0, peer, channel, packet, channel == kChannelReliable)) return;
  Deliver(peer, packet);
}

void Kit::RunDelayed(std::deque<Delayed>& queue, bool incoming) {
  if (queue.empty()) return;
  uint64_t now = LocalUs();
  // In order, so reliable packets (whose times never fall) keep theirs.
  for (size_t i = 0; i < queue.size();) {
    // Copied and taken out before it is handled, because Deliver can end the session and clear
    // this very queue. An index is used since iterators would not survive that.
    Delayed d = queue[i];
    if (d.dueUs > now) {
      i++;
      continue;
    }
    queue.erase(queue.begin() + long(i));
    // The link may have closed while the packet was held, and its slot may now belong to another
    // connection with a different id.
    bool live = d.peer->connectID == d.connectID && d.peer->state == ENET_PEER_STATE_CONNECTED;
    if (!live) {
      enet_packet_destroy(d.packet);
    } else if (incoming) {
      Deliver(d.peer, d.packet);
    } else if (enet_peer_send(d.peer, uint8_t(d.channel), d.packet) < 0 && d.packet->referenceCount == 0) {
      enet_packet_destroy(d.packet);
    }
  }
}

void Kit::Deliver(ENetPeer* peer, ENetPacket* packet) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  KitPacket p;
  const char* why = nullptr;
  if (!info) {
    enet_packet_destroy(packet);
    return;
  }
  if (!ReadKitPacket(packet->data, packet->dataLength, p, why)) {
    // A damaged packet is counted and reported, but its link stays open.
    mDamaged++;
    Notice("a packet from " + AddressText(info->host, info->port) + " is refused: " + why);
    enet_packet_destroy(packet);
    return;
  }
  // Each kind counts only in the phase and from the sort of link that may send it; anything else
  // is dropped without a notice. An incoming link can greet only while it has no station, so a
  // repeated hello does not get a second id.
  switch (p.kind) {
    case kPacketHello:
      if (info->role == PeerInfo::kIncoming && !info->station) OnHello(peer);
      break;
    case kPacketWelcome:
      if (info->role == PeerInfo::kToMaster && mPhase == kJoining && peer == mJoinPeer) OnWelcome(peer, p);
      break;
    case kPacketPeerHello:
      if (info->role == PeerInfo::kIncoming && !info->station) OnPeerHello(peer, p);
      break;
    case kPacketPeerAck:
      if (info->role == PeerInfo::kToStation && mPhase == kJoining) OnPeerAck(peer, p);
      break;
    case kPacketNewStation:
      if (mPhase == kInSession && info->station && info->station == mMaster) OnNewStation(p);
      break;
    case kPacketLeave:
      if (mPhase == kInSession && info->station) RemoveStation(info->station);
      break;
    case kPacketClockReq:
      if (mPhase == kInSession && info->station && mMaster == mLocalId) {
        KitPacket reply;
        reply.kind = kPacketClockReply;
        // The requester's own time is sent back to it, so it needs no record of open requests and
        // a lost reply costs nothing.
        reply.t0 = p.t0;
        reply.t1 = SessionUs();
        Send(peer, reply, 0);
      }
      break;
    case kPacketClockReply:
      if (mPhase == kInSession && info->station && info->station == mMaster) OnClockReply(p);
      break;
    case kPacketCall:
      if (mPhase == kInSession && info->station && FindStation(info->station)) DeliverCall(info->station, p);
      break;
  }
  // Freed only now, because the packet read from it may still point to its arguments while the
  // call runs.
  enet_packet_destroy(packet);
}

void Kit::DeliverCall(uint32_t caller, const KitPacket& p) {
  auto it = mWellKnown.find(p.classId);
  if (it == mWellKnown.end()) {
    Notice("a call for class " + std::to_string(p.classId) + " is dropped: this station holds no object of it");
    return;
  }
  KitReader args(p.args, p.argsLength);
  if (!it->second.first->DispatchRMCCall(it->second.second, p.methodId, args, caller)) {
    Notice("a call of method " + std::to_string(p.methodId) + " of " + it->second.first->GetClassNameString() +
           " is refused: the class has no such method, or its arguments are damaged");
  }
}

void Kit::RunSelfCalls() {
  while (!mSelfCalls.empty()) {
    ENetPacket* packet = mSelfCalls.front();
    // Taken out before it runs, since the call may add further ones or end the session and clear
    // the queue. Those added are run in this same pass, as the loop goes on until the queue is
    // empty.
    mSelfCalls.pop_front();
    KitPacket p;
    const char* why;
    if (mPhase == kInSession && ReadKitPacket(packet->data, packet->dataLength, p, why)) DeliverCall(mLocalId, p);
    enet_packet_destroy(packet);
  }
}

void Kit::RunOperations() {
  while (!mOperations.empty()) {
    Operation op = mOperations.front();
    mOperations.pop_front();
    // Walked as a copy, so that a callback may add or remove callbacks without upsetting the loop.
    std::vector<OperationCallback*> callbacks = mCallbacks;
    for (OperationCallback* cb : callbacks) cb->CallMethod(op);
  }
}

void Kit::AddOperationCallback(OperationCallback* cb) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (std::find(mCallbacks.begin(), mCallbacks.end(), cb) == mCallbacks.end()) mCallbacks.push_back(cb);
}

void Kit::RemoveOperationCallback(OperationCallback* cb) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mCallbacks.erase(std::remove(mCallbacks.begin(), mCallbacks.end(), cb), mCallbacks.end());
}

void Kit::Forget(CallContext* ctx) {
  if (mJoinCtx == ctx) {
    // Cleared before the join is cancelled, or FailJoin would complete a context that is being
    // destroyed. A leave, by contrast, simply goes on without its context.
    mJoinCtx = nullptr;
    if (mPhase == kJoining) FailJoin(kResultCancelled, "");
  }
  if (mLeaveCtx == ctx) mLeaveCtx = nullptr;
  ctx->mKit = nullptr;
}

// ---- The handshake ------------------------------------------------------------------------------

void Kit::OnHello(ENetPeer* peer) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  std::string where = AddressText(info->host, info->port);
  if (mPhase != kInSession || mMaster != mLocalId) {
    Notice("a station at " + where + " asked to join through a station that is not the session's master");
    enet_peer_disconnect(peer, kReasonRefused);
    return;
  }
  // The count includes this station itself.
  if (int(mStations.size()) >= kMaxStations) {
    Notice("a station at " + where + " was refused: the session is full");
    enet_peer_disconnect(peer, kReasonFull);
    return;
  }
  uint32_t id = NewStationID();
  KitPacket welcome;
  welcome.kind = kPacketWelcome;
  welcome.id = id;
  welcome.master = mLocalId;
  welcome.t1 = SessionUs();
  KitPacket announce;
  announce.kind = kPacketNewStation;
  // The address is the one the master sees on the link. The other stations compare it with the
  // link the joiner opens to them, so it must connect from the same socket.
  announce.stations.push_back(StationAddress{id, info->host, info->port});
  // The list is built before the newcomer is added to it, so the welcome does not hold the
  // joiner's own id, which OnWelcome would refuse as damaged.
  for (auto& [sid, st] : mStations) {
    welcome.stations.push_back(StationAddress{sid, st->host, st->port});
    if (st->peer) Send(st->peer, announce, kCallReliable);
  }
  info->station = id;
  mStations[id] = new Station{id, info->host, info->port, peer, true};
  Send(peer, welcome, kCallReliable);
}

void Kit::OnWelcome(ENetPeer* peer, const KitPacket& p) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  bool masterListed = false;
  bool sane = p.id != 0 && p.master != 0 && p.id != p.master;
  std::vector<uint32_t> seen;
  for (const StationAddress& s : p.stations) {
    // For id 5 and master 7 the list {7, 9} is accepted. {5, 7} names the joiner itself, {7, 7}
    // repeats an id and {9} lacks the master, so each of these fails the join.
    if (s.id == 0 || s.id == p.id || std::find(seen.begin(), seen.end(), s.id) != seen.end()) sane = false;
    seen.push_back(s.id);
    masterListed |= s.id == p.master;
  }
  if (!sane || !masterListed) {
    FailJoin(kResultNotConnected, "the session at " + AddressText(info->host, info->port) +
                                      " answered with a damaged station list");
    return;
  }
  // The master's clock as it was when it answered: a first estimate, refined by the clock's
  // requests.
  mOffsetUs = int64_t(p.t1) - int64_t(LocalUs());
  StartSession(p.id, p.master);
  info->station = p.master;
  // The welcome was the master's answer, so its entry needs no further acknowledgement.
  mStations[p.master] = new Station{p.master, info->host, info->port, peer, true};
  for (const StationAddress& s : p.stations) {
    if (s.id == p.master || mStations.count(s.id)) continue;
    ENetPeer* other = Connect(s.host, s.port, s.id);
    if (!other) {
      FailJoin(kResultNotConnected, "the session's station " + AddressText(s.host, s.port) + " could not be reached");
      // FailJoin has already emptied the station list and the session state, so nothing more may
      // be added.
      return;
    }
    mStations[s.id] = new Station{s.id, s.host, s.port, other, false};
  }
  bool all = std::all_of(mStations.begin(), mStations.end(), [](const auto& e) { return e.second->acked; });
  // In a session that held only the master there is nobody else to greet, and the join is complete
  // here. Otherwise the last PEER_ACK completes it.
  if (all) FinishJoin();
}

void Kit::OnPeerAck(ENetPeer* peer, const KitPacket& p) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  Station* st = FindStation(info->claimed);
  // The answer counts only on the link opened for that station and under the id the master listed
  // for it.
  if (!st || st->peer != peer || p.id != info->claimed) return;
  st->acked = true;
  bool all = std::all_of(mStations.begin(), mStations.end(), [](const auto& e) { return e.second->acked; });
  if (all) FinishJoin();
}

void Kit::AcceptPeer(ENetPeer* peer, uint32_t id) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  // An announcement is used up by the link it admits.
  mAnnounced.erase(id);
  info->station = id;
  mStations[id] = new Station{id, info->host, info->port, peer, true};
  KitPacket ack;
  ack.kind = kPacketPeerAck;
  ack.id = mLocalId;
  Send(peer, ack, kCallReliable);
}

void Kit::OnPeerHello(ENetPeer* peer, const KitPacket& p) {
  PeerInfo* info = static_cast<PeerInfo*>(peer->data);
  if (mPhase != kInSession || p.id == 0 || mStations.count(p.id)) {
    Notice("a station at " + AddressText(info->host, info->port) + " was refused: it claims a station id (" +
           std::to_string(p.id) + ") the session holds already or none");
    enet_peer_disconnect(peer, kReasonRefused);
    return;
  }
  // The greeting and the master's announcement come over different links, so either can be first.
  // If the announcement is here the link is settled now; if not, the claim is noted and
  // OnNewStation settles it.
  auto it = mAnnounced.find(p.id);
  if (it != mAnnounced.end()) {
    if (it->second.host != info->host || it->second.port != info->port) {
      Notice("a station at " + AddressText(info->host, info->port) +
             " was refused: the master announced its id from another address");
      enet_peer_disconnect(peer, kReasonRefused);
      return;
    }
    AcceptPeer(peer, p.id);
    return;
  }
  // The master's word of it may still be on its way.
  info->claimed = p.id;
}

void Kit::OnNewStation(const KitPacket& p) {
  const StationAddress& s = p.stations[0];
  if (s.id == 0 || mStations.count(s.id)) return;
  if (mHost) {
    for (size_t i = 0; i < mHost->peerCount; i++) {
      ENetPeer* peer = &mHost->peers[i];
      PeerInfo* info = static_cast<PeerInfo*>(peer->data);
      // A link that greeted early is admitted only if it waits under this id and comes from the
      // announced address; otherwise the announcement is kept for OnPeerHello.
      if (info && info->role == PeerInfo::kIncoming && !info->station && info->claimed == s.id &&
          info->host == s.host && info->port == s.port) {
        AcceptPeer(peer, s.id);
        return;
      }
    }
  }
  mAnnounced[s.id] = s;
}

// ---- Timers and the clock -----------------------------------------------------------------------

void Kit::OnClockReply(const KitPacket& p) {
  uint64_t t1 = LocalUs();
  // A request stamped later than now cannot be answered yet, and the unsigned subtraction below
  // would wrap round.
  if (p.t0 > t1) return;
  uint64_t rtt = t1 - p.t0;
  // The master is taken to have answered halfway through the round trip. Sent at 1,000,000,
  // answered with 5,020,000 and received at 1,040,000, the trip is 40,000 and the offset 5,020,000
  // + 20,000 - 1,040,000 = 4,000,000.
  int64_t offset = int64_t(p.t1) + int64_t(rtt / 2) - int64_t(t1);
  mSamples.push_back(ClockSample{rtt, offset});
  if (int(mSamples.size()) > kClockSamples) mSamples.pop_front();
  // The sample with the shortest trip wins, since the halfway guess can be wrong by at most half
  // the trip. Old samples fall out after sixteen, so the clock follows a slow drift.
  const ClockSample* best = &mSamples.front();
  for (const ClockSample& s : mSamples) {
    if (s.rttUs < best->rttUs) best = &s;
  }
  mOffsetUs = best->offsetUs;
}

void Kit::RunTimers() {
  uint64_t now = LocalUs();
  if (mPhase == kJoining && now >= mJoinDeadlineUs) {
    FailJoin(kResultTimeout, "joining the session timed out");
  }
  if (mPhase == kLeaving) {
    bool open = false;
    if (mHost) {
      // Once no peer is in use the goodbyes have been dealt with, and waiting longer would gain
      // nothing.
      for (size_t i = 0; i < mHost->peerCount; i++) open |= mHost->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    }
    if (!open || now >= mLeaveDeadlineUs) {
      CallContext* ctx = mLeaveCtx;
      mLeaveCtx = nullptr;
      EndSession();
      if (mHost) {
        // Links still closing at the deadline are dropped without notice, so none of them lasts
        // into the next session.
        for (size_t i = 0; i < mHost->peerCount; i++) enet_peer_reset(&mHost->peers[i]);
      }
      // Completed last: a thread waiting for the leave then finds the kit idle and able to start
      // another session.
      if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
    }
  }
  if (mHost) {
    // A link that has not become a station of the session within the time-out is let go: links
    // are few, and one that never says who it is would hold its place for good.
    uint64_t limit = uint64_t(mSettings.connectionTimeoutMs) * 1000;
    for (size_t i = 0; i < mHost->peerCount; i++) {
      ENetPeer* peer = &mHost->peers[i];
      PeerInfo* info = static_cast<PeerInfo*>(peer->data);
      if (!info || info->role != PeerInfo::kIncoming || info->station || now < info->sinceUs + limit) continue;
      Notice("a link from " + AddressText(info->host, info->port) + " is let go: it did not join the session in time");
      // Freed here, so the disconnect event that follows finds no data and OnDisconnected does
      // nothing.
      delete info;
      peer->data = nullptr;
      enet_peer_disconnect(peer, kReasonRefused);
    }
  }
  if (mPhase == kInSession && mMaster != mLocalId && now >= mNextClockUs) {
    Station* master = FindStation(mMaster);
    if (master && master->peer) {
      KitPacket req;
      req.kind = kPacketClockReq;
      // Stamped with the local clock, because OnClockReply subtracts it from local time.
      req.t0 = now;
      Send(master->peer, req, 0);
    }
    mClockRequests++;
    // The count has gone up already, so the first seven requests are each followed by a gap of 50
    // ms. From the eighth on the gap is 500 ms: quick samples at first, little traffic later.
    mNextClockUs = now + (mClockRequests < kFastClockRequests ? kFastClockUs : kSlowClockUs);
  }
}

}  // namespace netkit

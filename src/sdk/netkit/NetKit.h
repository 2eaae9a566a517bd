// NetKit: the console's peer-to-peer session kit on the host, over ENet on UDP. A Kit is one
// console's station: it opens or joins a session of stations (joined by URL, "udp://HOST:PORT"),
// keeps a session clock that every station agrees on, carries one-way remote calls on the
// session's duplicated objects (reliable and ordered, unreliable, or voice), notices stations
// that leave or go silent and elects the lowest remaining station id as the new master.
//
// The kit starts no thread of its own: all of its work (the transport, timers, remote calls,
// operation callbacks) runs inside Scheduler::Dispatch, under the scheduler lock, which every
// other call of the kit takes too. Several Kits may live in one process (tests run three), all
// dispatched by the one scheduler. Its memory comes through KitMemory's functions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/netkit/KitMemory.h"
#include "sdk/netkit/KitPacket.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
struct _ENetEvent;

namespace netkit {

// Results: success, or a failure with bit 31 set; the low 16 bits name the error.
inline constexpr uint32_t kResultSuccess = 0x00010001;
inline constexpr uint32_t kResultTimeout = 0x80010001;
inline constexpr uint32_t kResultUnknownMethod = 0x80010002;
inline constexpr uint32_t kResultNotConnected = 0x8001000A;
inline constexpr uint32_t kResultOtherBuild = 0x8001000B;  // the peer runs a build of another signature
inline constexpr uint32_t kResultCancelled = 0x8001000C;
inline constexpr bool Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

// The kit's version; a program checks it against the version it was built for.
inline constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionPatch = 0;
inline constexpr bool LibraryVersionMatches(int major, int minor, int patch) {
  return major == kVersionMajor && minor == kVersionMinor && patch == kVersionPatch;
}

// The transport's start-up, once (every Kit and pump runs it).
void InitTransport();
// The kit's clock in µs: the console's, which tests may hold still or step.
uint64_t KitClockUs();

// The kit never starts threads: asking for them is refused (false) and changes nothing.
bool SetUsesThreads(bool on);
typedef void (*SystemCheckFunc)(const char* file, const char* what, unsigned line);
// Called when the kit finds its own state inconsistent; null: nothing is called.
void SetSystemCheckHook(SystemCheckFunc func);

class Kit;
class CallContext;

// What a call context is started by (a Kit, a back-end link): told when a context it runs is
// deleted, so that a late answer goes nowhere.
class ContextOwner {
 public:
  virtual ~ContextOwner() {}
  virtual void Forget(CallContext* ctx) = 0;
};

// Work the scheduler's Dispatch runs beside the Kits' (a back-end link, a service host).
class Pump {
 public:
  virtual ~Pump() {}
  // One pass, under the scheduler lock, until the deadline (µs on the kit's clock) at most.
  virtual void PumpPass(uint64_t deadlineUs) = 0;
  virtual bool PumpDue() const { return false; }
  // The socket whose traffic wakes the dispatching thread, -1 for none.
  virtual int PumpSocket() const { return -1; }
};

// One asynchronous request: its state is polled by the caller. Deleting one while it is in
// progress is safe: the kit forgets it and a late answer goes nowhere.
class CallContext {
 public:
  enum State { kAvailable = 0, kCallInProgress = 1, kCallSuccess = 2, kCallFailure = 3, kCallCancelled = 4 };

  CallContext() = default;
  ~CallContext();
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  State GetState() const { return State(mState.load()); }
  uint32_t GetOutcome() const { return mOutcome.load(); }
  // Back to available; nothing while the call is in progress.
  void Reset();
  // Waits, at most ms, for the call to end (another thread dispatching); true once it has.
  // Never call it while holding the scheduler lock.
  bool Wait(int ms);

 private:
  friend class Kit;
  friend class BackEnd;
  void Start(ContextOwner* owner);
  void Complete(State state, uint32_t outcome);

  std::atomic<int> mState{kAvailable};
  std::atomic<uint32_t> mOutcome{0};
  ContextOwner* mKit = nullptr;
  std::mutex mWaitLock;
  std::condition_variable mDone;
};

// The process's scheduler: its lock serialises every call into the kit against Dispatch.
class Scheduler {
 public:
  // Null until the first Kit is made.
  static Scheduler* GetInstance();
  static std::recursive_mutex& Lock();

  // One pass over every Kit: transport, timers, calls to self, operation callbacks. It returns
  // after the pass or once limitMs has gone by; it never waits for traffic.
  void Dispatch(int limitMs, int flags);
  // Waits, at most ms and without the lock, for a datagram to any Kit (or returns at once
  // when a Kit has work due); for a thread that dispatches in a loop.
  void WaitForTraffic(int ms);

  // Pumps dispatched beside the Kits; made before the first Kit, a pump makes the scheduler.
  static void AddPump(Pump* pump);
  static void RemovePump(Pump* pump);

 private:
  friend class Kit;
  static Scheduler& Make();
  std::vector<Kit*> mKits;
  std::vector<Pump*> mPumps;
};

// A duplicated object: one instance per station of a session, created by the kit for a
// well-known class when the session is created or joined, deleted with the session.
class DuplicatedObject {
 public:
  virtual ~DuplicatedObject() {}
  uint32_t GetClassID() const { return mClassID; }
  Kit* GetKit() const { return mKit; }

 private:
  friend class Kit;
  uint32_t mClassID = 0;
  Kit* mKit = nullptr;
};

// A class of duplicated objects: its name, its id (given at declaration, the same on every
// station that declares the same classes in the same order) and its remote methods, whose ids
// are given by name in the order they are added (from 1).
class DOClass {
 public:
  explicit DOClass(const char* name) : mName(name) {}
  virtual ~DOClass() {}
  const char* GetClassNameString() const { return mName; }
  uint32_t GetClassID() const { return mID; }
  bool IsAKindOf(uint32_t id) const { return id != 0 && id == mID; }
  uint16_t AddMethod(const char* name);
  // 0 for a name never added.
  uint16_t GetMethodID(const char* name) const;

  virtual DuplicatedObject* Create() = 0;
  virtual void Delete(DuplicatedObject* obj) = 0;
  // Runs a call that arrived on the network thread from the station `caller` (the station of
  // the connection it came on). False when the method is not one of this class's.
  virtual bool DispatchRMCCall(DuplicatedObject* obj, uint16_t method, KitReader& args, uint32_t caller) = 0;

 private:
  friend void DeclareClass(DOClass& cls);
  const char* mName;
  uint32_t mID = 0;
  std::vector<const char*> mMethods;
};

// A program's declarations of its classes, registered once and initialised by InitDOClasses in
// the order of registration.
class DDLDeclarations {
 public:
  virtual ~DDLDeclarations() {}
  // A second registration does nothing.
  void Register();
  bool Registered() const { return mRegistered; }
  virtual void Init() = 0;

 private:
  bool mRegistered = false;
  bool mInitialised = false;
  friend void InitDOClasses();
};

// Runs Init of every registered declarations object not yet initialised, in order.
void InitDOClasses();
// Gives the class the next free class id (from 1) once; a class declared again keeps its id.
void DeclareClass(DOClass& cls);

// What the kit tells its operation callbacks, inside Dispatch.
struct Operation {
  enum Type { kRemoveFromStore = 9, kChangeMaster = 13 };
  Type type;
  // kRemoveFromStore: the station that left; kChangeMaster: the new master, this station.
  uint32_t station;
};

class OperationCallback {
 public:
  virtual ~OperationCallback() {}
  virtual void CallMethod(const Operation& op) = 0;
};

// An emulation device degrades the traffic of one direction while active: it drops datagrams
// (incoming: every datagram, so reliable traffic is sent again; outgoing: unreliable packets
// only), delays them by the latency plus a random part of the jitter (reliable traffic keeps its
// order) and limits the bandwidth (bytes a second; all ones: none).
class EmulationDevice {
 public:
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
  bool IsActive() const;
  void Activate();
  void Deactivate();
  void SetBandwidth(uint32_t bytesPerSecond);
  void SetJitter(uint32_t ms);
  void SetLatency(uint32_t ms);
  void SetDropProbability(float p);  // 0 to 1
  uint32_t GetBandwidth() const;
  uint32_t GetJitter() const;
  uint32_t GetLatency() const;
  float GetDropProbability() const;

 private:
  friend class Kit;
  explicit EmulationDevice(Kit* kit) : mKit(kit) {}
  Kit* mKit;
  bool mActive = false;
  uint32_t mBandwidth = kNoLimit;
  uint32_t mJitter = 0;
  uint32_t mLatency = 0;
  float mDrop = 0;
};

struct KitSettings {
  // The port the transport listens on, on 127.0.0.1; 0: one the system picks (also when the one
  // asked for is taken, with a notice).
  uint16_t port = 0;
  // Stations of another signature (another build) are refused.
  uint32_t signature = 0;
  // A station silent for this long is gone; joining gives up after it too.
  uint32_t connectionTimeoutMs = 10000;
  // Stations ping each other at least this often.
  uint32_t maxSilenceMs = 1000;
  // Added to this station's clock (tests give stations of one process different clocks).
  int64_t clockSkewUs = 0;
  // Seeds the station ids a master gives and the emulation's randomness; 0 draws one.
  uint32_t seed = 0;
};

struct StationInfo {
  uint32_t id;
  std::string url;
  bool local;
};

class Kit : public ContextOwner {
 public:
  explicit Kit(const KitSettings& settings);
  // Closes the transport at once, leaving nothing behind: to the others it is a station gone
  // silent, as a console switched off.
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The program's one Kit, for the program's own code; tests make more.
  static Kit* GetDefault();
  static void SetDefault(Kit* kit);

  // This station's URL; opens the transport when it is not open. Empty when it cannot open.
  std::string GetLocalURL();

  // The factory the kit calls (inside the call that makes the session, or the Dispatch that
  // ends a join) to create the session's well-known objects with CreateWellKnown.
  typedef void (*WellKnownFactory)(Kit& kit);
  void SetWellKnownFactory(WellKnownFactory factory) { mFactory = factory; }
  DuplicatedObject* CreateWellKnown(DOClass& cls);
  DuplicatedObject* FindWellKnown(uint32_t classId) const;

  // Sessions. Creating makes this station the master; false while in a session or when the
  // transport cannot open.
  bool CreateSession();
  // Joins the session of the station at the first URL; the context ends in success once every
  // station of the session has taken this one in. False (context untouched) while busy.
  bool JoinSession(CallContext* ctx, const std::vector<std::string>& urls);
  void CancelJoinSession();
  // Leaves the session: the others are told, and the context (may be null) succeeds once every
  // link has closed, or after 500 ms.
  void TerminateSession(CallContext* ctx);
  bool StillDeleting() const;
  bool InSession() const;
  bool IsADuplicationMaster() const;
  uint32_t GetLocalStationID() const;
  uint32_t GetMasterID() const;
  // Every station of the session, this one included, by id.
  std::vector<StationInfo> GetStations() const;
  bool HasStation(uint32_t id) const;
  // The session clock in milliseconds: the master's, as every station estimates it; it never
  // runs backwards.
  uint64_t GetSessionTime();
  // The round trip to a station in ms, -1 for none.
  int GetPing(uint32_t station) const;

  // Settings of links, applied to the open ones at once.
  void SetConnectionTimeout(uint32_t ms);
  void SetMaxSilenceTime(uint32_t ms);

  enum CallFlags : uint8_t { kCallReliable = 1, kCallVoice = 2 };
  // A one-way call of a method of the station's object of that class. A call to this station
  // runs in the next Dispatch. False when the station is not in the session or no memory came.
  bool CallOneWay(uint32_t station, uint32_t classId, uint16_t methodId, const uint8_t* args, size_t length,
                  uint8_t flags);

  void AddOperationCallback(OperationCallback* cb);
  void RemoveOperationCallback(OperationCallback* cb);

  EmulationDevice& GetInputEmulationDevice() { return mIn; }
  EmulationDevice& GetOutputEmulationDevice() { return mOut; }

  // What the kit refused or could not do since the last call, for the program to report on its
  // main thread (the kit runs on the network thread, which reports nothing itself).
  std::vector<std::string> TakeNotices();

  // Tests: bytes to a station as they are, without the kit's framing (reliable).
  bool SendRaw(uint32_t station, const uint8_t* bytes, size_t length);
  // Tests: reliable packets an emulation device holds back now.
  size_t DelayedPackets() const;
  // Tests: the datagrams the transport took in and the kit packets it could not read.
  uint64_t ReceivedDatagrams() const { return mDatagrams; }
  uint64_t DamagedPackets() const { return mDamaged; }
  // The port the transport listens on, 0 while closed.
  uint16_t GetPort() const { return mPort; }

 private:
  friend class Scheduler;
  friend class CallContext;
  friend class EmulationDevice;
  struct Station;
  struct PeerInfo;
  struct Delayed;

  bool OpenTransport();
  void CloseTransport();
  void DispatchPass(uint64_t deadlineUs);
  bool HasDueWork() const;
  void HandleEvent(void* event);
  void Receive(_ENetPeer* peer, int channel, _ENetPacket* packet);
  void Deliver(_ENetPeer* peer, _ENetPacket* packet);
  void DeliverCall(uint32_t caller, const KitPacket& p);
  void Send(_ENetPeer* peer, const KitPacket& p, uint8_t flags);
  void SendPacket(_ENetPeer* peer, int channel, _ENetPacket* packet, bool reliable);
  _ENetPeer* Connect(uint32_t host, uint16_t port, uint32_t claimedId);
  void ConfigurePeer(_ENetPeer* peer);
  void OnConnected(_ENetPeer* peer, uint32_t data);
  void OnDisconnected(_ENetPeer* peer, uint32_t data);
  void OnHello(_ENetPeer* peer);
  void OnWelcome(_ENetPeer* peer, const KitPacket& p);
  void OnPeerHello(_ENetPeer* peer, const KitPacket& p);
  void OnNewStation(const KitPacket& p);
  void OnPeerAck(_ENetPeer* peer, const KitPacket& p);
  void OnClockReply(const KitPacket& p);
  void AcceptPeer(_ENetPeer* peer, uint32_t id);
  void FinishJoin();
  void FailJoin(uint32_t outcome, const std::string& why);
  void StartSession(uint32_t localId, uint32_t master);
  // Tells the stations linked to it unless tell is false (the station switched off).
  void EndSession(bool tell = true);
  void RemoveStation(uint32_t id);
  uint32_t NewStationID();
  void RunTimers();
  // Queues the packet when its device delays it or a reliable one of its link waits already.
  bool HoldBack(std::deque<Delayed>& queue, uint64_t delayUs, _ENetPeer* peer, int channel, _ENetPacket* packet,
                bool reliable);
  void RunDelayed(std::deque<Delayed>& queue, bool incoming);
  void RunSelfCalls();
  void RunOperations();
  void ApplyBandwidth();
  uint64_t Delay(const EmulationDevice& dev);
  bool Drop(const EmulationDevice& dev);
  uint32_t Random();
  uint64_t LocalUs() const;
  uint64_t SessionUs() const;
  void Notice(const std::string& text);
  void Forget(CallContext* ctx) override;
  std::string AddressText(uint32_t host, uint16_t port) const;
  Station* FindStation(uint32_t id);
  const Station* FindStation(uint32_t id) const;
  static int Intercept(_ENetHost* host, _ENetEvent* event);

  KitSettings mSettings;
  _ENetHost* mHost = nullptr;
  uint16_t mPort = 0;
  uint32_t mHostAddr = 0x7F000001;
  WellKnownFactory mFactory = nullptr;
  std::map<uint32_t, std::pair<DOClass*, DuplicatedObject*>> mWellKnown;

  // The session.
  enum Phase { kIdle, kJoining, kInSession, kLeaving };
  Phase mPhase = kIdle;
  uint32_t mLocalId = 0;
  uint32_t mMaster = 0;
  std::map<uint32_t, Station*> mStations;
  std::map<uint32_t, StationAddress> mAnnounced;  // joiners the master told of, not yet here

  // Joining.
  CallContext* mJoinCtx = nullptr;
  _ENetPeer* mJoinPeer = nullptr;
  uint64_t mJoinDeadlineUs = 0;
  // Leaving.
  CallContext* mLeaveCtx = nullptr;
  uint64_t mLeaveDeadlineUs = 0;

  // The session clock: the local clock plus the offset to the master's.
  int64_t mOffsetUs = 0;
  struct ClockSample {
    uint64_t rttUs;
    int64_t offsetUs;
  };
  std::deque<ClockSample> mSamples;
  int mClockRequests = 0;
  uint64_t mNextClockUs = 0;
  uint64_t mLastTimeMs = 0;

  EmulationDevice mIn{this};
  EmulationDevice mOut{this};
  std::deque<Delayed> mDelayedIn;
  std::deque<Delayed> mDelayedOut;
  std::deque<_ENetPacket*> mSelfCalls;
  std::deque<Operation> mOperations;
  std::vector<OperationCallback*> mCallbacks;
  std::vector<std::string> mNotices;
  uint32_t mRandom;
  uint64_t mDatagrams = 0;
  uint64_t mDamaged = 0;
};

}  // namespace netkit

// OnlineConnection: bringing the console's network up and down for the online features. The
// socket layer and the online library start on a connection thread and stop on a clean-up thread
// (one at a time, on one thread record); host names resolve on a name-lookup thread.
//
// The threads and the main thread meet only in the atomics below, and the main thread never
// waits for them. No thread is cancelled: one that is abandoned is asked to stop and, when it
// ends, undoes what it did instead of publishing it. Whether an outcome counts is settled by who
// first clears the thread's running flag: the thread on its way out, or the main thread giving
// up on it. Configuration and symbols belong to the main thread, so whatever a thread needs from
// them is read before it starts.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/WiiNetworkSocket.h"
#include "script/DataArray.h"
#include "sdk/dwc/DWC.h"
#include "sdk/nhttp/NHTTP.h"
#include "sdk/os/OS.h"
#include "sdk/so/SO.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
constexpr int kThreadStack = 0x2000;
constexpr int kThreadPriority = 15;
constexpr int kFinishRetries = 25;
constexpr int kFinishRetryMs = 10;

std::atomic<bool> gConnectionRunning{false};
std::atomic<bool> gCleanupRunning{false};
std::atomic<bool> gDNSRunning{false};
std::atomic<bool> gDWCInitialised{false};
bool gLastReportedStatus = false;
std::atomic<int> gPollCount{0};

// The name being looked up, and what the lookup found, published under the lock.
char gDNSRequest[256];
std::mutex gDNSLock;
char gDNSFound[16];
int gDNSError = 0;

// The game's name and code for the online library, read on the main thread.
char gGameName[64];
uint32_t gGameCode = 0;

// Held by the online library's allocations, which come from the background threads.
CriticalSection gNetAllocLock;
// Held around the online library's start-up.
CriticalSection gConnectionLock;

void* DWCAlloc(int, uint32_t size, int align) {
  if (size == 0) return nullptr;
  CritSecTracker lock(&gNetAllocLock);
  static const int sMainHeap = MemFindHeap("main");
  MemPushHeap(sMainHeap);
  void* p = MemAlloc(int(size), align);
  MemPopHeap();
  return p;
}

void DWCFree(int, void* block, uint32_t size) {
  if (!block || size == 0) return;
  CritSecTracker lock(&gNetAllocLock);
  MemFree(block);
}

// The configuration's net game entry: its name, and its four-character code packed with the
// first character in the high byte.
void ReadGame() {
  gGameName[0] = 0;
  gGameCode = 0;
  DataArray* game = SystemConfig("net", "game");
  if (!game) return;
  const char* name = nullptr;
  if (game->FindData("name", name, false) && name) std::snprintf(gGameName, sizeof(gGameName), "%s", name);
  const char* code = nullptr;
  if (game->FindData("code", code, false) && code) {
    for (int i = 0; i < 4 && code[i]; i++) gGameCode |= uint32_t(uint8_t(code[i])) << (24 - 8 * i);
  }
}
}  // namespace

int PlatformMgr::ConnectionPolls() const { return gPollCount.load(); }

void PlatformMgr::CountConnectionPoll() { gPollCount++; }

bool PlatformMgr::ConnectionThreadsIdle() const {
  return !gConnectionRunning.load() && !gCleanupRunning.load() && !gDNSRunning.load() &&
         OSIsThreadTerminated(&mConnThread) && OSIsThreadTerminated(&mDNSThread);
}

bool PlatformMgr::WaitConnectionThreadsIdle(int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ConnectionThreadsIdle()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int PlatformMgr::InitNintendoConnection() {
  if (!mAttemptUnderWay && !gDWCInitialised.load()) {
    gPollCount = 0;
    mAttemptUnderWay = true;
    if (gCleanupRunning.load()) {
      mDeferredStart = true;
      return 1;
    }
    if (mThreadStarted) return 0;
    KillDNSLookup();
    AbandonConnectionThread();
    if (!OSIsThreadTerminated(&mConnThread)) return 0;
    StartConnectionThread();
    return 1;
  }
  int code = 0;
  bool finished = IsConnectionFinished(code);
  if (!finished && gPollCount.load() < kConnectionPollLimit) return 1;
  mAttemptUnderWay = false;
  if (!finished) {
    code = kConnectionTimedOut;
    if (gConnectionRunning.load()) {
      AbandonConnectionThread();
      gDWCInitialised = false;
      mThreadStarted = false;
    }
  }
  mLastNetResult = -code;
  if (code == 0 && gDWCInitialised.load()) {
    SendNetStartFinished(true);
  } else {
    CloseNintendoConnection(false);
    SendNetStartFinished(false);
  }
  gPollCount = 0;
  return 1;
}

bool PlatformMgr::IsConnectionFinished(int& code) {
  if (gConnectionRunning.load()) return false;
  if (mDeferredStart) {
    if (gCleanupRunning.load() || !OSIsThreadTerminated(&mConnThread)) return false;
    StartConnectionThread();
    mDeferredStart = false;
    return false;
  }
  code = mThreadResult.load();
  mThreadStarted = false;
  return true;
}

void PlatformMgr::StartConnectionThread() {
  ReadGame();
  TheDebug.Print("DWCInit()\n");
  // Running from before it is resumed, as a thread of higher priority than the main thread would
  // be on the console: a poll never mistakes a thread not yet begun for one that has ended.
  gConnectionRunning = true;
  if (!OSCreateThread(&mConnThread, ConnectionThread, this, kThreadStack, kThreadPriority, false)) {
    gConnectionRunning = false;
    return;
  }
  mThreadStarted = true;
  OSResumeThread(&mConnThread);
}

void PlatformMgr::AbandonConnectionThread() {
  if (gConnectionRunning.exchange(false)) OSRequestStop(&mConnThread);
}

void* PlatformMgr::ConnectionThread(void* arg) {
  PlatformMgr* mgr = static_cast<PlatformMgr*>(arg);
  gDWCInitialised = false;
  SOLibraryConfig so;
  so.alloc = WiiNetworkSocket::Alloc;
  so.free = WiiNetworkSocket::Free;
  int r = SOInit(&so);
  if (r == SO_SUCCESS || r == SO_EALREADY) r = SOStartup();
  mgr->mThreadResult = r;
  if (r != SO_SUCCESS && r != SO_EALREADY) {
    mgr->mThreadResult = NETGetStartupErrorCode(r);
    gConnectionRunning = false;
    return nullptr;
  }
  CritSecTracker lock(&gConnectionLock);
  r = DWC_Init(1, gGameName, gGameCode, DWCAlloc, DWCFree);
  mgr->mThreadResult = r;
  if (r == 0) gDWCInitialised = true;
  if (!gConnectionRunning.exchange(false) && r == 0) {
    // Given up on while starting: what was started is not the main thread's to use.
    gDWCInitialised = false;
    DWC_Shutdown();
  }
  return nullptr;
}

void PlatformMgr::CloseNintendoConnection(bool notify) {
  DWC_Shutdown();
  gDWCInitialised = false;
  mConnected = false;
  KillDNSLookup();
  AbandonConnectionThread();
  if (!gCleanupRunning.load()) {
    gCleanupRunning = true;
    if (OSCreateThread(&mConnThread, CleanupThread, nullptr, kThreadStack, kThreadPriority, false)) {
      OSResumeThread(&mConnThread);
    } else {
      // An abandoned connection thread still holds the record; the layer stays up until the
      // next close.
      gCleanupRunning = false;
    }
  }
  if (mConnected != gLastReportedStatus) {
    if (notify && !IsShuttingDown()) SendConnectionStatus(false);
    gLastReportedStatus = mConnected;
  }
}

void* PlatformMgr::CleanupThread(void*) {
  SOCleanup();
  for (int tries = 0; SOFinish() == SO_EAGAIN && tries < kFinishRetries; tries++) {
    OSSleepMilliseconds(kFinishRetryMs);
  }
  WiiNetworkSocket::Clean();
  gCleanupRunning = false;
  return nullptr;
}

void PlatformMgr::ReportConnectionStatus() {
  if (mConnected == gLastReportedStatus) return;
  SendConnectionStatus(mConnected);
  gLastReportedStatus = mConnected;
}

void PlatformMgr::SendNetStartFinished(bool ok) {
  static Message sMsg("net_start_utility_finished", 0);
  sMsg.Arg(0) = DataNode(int(ok));
  Handle(sMsg, false);
}

void PlatformMgr::SendConnectionStatus(bool connected) {
  static Message sMsg("connection_status_changed", 0);
  sMsg.Arg(0) = DataNode(int(connected));
  Handle(sMsg, false);
}

bool PlatformMgr::StartDNSLookup(const char* host) {
  if (gDNSRunning.load() || !host) return false;
  std::snprintf(gDNSRequest, sizeof(gDNSRequest), "%s", host);
  if (!OSIsThreadTerminated(&mDNSThread)) return false;
  gDNSRunning = true;
  if (!OSCreateThread(&mDNSThread, DNSThread, this, kThreadStack, kThreadPriority, false)) {
    gDNSRunning = false;
    return false;
  }
  OSResumeThread(&mDNSThread);
  return true;
}

void* PlatformMgr::DNSThread(void* arg) {
  PlatformMgr* mgr = static_cast<PlatformMgr*>(arg);
  char request[sizeof(gDNSRequest)];
  std::memcpy(request, gDNSRequest, sizeof(request));
  {
    std::lock_guard<std::mutex> lock(gDNSLock);
    if (!OSThreadStopRequested(&mgr->mDNSThread)) gDNSFound[0] = 0;
  }
  char found[sizeof(gDNSFound)] = "";
  bool haveError = false, haveAddress = false;
  int error = 0;
  SOHostEnt* entry = SOGetHostByName(request);
  if (!entry) {
    error = SOGetLastError();
    haveError = true;
  } else if (entry->addrList && entry->addrList[0] && entry->length == 4) {
    const uint8_t* a = entry->addrList[0];
    std::snprintf(found, sizeof(found), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    haveAddress = true;
  }
  {
    std::lock_guard<std::mutex> lock(gDNSLock);
    if (!OSThreadStopRequested(&mgr->mDNSThread)) {
      if (haveError) gDNSError = error;
      if (haveAddress) {
        std::memcpy(gDNSFound, found, sizeof(found));
        gDNSError = 0;
      }
    }
  }
  gDNSRunning = false;
  return nullptr;
}

bool PlatformMgr::CheckDNSLookup(String& out) {
  if (gDNSRunning.load()) return false;
  std::lock_guard<std::mutex> lock(gDNSLock);
  mDNSResult = gDNSFound;
  out = mDNSResult;
  return true;
}

void PlatformMgr::KillDNSLookup() {
  if (gDNSRunning.exchange(false)) OSRequestStop(&mDNSThread);
}

int PlatformMgr::GetLastDWCError() {
  int code = 0;
  DWC_GetLastErrorEx(&code, nullptr);
  return code < 0 ? -code : code;
}

void PlatformMgr::ClearDWCError() { DWC_ClearError(); }

int PlatformMgr::GetLastNHTTPError() { return NHTTPGetError(); }

int PlatformMgr::GetLastDNSError() {
  std::lock_guard<std::mutex> lock(gDNSLock);
  return gDNSError < 0 ? -gDNSError : gDNSError;
}

DataArrayPtr PlatformMgr::GetDWCErrorString(int code, bool store) {
  const char* token;
  int shown = code;
  auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
  if (in(20102, 20109) || in(20111, 20999)) {
    token = "wii_dwc_error1";
  } else if (code == 20101 || in(23000, 23999)) {
    token = "wii_dwc_error2";
  } else if (code == 20110) {
    token = "wii_dwc_error3";
  } else if (code == 29000) {
    token = "wii_dwc_error4";
  } else if (code == 29001) {
    token = "wii_dwc_error5";
  } else if (code == 20100 || in(50000, 59999)) {
    token = store ? "store_error_live_server" : "wii_dwc_error6";
  } else if (code == 80430) {
    token = "wii_dwc_error7";
  } else if (in(24000, 25999) || in(31000, 31999) || in(60000, 99999)) {
    token = "wii_dwc_error8";
  } else if (code == 4) {
    token = store ? "store_error_live_server" : "wii_dwc_error6";
    shown = store ? 204701 : 20100;
  } else {
    token = "wii_dwc_error1";
  }
  // The format comes from the locale: our own formatter, never the C library's.
  FormatString text(Localize("wii_error_code", nullptr));
  text << shown << Localize(token, nullptr);
  return DataArrayPtr(DataNode(Symbol("string_container")), DataNode(text.Str()));
}

void PlatformMgr::JoinThreads() {
  // A thread that still runs is asked to stop; the stand-ins it waits on answer promptly.
  AbandonConnectionThread();
  KillDNSLookup();
  OSJoinThread(&mConnThread);
  OSJoinThread(&mDNSThread);
}

PlatformMgr::~PlatformMgr() {
  // The process is ending and the allocators' own statics may already be gone: the threads are
  // collected, and the library and the socket layer are left for the host to take down.
  JoinThreads();
}

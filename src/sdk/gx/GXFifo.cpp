// The graphics processor: a thread that runs recorded chunks in FIFO order through the executor,
// halts at the armed breakpoint, and raises the breakpoint and draw-sync interrupts.
//
// Positions: every recorded byte has a FIFO position, counted from GXInit; the pointers
// GXGetFifoPtrs gives are the FIFO's base plus a position, so a breakpoint is exact however far
// the CPU runs ahead. The graphics processor never runs the record that starts at or after the
// armed breakpoint's position; once there, it raises the interrupt once per arming and waits for
// the breakpoint to move or go. Interrupt handlers run on this thread under the interrupt lock;
// the thread's own mutex is never held while they run, since they arm and disarm breakpoints.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "sdk/HostNotice.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXInternal.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"

namespace gx {
namespace {

constexpr uint64_t kNoBreakpoint = ~uint64_t(0);

struct Chunk {
  ChunkBytes data;
  uint64_t start = 0;
  size_t done = 0;  // bytes already run
};

struct Request {
  std::function<void()> fn;
  bool done = false;
};

struct Gpu {
  std::mutex m;
  std::condition_variable work;      // the graphics thread waits for chunks, breakpoints, requests
  std::condition_variable progress;  // the CPU waits for runs and requests
  std::deque<Chunk> queue;
  std::vector<ChunkBytes> spare;
  std::deque<Request*> requests;
  std::atomic<bool> requestPending{false};
  uint64_t events = 0;  // counts everything the graphics thread may wait for, under the mutex
  bool unwoken = false;  // chunks were queued without waking the thread
  std::atomic<uint64_t> wakeups{0};  // times the thread slept and was woken
  std::atomic<uint64_t> readPos{0};
  std::atomic<uint64_t> bpPos{kNoBreakpoint};
  uint64_t bpArming = 0;  // counts armings, so each raises its interrupt once
  uint64_t bpRaised = 0;
  std::atomic<GXBreakPtCallback> bpCallback{nullptr};
  std::atomic<GXDrawSyncCallback> syncCallback{nullptr};
  std::atomic<uint16_t> lastToken{0};
  State state;
  Executor* exec = nullptr;
  Executor* null = nullptr;
  Executor* gl = nullptr;
  GXHostExecutorKind wanted = kGXHostNull;
  std::atomic<bool> chosen{false};
  std::atomic<bool> scanoutCopies{false};
  std::string glError;
  std::thread thread;
  std::atomic<bool> started{false};
  bool ready = false;
  std::atomic<bool> stop{false};
  // Stepped by the caller: the thread (if any) only serves requests, the null executor runs.
  std::atomic<bool> manual{false};
  std::thread::id gpuThread;
  std::thread::id ownerThread;
  std::vector<std::string> notices;
};

// Never destroyed: the graphics thread may still look at it while the process ends.
Gpu& G() {
  static Gpu* sGpu = new Gpu;
  return *sGpu;
}

// Runs an interrupt handler the way the console's dispatcher does.
template <typename F>
void Interrupt(F f) {
  bool level = OSDisableInterrupts();
  f();
  OSRestoreInterrupts(level);
}

Executor* UseExecutor(Gpu& g, GXHostExecutorKind kind) {
  if (kind == kGXHostGL) {
    if (!g.gl && g.glError.empty()) {
      Executor* gl = NewGLExecutor();
      std::string error;
      if (gl->Start(error)) {
        g.gl = gl;
      } else {
        delete gl;
        g.glError = error.empty() ? "it would not start" : error;
      }
    }
    if (g.gl) {
      g.gl->SetScanoutCopies(g.scanoutCopies);
      return g.gl;
    }
  }
  if (!g.null) g.null = NewNullExecutor();
  return g.null;
}

void ServeRequests(Gpu& g, std::unique_lock<std::mutex>& lk) {
  while (!g.requests.empty()) {
    Request* r = g.requests.front();
    g.requests.pop_front();
    lk.unlock();
    r->fn();
    lk.lock();
    r->done = true;
  }
  g.requestPending = false;
  g.progress.notify_all();
}

// Runs records of the front chunk until it ends, the breakpoint is reached, a request waits or
// the thread is asked to stop; the records run.
int RunChunk(Gpu& g, Chunk& c, Executor* exec) {
  int runs = 0;
  RecordReader reader(c.data.data() + c.done, c.data.size() - c.done);
  Record r;
  for (;;) {
    uint64_t pos = c.start + c.done;
    if (pos >= g.bpPos.load(std::memory_order_acquire)) break;
    if (g.requestPending.load(std::memory_order_relaxed) || g.stop.load(std::memory_order_relaxed)) break;
    if (!reader.Next(r)) {
      if (reader.Damaged()) {
        GpuNotice("graphics: a damaged command record; the rest of its chunk is skipped");
        c.done = c.data.size();
        g.readPos.store(c.start + c.done, std::memory_order_release);
      }
      break;
    }
    if (r.op == kOpState) {
      if (!ApplyState(g.state, r)) GpuNotice("graphics: a state record outside the state; it is skipped");
    }
    exec->Run(g.state, r);
    if (r.op == kOpDrawSync) {
      uint16_t token = uint16_t(ReadPayload<uint32_t>(r.payload));
      g.lastToken = token;
      if (GXDrawSyncCallback cb = g.syncCallback.load()) Interrupt([&] { cb(token); });
    }
    c.done += RecordBytes(r.size);
    g.readPos.store(c.start + c.done, std::memory_order_release);
    runs++;
  }
  return runs;
}

// One step of the graphics processor with the mutex held: false when it can do nothing now
// (idle, or halted with the interrupt raised). `runs` counts records run.
bool Step(Gpu& g, std::unique_lock<std::mutex>& lk, int& runs, Executor* exec) {
  if (g.requestPending) ServeRequests(g, lk);
  uint64_t bp = g.bpPos.load();
  if (bp != kNoBreakpoint && g.readPos.load() >= bp) {
    if (g.bpRaised != g.bpArming) {
      g.bpRaised = g.bpArming;
      lk.unlock();
      if (GXBreakPtCallback cb = g.bpCallback.load()) Interrupt(cb);
      lk.lock();
      return true;
    }
    return false;
  }
  if (g.queue.empty()) return false;
  Chunk& c = g.queue.front();
  lk.unlock();
  runs += RunChunk(g, c, exec);
  lk.lock();
  if (c.done >= c.data.size()) {
    ChunkBytes data = std::move(c.data);
    g.queue.pop_front();
    if (g.spare.size() < 8) {
      data.clear();
      g.spare.push_back(std::move(data));
    }
  }
  return true;
}

bool Halted(Gpu& g) {
  uint64_t bp = g.bpPos.load();
  return bp != kNoBreakpoint && g.readPos.load() >= bp;
}

void Loop() {
  Gpu& g = G();
  g.gpuThread = std::this_thread::get_id();
  // The driver's own allocations stay out of the game's heaps.
  OSHostSetHostAllocations(true);
  g.exec = UseExecutor(g, g.wanted);
  {
    std::lock_guard<std::mutex> lk(g.m);
    g.ready = true;
  }
  g.progress.notify_all();
  std::unique_lock<std::mutex> lk(g.m);
  while (!g.stop) {
    uint64_t seen = g.events;
    int runs = 0;
    if (g.manual) {
      if (g.requestPending) ServeRequests(g, lk);
      g.work.wait(lk, [&] { return g.events != seen || g.stop; });
      continue;
    }
    if (Step(g, lk, runs, g.exec)) continue;
    // Before anyone waiting is told: what the executor holds back is done too.
    lk.unlock();
    g.exec->Idle();
    lk.lock();
    g.progress.notify_all();
    if (Halted(g)) {
      // Halted until the breakpoint moves: where no clock runs the retraces, ask for one; a
      // retrace that moved nothing leaves the thread waiting like any other.
      lk.unlock();
      bool ran = VIHostRetraceForHalt();
      lk.lock();
      if (ran && g.events != seen) continue;
    }
    bool slept = false;
    g.work.wait(lk, [&] {
      bool ready = g.events != seen || g.stop;
      slept |= !ready;
      return ready;
    });
    if (slept) g.wakeups++;
  }
  g.progress.notify_all();
}

void StopGpu() {
  Gpu& g = G();
  if (!g.thread.joinable() || std::this_thread::get_id() == g.gpuThread) return;
  {
    std::lock_guard<std::mutex> lk(g.m);
    g.stop = true;
    g.events++;
  }
  g.work.notify_all();
  g.thread.join();
}

// The executor that runs commands now.
Executor* Active(Gpu& g) { return g.manual ? g.null : g.exec; }

// Runs `fn` on the graphics thread between records, and waits for it; stepped by hand, on the
// caller.
void OnGpu(const std::function<void()>& fn) {
  Gpu& g = G();
  if (g.manual || !g.thread.joinable() || OnGpuThread()) {
    fn();
    return;
  }
  Request r{fn};
  std::unique_lock<std::mutex> lk(g.m);
  g.requests.push_back(&r);
  g.requestPending = true;
  g.events++;
  g.work.notify_all();
  g.progress.wait(lk, [&] { return r.done || g.stop.load(); });
}

}  // namespace

bool OnGpuThread() { return std::this_thread::get_id() == G().gpuThread; }

void GpuNotice(const std::string& text) {
  Gpu& g = G();
  std::lock_guard<std::mutex> lk(g.m);
  if (g.notices.size() < 16) g.notices.push_back(text);
}

void DeliverNotices() {
  Gpu& g = G();
  if (std::this_thread::get_id() != g.ownerThread) return;
  std::vector<std::string> notices;
  {
    std::lock_guard<std::mutex> lk(g.m);
    notices.swap(g.notices);
  }
  for (const std::string& n : notices) HostNotice("%s", n.c_str());
}

void SubmitChunk(ChunkBytes&& data, uint64_t start, bool wake) {
  Gpu& g = G();
  {
    std::lock_guard<std::mutex> lk(g.m);
    Chunk c;
    c.data = std::move(data);
    c.start = start;
    g.queue.push_back(std::move(c));
    g.events++;
    g.unwoken = !wake;
  }
  if (wake) g.work.notify_all();
}

size_t QueuedChunks() {
  Gpu& g = G();
  std::lock_guard<std::mutex> lk(g.m);
  return g.queue.size();
}

void WakeGpu() {
  Gpu& g = G();
  {
    std::lock_guard<std::mutex> lk(g.m);
    if (!g.unwoken) return;
    g.unwoken = false;
  }
  g.work.notify_all();
}

ChunkBytes TakeChunkBuffer() {
  Gpu& g = G();
  std::lock_guard<std::mutex> lk(g.m);
  if (g.spare.empty()) return ChunkBytes();
  ChunkBytes v = std::move(g.spare.back());
  g.spare.pop_back();
  return v;
}

void StartGpu() {
  Gpu& g = G();
  if (g.started) return;
  g.started = true;
  g.ownerThread = std::this_thread::get_id();
  DefaultState(g.state);
  g.null = NewNullExecutor();
  g.thread = std::thread(Loop);
  std::unique_lock<std::mutex> lk(g.m);
  g.progress.wait(lk, [&] { return g.ready; });
  lk.unlock();
  // After the driver has loaded: the thread stops before the driver's own clean-up runs.
  std::atexit(StopGpu);
  if (g.wanted == kGXHostGL && !g.glError.empty()) {
    HostNotice("graphics: OpenGL cannot be had (%s); frames are not drawn (the null executor)", g.glError.c_str());
  }
  UpdateDiscard();
}

void ResetGpu() {
  Gpu& g = G();
  // What was recorded before runs first, with no breakpoint left to hold it.
  GXDisableBreakPt();
  GXDrawDone();
  OnGpu([&] {
    DefaultState(g.state);
    if (Active(g)) Active(g)->Reset();
  });
  if (Active(g) == g.null) Rec().discardedDraws = 0;
  g.lastToken = 0;
}

void UpdateDiscard() {
  Gpu& g = G();
  Rec().discard = g.started && Active(g) == g.null && !NullKeeps();
}

}  // namespace gx

using namespace gx;

// ---- The FIFO ---------------------------------------------------------------------------------

namespace {
GXFifoObj gFifo;

uint64_t PositionOf(const void* ptr) {
  return uint64_t(reinterpret_cast<uintptr_t>(ptr) - reinterpret_cast<uintptr_t>(gFifo.base));
}
void* PointerOf(uint64_t pos) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(gFifo.base) + pos); }
}  // namespace

GXFifoObj* GXGetCPUFifo() { return &gFifo; }

void GXSetFifoBase(void* base, uint32_t size) {
  gFifo.base = base;
  gFifo.size = size;
}

void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr) {
  if (readPtr) *readPtr = PointerOf(G().readPos.load());
  if (writePtr) *writePtr = PointerOf(WritePosition());
}

void GXFlush() {
  if (std::this_thread::get_id() != G().gpuThread) Submit();
  DeliverNotices();
}

// Moving the breakpoint hands nothing over: what lies before it reaches the graphics processor
// with the next flush, as on the console. (Interrupt handlers move it from the retrace clock's
// thread too, which must not touch the chunk the main thread records.) The graphics thread is
// woken only when the move lets it run on or halts it where it stands.
namespace {
void MoveBreakPt(uint64_t pos, bool raised) {
  Gpu& g = G();
  bool wake;
  {
    std::lock_guard<std::mutex> lk(g.m);
    uint64_t read = g.readPos.load();
    wake = g.bpPos.load() <= read || pos <= read;
    g.bpPos = pos;
    g.bpArming++;
    if (raised) g.bpRaised = g.bpArming;
    if (wake) g.events++;
  }
  if (wake) g.work.notify_all();
}
}  // namespace

void GXEnableBreakPt(void* writePtr) { MoveBreakPt(PositionOf(writePtr), false); }

void GXDisableBreakPt() { MoveBreakPt(kNoBreakpoint, true); }

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb) { return G().bpCallback.exchange(cb); }

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb) { return G().syncCallback.exchange(cb); }

uint16_t GXReadDrawSync() { return G().lastToken.load(); }

void GXDrawDone() {
  Gpu& g = G();
  Submit();
  uint64_t target = WritePosition();
  if (g.manual) {
    GXHostStepGpu();
  } else if (g.thread.joinable() && !OnGpuThread()) {
    std::unique_lock<std::mutex> lk(g.m);
    g.progress.wait(lk, [&] { return g.readPos.load() >= target || g.stop.load(); });
  }
  DeliverNotices();
}

void GXSetDrawDone() { Submit(); }

void GXWaitDrawDone() { GXDrawDone(); }

void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z) {
  uint32_t v = 0xFFFFFF;
  OnGpu([&] { v = Active(G()) ? Active(G())->PeekZ(x, y) : 0xFFFFFF; });
  if (z) *z = v;
}

void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* color) {
  uint32_t v = 0;
  OnGpu([&] { v = Active(G()) ? Active(G())->PeekARGB(x, y) : 0; });
  if (color) *color = v;
}

// ---- Host calls -------------------------------------------------------------------------------

bool GXHostExecutorChosen() { return G().chosen; }

void GXHostSetExecutorChosen(bool chosen) { G().chosen = chosen; }

void GXHostSetExecutor(GXHostExecutorKind kind) {
  Gpu& g = G();
  g.wanted = kind;
  g.chosen = true;
  if (!g.started || !g.thread.joinable()) return;
  // What was set while nobody read goes to the executor that ran those frames, so the next one
  // starts from the whole state.
  Rec().discard = false;
  GXDrawDone();
  bool manual = g.manual;
  g.manual = false;
  OnGpu([&] {
    // OpenGL back after the null executor missed what that ran: its copies, textures and frame
    // buffer stand for nothing now, and go as when it started.
    bool missed = kind == kGXHostGL && g.gl && g.exec != g.gl;
    g.exec = UseExecutor(g, kind);
    if (missed) g.gl->Reset();
  });
  g.manual = manual;
  UpdateDiscard();
  if (kind == kGXHostGL && !g.gl) {
    HostNotice("graphics: OpenGL cannot be had (%s); frames are not drawn (the null executor)", g.glError.c_str());
  }
}

GXHostExecutorKind GXHostRunningExecutor() {
  Gpu& g = G();
  return Active(g) && Active(g) == g.gl ? kGXHostGL : kGXHostNull;
}

const char* GXHostExecutorError() { return G().glError.c_str(); }

void GXHostSetManualGpu(bool manual) {
  Gpu& g = G();
  if (manual == g.manual) return;
  // What was recorded runs on the side it was recorded for, the state set while nobody read
  // with it.
  if (g.started) {
    Rec().discard = false;
    GXDrawDone();
  }
  {
    std::lock_guard<std::mutex> lk(g.m);
    g.manual = manual;
    g.events++;
  }
  g.work.notify_all();
  UpdateDiscard();
}

bool GXHostManualGpu() { return G().manual; }

int GXHostStepGpu() {
  Gpu& g = G();
  if (!g.manual) return 0;
  int runs = 0;
  std::unique_lock<std::mutex> lk(g.m);
  while (Step(g, lk, runs, g.null)) {
  }
  return runs;
}

bool GXHostGpuHalted() {
  Gpu& g = G();
  std::lock_guard<std::mutex> lk(g.m);
  uint64_t bp = g.bpPos.load();
  return bp != kNoBreakpoint && g.readPos.load() >= bp;
}

uint64_t GXHostGpuWakeups() { return G().wakeups.load(); }

bool GXHostGpuIdle() {
  Gpu& g = G();
  std::lock_guard<std::mutex> lk(g.m);
  return g.queue.empty();
}

bool GXHostReadEfb(GXHostImage& out) {
  bool ok = false;
  OnGpu([&] { ok = Active(G()) && Active(G())->ReadEfb(out, false); });
  return ok;
}

bool GXHostReadXfb(const void* xfb, GXHostImage& out) {
  bool ok = false;
  OnGpu([&] { ok = Active(G()) && Active(G())->ReadXfb(xfb, out); });
  return ok;
}

void GXHostSetScanoutCopies(bool on) {
  G().scanoutCopies = on;
  if (!G().started) return;
  OnGpu([&] {
    if (G().exec) G().exec->SetScanoutCopies(on);
  });
}

GXHostStats GXHostGetStats() {
  GXHostStats s;
  bool null = false;
  OnGpu([&] {
    if (Active(G())) s = Active(G())->Stats();
    null = Active(G()) == G().null;
  });
  // The null executor's draws, those dropped unrecorded among them.
  if (null) s.draws += Rec().discardedDraws;
  return s;
}

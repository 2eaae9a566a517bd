// What the parts of the graphics stand-in share: the CPU's recorder (its mirror of the state and
// the chunk being written), the graphics thread that runs recorded chunks, and the executor
// interface of the two back-ends.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXState.h"

namespace gx {

// Command chunks grow without zeroing: every byte is written before anything reads it, and a
// frame hands over several chunks of a quarter megabyte.
template <typename T>
struct UninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <typename U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ChunkBytes = std::vector<uint8_t, UninitAllocator<uint8_t>>;

// ---- The recorder (GXRecord.cpp) ---------------------------------------------------------------

// Where vertex bytes and records go: the chunk being recorded, or a display list's buffer.
struct Target {
  uint8_t* cur = nullptr;
  uint8_t* end = nullptr;
  uint8_t* start = nullptr;
  bool list = false;     // a display list: it never grows
  bool overflow = false;
};

// A chunk is handed over at the next record once it holds this much.
constexpr size_t kChunkBytes = 256 * 1024;
// State calls mark the blocks of the State they write; the marked blocks go over as records
// only where they differ from what the records so far have given the graphics processor.
constexpr size_t kStateBlock = 32;
constexpr size_t kStateBlocks = (sizeof(State) + kStateBlock - 1) / kStateBlock;

struct Recorder {
  State cpu;
  State gpu;  // the state the records so far give
  uint64_t dirty[(kStateBlocks + 63) / 64] = {};
  bool anyDirty = false;
  bool flushing = false;
  // Nobody reads the commands (the null executor runs, keeping nothing): the state calls set
  // and mark the CPU's state, which goes over once somebody reads again; draws are counted and
  // dropped, and only what the CPU side waits on or counts (draw syncs, copies) is recorded.
  bool discard = false;
  int discardedDraws = 0;  // draws dropped so, for the null executor's statistics
  ChunkBytes chunk;
  size_t used = 0;            // bytes of the chunk recorded
  uint64_t submitted = 0;     // FIFO position of the chunk's first byte
  Target target;              // the current write target
  Target listTarget;          // a display list being recorded
  bool inList = false;
  // The open draw: its header's offset in the chunk (or the list) and its vertex count.
  bool inDraw = false;
  size_t drawHeader = 0;
  uint32_t drawVerts = 0;
  uint32_t drawFmt = 0;
};
Recorder& MakeRecorder();
inline Recorder& Rec() {
  static Recorder& sRec = MakeRecorder();
  return sRec;
}

// Makes room for `bytes` in the chunk; the target follows.
void Grow(size_t bytes);
inline uint8_t* Reserve(size_t bytes) {
  Target& t = Rec().target;
  if (size_t(t.end - t.cur) < bytes) {
    if (t.list) {
      t.overflow = true;
      return nullptr;
    }
    Grow(bytes);
  }
  uint8_t* p = t.cur;
  t.cur += bytes;
  return p;
}
// Records the marked state that differs from what the graphics processor was given (nothing,
// and the marks stay, while the commands are discarded).
void FlushState();
uint8_t* BeginRecordSlow(Op op, uint32_t payload);
// Starts a record of `payload` bytes in the chunk (never in a display list) and returns where its
// payload goes; any other record than state first sends the state marked before it.
inline uint8_t* BeginRecord(Op op, uint32_t payload) {
  Recorder& r = Rec();
  if (op != kOpState && r.anyDirty) FlushState();
  uint32_t bytes = RecordBytes(payload);
  Target& t = r.target;
  if (!r.inList && size_t(t.cur - t.start) < kChunkBytes && size_t(t.end - t.cur) >= bytes) {
    uint8_t* p = t.cur;
    t.cur += bytes;
    uint32_t header = RecordHeader(op, payload);
    std::memcpy(p, &header, 4);
    if (bytes - 4 > payload) std::memset(p + 4 + payload, 0, bytes - 4 - payload);
    return p + 4;
  }
  return BeginRecordSlow(op, payload);
}
// Marks the bytes of a field of the CPU's state after the field has been set.
__attribute__((always_inline)) inline void RecordState(const void* field, size_t size) {
  Recorder& r = Rec();
  size_t offset = size_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&r.cpu));
  size_t b = offset / kStateBlock, last = (offset + size - 1) / kStateBlock;
  r.dirty[b / 64] |= uint64_t(1) << (b % 64);
  while (b < last) {
    b++;
    r.dirty[b / 64] |= uint64_t(1) << (b % 64);
  }
  r.anyDirty = true;
}
// Records a field now, even when the graphics processor holds the same bytes (marks it while the
// commands are discarded).
void RecordStateNow(const void* field, size_t size);
// Sets `size` bytes of the CPU's state and marks them. Bytes set as they stand are not marked:
// the marks only need to cover where the CPU's state may differ from the processor's, and
// setting what is already there changes neither.
__attribute__((always_inline)) inline bool SameBytes(const void* a, const void* b, size_t n) {
#if defined(__SSE2__)
  // Matrices and other long fields: 16 bytes at a time, the last 16 overlapping.
  if (n >= 16) {
    auto* p = static_cast<const uint8_t*>(a);
    auto* q = static_cast<const uint8_t*>(b);
    auto same16 = [](const uint8_t* x, const uint8_t* y) {
      __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
      return _mm_movemask_epi8(e) == 0xFFFF;
    };
    for (size_t i = 0; i + 16 <= n; i += 16) {
      if (!same16(p + i, q + i)) return false;
    }
    return same16(p + n - 16, q + n - 16);
  }
#endif
  return std::memcmp(a, b, n) == 0;
}
__attribute__((always_inline)) inline void SetStateBytes(void* field, const void* value, size_t size) {
  if (SameBytes(field, value, size)) return;
  std::memcpy(field, value, size);
  RecordState(field, size);
}
template <typename T>
__attribute__((always_inline)) inline void SetState(T& field, const T& value) {
  SetStateBytes(&field, &value, sizeof(T));
}
// The same for a field of up to 16 bytes whose value is held in registers: bytes 0 to 7 in `lo`,
// the rest in `hi`, in memory order. A value built field by field on the stack and then read
// whole waits for the store-to-load forwarding, some dozen cycles a call, the whole cost of a
// state call that sets what the state holds.
static_assert(std::endian::native == std::endian::little, "values are packed in memory order");
template <size_t N>
__attribute__((always_inline)) inline void SetStateWord(void* field, uint64_t lo, uint64_t hi = 0) {
  static_assert(N >= 1 && N <= 16, "a field of up to 16 bytes");
  constexpr size_t kLo = N < 8 ? N : 8, kHi = N - kLo;
  constexpr uint64_t kMaskLo = kLo == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * kLo)) - 1;
  constexpr uint64_t kMaskHi = kHi == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * kHi)) - 1;
  auto* bytes = static_cast<uint8_t*>(field);
  uint64_t oldLo = 0, oldHi = 0;
  std::memcpy(&oldLo, bytes, kLo);
  if constexpr (kHi > 0) std::memcpy(&oldHi, bytes + 8, kHi);
  if (((oldLo ^ lo) & kMaskLo) == 0 && ((oldHi ^ hi) & kMaskHi) == 0) return;
  std::memcpy(bytes, &lo, kLo);
  if constexpr (kHi > 0) std::memcpy(bytes + 8, &hi, kHi);
  RecordState(field, N);
}
// Bytes in memory order, for SetStateWord.
template <typename... B>
__attribute__((always_inline)) inline uint64_t PackBytes(B... b) {
  static_assert(sizeof...(B) <= 8, "eight bytes at most");
  uint64_t v = 0;
  int shift = 0;
  ((v |= uint64_t(uint8_t(b)) << shift, shift += 8), ...);
  return v;
}
// The FIFO position after everything recorded.
uint64_t WritePosition();
// Hands the recorded chunk to the graphics thread and wakes it (with chunks handed over before
// unwoken); a chunk that filled mid-frame is handed over without waking it.
void Submit(bool wake = true);

// ---- Executors ---------------------------------------------------------------------------------

class Executor {
 public:
  virtual ~Executor() {}
  virtual const char* Name() const = 0;
  // On the graphics thread, once; false (with the reason) when it cannot run.
  virtual bool Start(std::string& error) { return true; }
  // Runs one record; state records have been applied to `s` already.
  virtual void Run(const State& s, const Record& r) = 0;
  // The executor's images: the embedded frame buffer, a video frame buffer by its address.
  virtual bool ReadEfb(GXHostImage& out, bool depth) { return false; }
  virtual bool ReadXfb(const void* xfb, GXHostImage& out) { return false; }
  virtual uint32_t PeekZ(uint32_t x, uint32_t y) { return 0xFFFFFF; }
  virtual uint32_t PeekARGB(uint32_t x, uint32_t y) { return 0; }
  // Whether each display copy is read back for the window as it is made.
  virtual void SetScanoutCopies(bool on) {}
  // Programs compiled and textures decoded so far (tests check that caching works).
  virtual GXHostStats Stats() const { return GXHostStats(); }
  // Forgets what the previous run left (tests).
  virtual void Reset() {}
  // On the graphics thread when it has run everything it was given: what it holds back runs.
  virtual void Idle() {}
};
Executor* NewNullExecutor();
Executor* NewGLExecutor();
// A display copy read back for the window (GXImage.cpp): `image` is kept, and given back holding
// the buffer of an older copy, or empty. Its bytes are as read, the alpha not yet whole; with
// `weights`, the unfiltered source of a line-for-line copy, filtered when the image is taken.
void StoreScanout(const void* xfb, GXHostImage& image, const float* weights = nullptr);
// The display copy's vertical filter of a line-for-line copy, as its copy program sums it, the
// alpha made whole.
void FilterDisplayLines(const uint8_t* from, uint8_t* to, int w, int h, const float weights[7]);

// ---- The graphics thread (GXFifo.cpp) -----------------------------------------------------------

// Queues a recorded chunk (positions `start` to `start + data.size()`) for the graphics thread,
// waking it or not: a thread at work finds it anyway, and one asleep is woken at the frame's
// flush, once.
void SubmitChunk(ChunkBytes&& data, uint64_t start, bool wake);
// The chunks handed over that the graphics thread has not taken yet.
size_t QueuedChunks();
// Frames nobody reads wait for the graphics thread in this many chunks.
constexpr size_t kQuietChunks = 4;
// Wakes the graphics thread for chunks queued without waking it.
void WakeGpu();
// A chunk buffer to record into, from those the graphics thread is done with.
ChunkBytes TakeChunkBuffer();
// Starts the graphics thread on first use.
void StartGpu();
// Resets the thread's state, callbacks and breakpoint for a fresh GXInit (after it is idle).
void ResetGpu();
// Whether the null executor keeps what it runs (GXNull.cpp).
bool NullKeeps();
// Sets the recorder's discarding from the executor that runs and whether it keeps.
void UpdateDiscard();
// The graphics thread: true when the caller is it (handlers, executors).
bool OnGpuThread();
// A notice raised on the graphics thread, given out on the thread that started the library.
void GpuNotice(const std::string& text);
void DeliverNotices();

}  // namespace gx

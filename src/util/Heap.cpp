// Heap: placement, freeing with coalescing, shrinking, statistics and the report, over the
// address-ordered free list and its cell index.
#include "util/Heap.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Debug.h"
#include "util/TextStream.h"

uint32_t Heap::sTimeStamp = 0;

namespace {
constexpr uint32_t kDeadFill = 0xDEADDEADu;
constexpr uint32_t kAllocFill = 0xABCDABCDu;

// The alignment exponent in words: the data lands on a multiple of 4 x 2^k bytes.
int AlignShift(int align) {
  if (align <= 0) return 3;
  int k = 0;
  while ((4 << k) < align) k++;
  return k < 2 ? 2 : k;
}

uint32_t RequestWords(int bytes) {
  uint32_t w = (uint32_t(bytes < 0 ? 0 : bytes) + 3) / 4 + 1;
  return w < 3 ? 3 : w;
}
}  // namespace

Heap::~Heap() {
  std::free(mTree);
  std::free(mFirst);
  std::free(mBitStore);
}

bool Heap::TooLarge(int bytes, int align) {
  int k = AlignShift(align);
  return k > 20 || uint64_t(RequestWords(bytes)) + (uint64_t(1) << k) + kMinSplit >= (uint64_t(1) << 24);
}

void Heap::Init(void* mem, uint32_t bytes, const char* name, int number, bool handle, int debugLevel,
                int strategy) {
  uintptr_t raw = uintptr_t(mem);
  uintptr_t start = (raw + 15) & ~uintptr_t(15);
  uint32_t skipped = uint32_t(start - raw);
  mStart = reinterpret_cast<uint32_t*>(start);
  mSizeWords = bytes > skipped ? (bytes - skipped) / 4 : 0;
  std::snprintf(mName, sizeof(mName), "%s", name ? name : "");
  mNumber = number;
  mHandle = handle;
  mDebugLevel = debugLevel;
  mStrategy = strategy;
  mHead = kNone;

  std::free(mTree);
  std::free(mFirst);
  mNumCells = (mSizeWords + (1u << kCellShift) - 1) >> kCellShift;
  if (mNumCells == 0) mNumCells = 1;
  size_t total = 0;
  mNumLevels = 0;
  for (uint32_t n = mNumCells;; n = (n + 15) / 16) {
    mLevelSize[mNumLevels] = (n + 15) & ~15u;
    total += mLevelSize[mNumLevels++];
    if (n <= 16 || mNumLevels == kMaxLevels) break;
  }
  // Bookkeeping beside the heap, from the host.
  mTree = static_cast<uint32_t*>(std::aligned_alloc(64, total * sizeof(uint32_t)));
  mFirst = static_cast<uint32_t*>(std::malloc(size_t(mNumCells) * sizeof(uint32_t)));
  if (!mTree || !mFirst) {
    TheDebug.Fail(kNoticeMem, "no memory for the heap's index");
    std::abort();
  }
  std::memset(mTree, 0, total * sizeof(uint32_t));
  for (int l = 0, at = 0; l < mNumLevels; at += mLevelSize[l++]) mLevel[l] = mTree + at;

  std::free(mBitStore);
  size_t words = 0;
  mNumBitLevels = 0;
  for (uint32_t n = mNumCells;; n = (n + 63) / 64) {
    mBitWords[mNumBitLevels] = (n + 63) / 64;
    words += mBitWords[mNumBitLevels++];
    if (n <= 64 || mNumBitLevels == kMaxBitLevels) break;
  }
  mBitStore = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
  if (!mBitStore) {
    TheDebug.Fail(kNoticeMem, "no memory for the heap's index");
    std::abort();
  }
  for (int l = 0, at = 0; l < mNumBitLevels; at += mBitWords[l++]) mBits[l] = mBitStore + at;
  for (uint32_t c = 0; c < mNumCells; c++) mFirst[c] = kNone;

  if (mSizeWords >= 3) {
    InsertFree(0, mSizeWords, ++sTimeStamp, kNone);
    if (mDebugLevel >= 1) Fill(3, mSizeWords, kDeadFill);
  }
}

void Heap::Fill(uint32_t from, uint32_t to, uint32_t pattern) const {
  for (uint32_t i = from; i < to; i++) mStart[i] = pattern;
}

// --- the cell index ---

// A free block's key in the index: its size less the filler a 32-byte aligned request would need
// there, plus 8 so every block keys above 0. A request aligned to 32 bytes or more fits a block
// only when its words plus 8 reach the key; a 16-byte aligned one needs 4 less.
uint32_t Heap::Key(uint32_t o) const { return Size(o) + 8 - FillerFirst(o, 3); }

uint32_t Heap::NeedKey(uint32_t w, int k) { return k >= 3 ? w + 8 : w + 4; }

void Heap::SetCellBit(uint32_t c, bool on) {
  for (int l = 0; l < mNumBitLevels; l++) {
    uint64_t& word = mBits[l][c >> 6];
    uint64_t bit = uint64_t(1) << (c & 63);
    bool wasEmpty = word == 0;
    if (on) word |= bit;
    else word &= ~bit;
    // The level above changes only when this word turns empty or stops being empty.
    if (on ? !wasEmpty : word != 0) return;
    c >>= 6;
  }
}

// The highest cell at or before c0 holding a free block, or -1.
int64_t Heap::PrevNonEmptyCell(int64_t c0) const {
  if (c0 < 0) return -1;
  uint32_t i = uint32_t(c0);
  int l = 0;
  for (;;) {
    uint64_t word = mBits[l][i >> 6] & (~uint64_t(0) >> (63 - (i & 63)));
    if (word) {
      i = (i & ~63u) + 63 - uint32_t(__builtin_clzll(word));
      break;
    }
    if (l + 1 == mNumBitLevels || (i >> 6) == 0) return -1;
    i = (i >> 6) - 1;
    l++;
  }
  while (l > 0) {
    l--;
    i = i * 64 + 63 - uint32_t(__builtin_clzll(mBits[l][i]));
  }
  return int64_t(i);
}

void Heap::SetLeaf(uint32_t c, uint32_t v) {
  uint32_t old = mLevel[0][c];
  if (old == v) return;
  mLevel[0][c] = v;
  if ((old == 0) != (v == 0)) SetCellBit(c, v != 0);
  for (int l = 0; l + 1 < mNumLevels; l++) {
    uint32_t p = c >> 4;
    uint32_t parent = mLevel[l + 1][p];
    if (v >= parent) {
      if (v == parent) return;
      mLevel[l + 1][p] = v;
    } else {
      if (old != parent) return;  // the group's largest is elsewhere and unchanged
      const uint32_t* g = mLevel[l] + (c & ~15u);
      uint32_t m = 0;
      for (int i = 0; i < 16; i++) m = g[i] > m ? g[i] : m;
      if (m == parent) return;
      mLevel[l + 1][p] = m;
      v = m;
    }
    old = parent;
    c = p;
  }
}

void Heap::RecomputeCell(uint32_t c) {
  uint32_t m = 0;
  for (uint32_t o = mFirst[c]; o != kNone && CellOf(o) == c; o = NextOf(o)) {
    uint32_t key = Key(o);
    if (key > m) m = key;
  }
  SetLeaf(c, m);
}

namespace {
// Bit i set when g[i] >= need, over one 16-entry node.
inline uint32_t GeMask(const uint32_t* g, uint32_t need) {
#if defined(__SSE2__)
  // Sizes stay below 2^31, so the signed compare is exact.
  __m128i n = _mm_set1_epi32(int(need) - 1);
  uint32_t m = 0;
  for (int i = 0; i < 4; i++) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(g) + i);
    m |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, n)))) << (4 * i);
  }
  return m;
#else
  uint32_t m = 0;
  for (int i = 0; i < 16; i++) m |= uint32_t(g[i] >= need) << i;
  return m;
#endif
}
}  // namespace

// The lowest cell at or after c0 whose largest free block is at least `need`, or -1.
int64_t Heap::FindCellRight(int64_t c0, uint32_t need) const {
  if (c0 < 0) c0 = 0;
  if (c0 >= int64_t(mNumCells)) return -1;
  uint32_t i = uint32_t(c0);
  int l = 0;
  uint32_t mask;
  for (;;) {
    if (i >= mLevelSize[l]) return -1;
    uint32_t g = i & ~15u;
    mask = GeMask(mLevel[l] + g, need) & (0xFFFFu << (i - g)) & 0xFFFFu;
    if (mask) {
      i = g + uint32_t(__builtin_ctz(mask));
      break;
    }
    if (l + 1 == mNumLevels) return -1;
    i = (i >> 4) + 1;
    l++;
  }
  while (l > 0) {
    l--;
    uint32_t g = i * 16;
    i = g + uint32_t(__builtin_ctz(GeMask(mLevel[l] + g, need)));
  }
  return i < mNumCells ? int64_t(i) : -1;
}

// The highest cell at or before c0 whose largest free block is at least `need`, or -1.
int64_t Heap::FindCellLeft(int64_t c0, uint32_t need) const {
  if (c0 < 0) return -1;
  if (c0 >= int64_t(mNumCells)) c0 = mNumCells - 1;
  uint32_t i = uint32_t(c0);
  int l = 0;
  for (;;) {
    uint32_t g = i & ~15u;
    uint32_t mask = GeMask(mLevel[l] + g, need) & ((2u << (i - g)) - 1);
    if (mask) {
      i = g + 31 - uint32_t(__builtin_clz(mask));
      break;
    }
    if (l + 1 == mNumLevels || (i >> 4) == 0) return -1;
    i = (i >> 4) - 1;
    l++;
  }
  while (l > 0) {
    l--;
    uint32_t g = i * 16;
    i = g + 31 - uint32_t(__builtin_clz(GeMask(mLevel[l] + g, need)));
  }
  return int64_t(i);
}

// The last free block that starts before o, or kNone.
uint32_t Heap::Predecessor(uint32_t o) const {
  uint32_t c = CellOf(o);
  uint32_t p = kNone;
  for (uint32_t x = mFirst[c]; x != kNone && CellOf(x) == c && x < o; x = NextOf(x)) p = x;
  if (p != kNone || c == 0) return p;
  int64_t pc = PrevNonEmptyCell(int64_t(c) - 1);
  if (pc < 0) return kNone;
  for (uint32_t x = mFirst[pc]; x != kNone && CellOf(x) == uint32_t(pc); x = NextOf(x)) p = x;
  return p;
}

void Heap::InsertFree(uint32_t o, uint32_t size, uint32_t stamp, uint32_t prev) {
  uint32_t next = prev == kNone ? mHead : NextOf(prev);
  W(o) = size;
  W(o + 1) = stamp;
  W(o + 2) = next == kNone ? 0 : next;
  if (prev == kNone) mHead = o;
  else W(prev + 2) = o;
  uint32_t c = CellOf(o);
  if (mFirst[c] == kNone || o < mFirst[c]) mFirst[c] = o;
  uint32_t key = Key(o);
  if (key > Leaf(c)) SetLeaf(c, key);
}

void Heap::RemoveFree(uint32_t o, uint32_t prev) {
  uint32_t next = NextOf(o);
  if (prev == kNone) mHead = next;
  else W(prev + 2) = next == kNone ? 0 : next;
  uint32_t c = CellOf(o);
  if (mFirst[c] == o) mFirst[c] = (next != kNone && CellOf(next) == c) ? next : kNone;
  if (Key(o) >= Leaf(c)) RecomputeCell(c);
}

void Heap::SetFreeSize(uint32_t o, uint32_t size) {
  uint32_t old = Key(o);
  W(o) = size;
  uint32_t key = Key(o), c = CellOf(o);
  if (key > Leaf(c)) SetLeaf(c, key);
  else if (old >= Leaf(c)) RecomputeCell(c);
}

// Merges the free block after o into o when it begins where o ends.
void Heap::MergeWithNext(uint32_t o) {
  uint32_t next = NextOf(o);
  if (next == kNone || o + Size(o) != next) return;
  uint32_t size = Size(o) + Size(next);
  uint32_t stamp = W(next + 1) > W(o + 1) ? W(next + 1) : W(o + 1);
  RemoveFree(next, o);
  if (mDebugLevel >= 1) Fill(next, next + 3, kDeadFill);
  SetFreeSize(o, size);
  W(o + 1) = stamp;
}

// --- placement ---

// Filler words before the header so the data starts on the next multiple of 2^k words after o.
uint32_t Heap::FillerFirst(uint32_t o, int k) const {
  uint64_t b = uint64_t(uintptr_t(mStart) / 4) + o;
  uint64_t boundary = ((b >> k) + 1) << k;
  return uint32_t(boundary - b - 1);
}

// Filler when the allocation sits as high in the block as alignment allows; negative: no room.
int64_t Heap::FillerLast(uint32_t o, uint32_t size, uint32_t w, int k) const {
  if (size < w) return -1;
  int64_t b = int64_t(uintptr_t(mStart) / 4) + o;
  int64_t d = ((b + size - w + 1) >> k) << k;
  return d - 1 - b;
}

// Also gives the fitting block's free predecessor when the walk passed it, else kNone.
uint32_t Heap::FindFirstFit(uint32_t w, int k, uint32_t& p, uint32_t& prev) const {
  uint32_t need = NeedKey(w, k);
  for (int64_t c = FindCellRight(0, need); c >= 0; c = FindCellRight(c + 1, need)) {
    prev = kNone;
    for (uint32_t x = mFirst[c]; x != kNone && CellOf(x) == uint32_t(c); prev = x, x = NextOf(x)) {
      uint32_t f = FillerFirst(x, k);
      if (Size(x) >= w + f) {
        p = f;
        return x;
      }
    }
  }
  return kNone;
}

uint32_t Heap::FindLastFit(uint32_t w, int k, uint32_t& p) const {
  uint32_t need = NeedKey(w, k);
  for (int64_t c = FindCellLeft(int64_t(mNumCells) - 1, need); c >= 0; c = FindCellLeft(c - 1, need)) {
    uint32_t found = kNone;
    for (uint32_t x = mFirst[c]; x != kNone && CellOf(x) == uint32_t(c); x = NextOf(x)) {
      int64_t f = FillerLast(x, Size(x), w, k);
      if (f >= 0) {
        found = x;
        p = uint32_t(f);
      }
    }
    if (found != kNone) return found;
  }
  return kNone;
}

// Best fit (smallest size) or least recently freed (smallest stamp); ties to the lowest address.
uint32_t Heap::FindListFit(uint32_t w, int k, bool byStamp, uint32_t& p) const {
  uint32_t best = kNone, bestKey = 0;
  for (uint32_t x = mHead; x != kNone; x = NextOf(x)) {
    uint32_t f = FillerFirst(x, k);
    if (Size(x) < w + f) continue;
    uint32_t key = byStamp ? W(x + 1) : Size(x);
    if (best == kNone || key < bestKey) {
      best = x;
      bestKey = key;
      p = f;
    }
  }
  return best;
}

void* Heap::Alloc(int bytes, int align) {
  uint32_t w = RequestWords(bytes);
  int k = AlignShift(align);
  uint32_t p = 0, o, prev = kNone;
  switch (mStrategy) {
    case kBestFit: o = FindListFit(w, k, false, p); break;
    case kLRFreedFit: o = FindListFit(w, k, true, p); break;
    case kLastFit: o = FindLastFit(w, k, p); break;
    default: o = FindFirstFit(w, k, p, prev); break;
  }
  if (o == kNone) return nullptr;
  if (prev == kNone) prev = Predecessor(o);
  return Place(o, prev, p, w);
}

void* Heap::Place(uint32_t o, uint32_t prev, uint32_t p, uint32_t w) {
  uint32_t size = Size(o), stamp = W(o + 1);
  uint32_t start = o;
  bool inList = true;
  if (p >= kMinSplit) {
    // The filler becomes a free block of its own, keeping the chosen block's stamp and place.
    SetFreeSize(o, p);
    prev = o;
    start = o + p;
    size -= p;
    p = 0;
    inList = false;
  }
  uint32_t total;
  if (size - w - p >= kMinSplit) {
    total = w + p;
    if (inList) RemoveFree(start, prev);
    InsertFree(start + total, size - total, stamp, prev);
  } else {
    total = size;
    if (inList) RemoveFree(start, prev);
  }
  uint32_t h = start + p;
  for (uint32_t i = start; i < h; i++) W(i) = 0;
  W(h) = (total << 8) | (p << 4) | (W(h) & 0xF);
  if (mDebugLevel >= 1) Fill(h + 1, start + total, kAllocFill);
  return &W(h + 1);
}

int Heap::AllocSize(const void* ptr) {
  uint32_t hdr = static_cast<const uint32_t*>(ptr)[-1];
  return int(((hdr >> 8) - ((hdr >> 4) & 0xF) - 1) * 4);
}

void Heap::Free(void* ptr) {
  uint32_t h = uint32_t(static_cast<uint32_t*>(ptr) - mStart) - 1;
  if (h >= mSizeWords) {
    TheDebug.Notify(kNoticeMem, "MemFree: not the start of a block; the block is not freed");
    return;
  }
  uint32_t hdr = W(h), size = hdr >> 8, filler = (hdr >> 4) & 0xF;
  if (h < filler || size < 3 || h - filler + size > mSizeWords || size <= filler) {
    TheDebug.Notify(kNoticeMem, "MemFree: the block's header is damaged; the block is not freed");
    return;
  }
  uint32_t o = h - filler;
  uint32_t prev = Predecessor(o);
  uint32_t next = prev == kNone ? mHead : NextOf(prev);
  if ((prev != kNone && prev + Size(prev) > o) || (next != kNone && o + size > next)) {
    TheDebug.Notify(kNoticeMem, "MemFree: the block is already free; ignored");
    return;
  }
  InsertFree(o, size, ++sTimeStamp, prev);
  if (mDebugLevel >= 1) Fill(o + 3, o + size, kDeadFill);
  MergeWithNext(o);
  if (prev != kNone) MergeWithNext(prev);
}

void Heap::Truncate(void* ptr, int bytes) {
  uint32_t h = uint32_t(static_cast<uint32_t*>(ptr) - mStart) - 1;
  uint32_t hdr = W(h), size = hdr >> 8, filler = (hdr >> 4) & 0xF;
  uint32_t usable = size - filler - 1;
  uint32_t want = (uint32_t(bytes < 0 ? 0 : bytes) + 3) / 4;
  if (filler + 1 + want < 3) want = 2 - filler;  // a block keeps room for a free header
  if (usable < want || usable - want < kMinSplit) return;
  uint32_t total = size - (usable - want);
  uint32_t e = h - filler + total;
  W(h) = (total << 8) | (filler << 4) | (hdr & 0xF);
  InsertFree(e, usable - want, ++sTimeStamp, Predecessor(e));
  if (mDebugLevel >= 1) Fill(e + 3, e + usable - want, kDeadFill);
  MergeWithNext(e);
}

void Heap::FreeBlockStats(int& count, int& totalBytes, int& largestBytes) const {
  count = totalBytes = largestBytes = 0;
  for (uint32_t x = mHead; x != kNone; x = NextOf(x)) {
    int bytes = int(Size(x) * 4);
    count++;
    totalBytes += bytes;
    if (bytes > largestBytes) largestBytes = bytes;
  }
}

void Heap::Print(TextStream& out, bool freeBlocksOnly, const char* (*typeOf)(void*)) const {
  char buf[256];
  out << ";---------------------------------------\n";
  std::snprintf(buf, sizeof(buf), "; HEAP: %i (%s), starts 0x%08" PRIxPTR ", %d bytes\n", mNumber,
                mName, uintptr_t(mStart), SizeBytes());
  out << buf << "\n";

  // Runs of allocated blocks of equal usable size print as one line.
  uint32_t runStart = kNone, runSize = 0, runCount = 0;
  auto endRun = [&] {
    if (runStart == kNone) return;
    void* data = &mStart[runStart];
    if (runCount == 1) std::snprintf(buf, sizeof(buf), "(0x%08" PRIxPTR " ALLOC (size %6i)", uintptr_t(data), int(runSize));
    else std::snprintf(buf, sizeof(buf), "(0x%08" PRIxPTR " ALLOC (size %6i %i)", uintptr_t(data), int(runSize), int(runCount));
    out << buf;
    const char* type = typeOf ? typeOf(data) : nullptr;
    if (type) {
      std::snprintf(buf, sizeof(buf), " (type \"%s\")", type);
      out << buf;
    }
    out << ")\n";
    runStart = kNone;
  };

  int numFree = 0, freeBytes = 0;
  uint32_t nextFree = mHead;
  for (uint32_t x = 0; x < mSizeWords;) {
    if (x == nextFree) {
      endRun();
      int bytes = int(Size(x) * 4);
      std::snprintf(buf, sizeof(buf), "(0x%08" PRIxPTR " FREE  (size %6d) (time %5d))%s\n",
                    uintptr_t(&mStart[x]), bytes, int(W(x + 1)), bytes >= 99997 ? " ; **** big free block!" : "");
      out << buf;
      numFree++;
      freeBytes += bytes;
      nextFree = NextOf(x);
      x += Size(x);
      continue;
    }
    uint32_t h = x;
    while (h < mSizeWords && W(h) == 0) h++;
    if (h >= mSizeWords) break;
    uint32_t size = W(h) >> 8;
    if (size == 0 || h - x != ((W(h) >> 4) & 0xF)) break;  // damaged: stop the walk
    if (!freeBlocksOnly) {
      uint32_t usable = (size - (h - x) - 1) * 4;
      if (runStart != kNone && usable == runSize) {
        runCount++;
      } else {
        endRun();
        runStart = h + 1;
        runSize = usable;
        runCount = 1;
      }
    }
    x += size;
  }
  endRun();
  std::snprintf(buf, sizeof(buf), ";   Num Free Blocks =  %8d\n;   Total Free Bytes=  %8d\n", numFree, freeBytes);
  out << "\n" << buf << "\n\n";
}

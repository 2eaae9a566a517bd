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
#include "sdk/os/OSLargePages.h"
#include "util/TextStream.h"

uint32_t Heap::sTimeStamp = 0;

// The steps of a placement and a free are inlined into Alloc and Free: the calls between them
// cost more than their work.
#define ZORA_HEAP_INLINE [[gnu::always_inline]] inline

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

Heap::~Heap() { OSFreeLargePages(mIndex, mIndexBytes); }

bool Heap::TooLargeFor(int bytes, int align) {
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
  mPendingFree = kNone;

  OSFreeLargePages(mIndex, mIndexBytes);
  mNumCells = (mSizeWords + (1u << kCellShift) - 1) >> kCellShift;
  if (mNumCells == 0) mNumCells = 1;
  size_t total = 0;
  mNumLevels = 0;
  for (uint32_t n = mNumCells;; n = (n + kFan - 1) / kFan) {
    mLevelSize[mNumLevels] = (n + kFan - 1) & ~(kFan - 1);
    total += mLevelSize[mNumLevels++];
    if (n <= kFan || mNumLevels == kMaxLevels) break;
  }
  mTopLevel = mNumLevels - 1;
  while (mTopLevel > 0 && mLevelSize[mTopLevel - 1] <= kFan) mTopLevel--;  // one node
  size_t words = 0;
  mNumBitLevels = 0;
  for (uint32_t n = mNumCells;; n = (n + 63) / 64) {
    mBitWords[mNumBitLevels] = (n + 63) / 64;
    words += mBitWords[mNumBitLevels++];
    if (n <= 64 || mNumBitLevels == kMaxBitLevels) break;
  }
  // Bookkeeping beside the heap, from the host, in one block on large pages: every operation
  // reads it at random, and small pages would make most of those reads miss the address cache.
  auto line = [](size_t b) { return (b + 63) & ~size_t(63); };
  size_t treeBytes = line(total * sizeof(uint16_t)), endsBytes = line(size_t(mNumCells) * sizeof(CellEnds));
  mIndexBytes = treeBytes + endsBytes + words * sizeof(uint64_t);
  mIndex = OSAllocLargePages(mIndexBytes);
  if (!mIndex) {
    TheDebug.Fail(kNoticeMem, "no memory for the heap's index");
    std::abort();
  }
  char* at = static_cast<char*>(mIndex);
  for (int l = 0, i = 0; l < mNumLevels; i += mLevelSize[l++]) mLevel[l] = reinterpret_cast<uint16_t*>(at) + i;
  mEnds = reinterpret_cast<CellEnds*>(at + treeBytes);
  uint64_t* bits = reinterpret_cast<uint64_t*>(at + treeBytes + endsBytes);
  for (int l = 0, i = 0; l < mNumBitLevels; i += mBitWords[l++]) mBits[l] = bits + i;
  std::memset(static_cast<void*>(mEnds), 0xFF, size_t(mNumCells) * sizeof(CellEnds));  // every cell empty

  if (mSizeWords >= 3) {
    W(0) = mSizeWords;
    W(1) = ++sTimeStamp;
    W(2) = 0;
    mHead = 0;
    IndexAdd(0, mSizeWords);
    if (mDebugLevel >= 1) Fill(3, mSizeWords, kDeadFill);
  }
}

void Heap::Fill(uint32_t from, uint32_t to, uint32_t pattern) const {
  for (uint32_t i = from; i < to; i++) mStart[i] = pattern;
}

// --- the cell index ---

namespace {
// Bit i set when g[i] >= need (need >= 1), over one 32-entry node.
inline uint32_t GeMask(const uint16_t* g, uint32_t need) {
#if defined(__SSE2__)
  // Entries stay below 2^15, so the signed compare is exact: g[i] > need - 1 per entry, the
  // compares packed into byte masks.
  __m128i n = _mm_set1_epi16(short(need - 1));
  const __m128i* row = reinterpret_cast<const __m128i*>(g);
  __m128i lo = _mm_packs_epi16(_mm_cmpgt_epi16(_mm_load_si128(row), n), _mm_cmpgt_epi16(_mm_load_si128(row + 1), n));
  __m128i hi = _mm_packs_epi16(_mm_cmpgt_epi16(_mm_load_si128(row + 2), n), _mm_cmpgt_epi16(_mm_load_si128(row + 3), n));
  return uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
#else
  uint32_t m = 0;
  for (int i = 0; i < 32; i++) m |= uint32_t(g[i] >= need) << i;
  return m;
#endif
}

#if defined(__SSE2__)
// All ones but for the entry at 32: a node's mask leaving out entry s starts at 32 - s.
alignas(64) constexpr uint16_t kAllBut[64] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0,      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
#endif

// The largest of one 32-entry node, with entry `slot` (32: none) taken as v.
inline uint32_t GroupMax(const uint16_t* g, uint32_t slot = 32, uint32_t v = 0) {
#if defined(__SSE2__)
  // The entry left out is masked to 0 from a table and the rows are reduced as a tree, to keep
  // the chain short.
  const __m128i* row = reinterpret_cast<const __m128i*>(g);
  const __m128i* keep = reinterpret_cast<const __m128i*>(kAllBut + 32 - slot);
  __m128i a = _mm_and_si128(_mm_load_si128(row), _mm_loadu_si128(keep));
  __m128i b = _mm_and_si128(_mm_load_si128(row + 1), _mm_loadu_si128(keep + 1));
  __m128i c = _mm_and_si128(_mm_load_si128(row + 2), _mm_loadu_si128(keep + 2));
  __m128i d = _mm_and_si128(_mm_load_si128(row + 3), _mm_loadu_si128(keep + 3));
  __m128i m = _mm_max_epi16(_mm_max_epi16(a, b), _mm_max_epi16(c, d));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_epi16(m, _mm_srli_epi32(m, 16));
  uint32_t r = uint32_t(_mm_cvtsi128_si32(m)) & 0xFFFF;
  return r > v ? r : v;
#else
  uint32_t m = v;
  for (uint32_t i = 0; i < 32; i++) m = i != slot && g[i] > m ? g[i] : m;
  return m;
#endif
}
}  // namespace

// A free block's key in the index: its size less the filler a 32-byte aligned request would need
// there, plus 8 so every block keys above 0. A request aligned to 32 bytes or more fits a block
// only when its words plus 8 reach the key; a 16-byte aligned one needs 4 less.
uint32_t Heap::Key(uint32_t o) const { return KeyOf(o, Size(o)); }
uint32_t Heap::KeyOf(uint32_t o, uint32_t size) const { return size + 8 - FillerFirst(o, 3); }

uint32_t Heap::NeedKey(uint32_t w, int k) { return k >= 3 ? w + 8 : w + 4; }

// Below 2^11 a key is its own entry; above, 10 bits of it after its top bit with that bit's
// place, which keeps the order (a larger key never gets a smaller entry) and every entry below
// 2^15. An entry equal to a request's may belong to a block that is too small: the walk of the
// cell checks the block itself.
uint32_t Heap::Entry(uint32_t key) {
  if (key < (1u << 11)) return key;
  uint32_t e = 31 - uint32_t(__builtin_clz(key)) - 10;
  return (e << 10) + (key >> e);
}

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
ZORA_HEAP_INLINE int64_t Heap::PrevNonEmptyCell(int64_t c0) const {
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
  if ((old == 0) != (v == 0)) SetCellBit(c, v != 0);
  if (v > old) {
    // A rise goes up as long as it tops the node above.
    mLevel[0][c] = uint16_t(v);
    for (int l = 1; l < mNumLevels; l++) {
      c >>= kFanShift;
      uint16_t& node = mLevel[l][c];
      if (node >= v) return;
      node = uint16_t(v);
    }
    return;
  }
  for (int l = 0;; l++) {
    uint16_t* at = mLevel[l] + c;
    if (l + 1 == mNumLevels) {
      *at = uint16_t(v);
      return;
    }
    uint32_t p = c >> kFanShift, parent = mLevel[l + 1][p];
    if (old != parent) {
      *at = uint16_t(v);  // the parent holds another entry's, which is larger
      return;
    }
    // The group loses its largest: its new largest is read before the store, which the loads
    // would otherwise wait on.
    uint32_t m = GroupMax(mLevel[l] + (c & ~(kFan - 1)), c & (kFan - 1), v);
    *at = uint16_t(v);
    if (m == parent) return;
    old = parent;
    v = m;
    c = p;
  }
}

void Heap::RecomputeCell(uint32_t c) {
  uint32_t m = 0;
  for (uint32_t o = FirstIn(c), last = LastIn(c);; o = NextOf(o)) {
    uint32_t key = Key(o);
    if (key > m) m = key;
    if (o == last) break;
  }
  SetLeaf(c, Entry(m));
}


// The lowest cell whose largest free block is at least `need`, or -1: one walk down from the top.
ZORA_HEAP_INLINE int64_t Heap::FindFirstCell(uint32_t need) const {
  int l = mTopLevel;
  // The top's first entry nearly always holds the fit (the low end of a heap is where the first
  // fit works, and the free rest of the heap starts there): taken on a compare the processor
  // predicts, the next level's load waits on no compare of the top's.
  uint32_t i = 0;
  if (mLevel[l][0] < need) {
    uint32_t mask = GeMask(mLevel[l], need);
    if (!mask) return -1;
    i = uint32_t(__builtin_ctz(mask));
  }
  while (l > 0) {
    l--;
    uint32_t g = i * kFan;
    // The group's cell ends (one line) are fetched while its leaves are compared.
    if (l == 0) __builtin_prefetch(&mEnds[g]);
    i = g + uint32_t(__builtin_ctz(GeMask(mLevel[l] + g, need)));
  }
  return i < mNumCells ? int64_t(i) : -1;
}

// The lowest cell at or after c0 whose largest free block is at least `need`, or -1.
int64_t Heap::FindCellRight(int64_t c0, uint32_t need) const {
  if (c0 < 0) c0 = 0;
  if (c0 >= int64_t(mNumCells)) return -1;
  uint32_t i = uint32_t(c0);
  int l = 0;
  for (;;) {
    if (i >= mLevelSize[l]) return -1;
    uint32_t g = i & ~(kFan - 1);
    uint32_t mask = GeMask(mLevel[l] + g, need) & (~0u << (i - g));
    if (mask) {
      i = g + uint32_t(__builtin_ctz(mask));
      break;
    }
    if (l + 1 == mNumLevels) return -1;
    i = (i >> kFanShift) + 1;
    l++;
  }
  while (l > 0) {
    l--;
    uint32_t g = i * kFan;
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
    uint32_t g = i & ~(kFan - 1);
    uint32_t mask = GeMask(mLevel[l] + g, need) & (~0u >> (kFan - 1 - (i - g)));
    if (mask) {
      i = g + 31 - uint32_t(__builtin_clz(mask));
      break;
    }
    if (l + 1 == mNumLevels || (i >> kFanShift) == 0) return -1;
    i = (i >> kFanShift) - 1;
    l++;
  }
  while (l > 0) {
    l--;
    uint32_t g = i * kFan;
    i = g + 31 - uint32_t(__builtin_clz(GeMask(mLevel[l] + g, need)));
  }
  return int64_t(i);
}

// The last free block that starts before o, or kNone.
ZORA_HEAP_INLINE uint32_t Heap::Predecessor(uint32_t o) const {
  // At or below the list's head (the lowest free block, kNone when none) nothing comes before:
  // the first fit often takes the head, and the search for a cell before it would climb the
  // whole bit tree to find none.
  if (o <= mHead) return kNone;
  uint32_t c = CellOf(o);
  int at = InCell(o);
  const CellEnds& e = mEnds[c];
  if (e.first < at) {
    if (e.last < at) return LastIn(c);
    uint32_t p = FirstIn(c);
    for (uint32_t x = NextOf(p); x < o; x = NextOf(x)) p = x;
    return p;
  }
  int64_t pc = PrevNonEmptyCell(int64_t(c) - 1);
  return pc < 0 ? kNone : LastIn(uint32_t(pc));
}

// Makes the list go from prev (kNone: the head) to o (kNone: the end).
ZORA_HEAP_INLINE void Heap::Link(uint32_t prev, uint32_t o) {
  if (prev == kNone) mHead = o;
  else W(prev + 2) = o == kNone ? 0 : o;
}

// The index follows the list: each call below comes once the list's words are final.

// o has become a free block of `size` words (the words just written are not read back).
ZORA_HEAP_INLINE void Heap::IndexAdd(uint32_t o, uint32_t size) {
  uint32_t c = CellOf(o), key = Entry(KeyOf(o, size));
  CellEnds& e = mEnds[c];
  int at = InCell(o);
  // An empty cell's ends give way to any place, and its leaf to any key.
  if (at < e.first) e.first = uint8_t(at);
  if (at > e.last) e.last = int8_t(at);
  if (key > Leaf(c)) SetLeaf(c, key);
}

// o, whose key was `key`, is no longer a free block; prev and next are the free blocks now
// around the place it had (kNone: none).
ZORA_HEAP_INLINE void Heap::IndexDrop(uint32_t o, uint32_t key, uint32_t prev, uint32_t next) {
  uint32_t c = CellOf(o);
  CellEnds& e = mEnds[c];
  int at = InCell(o);
  if (e.first == at && e.last == at) {
    e = {0xFF, -1};
    SetLeaf(c, 0);
    return;
  }
  // Not alone in its cell: a neighbour on the far side of an end lies in the same cell.
  if (e.first == at) e.first = uint8_t(InCell(next));
  if (e.last == at) e.last = int8_t(InCell(prev));
  if (Entry(key) >= Leaf(c)) RecomputeCell(c);
}

// o's size changed to `size` from one with key `oldKey`.
ZORA_HEAP_INLINE void Heap::IndexResize(uint32_t o, uint32_t size, uint32_t oldKey) {
  uint32_t c = CellOf(o), key = Entry(KeyOf(o, size)), old = Entry(oldKey), leaf = Leaf(c);
  if (key > leaf) SetLeaf(c, key);
  else if (key < old && old >= leaf) RecomputeCell(c);
}

// The free block `to`, of `size` words, has taken the place in the list of `from`, whose key
// was `key`.
ZORA_HEAP_INLINE void Heap::IndexMove(uint32_t from, uint32_t key, uint32_t to, uint32_t size, uint32_t prev,
                                      uint32_t next) {
  uint32_t c = CellOf(from);
  if (CellOf(to) != c) {
    if (to < from) IndexDrop(from, key, to, next);
    else IndexDrop(from, key, prev, to);
    IndexAdd(to, size);
    return;
  }
  CellEnds& e = mEnds[c];
  int at = InCell(from);
  if (e.first == at) e.first = uint8_t(InCell(to));
  if (e.last == at) e.last = int8_t(InCell(to));
  IndexResize(to, size, key);
}

// --- placement ---

// Filler words before the header so the data starts on the next multiple of 2^k words after o.
uint32_t Heap::FillerFirst(uint32_t o, int k) const {
  uint32_t m = (1u << k) - 1;
  return m - ((uint32_t(uintptr_t(mStart) / 4) + o) & m);
}

// Filler when the allocation sits as high in the block as alignment allows; negative: no room.
int64_t Heap::FillerLast(uint32_t o, uint32_t size, uint32_t w, int k) const {
  if (size < w) return -1;
  int64_t b = int64_t(uintptr_t(mStart) / 4) + o;
  int64_t d = ((b + size - w + 1) >> k) << k;
  return d - 1 - b;
}

// Also gives the fitting block's free predecessor when the walk passed it, else kNone.
ZORA_HEAP_INLINE uint32_t Heap::FindFirstFit(uint32_t w, int k, uint32_t& p, uint32_t& prev) const {
  uint32_t need = Entry(NeedKey(w, k));
  for (int64_t c = FindFirstCell(need); c >= 0; c = FindCellRight(c + 1, need)) {
    prev = kNone;
    for (uint32_t x = FirstIn(uint32_t(c)); x != kNone && CellOf(x) == uint32_t(c); prev = x, x = NextOf(x)) {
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
  uint32_t need = Entry(NeedKey(w, k));
  for (int64_t c = FindCellLeft(int64_t(mNumCells) - 1, need); c >= 0; c = FindCellLeft(c - 1, need)) {
    uint32_t found = kNone;
    for (uint32_t x = FirstIn(uint32_t(c)); x != kNone && CellOf(x) == uint32_t(c); x = NextOf(x)) {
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
    case kBestFit: CompleteFree(); o = FindListFit(w, k, false, p); break;
    case kLRFreedFit: CompleteFree(); o = FindListFit(w, k, true, p); break;
    case kLastFit: CompleteFree(); o = FindLastFit(w, k, p); break;
    default: o = FindFirstFit(w, k, p, prev); break;
  }
  if (mPendingFree != kNone) {
    // First fit searched before the free put off, whose header has had the search's time to
    // come in. Below the block found nothing else fits, and a block the free joined lies inside
    // the one it made, so that one is the first fit exactly when it fits and starts no higher.
    uint32_t h = mPendingFree;
    mPendingFree = kNone;
    uint32_t b = FreeNow(h);
    prev = kNone;
    if (b == kNone) {
      // Refused, with a notice, whose handler may have used the heap: the search again.
      CompleteFree();
      o = FindFirstFit(w, k, p, prev);
    } else if (o == kNone || b <= o) {
      uint32_t f = FillerFirst(b, k);
      if (Size(b) >= w + f) {
        o = b;
        p = f;
      }
    }
  }
  if (o == kNone) return nullptr;
  if (prev == kNone) prev = Predecessor(o);
  return Place(o, prev, p, w);
}

ZORA_HEAP_INLINE void* Heap::Place(uint32_t o, uint32_t prev, uint32_t p, uint32_t w) {
  uint32_t size = Size(o), stamp = W(o + 1), next = NextOf(o), key = Key(o);
  uint32_t start = o;
  bool kept = false;
  if (p >= kMinSplit) {
    // The filler becomes a free block of its own, keeping the chosen block's stamp and place.
    W(o) = p;
    IndexResize(o, p, key);
    prev = o;
    start = o + p;
    size -= p;
    p = 0;
    kept = true;
  }
  uint32_t total;
  if (size - w - p >= kMinSplit) {
    total = w + p;
    uint32_t rest = start + total;
    W(rest) = size - total;
    W(rest + 1) = stamp;
    W(rest + 2) = next == kNone ? 0 : next;
    Link(prev, rest);
    if (kept) IndexAdd(rest, size - total);
    else IndexMove(o, key, rest, size - total, prev, next);
  } else {
    total = size;
    Link(prev, next);
    if (!kept) IndexDrop(o, key, prev, next);
  }
  uint32_t h = start + p;
  uint32_t low = W(h) & 0xF;
  // At most 8 filler words. A block of 8 words or more has its first 8 zeroed, over the filler
  // and what the header and the caller's data then overwrite: no branch on the filler's length,
  // which is as good as random.
  uint32_t* f = &W(start);
  if (total >= 8) {
    std::memset(f, 0, 32);
  } else if (p >= 4) {
    std::memset(f, 0, 16);
    std::memset(f + p - 4, 0, 16);
  } else if (p >= 2) {
    std::memset(f, 0, 8);
    std::memset(f + p - 2, 0, 8);
  } else if (p == 1) {
    *f = 0;
  }
  W(h) = (total << 8) | (p << 4) | low;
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
  // The loads the free begins with are started, and the free is put off to the next operation
  // (the one before it is done now), which finds them come in.
  uint32_t c = CellOf(h);
  __builtin_prefetch(&W(h));
  __builtin_prefetch(mEnds + c);
  __builtin_prefetch(mLevel[0] + c);
  __builtin_prefetch(mBits[0] + (c >> 6));
  CompleteFree();
  // With a debug level the fill is seen at once.
  if (mDebugLevel >= 1) FreeNow(h);
  else mPendingFree = h;
}

void Heap::CompleteFree() const {
  // The free belongs to the heap's state already; doing it changes nothing a reader could tell.
  // The notice of a refused one may free into the heap again, and that free is done too.
  Heap* self = const_cast<Heap*>(this);
  while (mPendingFree != kNone) {
    uint32_t h = mPendingFree;
    self->mPendingFree = kNone;
    self->FreeNow(h);
  }
}

// Frees the block whose header is at h; gives the start of the free block its words became part
// of, or kNone when the free is refused.
uint32_t Heap::FreeNow(uint32_t h) {
  // No free block starts among a block's filler words, so the neighbours can be looked up
  // before the header arrives, and both reads wait on memory at once.
  uint32_t prev = Predecessor(h);
  if (prev != kNone) __builtin_prefetch(&W(prev));
  uint32_t hdr = W(h), size = hdr >> 8, filler = (hdr >> 4) & 0xF;
  if (h < filler || size < 3 || h - filler + size > mSizeWords || size <= filler) {
    TheDebug.Notify(kNoticeMem, "MemFree: the block's header is damaged; the block is not freed");
    return kNone;
  }
  uint32_t o = h - filler;
  __builtin_prefetch(&W(o + size < mSizeWords ? o + size : o));
  uint32_t next = prev == kNone ? mHead : NextOf(prev);
  if ((prev != kNone && prev + Size(prev) > o) || (next != kNone && o + size > next)) {
    TheDebug.Notify(kNoticeMem, "MemFree: the block is already free; ignored");
    return kNone;
  }
  return Release(o, size, prev, next);
}

// Frees [o, o + size), which lies between the free blocks prev and next (kNone: none), with the
// next time stamp, merging it with next and then prev into one block where they touch; gives that
// block's start.
ZORA_HEAP_INLINE uint32_t Heap::Release(uint32_t o, uint32_t size, uint32_t prev, uint32_t next) {
  uint32_t stamp = ++sTimeStamp;
  if (mDebugLevel >= 1) Fill(o + 3, o + size, kDeadFill);
  uint32_t after = next, nextKey = 0;
  bool joinNext = next != kNone && o + size == next;
  if (joinNext) {
    size += Size(next);
    if (W(next + 1) > stamp) stamp = W(next + 1);
    nextKey = Key(next);
    after = NextOf(next);
    if (mDebugLevel >= 1) Fill(next, next + 3, kDeadFill);
  }
  if (prev != kNone && prev + Size(prev) == o) {
    uint32_t prevKey = Key(prev);
    uint32_t joined = W(prev) += size;
    if (stamp > W(prev + 1)) W(prev + 1) = stamp;
    W(prev + 2) = after == kNone ? 0 : after;
    if (mDebugLevel >= 1) Fill(o, o + 3, kDeadFill);
    if (joinNext) IndexDrop(next, nextKey, prev, after);
    IndexResize(prev, joined, prevKey);
    return prev;
  }
  W(o) = size;
  W(o + 1) = stamp;
  W(o + 2) = after == kNone ? 0 : after;
  Link(prev, o);
  if (joinNext) IndexMove(next, nextKey, o, size, prev, after);
  else IndexAdd(o, size);
  return o;
}

void Heap::Truncate(void* ptr, int bytes) {
  CompleteFree();
  uint32_t h = uint32_t(static_cast<uint32_t*>(ptr) - mStart) - 1;
  uint32_t hdr = W(h), size = hdr >> 8, filler = (hdr >> 4) & 0xF;
  uint32_t usable = size - filler - 1;
  uint32_t want = (uint32_t(bytes < 0 ? 0 : bytes) + 3) / 4;
  if (filler + 1 + want < 3) want = 2 - filler;  // a block keeps room for a free header
  if (usable < want || usable - want < kMinSplit) return;
  uint32_t total = size - (usable - want);
  uint32_t e = h - filler + total;
  W(h) = (total << 8) | (filler << 4) | (hdr & 0xF);
  // The block before the new free one is this allocation, so only the following one can join.
  uint32_t prev = Predecessor(e);
  Release(e, usable - want, prev, prev == kNone ? mHead : NextOf(prev));
}

bool Heap::IndexConsistent() const {
  CompleteFree();
  auto bit = [&](uint32_t c) { return ((mBits[0][c >> 6] >> (c & 63)) & 1) != 0; };
  uint32_t c = 0;  // the cells before c are checked
  auto emptyUpTo = [&](uint32_t end) {
    for (; c < end; c++) {
      if (mEnds[c].first != 0xFF || mEnds[c].last != -1 || Leaf(c) != 0 || bit(c)) return false;
    }
    return true;
  };
  // The list must rise strictly, which also ends the walk of a damaged one.
  for (uint32_t x = mHead, below = 0; x != kNone;) {
    uint32_t cell = CellOf(x), first = x, last = x, m = 0;
    if (!emptyUpTo(cell)) return false;
    for (; x != kNone && CellOf(x) == cell; x = NextOf(x)) {
      if (x >= mSizeWords || (x != mHead && x <= below)) return false;
      below = last = x;
      if (Key(x) > m) m = Key(x);
    }
    if (mEnds[cell].first != InCell(first) || mEnds[cell].last != InCell(last) || Leaf(cell) != Entry(m) || !bit(cell)) {
      return false;
    }
    c = cell + 1;
  }
  if (!emptyUpTo(mNumCells)) return false;
  for (int l = 0; l + 1 < mNumLevels; l++) {
    for (uint32_t i = 0; i < mLevelSize[l + 1]; i++) {
      uint32_t m = i * kFan < mLevelSize[l] ? GroupMax(mLevel[l] + i * kFan) : 0;
      if (mLevel[l + 1][i] != m) return false;
    }
  }
  for (int l = 0; l + 1 < mNumBitLevels; l++) {
    for (uint32_t i = 0; i < mBitWords[l]; i++) {
      if (((mBits[l + 1][i >> 6] >> (i & 63)) & 1) != (mBits[l][i] != 0)) return false;
    }
  }
  return true;
}

void Heap::FreeBlockStats(int& count, int& totalBytes, int& largestBytes) const {
  CompleteFree();
  count = totalBytes = largestBytes = 0;
  for (uint32_t x = mHead; x != kNone; x = NextOf(x)) {
    int bytes = int(Size(x) * 4);
    count++;
    totalBytes += bytes;
    if (bytes > largestBytes) largestBytes = bytes;
  }
}

void Heap::Print(TextStream& out, bool freeBlocksOnly, const char* (*typeOf)(void*)) const {
  CompleteFree();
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

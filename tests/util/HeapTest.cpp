#include "util/Heap.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <vector>

#include "support/NoticeCatcher.h"
#include "support/StringStream.h"

namespace {
// A heap over its own 64-byte aligned block, or starting `offset` bytes past a 512-byte boundary.
struct TestHeap {
  explicit TestHeap(uint32_t bytes, int strategy = 0, int debug = 0, uint32_t offset = 0)
      : mMem(static_cast<uint32_t*>(offset ? std::aligned_alloc(512, (bytes + offset + 511) & ~511u)
                                           : std::aligned_alloc(64, bytes))),
        mBytes(bytes) {
    mHeap.Init(reinterpret_cast<char*>(mMem) + offset, bytes, "test", 1, false, debug, strategy);
  }
  ~TestHeap() { std::free(mMem); }
  int FreeCount() {
    int c, t, l;
    mHeap.FreeBlockStats(c, t, l);
    return c;
  }
  int FreeBytes() {
    int c, t, l;
    mHeap.FreeBlockStats(c, t, l);
    return t;
  }
  uint32_t* mMem;
  uint32_t mBytes;
  Heap mHeap;
};

uintptr_t Addr(const void* p) { return uintptr_t(p); }
}  // namespace

TEST(Heap, SmallestBlockIsThreeWordsAndAligned) {
  TestHeap t(4096);
  void* p = t.mHeap.Alloc(0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Addr(p) % 32, 0u);
  EXPECT_EQ(Heap::AllocSize(p), 8);
}

TEST(Heap, AlignmentIsHonoured) {
  TestHeap t(8192);
  for (int align : {1, 4, 16, 32, 64, 256, 1024}) {
    void* p = t.mHeap.Alloc(10, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % (align < 16 ? 16 : align), 0u) << align;
    EXPECT_GE(Heap::AllocSize(p), 12);
  }
}

TEST(Heap, FreshHeapIsOneFreeBlockAndNeighboursCoalesce) {
  TestHeap t(4096);
  EXPECT_EQ(t.FreeCount(), 1);
  EXPECT_EQ(t.FreeBytes(), t.mHeap.SizeBytes());
  void* a = t.mHeap.Alloc(100, 16);
  void* b = t.mHeap.Alloc(100, 16);
  void* c = t.mHeap.Alloc(100, 16);
  t.mHeap.Free(a);
  t.mHeap.Free(c);  // joins the free rest of the heap
  EXPECT_EQ(t.FreeCount(), 2);
  t.mHeap.Free(b);  // joins both neighbours
  EXPECT_EQ(t.FreeCount(), 1);
  EXPECT_EQ(t.FreeBytes(), t.mHeap.SizeBytes());
}

TEST(Heap, LastFitPlacesAtTheTopGoingDown) {
  TestHeap t(4096, Heap::kLastFit);
  char* a = static_cast<char*>(t.mHeap.Alloc(100, 16));
  char* b = static_cast<char*>(t.mHeap.Alloc(100, 16));
  char* end = reinterpret_cast<char*>(t.mHeap.Start()) + t.mHeap.SizeBytes();
  EXPECT_LE(a + 100, end);
  EXPECT_GT(a + 100 + 16, end - 16);
  EXPECT_LT(b, a);
  EXPECT_LE(b + 100, a);
}

TEST(Heap, LeftoverOfEightWordsStaysNineSplitsOff) {
  // The heap is one block of S words at a 16-byte boundary: with 16-byte alignment the data starts
  // 4 words in (3 filler words and the header).
  for (uint32_t leftover : {8u, 9u}) {
    TestHeap t(4096);
    uint32_t s = uint32_t(t.mHeap.SizeBytes() / 4);
    uint32_t w = s - 3 - leftover;  // header + data words
    void* p = t.mHeap.Alloc(int((w - 1) * 4), 16);
    ASSERT_NE(p, nullptr);
    if (leftover == 8) {
      EXPECT_EQ(t.FreeCount(), 0);
      EXPECT_EQ(Heap::AllocSize(p), int((s - 4) * 4));
    } else {
      EXPECT_EQ(t.FreeCount(), 1);
      EXPECT_EQ(t.FreeBytes(), 36);
      EXPECT_EQ(Heap::AllocSize(p), int((w - 1) * 4));
    }
  }
}

TEST(Heap, ExhaustedHeapGivesNull) {
  TestHeap t(1024);
  EXPECT_EQ(t.mHeap.Alloc(2000, 0), nullptr);
  EXPECT_NE(t.mHeap.Alloc(500, 0), nullptr);
  EXPECT_EQ(t.mHeap.Alloc(600, 0), nullptr);
}

TEST(Heap, BestFitAndLeastRecentlyFreed) {
  for (int strategy : {Heap::kBestFit, Heap::kLRFreedFit}) {
    TestHeap t(8192, strategy);
    std::vector<void*> blocks;
    for (int size : {400, 64, 200, 64, 100, 64}) blocks.push_back(t.mHeap.Alloc(size, 16));
    while (t.mHeap.Alloc(16, 16)) {}  // the rest of the heap, the oldest free block, is used up
    t.mHeap.Free(blocks[2]);  // 200 bytes, freed first
    t.mHeap.Free(blocks[4]);  // 100 bytes
    t.mHeap.Free(blocks[0]);  // 400 bytes, freed last
    void* p = t.mHeap.Alloc(90, 16);
    // Best fit takes the 100-byte hole; least recently freed the 200-byte one.
    EXPECT_EQ(p, strategy == Heap::kBestFit ? blocks[4] : blocks[2]);
  }
}

TEST(Heap, TruncateReturnsTheTailOnlyWhenNineWordsComeFree) {
  TestHeap t(4096);
  void* a = t.mHeap.Alloc(400, 16);
  void* b = t.mHeap.Alloc(16, 16);
  int before = t.FreeBytes();
  t.mHeap.Truncate(a, 380);  // 5 words: kept
  EXPECT_EQ(Heap::AllocSize(a), 400);
  t.mHeap.Truncate(a, 100);
  EXPECT_EQ(Heap::AllocSize(a), 100);
  EXPECT_EQ(t.FreeBytes(), before + 300);
  t.mHeap.Free(b);  // the tail and b's block and the rest coalesce
  t.mHeap.Free(a);
  EXPECT_EQ(t.FreeCount(), 1);
}

TEST(Heap, DebugLevelFillsFreedAndNewBlocks) {
  TestHeap t(4096, 0, 1);
  uint32_t* p = static_cast<uint32_t*>(t.mHeap.Alloc(64, 16));
  for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0xABCDABCDu);
  uint32_t* q = static_cast<uint32_t*>(t.mHeap.Alloc(64, 16));
  (void)q;
  t.mHeap.Free(p);
  // The freed block starts at its header's filler; past its 3 header words it reads DEAD.
  for (int i = 3; i < 16; i++) EXPECT_EQ(p[i], 0xDEADDEADu) << i;
}

TEST(Heap, DamagedAndDoubleFreesAreRefused) {
  TestHeap t(4096);
  void* a = t.mHeap.Alloc(64, 16);
  void* b = t.mHeap.Alloc(64, 16);
  t.mHeap.Free(a);
  int count = t.FreeCount(), bytes = t.FreeBytes();
  t.mHeap.Free(a);
  EXPECT_EQ(t.FreeCount(), count);
  EXPECT_EQ(t.FreeBytes(), bytes);
  t.mHeap.Free(b);
  EXPECT_EQ(t.FreeCount(), 1);
}

TEST(Heap, TooLargeForTheHeader) {
  EXPECT_FALSE(Heap::TooLarge(32 << 20, 0));
  EXPECT_TRUE(Heap::TooLarge(64 << 20, 0));
  EXPECT_TRUE(Heap::TooLarge((64 << 20) - 64, 0));
}

TEST(Heap, ReportLines) {
  TestHeap t(300 * 1024);
  // a: 3 filler words + header + 10 data words; b and c: 1 filler word each.
  void* a = t.mHeap.Alloc(40, 16);
  t.mHeap.Alloc(40, 16);
  t.mHeap.Alloc(40, 16);
  t.mHeap.Alloc(100, 16);
  t.mHeap.Free(a);
  StringTextStream out;
  t.mHeap.Print(out, false, [](void*) -> const char* { return "Thing"; });
  std::string text = std::regex_replace(out.mText, std::regex("0x[0-9a-f]+"), "ADDR");
  text = std::regex_replace(text, std::regex("\\(time +[0-9]+\\)"), "(time T)");
  int rest = t.mHeap.SizeBytes() - 56 - 48 - 48 - 108;
  EXPECT_EQ(text,
            ";---------------------------------------\n"
            "; HEAP: 1 (test), starts ADDR, 307200 bytes\n"
            "\n"
            "(ADDR FREE  (size     56) (time T))\n"
            "(ADDR ALLOC (size     40 2) (type \"Thing\"))\n"
            "(ADDR ALLOC (size    100) (type \"Thing\"))\n"
            "(ADDR FREE  (size " + std::to_string(rest) + ") (time T)) ; **** big free block!\n"
            "\n"
            ";   Num Free Blocks =         2\n"
            ";   Total Free Bytes=    " + std::to_string(rest + 56) + "\n"
            "\n\n");
}

// The index must give exactly what a plain walk of the address-ordered list gives. This model
// walks the list as the placement rules describe, and both run the same random traffic.
namespace {
class ListModel {
 public:
  ListModel(const Heap& h, uint32_t stampAtInit, int strategy)
      : mBase(uintptr_t(h.Start()) / 4), mStrategy(strategy) {
    mFree[0] = {uint32_t(h.SizeBytes() / 4), stampAtInit};
  }
  uint32_t Alloc(int bytes, int align) {
    uint32_t w = (uint32_t(bytes) + 3) / 4 + 1;
    if (w < 3) w = 3;
    int k = 2;
    if (align == 0) k = 3;
    else while ((4 << k) < align) k++;
    uint32_t bestO = UINT32_MAX, bestP = 0, bestKey = 0;
    for (auto& [o, blk] : mFree) {
      uint64_t b = mBase + o;
      if (mStrategy == Heap::kLastFit) {
        if (blk.first < w) continue;
        int64_t d = int64_t((b + blk.first - w + 1) >> k) << k;
        int64_t p = d - 1 - int64_t(b);
        if (p >= 0) { bestO = o; bestP = uint32_t(p); }
        continue;
      }
      uint32_t p = uint32_t((((b >> k) + 1) << k) - b - 1);
      if (blk.first < w + p) continue;
      uint32_t key = mStrategy == Heap::kLRFreedFit ? blk.second : blk.first;
      if (bestO == UINT32_MAX || (mStrategy != Heap::kFirstFit && key < bestKey)) {
        bestO = o; bestP = p; bestKey = key;
        if (mStrategy == Heap::kFirstFit) break;
      }
    }
    if (bestO == UINT32_MAX) return UINT32_MAX;
    uint32_t o = bestO, p = bestP;
    auto [size, stamp] = mFree[o];
    mFree.erase(o);
    uint32_t start = o;
    if (p >= 9) { mFree[o] = {p, stamp}; start = o + p; size -= p; p = 0; }
    uint32_t total = size;
    if (size - w - p >= 9) { total = w + p; mFree[start + total] = {size - total, stamp}; }
    mAlloc[start + p + 1] = {start, total};
    return start + p + 1;
  }
  // A put-off free's stamp until the heap draws it: the newest of all, as the one drawn will be.
  static constexpr uint32_t kOwed = UINT32_MAX;
  void Settle(uint32_t stamp) {
    for (auto& [o, blk] : mFree) {
      if (blk.second == kOwed) blk.second = stamp;
    }
  }
  // The stamp is the one the heap drew: the count is shared with every other heap.
  void Free(uint32_t data, uint32_t stamp) {
    auto [o, size] = mAlloc[data];
    mAlloc.erase(data);
    mFree[o] = {size, stamp};
    auto it = mFree.find(o);
    auto next = std::next(it);
    if (next != mFree.end() && o + it->second.first == next->first) {
      it->second = {it->second.first + next->second.first, std::max(it->second.second, next->second.second)};
      mFree.erase(next);
    }
    if (it != mFree.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second.first == o) {
        prev->second = {prev->second.first + it->second.first, std::max(prev->second.second, it->second.second)};
        mFree.erase(it);
      }
    }
  }
  // The tail past `bytes` (in whole words) comes free when it is 9 words or more.
  void Truncate(uint32_t data, int bytes, uint32_t stamp) {
    auto& [start, total] = mAlloc[data];
    uint32_t filler = data - 1 - start, usable = total - filler - 1;
    uint32_t want = (uint32_t(bytes) + 3) / 4;
    if (filler + 1 + want < 3) want = 2 - filler;
    if (usable < want || usable - want < 9) return;
    total -= usable - want;
    uint32_t e = start + total;
    auto it = mFree.emplace(e, std::pair<uint32_t, uint32_t>{usable - want, stamp}).first;
    auto next = std::next(it);
    if (next != mFree.end() && e + it->second.first == next->first) {
      it->second = {it->second.first + next->second.first, std::max(it->second.second, next->second.second)};
      mFree.erase(next);
    }
  }
  std::string FreeReport(const Heap& h) const {
    std::string s;
    char buf[128];
    for (auto& [o, blk] : mFree) {
      std::snprintf(buf, sizeof(buf), "(0x%08" PRIxPTR " FREE  (size %6d) (time %5d))%s\n",
                    uintptr_t(static_cast<uint32_t*>(h.Start()) + o), int(blk.first * 4), int(blk.second),
                    blk.first * 4 >= 99997 ? " ; **** big free block!" : "");
      s += buf;
    }
    return s;
  }

 private:
  uint64_t mBase;
  int mStrategy;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> mFree;    // offset -> size, stamp
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> mAlloc;   // data offset -> start, total
};

std::string FreeLines(const Heap& h) {
  StringTextStream out;
  h.Print(out, true, nullptr);
  std::string s;
  size_t pos = 0;
  while ((pos = out.mText.find("FREE  ", pos)) != std::string::npos) {
    size_t begin = out.mText.rfind('\n', pos) + 1, end = out.mText.find('\n', pos) + 1;
    s += out.mText.substr(begin, end - begin);
    pos = end;
  }
  return s;
}

// Replays random traffic through the heap and the model alike, comparing every address the heap
// gives; `alloc` says whether the next step allocates (given the live count), `request` gives
// its size and alignment; the index is checked against the list every `checkEvery` steps.
struct HeapTrace {
  int steps;
  int checkEvery;
  int truncateOneIn;  // of the steps that do not allocate
  std::function<bool(std::mt19937&, size_t)> alloc;
  std::function<std::pair<int, int>(std::mt19937&)> request;
};

void ReplayTrace(TestHeap& t, ListModel& model, std::mt19937& rng, const HeapTrace& trace, std::vector<void*>& live) {
  uint32_t* start = static_cast<uint32_t*>(t.mHeap.Start());
  // Most frees are left put off, so the heap's next operation does them: the model holds such a
  // free's stamp owed until that operation has drawn it, read the moment it returns (in the build
  // with the game's heaps the model's own blocks draw stamps too).
  bool owed = false;
  auto settle = [&](uint32_t stamp) {
    if (owed) model.Settle(stamp);
    owed = false;
  };
  auto check = [&](int step) {
    t.mHeap.CompleteFree();
    settle(Heap::TimeStamp());
    ASSERT_TRUE(t.mHeap.IndexConsistent()) << "step " << step;
    ASSERT_EQ(FreeLines(t.mHeap), model.FreeReport(t.mHeap)) << "step " << step;
  };
  for (int step = 0; step < trace.steps; step++) {
    if (live.empty() || trace.alloc(rng, live.size())) {
      auto [size, align] = trace.request(rng);
      void* p = t.mHeap.Alloc(size, align);
      settle(Heap::TimeStamp());
      uint32_t expect = model.Alloc(size, align);
      if (expect == UINT32_MAX) {
        ASSERT_EQ(p, nullptr) << "step " << step;
        continue;
      }
      ASSERT_EQ(p, start + expect) << "step " << step;
      live.push_back(p);
    } else if (rng() % uint32_t(trace.truncateOneIn) == 0) {
      void* p = live[rng() % live.size()];
      int before = Heap::AllocSize(p), bytes = int(rng() % uint32_t(before + 1));
      t.mHeap.Truncate(p, bytes);
      // The free put off first, then the tail when one came free.
      uint32_t stamp = Heap::TimeStamp();
      settle(Heap::AllocSize(p) != before ? stamp - 1 : stamp);
      model.Truncate(uint32_t(static_cast<uint32_t*>(p) - start), bytes, stamp);
    } else {
      size_t i = rng() % live.size();
      t.mHeap.Free(live[i]);
      settle(Heap::TimeStamp());
      uint32_t data = uint32_t(static_cast<uint32_t*>(live[i]) - start);
      if (rng() % 4 == 0) {
        t.mHeap.CompleteFree();
        model.Free(data, Heap::TimeStamp());
      } else {
        model.Free(data, ListModel::kOwed);
        owed = true;
      }
      live[i] = live.back();
      live.pop_back();
    }
    if (step % trace.checkEvery == 0) {
      check(step);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  check(trace.steps);
}
}  // namespace

TEST(Heap, IndexMatchesAPlainListWalk) {
  for (int strategy : {Heap::kFirstFit, Heap::kBestFit, Heap::kLRFreedFit, Heap::kLastFit}) {
    TestHeap t(1 << 20, strategy);
    ListModel model(t.mHeap, Heap::TimeStamp(), strategy);
    std::mt19937 rng(1234 + strategy);
    std::vector<void*> live;
    HeapTrace trace{6000, 10, 10, [](std::mt19937& r, size_t) { return r() % 100 < 55; },
                    [](std::mt19937& r) {
                      int size = r() % 8 == 0 ? int(r() % 4000) : int(r() % 200);
                      return std::pair{size, std::vector<int>{0, 0, 0, 16, 64, 128}[r() % 6]};
                    }};
    ReplayTrace(t, model, rng, trace, live);
  }
}

namespace {
// Four blocks of 100, 200, 100 and 100 bytes at the start of a heap, beside the list model.
struct FourBlocks {
  FourBlocks() : model(t.mHeap, Heap::TimeStamp(), Heap::kFirstFit), start(static_cast<uint32_t*>(t.mHeap.Start())) {
    for (int bytes : {100, 200, 100, 100}) {
      blocks.push_back(t.mHeap.Alloc(bytes, 0));
      EXPECT_EQ(blocks.back(), start + model.Alloc(bytes, 0));
    }
  }
  uint32_t Data(int i) const { return uint32_t(static_cast<uint32_t*>(blocks[i]) - start); }
  // Frees block i now, in the heap and the model.
  void FreeNow(int i) {
    t.mHeap.Free(blocks[i]);
    t.mHeap.CompleteFree();
    model.Free(Data(i), Heap::TimeStamp());
  }
  TestHeap t{64 << 10};
  ListModel model;
  uint32_t* start;
  std::vector<void*> blocks;
};
}  // namespace

// The free put off is done by the next allocation once its search has run: the block the free
// made is taken when it fits below the block found, when nothing else fits, when it swallowed
// the block found as its follower and when it is that block grown; a refused free changes
// nothing and says so then.
TEST(Heap, AnAllocationDoesTheFreePutOffAfterItsSearch) {
  struct Case {
    const char* name;
    int doneFirst;  // a block freed, and done, before; -1: none
    int putOff;     // the block whose free is put off
    bool twice;     // that block was freed (and done) already: the free put off is refused
    bool full;      // the rest of the heap taken too
    int request;
  };
  for (Case c : {Case{"fits below the block found", -1, 1, false, false, 200},
                 Case{"the only fit", -1, 1, false, true, 200},
                 Case{"swallows the block found", 2, 1, false, false, 80},
                 Case{"grows the block found", 1, 2, false, false, 150},
                 Case{"refused", 1, 1, true, false, 64}}) {
    SCOPED_TRACE(c.name);
    FourBlocks f;
    while (c.full) {
      void* q = f.t.mHeap.Alloc(64, 16);
      uint32_t expect = f.model.Alloc(64, 16);
      if (!q) break;
      ASSERT_EQ(q, f.start + expect);
    }
    if (c.full) {
      ASSERT_EQ(f.t.mHeap.Alloc(c.request, 0), nullptr);
    }
    if (c.doneFirst >= 0) f.FreeNow(c.doneFirst);
    NoticeCatcher notices;
    f.t.mHeap.Free(f.blocks[c.putOff]);
    if (!c.twice) f.model.Free(f.Data(c.putOff), ListModel::kOwed);
    void* p = f.t.mHeap.Alloc(c.request, 0);
    f.model.Settle(Heap::TimeStamp());
    EXPECT_EQ(p, f.start + f.model.Alloc(c.request, 0));
    EXPECT_EQ(p, f.blocks[1]) << "where the block the free made starts";
    EXPECT_EQ(notices.CountOf("already free"), c.twice ? 1 : 0);
    EXPECT_TRUE(f.t.mHeap.IndexConsistent());
    EXPECT_EQ(FreeLines(f.t.mHeap), f.model.FreeReport(f.t.mHeap));
  }
}

// A refused free's notice may use the heap from its handler, as the program's may (its log
// allocates): the allocation that did the free searches again and gives the list walk's block.
TEST(Heap, TheNoticeOfARefusedFreeMayUseTheHeap) {
  FourBlocks f;
  f.FreeNow(1);
  // When block 1's second free is refused, the handler frees block 2 beside it.
  static Heap* sHeap;
  static void* sBlock;
  sHeap = &f.t.mHeap;
  sBlock = f.blocks[2];
  Debug::ModalCallbackFunc* old = TheDebug.SetModalCallback([](bool&, char*, bool) {
    void* b = sBlock;
    sBlock = nullptr;
    if (b) sHeap->Free(b);
  });
  f.t.mHeap.Free(f.blocks[1]);
  void* p = f.t.mHeap.Alloc(250, 0);  // only blocks 1 and 2 joined hold it
  TheDebug.SetModalCallback(old);
  f.model.Free(f.Data(2), Heap::TimeStamp());
  EXPECT_EQ(sBlock, nullptr) << "the free was refused";
  EXPECT_EQ(p, f.start + f.model.Alloc(250, 0));
  EXPECT_EQ(p, f.blocks[1]);
  EXPECT_TRUE(f.t.mHeap.IndexConsistent());
  EXPECT_EQ(FreeLines(f.t.mHeap), f.model.FreeReport(f.t.mHeap));
}

// The heap's first word is no block's data (a header comes before any), so its free is refused
// with a notice, and the free put off before it is neither lost nor done twice.
TEST(Heap, AFreeOfTheHeapsFirstWordIsRefusedAndKeepsTheFreePutOff) {
  FourBlocks f;
  f.t.mHeap.Free(f.blocks[1]);
  f.model.Free(f.Data(1), ListModel::kOwed);
  NoticeCatcher notices;
  f.t.mHeap.Free(f.t.mHeap.Start());
  EXPECT_EQ(notices.CountOf("not the start of a block"), 1);
  void* p = f.t.mHeap.Alloc(150, 0);
  f.model.Settle(Heap::TimeStamp());
  EXPECT_EQ(p, f.start + f.model.Alloc(150, 0));
  EXPECT_EQ(p, f.blocks[1]) << "the block freed before";
  EXPECT_EQ(notices.CountOf("already free"), 0);
  EXPECT_TRUE(f.t.mHeap.IndexConsistent());
  EXPECT_EQ(FreeLines(f.t.mHeap), f.model.FreeReport(f.t.mHeap));
}

// A long trace at the size a game heap runs at: thousands of live blocks of mixed sizes and
// alignments, so the index over the free list is rebuilt in every part over and over, and every
// address the first fit gives is the plain list walk's.
TEST(Heap, FirstFitMatchesTheListWalkOverALongTrace) {
  TestHeap t(16 << 20, Heap::kFirstFit);
  ListModel model(t.mHeap, Heap::TimeStamp(), Heap::kFirstFit);
  std::mt19937 rng(61);
  std::vector<void*> live;
  // Toward 6,000 live blocks, then churning around them, with the engine's mix of sizes.
  HeapTrace trace{120000, 4000, 16,
                  [](std::mt19937& r, size_t n) { return r() % 100 < (n < 6000 ? 70u : 48u); },
                  [](std::mt19937& r) {
                    uint32_t pick = r() % 100;
                    int size = pick < 70 ? int(r() % 128) : pick < 95 ? 128 + int(r() % 896) : 1024 + int(r() % 7168);
                    const int aligns[] = {0, 0, 0, 0, 16, 32, 64, 128, 512};
                    return std::pair{size, aligns[r() % 9]};
                  }};
  ReplayTrace(t, model, rng, trace, live);
  // Everything back: one free block again.
  for (void* p : live) t.mHeap.Free(p);
  EXPECT_EQ(t.FreeCount(), 1);
  EXPECT_TRUE(t.mHeap.IndexConsistent());
}

// Over random traffic, each from its own seed and on a heap whose start sits at its own place
// against the larger alignments (so the fillers differ), every block the first fit chooses is
// the plain list walk's.
TEST(Heap, FirstFitChoosesTheListWalksBlockForEverySeed) {
  struct Case {
    uint32_t seed;
    uint32_t offset;  // bytes from a 512-byte boundary to the heap's start
  };
  constexpr uint32_t kBytes = 4 << 20;
  for (Case c : {Case{101, 0}, Case{202, 16}, Case{303, 48}, Case{404, 272}, Case{505, 496}}) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", offset " << c.offset);
    TestHeap t(kBytes, Heap::kFirstFit, 0, c.offset);
    ListModel model(t.mHeap, Heap::TimeStamp(), Heap::kFirstFit);
    std::mt19937 rng(c.seed);
    std::vector<void*> live;
    HeapTrace trace{20000, 2500, 12, [](std::mt19937& r, size_t n) { return r() % 100 < (n < 1500 ? 68u : 49u); },
                    [](std::mt19937& r) {
                      uint32_t pick = r() % 100;
                      int size = pick < 65 ? int(r() % 128) : pick < 93 ? 128 + int(r() % 1920) : 2048 + int(r() % 14336);
                      const int aligns[] = {0, 0, 0, 4, 16, 32, 64, 128, 256, 512};
                      return std::pair{size, aligns[r() % 10]};
                    }};
    ReplayTrace(t, model, rng, trace, live);
    if (HasFatalFailure()) return;
  }
}

// A heap large enough for four levels of the tree: a 60 MB block pushes the traffic past the
// first node below the top, and once it is freed the fits come back below.
TEST(Heap, FirstFitAcrossSeveralTopNodes) {
  TestHeap t(100u << 20, Heap::kFirstFit);
  ListModel model(t.mHeap, Heap::TimeStamp(), Heap::kFirstFit);
  std::mt19937 rng(62);
  std::vector<void*> live;
  uint32_t* start = static_cast<uint32_t*>(t.mHeap.Start());
  void* big = t.mHeap.Alloc(60 << 20, 0);
  ASSERT_EQ(big, start + model.Alloc(60 << 20, 0));
  HeapTrace trace{12000, 3000, 16, [](std::mt19937& r, size_t n) { return r() % 100 < (n < 3000 ? 70u : 48u); },
                  [](std::mt19937& r) {
                    uint32_t pick = r() % 100;
                    int size = pick < 70 ? int(r() % 128) : pick < 95 ? 128 + int(r() % 896) : 1024 + int(r() % 7168);
                    const int aligns[] = {0, 0, 0, 16, 64};
                    return std::pair{size, aligns[r() % 5]};
                  }};
  ReplayTrace(t, model, rng, trace, live);
  t.mHeap.Free(big);
  t.mHeap.CompleteFree();
  model.Free(uint32_t(static_cast<uint32_t*>(big) - start), Heap::TimeStamp());
  ReplayTrace(t, model, rng, trace, live);
}

// Large blocks share the tree's entries with keys a little smaller than theirs, so a cell can
// look as if it held a fit it does not hold: the search must go on to the block that fits, in
// either direction, and traffic of large blocks must keep giving the list walk's addresses.
TEST(Heap, BlocksJustTooSmallForTheirEntryAreStepped) {
  struct Case {
    int strategy;
    bool smallFirst;  // the block just too small lies below the one that fits
  };
  for (Case c : {Case{Heap::kFirstFit, true}, Case{Heap::kLastFit, false}}) {
    TestHeap t(32 << 20, c.strategy);
    ListModel model(t.mHeap, Heap::TimeStamp(), c.strategy);
    uint32_t* start = static_cast<uint32_t*>(t.mHeap.Start());
    std::vector<void*> blocks;
    // Separated by small blocks so nothing joins: [small, sep, fits, sep] or [fits, sep, small, sep].
    constexpr int kSmall = (4 << 20) + (16 << 10), kFits = 5 << 20;
    for (int bytes : {c.smallFirst ? kSmall : kFits, 64, c.smallFirst ? kFits : kSmall, 64}) {
      blocks.push_back(t.mHeap.Alloc(bytes, 0));
      ASSERT_EQ(blocks.back(), start + model.Alloc(bytes, 0)) << bytes;
    }
    for (int i : {0, 2}) {
      t.mHeap.Free(blocks[i]);
      t.mHeap.CompleteFree();
      model.Free(uint32_t(static_cast<uint32_t*>(blocks[i]) - start), Heap::TimeStamp());
    }
    char* p = static_cast<char*>(t.mHeap.Alloc(kSmall + 200, 0));
    char* fits = static_cast<char*>(blocks[c.smallFirst ? 2 : 0]);
    EXPECT_TRUE(p >= fits - 64 && p + kSmall + 200 <= fits + kFits);
    EXPECT_EQ(static_cast<void*>(p), start + model.Alloc(kSmall + 200, 0));
    EXPECT_TRUE(t.mHeap.IndexConsistent());

    std::mt19937 rng(63 + c.strategy);
    std::vector<void*> live;
    HeapTrace trace{6000, 500, 16, [](std::mt19937& r, size_t n) { return r() % 100 < (n < 60 ? 60u : 45u); },
                    [](std::mt19937& r) {
                      int size = r() % 2 ? (8 << 10) + int(r() % (600 << 10)) : int(r() % 300);
                      return std::pair{size, r() % 4 ? 0 : 64};
                    }};
    ReplayTrace(t, model, rng, trace, live);
  }
}

// Memory configuration: the "mem" array read into a MemConfig.
#include <cstdio>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "util/MemMgr.h"
#include "util/PoolAlloc.h"

namespace {
// Returns false whatever the key, so a check in MemReadConfig can report and fail in one
// statement; PoolAllocInit uses only the notice.
bool Missing(const char* key) {
  TheDebug.Notify(kNoticeMem, "the configuration lacks \"%s\"", key);
  return false;
}
}  // namespace

// The result is cleared first and filled as keys are read, so after a false return it may be half
// filled and the caller must drop it, as MemInit does.
bool MemReadConfig(DataArray* mem, MemConfig& out) {
  out = MemConfig();
  if (!mem) return Missing("mem");
  if (!mem->FindData("check_consistency", out.mCheckConsistency, false)) return Missing("check_consistency");
  if (!mem->FindData("enable_tracking", out.mEnableTracking, false)) return Missing("enable_tracking");
  if (!mem->FindData("disable_mgr", out.mDisableMgr, false)) return Missing("disable_mgr");
  DataArray* pool = mem->FindArray("pool", false);
  if (!pool || !pool->FindData("big_hunk", out.mBigHunk, false)) return Missing("pool big_hunk");
  DataArray* heaps = mem->FindArray("heaps", false);
  if (!heaps) return Missing("heaps");
  for (int i = 1; i < heaps->Size(); i++) {
    // A 17th entry ends the loop but still returns true, since mHeaps has no slot for it.
    if (out.mNumHeaps == kMaxHeaps) {
      TheDebug.Notify(kNoticeMem, "more than 16 heaps; the rest are left out");
      break;
    }
    DataArray* h = heaps->Array(i);
    if (!h || h->Size() < 1) return Missing("heap entry");
    MemHeapConfig& c = out.mHeaps[out.mNumHeaps];
    std::snprintf(c.mName, sizeof(c.mName), "%s", h->Str(0));
    // Only the size is required of an entry; the results of the four lookups below are ignored, so
    // a heap may omit them.
    if (!h->FindData("size", c.mSize, false) || c.mSize <= 0) return Missing("size");
    h->FindData("handle", c.mHandle, false);
    h->FindData("region", c.mRegion, false);
    h->FindData("debug", c.mDebug, false);
    h->FindData("strategy", c.mStrategy, false);
    // A strategy outside 0 to 3 falls back to 0, so 4 and -1 both become 0.
    if (c.mStrategy < 0 || c.mStrategy > 3) c.mStrategy = 0;
    // Counted last, so an entry that fails above is never included in mNumHeaps.
    out.mNumHeaps++;
  }
  return true;
}

void MemInit(DataArray* mem) {
  MemConfig config;
  if (!MemReadConfig(mem, config)) {
    // Without a usable configuration every block comes from the system allocator.
    config = MemConfig();
    config.mDisableMgr = true;
  }
  MemInit(config);
}

void PoolAllocInit(DataArray* pool) {
  int bigHunk = 0;
  if (!pool || !pool->FindData("big_hunk", bigHunk, false)) Missing("pool big_hunk");
  PoolAllocInit(bigHunk);
}

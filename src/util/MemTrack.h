// Memory tracking: the optional allocation tracker's entry points, called by the heaps and pools.
#pragma once

#include <atomic>

struct AllocInfo;

namespace memtrack_detail {
extern std::atomic<bool> gTracking;
}
// Whether a tracker exists; a relaxed flag so untracked runs pay one load.
inline bool MemTracking() { return memtrack_detail::gTracking.load(std::memory_order_relaxed); }

// Creates the tracker (from the "mem" configuration's `enable_tracking`).
void MemTrackInit();
void MemTrackAlloc(int requested, int actual, const char* type, void* address, signed char heap,
                   bool pooled, unsigned char flag);
void MemTrackFree(void* p);
void MemTrackRealloc(void* old, int requested, int actual, void* p);
AllocInfo* MemTrackGetInfo(void* p);
// The recorded type of a block, or null.
const char* MemTrackType(void* p);
void MemTrackReport(int threshold);
void MemTrackHeapDump(bool freeOnly);
void MemTrackStartLog();
void MemTrackStopLog();

// Memory tracking: off until the tracker is built.
#include "util/MemTrack.h"

namespace memtrack_detail {
std::atomic<bool> gTracking{false};
}

void MemTrackInit() {}
void MemTrackAlloc(int, int, const char*, void*, signed char, bool, unsigned char) {}
void MemTrackFree(void*) {}
void MemTrackRealloc(void*, int, int, void*) {}
AllocInfo* MemTrackGetInfo(void*) { return nullptr; }
const char* MemTrackType(void*) { return nullptr; }
void MemTrackReport(int) {}
void MemTrackHeapDump(bool) {}
void MemTrackStartLog() {}
void MemTrackStopLog() {}

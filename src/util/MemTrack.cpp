// Memory tracking: the global tracker behind the memory manager's hooks, its report files and
// its script functions; every entry point holds the memory lock.
#include "util/MemTrack.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/CriticalSection.h"
#include "platform/File.h"
#include "platform/System.h"
#include "util/MemMgr.h"
#include "util/MemTracker.h"
#include "util/PoolAlloc.h"
#include "util/TextFile.h"

namespace memtrack_detail {
std::atomic<bool> gTracking{false};
}

namespace {
MemTracker* gTracker = nullptr;
TextFileStream* gLogFile = nullptr;
int gFirstLogNumber = 0;
// The tracker's own file writes allocate: those are not tracked, and nothing re-enters it.
bool gInside = false;

// Takes the memory lock, then marks the tracker as busy. mLock is declared before mWas so that
// gInside is read under the lock, and the destructor restores it before the lock is released. As
// the lock keeps other threads out, Nested() means that this same thread is already inside.
struct Inside {
  Inside() : mLock(&MemLock()), mWas(gInside) { gInside = true; }
  ~Inside() { gInside = mWas; }
  bool Nested() const { return mWas; }
  CritSecTracker mLock;
  bool mWas;
};

const char* ProgramName() { return TheSystemArgs.empty() ? "" : TheSystemArgs[0]; }

// Counts up from gFirstLogNumber until no file has the name, so existing logs are kept. The caller
// owns the stream; null means it could not be opened.
TextFileStream* StartLog(const char* name) {
  char file[256];
  FileStat st;
  int n = gFirstLogNumber;
  do {
    std::snprintf(file, sizeof(file), "%s_%03i.txt", name, n++);
  } while (FileGetStat(file, &st) == 0);
  // Only a diff log advances the first number, so the report and diff of one MemTrackReport start
  // from the same one: both 000, then both 001 if none exist yet.
  if (std::strstr(name, "diff")) gFirstLogNumber++;
  TextFileStream* s = new TextFileStream(file, false);
  if (s->Fail()) {
    delete s;
    return nullptr;
  }
  return s;
}

}  // namespace

void MemTrackInit() {
  {
    Inside in;
    if (gTracker) return;
    gTracker = new (DebugHeapAlloc(sizeof(MemTracker))) MemTracker();
  }
  memtrack_detail::gTracking = true;
}

void MemTrackAlloc(int requested, int actual, const char* type, void* address, signed char heap, bool pooled,
                   unsigned char flag) {
  if (!gTracker) return;
  Inside in;
  // A nested call comes from the tracker's own work, such as a report's stream allocating through
  // MemAlloc, and is dropped.
  if (!in.Nested()) gTracker->Alloc(requested, actual, type, address, heap, pooled, flag);
}

void MemTrackFree(void* p) {
  if (!gTracker) return;
  Inside in;
  if (!in.Nested()) gTracker->Free(p);
}

void MemTrackRealloc(void* old, int requested, int actual, void* p) {
  if (!gTracker) return;
  Inside in;
  if (!in.Nested()) gTracker->Realloc(old, requested, actual, p);
}

// Takes the plain lock without a nesting check, so MemPrint can still look up types during a dump.
// The lock ends on return, so a caller that keeps using the entry should hold it too.
AllocInfo* MemTrackGetInfo(void* p) {
  if (!gTracker) return nullptr;
  CritSecTracker lock(&MemLock());
  return gTracker->GetInfo(p);
}

const char* MemTrackType(void* p) {
  AllocInfo* info = MemTrackGetInfo(p);
  return info ? info->mType : nullptr;
}

void MemTrackReport(int threshold) {
  if (!gTracker) return;
  Inside in;
  if (TextFileStream* report = StartLog("mem_report")) {
    gTracker->Report(*report, threshold);
    PoolReport(*report);
    delete report;
  }
  if (TextFileStream* diff = StartLog("mem_diff")) {
    gTracker->CollatedDump(*diff);
    delete diff;
  }
}

// Needs no tracker, because it walks the heaps themselves.
void MemTrackHeapDump(bool freeOnly) {
  Inside in;
  if (TextFileStream* dump = StartLog("mem_dump")) {
    for (int i = 0; i < MemNumHeaps(); i++) MemPrint(i, *dump, freeOnly);
    delete dump;
  }
}

void MemTrackStartLog() {
  if (!gTracker) return;
  Inside in;
  if (gLogFile) return;
  gLogFile = StartLog("mem_log");
  if (!gLogFile) return;
  *gLogFile << "(elf " << ProgramName() << ")\n(data\n";
  gTracker->SetLog(gLogFile);
}

void MemTrackStopLog() {
  if (!gTracker) return;
  Inside in;
  if (!gLogFile) return;
  // Detached before the stream is deleted, so the tracker never holds a dead pointer; the
  // parenthesis then closes the data list that MemTrackStartLog opened.
  gTracker->SetLog(nullptr);
  *gLogFile << ")";
  delete gLogFile;
  gLogFile = nullptr;
}

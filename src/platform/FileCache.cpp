// FileCache: sets of wanted files, one background load per cache at the back of the load queue,
// eviction by priority and last access, and files over the cached bytes.
#include "platform/FileCache.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "platform/Paths.h"
#include "script/DirLoader.h"
#include "platform/System.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

namespace {
// Keeps wanted files in memory and hands out readers over them. An entry waits with mSize -1 and
// no loader, loads while mLoader is set, and is loaded once CollectLoad has moved the size and
// buffer over. StartSet, Add and EndSet describe a set; after that Poll must keep being called,
// since it collects, evicts and starts the next load. An open FileCacheFile raises its entry's
// mInUse, which keeps the entry from being evicted or dropped by StartSet or Clear.
std::list<FileCache*> gCaches;

// Entries are named in this form. GetFile does not convert its path, so it finds an entry only
// when given the cached form.
FilePath CachedForm(const FilePath& file) {
  return FilePath(FilePath::sRoot.c_str(), DirLoader::CachedPath(file.c_str(), false));
}
}  // namespace

void* FileCacheEntry::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }
void FileCacheEntry::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }
void* FileCacheFile::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }
// File's virtual destructor makes size that of FileCacheFile even when the file is deleted through
// a File pointer, so it matches the allocation.
void FileCacheFile::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

FileCacheEntry::~FileCacheEntry() {
  delete mLoader;
  MemFree(mBuf);
}

void FileCacheEntry::CollectLoad() {
  if (Loaded() || !mLoader || !mLoader->IsLoaded()) return;
  mSize = mLoader->GetSize();
  // The entry takes the buffer before the loader goes, and its destructor frees it.
  mBuf = mLoader->GetBuffer(nullptr);
  delete mLoader;
  mLoader = nullptr;
}

int FileCacheFile::Read(void* data, int bytes) {
  if (!mEntry->HoldsData()) return 0;
  // With 100 bytes cached and the position at 90, a request for 64 gives 10; at the end it gives
  // 0.
  int n = std::max(0, std::min(bytes, mEntry->mSize - mPos));
  if (n > 0) std::memcpy(data, mEntry->mBuf + mPos, size_t(n));
  mPos += n;
  mBytesRead = n;
  return n;
}

bool FileCacheFile::ReadAsync(void* data, int bytes) {
  mEntry->mLastAccess = float(SystemMs());
  // The copy happens at once, so ReadDone can report completion on its first call.
  if (mEntry->HoldsData()) Read(data, bytes);
  return true;
}

bool FileCacheFile::ReadDone(int& bytes) {
  mEntry->mLastAccess = float(SystemMs());
  bytes = mBytesRead;
  return true;
}

int FileCacheFile::Seek(int offset, int mode) {
  int64_t target;
  switch (mode) {
    case 0: target = offset; break;
    case 1: target = int64_t(mPos) + offset; break;
    case 2: target = int64_t(mEntry->mSize) + offset; break;
    default: return mPos;
  }
  // The 64-bit sum cannot overflow before it is clamped: in 100 bytes, 50 on from 70 lands on 100.
  // The inner max keeps the upper bound from being -1.
  mPos = int(std::clamp<int64_t>(target, 0, std::max(mEntry->mSize, 0)));
  return mPos;
}

FileCache::FileCache(int sizeLimit) : mSizeLimit(sizeLimit) {
  ServiceLog("FileCache::FileCache");
  gCaches.push_back(this);
  mEntries.reserve(512);
}

FileCache::~FileCache() {
  gCaches.remove(this);
  for (FileCacheEntry* e : mEntries) delete e;
}

void FileCache::Delete(FileCacheEntry* entry) {
  // The entry must be in the list, and erasing invalidates iterators, so this must not be called
  // while looping over mEntries.
  mEntries.erase(std::find(mEntries.begin(), mEntries.end(), entry));
  delete entry;
}

void FileCache::StartSet(int priority) {
  ServiceLog("FileCache::StartSet");
  mCleared = false;
  std::vector<FileCacheEntry*> kept;
  for (FileCacheEntry* e : mEntries) {
    // Entries that never started loading are dropped, and so are those whose load gave nothing,
    // which lets a later Add try them again.
    if (e->HoldsData() || e->mLoader || e->mInUse > 0) {
      e->mPriority = priority;
      kept.push_back(e);
    } else {
      delete e;
    }
  }
  mEntries.swap(kept);
}

void FileCache::Add(const char* file, int priority, const char* loadFrom) {
  ServiceLog("FileCache::Add", file);
  Add(FilePath(file), priority, FilePath(loadFrom));
}

void FileCache::Add(const FilePath& file, int priority, const FilePath& loadFrom) {
  mCleared = false;
  FilePath name = CachedForm(file);
  for (FileCacheEntry* e : mEntries) {
    if (e->mName == name) {
      // StartSet has reset kept entries to its own priority, so after StartSet(0) an Add at 5
      // gives 5, while files not added again stay at 0 and are evicted first. The first load path
      // is kept.
      e->mPriority = std::max(e->mPriority, priority);
      return;
    }
  }
  mEntries.push_back(new FileCacheEntry(name, loadFrom.empty() ? name : CachedForm(loadFrom), priority));
}

void FileCache::EndSet() {
  ServiceLog("FileCache::EndSet");
  mCleared = false;
  std::stable_sort(mEntries.begin(), mEntries.end(), [](const FileCacheEntry* a, const FileCacheEntry* b) {
    return a->mPriority > b->mPriority;
  });
  Poll();
}

void FileCache::Clear() {
  mCleared = true;
  std::vector<FileCacheEntry*> kept;
  for (FileCacheEntry* e : mEntries) {
    // A running load may finish; the next Poll after that collects it and evicts it at limit 0.
    if (e->mLoader || e->mInUse > 0) kept.push_back(e);
    else delete e;
  }
  mEntries.swap(kept);
}

int FileCache::CurSize() const {
  int total = 0;
  for (const FileCacheEntry* e : mEntries) {
    if (e->Loaded()) total += e->mSize;
  }
  return total;
}

void FileCache::DumpOverSize(int limit) {
  while (CurSize() > limit) {
    FileCacheEntry* victim = nullptr;
    for (FileCacheEntry* e : mEntries) {
      if (!e->Loaded() || e->mLoader || e->mInUse > 0) continue;
      // Lowest priority goes first, then the oldest access. With a limit of 100, 60 bytes at
      // priority 2 and 50 at priority 1 make 110, so the 50 go. An evicted entry leaves the list
      // and is not reloaded until it is added again.
      if (!victim || e->mPriority < victim->mPriority ||
          (e->mPriority == victim->mPriority && e->mLastAccess < victim->mLastAccess)) {
        victim = e;
      }
    }
    if (!victim) return;
    Delete(victim);
  }
}

void FileCache::Poll() {
  int running = 0;
  for (FileCacheEntry* e : mEntries) {
    e->CollectLoad();
    if (e->mLoader) running++;
  }
  // Runs after collecting, so that bytes which have just arrived count against the budget.
  DumpOverSize(mCleared ? 0 : mSizeLimit);
  if (running > 0) return;
  for (FileCacheEntry* e : mEntries) {
    if (e->Loaded() || e->mLoader) continue;
    // The real file, not a cache: kFileNoCache.
    e->mLoader =
        new FileLoader(e->mLoadPath, e->mLoadPath.c_str(), kLoadBack, kFileNoCache, true, false, nullptr);
    return;
  }
}

FileCacheFile* FileCache::GetFile(const char* path) {
  if (!path || !*path) return nullptr;
  String root(FileMakePath(FileRoot(), "."));
  FilePath name(root.c_str(), path);
  for (FileCacheEntry* e : mEntries) {
    if (e->mName != name) continue;
    e->mLastAccess = float(SystemMs());
    // Collecting here serves a file whose load finished since the last Poll.
    e->CollectLoad();
    return e->HoldsData() ? new FileCacheFile(e) : nullptr;
  }
  return nullptr;
}

bool FileCache::FileCached(const char* path) {
  FilePath name(FilePath::sRoot.c_str(), DirLoader::CachedPath(path, false));
  // The lookup also refreshes the entry's last access.
  FileCacheFile* f = GetFile(name.c_str());
  delete f;
  return f != nullptr;
}

bool FileCache::DoneCaching() {
  bool done = true;
  for (FileCacheEntry* e : mEntries) {
    // No early exit, so each finished load is collected. A load that gave nothing still counts as
    // done.
    e->CollectLoad();
    if (!e->Loaded()) done = false;
  }
  return done;
}

void FileCache::PollUntilLoaded() {
  ServiceLog("FileCache::PollUntilLoaded");
  int saved = mSizeLimit;
  // The raised limit keeps early files from being evicted while later ones load.
  mSizeLimit = 1 << 30;
  for (;;) {
    Poll();
    auto loading =
        std::find_if(mEntries.begin(), mEntries.end(), [](FileCacheEntry* e) { return e->mLoader; });
    // Finished directly, so that a suspended loader period cannot stop the wait.
    if (loading != mEntries.end()) TheLoadMgr.PollUntilLoaded((*loading)->mLoader);
    else if (DoneCaching()) break;
  }
  // Restored before the final Poll, which then evicts down to the real budget.
  mSizeLimit = saved;
  TheLoadMgr.Poll();
  Poll();
}

void FileCache::PollAll() {
  for (FileCache* c : gCaches) c->Poll();
}

FileCacheFile* FileCache::GetFileAll(const char* path) {
  for (FileCache* c : gCaches) {
    // Caches are asked in the order they were constructed; one still loading the file gives null
    // and the search goes on.
    if (FileCacheFile* f = c->GetFile(path)) return f;
  }
  return nullptr;
}

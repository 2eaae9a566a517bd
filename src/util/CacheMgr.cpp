// CacheMgr: the manager's table of ids, what the base answers, and the rule for cache paths.
#include "util/CacheMgr.h"

#include <cstring>


// Holds the single cache manager, the base manager's name table and the test that keeps cache
// paths inside the cache. CacheMgrInit must run before TheCacheMgr is used, and CacheMgrTerminate
// nulls it so that a later init can create another.
CacheMgr* TheCacheMgr = nullptr;

void CacheMgrInit() {
  if (!TheCacheMgr) TheCacheMgr = CacheMgr::CreateCacheMgr();
}

void CacheMgrTerminate() {
  delete TheCacheMgr;
  TheCacheMgr = nullptr;
}

// Walks the path one segment at a time, closing a segment at a slash or the terminator. "/a/b"
// passes after its slash is dropped; "//a", "a/" and "a/../b" are refused, while "a//b" passes
// because its empty segment is neither first nor last.
bool CachePathSafe(const char* file) {
  if (!file) return false;
  if (*file == '/' || *file == '\\') file++;
  size_t len = std::strlen(file);
  if (len == 0 || len > size_t(kMaxCachePath)) return false;
  const char* seg = file;
  for (const char* p = file;; p++) {
    char c = *p;
    if (c == 0 || c == '/' || c == '\\') {
      size_t n = size_t(p - seg);
      if (n == 0 && (seg == file || c == 0)) return false;  // absolute, or a folder
      if (n == 2 && seg[0] == '.' && seg[1] == '.') return false;
      if (c == 0) return true;
      seg = p + 1;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return false;
  }
}

bool CacheMgr::SearchAsync(const char*, CacheID**) {
  SetLastResult(kCacheFailure);
  return false;
}

bool CacheMgr::ShowUserSelectUIAsync(LocalUser*, unsigned long long, const char*, const char*, CacheID**) {
  SetLastResult(kCacheFailure);
  return false;
}

bool CacheMgr::CreateCacheID(const char*, const char*, const char*, const char*, const char*, int, CacheID**) {
  SetLastResult(kCacheFailure);
  return false;
}

// An id that gets replaced is not deleted, so its owner must still free it.
void CacheMgr::AddCacheID(CacheID* id, Symbol name) {
  for (CacheIDStoreEntry& e : mCacheIDs) {
    if (e.mName == name) {
      e.mCacheID = id;
      return;
    }
  }
  mCacheIDs.push_back({name, id});
}

void CacheMgr::RemoveCacheID(CacheID* id) {
  for (size_t i = 0; i < mCacheIDs.size();) {
    if (mCacheIDs[i].mCacheID == id) {
      // The index stays put after an erase because the next entry has moved into this slot.
      mCacheIDs.erase(mCacheIDs.begin() + long(i));
    } else {
      i++;
    }
  }
}

CacheID* CacheMgr::GetCacheID(Symbol name) const {
  for (const CacheIDStoreEntry& e : mCacheIDs) {
    if (e.mName == name) return e.mCacheID;
  }
  return nullptr;
}

// CacheMgr, CacheID and Cache: a persistent file cache on the console's storage, with the
// platform's own implementation behind them. Operations have asynchronous names and a busy and
// result protocol, but on this console each completes before it returns: callers test IsDone and
// GetLastResult after the call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DateTime.h"
#include "util/String.h"
#include "util/Symbol.h"

class LocalUser;
namespace Cvn {
class Object;
}

enum CacheResult {
  kCacheSuccess = 0,
  kCacheBusy = 1,
  kCacheInvalidArgument = 2,
  kCacheFailure = -1,
};

// One file of a cache folder listing.
struct CacheDirEntry {
  String mName;  // relative to the folder listed
  unsigned int mSize = 0;
  DateTime mLastUse;
};

// Remote paths name files inside the cache, and only there: a relative path of printable
// characters, no drive, no ".." segment, at most kMaxCachePath bytes. "\" counts as "/", and one
// leading "/" is allowed (and dropped).
constexpr int kMaxCachePath = 200;
bool CachePathSafe(const char* file);

class CacheID {
 public:
  virtual ~CacheID() {}
  virtual const char* GetCachePath(const char* file) = 0;
  virtual const char* GetCacheSearchPath(const char* file) = 0;
};

class Cache {
 public:
  enum OpType { kOpNone = 0, kOpWrite = 4, kOpDelete = 5 };

  Cache() : mOpCur(kOpNone), mLastResult(kCacheSuccess) {}
  virtual ~Cache() {}
  virtual const char* GetCacheName() = 0;
  virtual void Poll() = 0;
  virtual bool IsConnectedSync() = 0;
  virtual bool GetFreeSpaceSync(unsigned long long* bytes) = 0;
  virtual bool DeleteSync(const char* file) = 0;
  virtual bool GetDirectoryAsync(const char* dir, std::vector<CacheDirEntry>* list, Cvn::Object* target) = 0;
  virtual bool GetFileSizeAsync(const char* file, unsigned int* size, Cvn::Object* target) = 0;
  virtual bool ReadAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object* target) = 0;
  virtual bool WriteAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object* target) = 0;
  virtual bool DeleteAsync(const char* file, Cvn::Object* target) = 0;

  bool IsDone() const { return mOpCur == kOpNone; }
  CacheResult GetLastResult() const { return mLastResult; }

 protected:
  OpType mOpCur;
  CacheResult mLastResult;
};

class CacheMgr {
 public:
  enum OpType { kOpNone = 0 };

  // The platform's manager.
  static CacheMgr* CreateCacheMgr();

  CacheMgr() : mOpCur(kOpNone), mLastResult(kCacheSuccess) {}
  virtual ~CacheMgr() {}
  virtual void Poll() {}
  // Not supported by the base: result -1, false.
  virtual bool SearchAsync(const char* name, CacheID** out);
  virtual bool ShowUserSelectUIAsync(LocalUser* user, unsigned long long size, const char* a, const char* b,
                                     CacheID** out);
  virtual bool CreateCacheID(const char* fileName, const char* bannerName, const char* a, const char* bannerDesc,
                             const char* b, int size, CacheID** out);
  virtual bool MountAsync(CacheID* id, Cache** out, Cvn::Object* target) = 0;
  virtual bool UnmountAsync(Cache** cache, Cvn::Object* target) = 0;
  virtual bool DeleteAsync(CacheID* id) = 0;

  bool IsDone() const { return mOpCur == kOpNone; }
  CacheResult GetLastResult() const { return mLastResult; }

  // Replaces the id of the entry of that name, or adds one.
  void AddCacheID(CacheID* id, Symbol name);
  // Removes every entry holding the id (which is not deleted).
  void RemoveCacheID(CacheID* id);
  CacheID* GetCacheID(Symbol name) const;

 protected:
  void SetOp(OpType op) { mOpCur = op; }
  void SetLastResult(CacheResult r) { mLastResult = r; }

 private:
  struct CacheIDStoreEntry {
    Symbol mName;
    CacheID* mCacheID;
  };
  std::vector<CacheIDStoreEntry> mCacheIDs;
  OpType mOpCur;
  CacheResult mLastResult;
};

extern CacheMgr* TheCacheMgr;

void CacheMgrInit();
void CacheMgrTerminate();

// NetCacheMgr: remote files of the download servers kept in a persistent cache on the console's
// storage, so that each is downloaded once and read locally afterwards, the storage staying
// within a size budget by deleting the least recently used files. Clients ask for a loader per
// remote path, poll it until loaded or failed, take its buffer and release it. The scriptable
// object "net_cache_mgr"; main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/DateTime.h"
#include "script/Object.h"
#include "util/CacheMgr.h"
#include "util/String.h"

class NetCacheLoader;
class NetCacheFileLoader;

struct ServerData {
  Symbol mName;
  bool mLocal = false;  // files come from the data directory instead of the network
  String mServer;
  unsigned short mPort = 0;
  String mRoot;
  String mIndexFile;
  // Read, and not consulted: every request checks the server's certificate.
  bool mVerifySSL = true;
};

struct NetCacheEntry {
  String mRemotePath;
  DateTime mAdded;  // 1 January 2000 for a file found on storage
  bool mLocal = false;
  DateTime mLastUse;
  int mSize = -1;  // bytes; -1 while unknown
};

class NetCacheMgr : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(NetCacheMgr)
 public:
  enum State { kUnloaded = -1, kLoading = 0, kReady = 1, kUnloading = 2, kUnmounting = 3, kFailed = 4 };
  enum FailType { kFailStorage = 0, kFailDownload = 1, kFailNoSpace = 2 };
  enum LoadStep { kStepPlatform = 0, kStepMounting = 1, kStepListing = 4 };

  NetCacheMgr();
  ~NetCacheMgr() override;

  virtual void Poll();
  virtual void LoadInit() {}
  virtual bool IsDoneLoading() { return true; }
  virtual void ReadyInit() {}
  virtual void UnloadInit() {}
  virtual bool IsDoneUnloading() { return true; }

  // Mounts and lists the storage; Cvn::Object's Load reads a saved object.
  using Cvn::Object::Load;
  void Load();
  void Unload();
  bool IsReady() const { return mState == kReady; }
  bool HasFailed() const { return mState == kFailed; }
  bool IsUnloaded() const { return mState == kUnloaded || mState == kFailed; }
  int GetState() const { return mState; }
  int GetFailType() const { return mFailType; }
  int GetLoadStep() const { return mLoadStep; }

  // The init data: the store's netcache_init form.
  void SetInitData(DataArray* init);

  // The default server's address and port, in place of the configured ones (the embedded store
  // server's).
  void SetDefaultServerAddress(const char* server, unsigned short port);

  // Of the default server.
  const char* GetServer() const;
  unsigned short GetPort() const;
  const char* GetServerRoot() const;
  bool IsServerLocal() const;
  const char* GetServerIndexFile() const;
  const std::vector<ServerData>& Servers() const { return mServers; }

  // Null for an empty or unsafe path, or when not ready; one loader per path, counted.
  NetCacheLoader* AddNetCacheLoader(const String& path);
  // One count less; the poll deletes the loader once nobody holds it.
  void DeleteNetCacheLoader(NetCacheLoader* loader);
  NetCacheFileLoader* AddFileCacheLoader(const String& path);
  void DeleteFileCacheLoader(NetCacheFileLoader* loader);

  bool IsLocalFile(const String& path);
  void AddEntry(const NetCacheEntry& entry);
  NetCacheEntry* FindEntry(const String& path);
  // The local entry used longest ago (the first of equals).
  NetCacheEntry* FindOldestEntry();
  const std::vector<NetCacheEntry>& Entries() const { return mEntries; }

  // Bytes in the cache (local entries), the budget, and the storage's free space.
  uint64_t GetCacheSize() const;
  uint64_t GetMaxSize() const;
  uint64_t GetAvailableSpace();
  // Deletes the least recently used files until bytes more fit; fails the manager (no space)
  // when they cannot.
  void EnsureFreeSpace(int bytes);
  void DeleteOldestFile();

  Cache* GetCache() const { return mCache; }
  // The loaders in use and how many hold each.
  int NumLoaderRefs() const { return int(mLoaders.size()); }

  // Fails the manager with the fail type.
  void Fail(int type);

 protected:
  void SetState(int state);

  CacheID* mCacheID = nullptr;

 private:
  struct LoaderRef {
    String mPath;
    int mCount;
    NetCacheLoader* mLoader;
  };

  DataNode OnInit(DataArray* msg);
  void PollLoading();
  void StartListing();
  void PollLoaders();
  void MergeListing();
  const ServerData* DefaultServer() const;

  int mState = kUnloaded;
  int mFailType = kFailStorage;
  int mLoadStep = kStepPlatform;
  String mSetting1;
  Symbol mSetting2;
  int mSetting3 = 0;
  int mMaxSizeKB = 0;
  String mSetting5;
  int mSetting6 = 0;
  std::vector<ServerData> mServers;
  Symbol mDefaultServer;
  Cache* mCache = nullptr;
  std::list<LoaderRef> mLoaders;
  std::vector<NetCacheEntry> mEntries;
  std::list<NetCacheFileLoader*> mFileLoaders;
  std::vector<CacheDirEntry> mDirList;
  bool mUnmountPending = false;
};

// The console's manager: its cache id from the configuration's net cache entry.
class NetCacheMgrWii : public NetCacheMgr {
 public:
  void LoadInit() override;
};

extern NetCacheMgr* TheNetCacheMgr;

// The time the entries record: now.
DateTime NetCacheNow();

void NetCacheMgrInit();
void NetCacheMgrTerminate();

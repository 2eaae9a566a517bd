// NetCacheMgr: the manager's states, its settings from the init data, the loader references, the
// entries it knows and the size budget.
//
// Downloads run one at a time: each frame only the first downloading loader, in reference order,
// is polled. A loader nobody holds is deleted by the poll, but only between storage operations.
#include "util/NetCacheMgr.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "util/MakeString.h"
#include "util/NetCacheLoader.h"

// Mounts the download cache, hands out loaders shared by path and keeps stored files within a size
// budget. Load leads through platform setup, mounting and a directory listing to kReady; Unload
// waits for the loaders to go and then unmounts. Poll drives all of this and deletes loaders that
// nobody holds. mEntries records what is known of the storage, filled by the listing and by
// IsLocalFile, and serves lookups, the budget and eviction. The manager's own failures go through
// Fail, which stores the type and sets kFailed.
NetCacheMgr* TheNetCacheMgr = nullptr;

void NetCacheMgrInit() {
  if (TheNetCacheMgr) return;
  TheNetCacheMgr = new NetCacheMgrWii;
  TheNetCacheMgr->SetName("net_cache_mgr", ObjectDir::sMainDir);
  // The store's servers, when the configuration has them.
  if (DataArray* init = SystemConfig("store", "netcache_init")) TheNetCacheMgr->SetInitData(init);
}

void NetCacheMgrTerminate() {
  // The pointer is cleared after the delete, because loader destructors run inside it and still
  // use TheNetCacheMgr to drop their file loaders.
  delete TheNetCacheMgr;
  TheNetCacheMgr = nullptr;
}

DateTime NetCacheNow() {
  DateTime now;
  GetDateAndTime(now);
  return now;
}

namespace {
// The entry's text, or empty when it is missing or not text.
const char* Text(DataArray* a, Symbol key) {
  DataArray* e = a->FindArray(key, false);
  return e && e->Size() > 1 && (e->Type(1) == kDataString || e->Type(1) == kDataSymbol) ? e->Str(1) : "";
}

int Int(DataArray* a, Symbol key, int def) {
  DataArray* e = a->FindArray(key, false);
  return e && e->Size() > 1 && e->Type(1) == kDataInt ? e->Int(1) : def;
}
}  // namespace

NetCacheMgr::NetCacheMgr() { mEntries.reserve(256); }

// Loaders go before mCache, which they point to. Each takes its file loader off mFileLoaders as it
// deletes it, so the second loop cannot delete one twice.
NetCacheMgr::~NetCacheMgr() {
  for (LoaderRef& r : mLoaders) delete r.mLoader;
  for (NetCacheFileLoader* f : mFileLoaders) delete f;
  delete mCache;
  delete mCacheID;
}

BEGIN_HANDLERS(NetCacheMgr)
  HANDLE(init, OnInit)
  HANDLE_EXPR(is_unloaded, IsUnloaded())
END_HANDLERS

BEGIN_PROPSYNCS(NetCacheMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

DataNode NetCacheMgr::OnInit(DataArray* msg) {
  const DataNode& arg = msg->Size() > 2 ? msg->Evaluate(2) : DataNode();
  if (arg.Type() == kDataArray) SetInitData(arg.LiteralArray());
  return DataNode(0);
}

// Positions 1 to 6 are fixed, hence the minimum of 7 elements; a wrong type there reads as empty
// or 0. Servers and the default are found by key. Strings returned by GetServer and its siblings
// point into mServers, so they do not survive another call.
void NetCacheMgr::SetInitData(DataArray* init) {
  if (!init || init->Size() < 7) {
    TheDebug.Notify(kNoticeNet, "cache: the init data is too short; settings unchanged");
    return;
  }
  auto str = [init](int i) { return init->Type(i) == kDataString || init->Type(i) == kDataSymbol ? init->Str(i) : ""; };
  auto num = [init](int i) { return init->Type(i) == kDataInt ? init->Int(i) : 0; };
  mSetting1 = str(1);
  mSetting2 = Symbol(str(2));
  mSetting3 = num(3);
  mMaxSizeKB = num(4);
  mSetting5 = str(5);
  mSetting6 = num(6);
  mServers.clear();
  if (DataArray* servers = init->FindArray("servers", false)) {
    for (int i = 1; i < servers->Size(); i++) {
      if (servers->Type(i) != kDataArray) continue;
      DataArray* s = servers->Array(i);
      ServerData d;
      d.mName = s->Size() > 0 ? s->ForceSym(0) : Symbol();
      d.mRoot = Text(s, "root");
      DataArray* local = s->FindArray("local", false);
      d.mLocal = local && local->Size() > 1 && local->Int(1) != 0;
      const char* index = Text(s, "index");
      if (d.mLocal) {
        d.mIndexFile = index;
      } else {
        d.mServer = Text(s, "server");
        d.mPort = static_cast<unsigned short>(Int(s, "port", 0));
        // Verification stays on unless the data holds the integer 0; a missing or non-integer
        // value gives 1.
        d.mVerifySSL = Int(s, "verify_ssl", 1) != 0;
        // The index names the region's and the language's catalogue; the format is data, read by
        // the engine's own formatter.
        FormatString f(index);
        f << PlatformRegionToSymbol(ThePlatformMgr.GetRegion()) << SystemLanguage();
        d.mIndexFile = f.Str();
      }
      mServers.push_back(d);
    }
  }
  DataArray* def = init->FindArray("default_server", false);
  mDefaultServer = def && def->Size() > 1 ? def->ForceSym(1) : Symbol();
}

// Looked up by name on each call, so it follows later changes. Null means no server has the
// default's name; the getters below turn that into an empty string, 0 or false.
const ServerData* NetCacheMgr::DefaultServer() const {
  for (const ServerData& s : mServers) {
    if (s.mName == mDefaultServer) return &s;
  }
  return nullptr;
}

void NetCacheMgr::SetDefaultServerAddress(const char* server, unsigned short port) {
  // Changes the current list, so the next accepted SetInitData replaces the address again.
  for (ServerData& s : mServers) {
    if (s.mName != mDefaultServer) continue;
    s.mServer = server ? server : "";
    s.mPort = port;
  }
}

const char* NetCacheMgr::GetServer() const {
  const ServerData* s = DefaultServer();
  return s ? s->mServer.c_str() : "";
}
unsigned short NetCacheMgr::GetPort() const {
  const ServerData* s = DefaultServer();
  return s ? s->mPort : 0;
}
const char* NetCacheMgr::GetServerRoot() const {
  const ServerData* s = DefaultServer();
  return s ? s->mRoot.c_str() : "";
}
bool NetCacheMgr::IsServerLocal() const {
  const ServerData* s = DefaultServer();
  return s && s->mLocal;
}
const char* NetCacheMgr::GetServerIndexFile() const {
  const ServerData* s = DefaultServer();
  return s ? s->mIndexFile.c_str() : "";
}

void NetCacheMgr::Load() {
  if (mState == kFailed) SetState(kUnloaded);
  SetState(kLoading);
}

// Ignored in other states: a manager that is still loading has to become ready or fail first.
void NetCacheMgr::Unload() {
  if (mState == kReady || mState == kFailed) SetState(kUnloading);
}

void NetCacheMgr::Fail(int type) {
  mFailType = type;
  SetState(kFailed);
}

// Entering a state can fail and call SetState again from inside, so mState may differ from the
// requested state on return.
void NetCacheMgr::SetState(int state) {
  if (state == mState) return;
  if (mState == kLoading) mLoadStep = kStepPlatform;
  mState = state;
  switch (state) {
    case kLoading:
      // Loaded again after a failure with the storage still mounted: its loaders keep using it,
      // and only the listing is done again.
      if (mCache) {
        StartListing();
        break;
      }
      mLoadStep = kStepMounting;
      LoadInit();
      if (mState != kLoading) break;  // the platform part failed the manager
      if (!TheCacheMgr || !TheCacheMgr->MountAsync(mCacheID, &mCache, this)) {
        mLoadStep = kStepPlatform;
        Fail(kFailStorage);
      }
      break;
    case kReady:
      ReadyInit();
      break;
    case kUnmounting:
      UnloadInit();
      // False when nothing is mounted or the unmount did not start, so Poll does not wait for it.
      mUnmountPending = TheCacheMgr && mCache && TheCacheMgr->UnmountAsync(&mCache, this);
      delete mCacheID;
      mCacheID = nullptr;
      break;
    default:
      break;
  }
}

void NetCacheMgr::Poll() {
  switch (mState) {
    case kLoading:
      PollLoading();
      break;
    case kReady:
    case kUnloading:
      PollLoaders();
      // Loaders still held keep the manager here. Unheld ones go in the loop below, so unmounting
      // starts on the poll after the last was deleted.
      if (mState == kUnloading && mLoaders.empty()) SetState(kUnmounting);
      break;
    case kUnmounting:
      if (!TheCacheMgr || TheCacheMgr->IsDone()) mUnmountPending = false;
      if (!mUnmountPending && IsDoneUnloading()) SetState(kUnloaded);
      break;
    default:
      break;
  }
  for (auto it = mLoaders.begin(); it != mLoaders.end();) {
    int s = it->mLoader->GetState();
    // A loader in kCacheRead, kDownloaded or kCacheWrite is kept even when unheld, so a finished
    // download still gets its write.
    bool idle = s == NetCacheLoader::kDownloadWanted || s == NetCacheLoader::kDownloading ||
                s == NetCacheLoader::kLoaded || s == NetCacheLoader::kFailed;
    if (it->mCount < 1 && idle) {
      delete it->mLoader;
      it = mLoaders.erase(it);
    } else {
      ++it;
    }
  }
}

void NetCacheMgr::PollLoading() {
  // Steps run from mounting to listing to platform. Merging the listing only sets kStepPlatform,
  // so kReady comes on a later poll at the earliest.
  switch (mLoadStep) {
    case kStepPlatform:
      if (IsDoneLoading()) SetState(kReady);
      break;
    case kStepMounting:
      if (!TheCacheMgr->IsDone()) break;
      mLoadStep = kStepPlatform;
      if (TheCacheMgr->GetLastResult() != kCacheSuccess || !mCache) {
        Fail(kFailStorage);
        break;
      }
      StartListing();
      break;
    case kStepListing:
      if (!mCache->IsDone()) break;
      mLoadStep = kStepPlatform;
      if (mCache->GetLastResult() != kCacheSuccess) {
        Fail(kFailStorage);
        break;
      }
      MergeListing();
      break;
    default:
      break;
  }
}

void NetCacheMgr::StartListing() {
  mLoadStep = kStepListing;
  // Emptied first so that names left by an earlier listing are not merged again.
  mDirList.clear();
  if (!mCache->GetDirectoryAsync("", &mDirList, this)) {
    mLoadStep = kStepPlatform;
    Fail(kFailStorage);
  }
}

// What the storage holds from earlier runs counts against the budget from the start.
void NetCacheMgr::MergeListing() {
  for (const CacheDirEntry& d : mDirList) {
    if (!CachePathSafe(d.mName.c_str())) continue;
    // A known path is refreshed, not added again, which would count its size twice.
    if (NetCacheEntry* e = FindEntry(d.mName)) {
      e->mSize = int(d.mSize);
      e->mLastUse = d.mLastUse;
    } else {
      NetCacheEntry n;
      n.mRemotePath = d.mName;
      n.mLocal = true;
      n.mLastUse = d.mLastUse;
      n.mSize = int(d.mSize);
      AddEntry(n);
    }
  }
  mDirList.clear();
}

void NetCacheMgr::PollLoaders() {
  bool downloadPolled = false;
  for (LoaderRef& r : mLoaders) {
    if (r.mLoader->IsDownloading()) {
      if (downloadPolled) continue;
      downloadPolled = true;
    }
    r.mLoader->Poll();
  }
  // File loaders come second: a NetCacheLoader polled above may delete its own, which changes this
  // list and must not happen during the walk.
  for (auto it = mFileLoaders.begin(); it != mFileLoaders.end();) {
    NetCacheFileLoader* f = *it;
    f->PollLoading();
    // Its NetCacheLoader deletes it.
    if (f->IsLoaded() || f->HasFailed()) {
      it = mFileLoaders.erase(it);
    } else {
      ++it;
    }
  }
}

// A second request for a path returns the same loader, in whatever state it is, and raises mCount
// to 2. Null means an empty or refused path, or a manager that is not ready. Match each non-null
// result with one DeleteNetCacheLoader.
NetCacheLoader* NetCacheMgr::AddNetCacheLoader(const String& path) {
  if (path.empty() || !IsReady()) return nullptr;
  if (!CachePathSafe(path.c_str())) {
    TheDebug.Notify(kNoticeNet, "cache: the path %s would leave the cache; refused", path.c_str());
    return nullptr;
  }
  for (LoaderRef& r : mLoaders) {
    if (r.mPath == path) {
      r.mCount++;
      return r.mLoader;
    }
  }
  mLoaders.push_back({path, 1, nullptr});
  // The loader may look the path up as it is made: its reference is in the list first.
  mLoaders.back().mLoader = new NetCacheLoader(mCache, path);
  return mLoaders.back().mLoader;
}

// Drops a reference; the delete itself is left to Poll. An unknown pointer is ignored.
void NetCacheMgr::DeleteNetCacheLoader(NetCacheLoader* loader) {
  for (LoaderRef& r : mLoaders) {
    if (r.mLoader == loader) {
      r.mCount--;
      return;
    }
  }
}

NetCacheFileLoader* NetCacheMgr::AddFileCacheLoader(const String& path) {
  if (!IsReady()) return nullptr;
  NetCacheEntry* e = FindEntry(path);
  if (!e || !e->mLocal) return nullptr;
  NetCacheFileLoader* f = new NetCacheFileLoader(mCache, path);
  mFileLoaders.push_back(f);
  return f;
}

// A finished loader has already left the list; remove then finds nothing and the delete still
// applies.
void NetCacheMgr::DeleteFileCacheLoader(NetCacheFileLoader* loader) {
  mFileLoaders.remove(loader);
  delete loader;
}

// A known entry answers without asking the storage. Otherwise a successful size query adds an
// entry, while a miss is not remembered and is asked again next time.
bool NetCacheMgr::IsLocalFile(const String& path) {
  if (!IsReady()) return false;
  if (NetCacheEntry* e = FindEntry(path)) return e->mLocal;
  unsigned int size = 0;
  if (!mCache->GetFileSizeAsync(path.c_str(), &size, this) || mCache->GetLastResult() != kCacheSuccess) return false;
  NetCacheEntry e;
  e.mRemotePath = path;
  e.mAdded = NetCacheNow();
  e.mLastUse = e.mAdded;
  e.mLocal = true;
  e.mSize = int(size);
  AddEntry(e);
  return true;
}

void NetCacheMgr::AddEntry(const NetCacheEntry& entry) { mEntries.push_back(entry); }

// The pointer leads into mEntries and may go stale when AddEntry grows the list.
NetCacheEntry* NetCacheMgr::FindEntry(const String& path) {
  for (NetCacheEntry& e : mEntries) {
    if (e.mRemotePath == path) return &e;
  }
  return nullptr;
}

NetCacheEntry* NetCacheMgr::FindOldestEntry() {
  NetCacheEntry* oldest = nullptr;
  for (NetCacheEntry& e : mEntries) {
    // The strict comparison keeps the first of several entries with equal times.
    if (e.mLocal && (!oldest || e.mLastUse.ToCode() < oldest->mLastUse.ToCode())) oldest = &e;
  }
  return oldest;
}

uint64_t NetCacheMgr::GetCacheSize() const {
  if (!IsReady()) return 0;
  uint64_t total = 0;
  for (const NetCacheEntry& e : mEntries) {
    if (e.mLocal && e.mSize > 0) total += uint64_t(e.mSize);
  }
  return total;
}

// Widened before multiplying so that a large setting does not overflow int. 2048 KB gives 2097152
// bytes; a negative setting gives 0.
uint64_t NetCacheMgr::GetMaxSize() const { return uint64_t(mMaxSizeKB > 0 ? mMaxSizeKB : 0) * 1024; }

// A failed query fails the whole manager, so check HasFailed before trusting a 0.
uint64_t NetCacheMgr::GetAvailableSpace() {
  unsigned long long free = 0;
  if (!mCache || !mCache->GetFreeSpaceSync(&free)) {
    Fail(kFailStorage);
    return 0;
  }
  return free;
}

// Deletes the least recently used files until the free figure is strictly above bytes. With a
// limit of 102400, 90000 used and 20000 wanted, the budget is 12400; deleting a 15000-byte file
// makes it 27400 and the loop ends, if the storage has that much free. A request above the limit
// fails without evicting anything.
void NetCacheMgr::EnsureFreeSpace(int bytes) {
  if (bytes < 0 || uint64_t(bytes) > GetMaxSize()) {
    Fail(kFailNoSpace);
    return;
  }
  auto freeNow = [this]() {
    uint64_t max = GetMaxSize(), used = GetCacheSize();
    // The comparison comes first because the unsigned subtraction would wrap when more is stored
    // than allowed.
    uint64_t budget = used < max ? max - used : 0;
    return std::min(budget, GetAvailableSpace());
  };
  uint64_t free = freeNow();
  while (!HasFailed() && free <= uint64_t(bytes)) {
    DeleteOldestFile();
    uint64_t now = freeNow();
    if (HasFailed()) break;
    // With no local entry left, DeleteOldestFile does nothing and the figure stays the same; this
    // ends the loop.
    if (now == free) {
      Fail(kFailNoSpace);
      break;
    }
    free = now;
  }
}

void NetCacheMgr::DeleteOldestFile() {
  NetCacheEntry* e = FindOldestEntry();
  if (!e || !mCache) return;
  mCache->DeleteSync(e->mRemotePath.c_str());
  // The entry stays in the list but no longer counts towards the size or as an eviction candidate.
  e->mLocal = false;
}

// Runs inside SetState(kLoading), which checks mState afterwards to notice a Fail made here. All
// three configuration texts are required before an id is created.
void NetCacheMgrWii::LoadInit() {
  // An id left by a mount that failed is made again.
  delete mCacheID;
  mCacheID = nullptr;
  DataArray* cache = SystemConfig("net", "cache");
  const char* fileName = nullptr;
  const char* bannerName = nullptr;
  const char* bannerDesc = nullptr;
  if (!cache || !cache->FindData("file_name", fileName, false) || !cache->FindData("banner_name", bannerName, false) ||
      !cache->FindData("banner_desc", bannerDesc, false) || !TheCacheMgr ||
      !TheCacheMgr->CreateCacheID(fileName, bannerName, nullptr, bannerDesc, nullptr, 1024, &mCacheID)) {
    Fail(kFailStorage);
  }
}

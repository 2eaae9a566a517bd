// NetCacheLoader and NetCacheFileLoader: their states, what entering and leaving each does, and
// their polls.
#include "util/NetCacheLoader.h"

#include "util/CacheMgr.h"
#include "util/MemMgr.h"
#include "util/NetCacheMgr.h"
#include "util/NetLoader.h"

// Brings one remote file from lookup to a readable buffer. A NetCacheLoader either waits on a
// NetCacheFileLoader that reads storage, or downloads through a NetLoader and then writes the
// bytes to storage. SetState does the work of leaving and entering a state, while Poll decides
// when to move on. A NetCacheFileLoader asks for the size, then allocates and reads. Both wait for
// the shared Cache to be done before they move to a state that starts a storage operation.
NetCacheLoader::NetCacheLoader(Cache* cache, const String& path)
    : mState(kNone),
      mCache(cache),
      mRemotePath(path),
      mFileLoader(nullptr),
      mNetLoader(nullptr),
      mFailType(NetCacheMgr::kFailStorage),
      mWriteResult(kCacheSuccess) {
  SetState(TheNetCacheMgr && TheNetCacheMgr->IsLocalFile(path) ? kCacheRead : kDownloadWanted);
}

NetCacheLoader::~NetCacheLoader() {
  if (mFileLoader && TheNetCacheMgr) TheNetCacheMgr->DeleteFileCacheLoader(mFileLoader);
  delete mNetLoader;
}

// Releases what the old state held, then starts the new state's work. That work can call
// SetState(kFailed) itself, so mState is set first and the nested call releases the right things.
void NetCacheLoader::SetState(int state) {
  int old = mState;
  if (state == old) return;
  // What the state being left no longer needs.
  bool dropFile = (old == kCacheRead && state != kLoaded) || old == kLoaded;
  // The downloaded bytes must survive kDownloaded and kCacheWrite, which writes from them, and
  // kLoaded, where GetBuffer returns them.
  bool dropNet = ((old == kDownloading || old == kDownloaded) && state != kDownloaded && state != kCacheWrite) ||
                 (old == kCacheWrite && state != kLoaded) || old == kLoaded;
  if (dropFile && mFileLoader) {
    if (TheNetCacheMgr) TheNetCacheMgr->DeleteFileCacheLoader(mFileLoader);
    mFileLoader = nullptr;
  }
  if (dropNet) {
    delete mNetLoader;
    mNetLoader = nullptr;
  }
  mState = state;
  switch (state) {
    case kCacheRead:
      mFileLoader = TheNetCacheMgr ? TheNetCacheMgr->AddFileCacheLoader(mRemotePath) : nullptr;
      if (!mFileLoader) {
        mFailType = TheNetCacheMgr ? TheNetCacheMgr->GetFailType() : NetCacheMgr::kFailStorage;
        SetState(kFailed);
      }
      break;
    case kDownloading:
      mNetLoader = NetLoader::Create(mRemotePath);
      break;
    case kCacheWrite:
      BeginWrite();
      break;
    default:
      break;
  }
}

void NetCacheLoader::BeginWrite() {
  NetCacheMgr* mgr = TheNetCacheMgr;
  if (!mgr || !mgr->IsReady()) {
    mFailType = NetCacheMgr::kFailStorage;
    SetState(kFailed);
    return;
  }
  mgr->EnsureFreeSpace(mNetLoader->GetSize());
  // EnsureFreeSpace returns nothing; a lack of room shows up as a failed manager.
  if (mgr->HasFailed()) {
    mFailType = mgr->GetFailType();
    // This deletes mNetLoader, so nothing after it may use the download.
    SetState(kFailed);
    return;
  }
  bool started =
      mCache->WriteAsync(mRemotePath.c_str(), mNetLoader->GetBuffer(), unsigned(mNetLoader->GetSize()), nullptr);
  // The storage's last result may belong to another loader by the next poll: keep this write's.
  mWriteResult = mCache->GetLastResult();
  if (!started) {
    mFailType = NetCacheMgr::kFailStorage;
    SetState(kFailed);
  }
}

void NetCacheLoader::Poll() {
  switch (mState) {
    case kCacheRead:
      // Not null in this state, because SetState turns a missing file loader into kFailed. The
      // manager polls it; here its outcome is just read.
      if (mFileLoader->IsLoaded()) {
        // Read again: it is used now, which keeps it from being the first to go.
        if (NetCacheEntry* e = TheNetCacheMgr ? TheNetCacheMgr->FindEntry(mRemotePath) : nullptr)
          e->mLastUse = NetCacheNow();
        SetState(kLoaded);
      } else if (mFileLoader->HasFailed()) {
        mFailType = mFileLoader->GetFailType();
        SetState(kFailed);
      }
      break;
    case kDownloadWanted:
      SetState(kDownloading);
      break;
    case kDownloading:
      mNetLoader->PollLoading();
      if (mNetLoader->IsLoaded()) {
        SetState(kDownloaded);
      } else if (mNetLoader->HasFailed()) {
        mFailType = NetCacheMgr::kFailDownload;
        SetState(kFailed);
      }
      break;
    case kDownloaded:
      // The write waits for the storage to finish any earlier operation.
      if (mCache->IsDone()) SetState(kCacheWrite);
      break;
    case kCacheWrite:
      if (!mCache->IsDone()) break;
      if (mWriteResult == kCacheSuccess) {
        if (NetCacheEntry* e = TheNetCacheMgr ? TheNetCacheMgr->FindEntry(mRemotePath) : nullptr) e->mLocal = true;
        SetState(kLoaded);
      } else {
        mFailType = NetCacheMgr::kFailStorage;
        SetState(kFailed);
      }
      break;
    default:
      break;
  }
}

int NetCacheLoader::GetSize() const {
  // After a download the bytes still come from the net loader, even once they are written;
  // mFileLoader belongs to the storage path.
  if (mNetLoader) return mNetLoader->GetSize();
  if (mFileLoader) return mFileLoader->GetSize();
  return 0;
}

const char* NetCacheLoader::GetBuffer() const {
  if (mNetLoader) return mNetLoader->GetBuffer();
  if (mFileLoader) return mFileLoader->GetBuffer();
  return nullptr;
}

NetCacheFileLoader::NetCacheFileLoader(Cache* cache, const String& path)
    : mState(kNone),
      mCache(cache),
      mPath(path),
      mSize(0),
      mBuffer(nullptr),
      mFailType(NetCacheMgr::kFailStorage),
      mResult(kCacheSuccess) {
  SetState(kWaiting);
}

NetCacheFileLoader::~NetCacheFileLoader() { SetState(kNone); }

// Leaving kLoaded, or leaving kReading for anything but kLoaded, frees the buffer. That is why the
// destructor just sets kNone.
void NetCacheFileLoader::SetState(int state) {
  int old = mState;
  if (state == old) return;
  if (old == kGettingSize && state != kReading) mSize = 0;
  if ((old == kReading && state != kLoaded) || old == kLoaded) {
    MemFree(mBuffer);
    mBuffer = nullptr;
  }
  mState = state;
  if (state == kGettingSize) {
    // The return value is not needed: PollLoading judges the query by mResult.
    mCache->GetFileSizeAsync(mPath.c_str(), &mSize, nullptr);
    mResult = mCache->GetLastResult();
  } else if (state == kReading) {
    // A cached file larger than the whole cache may hold is not this cache's: never allocated.
    if (TheNetCacheMgr && mSize > TheNetCacheMgr->GetMaxSize()) {
      SetState(kFailed);
      return;
    }
    mBuffer = static_cast<char*>(MemAlloc(int(mSize)));
    bool started = mCache->ReadAsync(mPath.c_str(), mBuffer, mSize, nullptr);
    mResult = mCache->GetLastResult();
    if (!started) SetState(kFailed);
  }
}

// Takes at most one step per call. With the storage done and successful results, three calls lead
// from kWaiting through kGettingSize and kReading to kLoaded.
void NetCacheFileLoader::PollLoading() {
  if (mState != kWaiting && mState != kGettingSize && mState != kReading) return;
  if (!mCache->IsDone()) return;
  // No operation has been started in kWaiting, so mResult is not consulted.
  if (mState == kWaiting) {
    SetState(kGettingSize);
  } else if (mResult != kCacheSuccess) {
    SetState(kFailed);
  } else {
    SetState(mState == kGettingSize ? kReading : kLoaded);
  }
}

// NetLoader: the base's bookkeeping in the network cache's entries, the HTTPS loader's states,
// the local stub, and the reading of downloaded script data.
#include "util/NetLoader.h"

#include <cstdint>
#include <cstring>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "util/BufStream.h"
#include "util/CacheMgr.h"
#include "util/Compress.h"
#include "util/FileLoader.h"
#include "util/HttpWii.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/NetCacheMgr.h"

// Fetches remote files into memory and records the outcome in the cache manager's entries.
// Creating a loader resets or adds the path's entry with an unknown size, repeated polls then move
// the transfer along, and PostDownload writes the final size to the entry and marks the loader
// loaded. The HTTPS and local variants differ only in where the bytes come from; both hand them to
// the base with AttachBuffer and SetSize before PostDownload. DataNetLoader drives one loader to
// its end, parses the bytes and then discards the loader.
NetLoader* NetLoader::Create(const String& path) {
  if (TheNetCacheMgr && TheNetCacheMgr->IsServerLocal()) return new NetLoaderStub(path);
  return new NetLoaderWii(path);
}

NetLoader::NetLoader(const String& path) : mRemotePath(path), mIsLoaded(false), mBuffer(nullptr), mSize(-1) {
  if (!TheNetCacheMgr) return;
  if (NetCacheEntry* e = TheNetCacheMgr->FindEntry(path)) {
    // An entry already there is reused, so a path fetched again gets no second one; -1 holds until
    // PostDownload knows the size.
    e->mSize = -1;
    e->mAdded = e->mLastUse = NetCacheNow();
  } else {
    NetCacheEntry n;
    n.mRemotePath = path;
    n.mAdded = n.mLastUse = NetCacheNow();
    TheNetCacheMgr->AddEntry(n);
  }
}

NetLoader::~NetLoader() { MemFree(mBuffer); }

// Attaching the buffer already held must not free it, hence the comparison.
void NetLoader::AttachBuffer(char* buffer) {
  if (buffer != mBuffer) MemFree(mBuffer);
  mBuffer = buffer;
}

// SetSize must come first, since mSize is copied into the entry. The entry is looked up again
// because entries live in a vector, where a pointer kept since construction could have gone stale.
void NetLoader::PostDownload() {
  if (NetCacheEntry* e = TheNetCacheMgr ? TheNetCacheMgr->FindEntry(mRemotePath) : nullptr) {
    e->mSize = mSize;
    e->mLastUse = NetCacheNow();
  }
  mIsLoaded = true;
}

// ---- HTTPS ---------------------------------------------------------------------------------

NetLoaderWii::NetLoaderWii(const String& path)
    : NetLoader(path), mSlot(-1), mState(kDispatchDownload), mContentLength(0), mReceived(0), mBody(nullptr) {
  if (TheNetCacheMgr) {
    mUrl = MakeString("https://%s:%u%s", TheNetCacheMgr->GetServer(), unsigned(TheNetCacheMgr->GetPort()),
                      TheNetCacheMgr->GetServerRoot());
  }
  // No separator is added here, so the slash comes from the root or the path: root "/r" and path
  // "/a.dtz" end in "/r/a.dtz".
  mUrl += path;
  // Remote paths come from catalogues: one that names something outside the server's root is
  // never asked for.
  if (!CachePathSafe(path.c_str())) mState = kFailure;
}

// A slot is held only while a request is outstanding, and mBody only between the reply and the
// finishing poll, so this covers a loader deleted midway.
NetLoaderWii::~NetLoaderWii() {
  if (mSlot >= 0) TheHttpWii.CancelAsync(mSlot);
  MemFree(mBody);
}

void NetLoaderWii::Fail() {
  mSlot = -1;
  MemFree(mBody);
  mBody = nullptr;
  mState = kFailure;
}

// Takes at most one step a call, so a successful download needs at least three polls: dispatch,
// receive, finish. kFailure falls to the default and is final.
void NetLoaderWii::PollLoading() {
  switch (mState) {
    case kDispatchDownload:
      mReceived = 0;
      mSlot = TheHttpWii.GetFileAsync(mUrl.c_str(), nullptr, 0);
      if (mSlot >= 0) {
        mState = kReceiveResponse;
      } else {
        Fail();
      }
      break;
    case kReceiveResponse: {
      unsigned int bytes = 0;
      char* body = nullptr;
      int r = TheHttpWii.CompleteAsync(mSlot, bytes, &body);
      // 0 to 99 means still under way and 100 complete; any other result falls through to Fail.
      if (r >= 0 && r <= 99) break;
      if (r == 100) {
        mSlot = -1;
        mContentLength = mReceived = bytes;
        // Stored before the size test so that Fail also frees the body of an empty reply.
        mBody = body;
        if (bytes != 0) {
          mState = kFinish;
          break;
        }
      }
      Fail();  // a failed request, or a body of no bytes
      break;
    }
    case kFinish:
      // The state stays kFinish after loading; without this test the next poll would attach the
      // null mBody and free the finished buffer.
      if (!IsLoaded()) {
        AttachBuffer(mBody);
        // The base owns the buffer now; keeping the pointer would free it twice on destruction.
        mBody = nullptr;
        SetSize(int(mContentLength));
        PostDownload();
      }
      break;
    default:
      break;
  }
}

// ---- Local stub ----------------------------------------------------------------------------

NetLoaderStub::NetLoaderStub(const String& path)
    : NetLoader(path), mFileLoader(nullptr), mReadyTime(0), mRefused(false) {
  mReadyTime = TheTaskMgr.UISeconds();
  if (!CachePathSafe(path.c_str())) {
    // mFileLoader stays null from here on, so PollLoading returns at once and HasFailed answers
    // before it would use the pointer.
    mRefused = true;
    return;
  }
  FilePath file(MakeString("%s/%s", TheNetCacheMgr ? TheNetCacheMgr->GetServerRoot() : "", path.c_str()));
  mFileLoader = new FileLoader(file, file.c_str(), kLoadFront, 0, false, true, nullptr);
}

NetLoaderStub::~NetLoaderStub() { delete mFileLoader; }

void NetLoaderStub::PollLoading() {
  if (IsLoaded() || !mFileLoader) return;
  mFileLoader->PollLoading();
  if (!mFileLoader->IsLoaded()) return;
  // A download's pace: 0.2 s, and 1/32 s more for every KB.
  float ready = mReadyTime + 0.2f + float(mFileLoader->GetSize()) / 1024.0f / 32.0f;
  // A 64 KB file is ready 0.2 + 64/32 = 2.2 s after construction. The HasFailed test keeps an
  // empty file from being marked loaded.
  if (TheTaskMgr.UISeconds() < ready || HasFailed()) return;
  int size = 0;
  AttachBuffer(mFileLoader->GetBuffer(&size));
  SetSize(size);
  PostDownload();
}

bool NetLoaderStub::HasFailed() {
  // A missing file is a failed download, not an empty success; an empty file fails as an empty
  // download does.
  return mRefused || (!IsLoaded() && mFileLoader->IsLoaded() && mFileLoader->GetSize() == 0);
}

// ---- Script data ---------------------------------------------------------------------------

DataNetLoader::DataNetLoader(const String& path) : mNetLoader(NetLoader::Create(path)), mData(nullptr) {}

DataNetLoader::~DataNetLoader() {
  delete mNetLoader;
  if (mData) mData->Release();
}

bool DataNetLoader::IsLoaded() const { return (!mNetLoader || mNetLoader->IsLoaded()) && mData; }

// Once the loader has been discarded, having no data means that parsing failed.
bool DataNetLoader::HasFailed() const { return mNetLoader ? mNetLoader->HasFailed() : !mData; }

void DataNetLoader::PollLoading() {
  if (!mNetLoader) return;
  mNetLoader->PollLoading();
  if (!mNetLoader->IsLoaded()) return;
  const String& path = mNetLoader->GetRemotePath();
  mData = ReadData(path.c_str(), mNetLoader->GetBuffer(), mNetLoader->GetSize(), TheHttpWii.MaxBodySize());
  if (!mData) TheDebug.Notify(kNoticeNet, "%s cannot be read", path.c_str());
  // Deleted only after the message, because path refers to a string inside the loader.
  delete mNetLoader;
  mNetLoader = nullptr;
}

DataArray* DataNetLoader::ReadData(const char* name, const char* bytes, int size, int maxBytes) {
  if (!bytes || size <= 0) return nullptr;
  if (std::strcmp(FileGetExt(name), "dtz") != 0) return DataReadBuffer(bytes, size, name, kDataReadDataOnly);
  if (size < 4) return nullptr;
  // The casts to uint8_t stop bytes above 0x7F from being sign-extended; a trailer of 00 10 00 00
  // gives 0x1000, or 4096.
  uint32_t inflated = uint32_t(uint8_t(bytes[size - 4])) | uint32_t(uint8_t(bytes[size - 3])) << 8 |
                      uint32_t(uint8_t(bytes[size - 2])) << 16 | uint32_t(uint8_t(bytes[size - 1])) << 24;
  // The trailer is believed only up to the limit: nothing larger is ever allocated.
  if (inflated == 0 || inflated > uint32_t(maxBytes)) return nullptr;
  char* buffer = static_cast<char*>(MemAlloc(int(inflated)));
  int got = int(inflated);
  DataArray* a = nullptr;
  // The inflated length must match the trailer exactly, otherwise the result stays null.
  if (DecompressMem(bytes, size - 4, buffer, got) && got == int(inflated)) {
    BufStream s(buffer, got, true);
    DataArray::SetFile(name);
    // The data-only mode is shared with other loads, so its earlier value is put back after
    // reading.
    bool wasDataOnly = DataLoadDataOnly();
    DataSetLoadDataOnly(true);
    s >> a;
    DataSetLoadDataOnly(wasDataOnly);
  }
  MemFree(buffer);
  return a;
}

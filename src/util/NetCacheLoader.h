// NetCacheLoader: one remote file of the network cache, read from storage when it is there, else
// downloaded and written to storage; NetCacheFileLoader: one read of a cached file. Both follow
// storage operations that end before they return, and judge each by the result it gave.
#pragma once

#include "util/String.h"

class Cache;
class NetLoader;
class NetCacheFileLoader;

class NetCacheLoader {
 public:
  enum State {
    kNone = -1,
    kCacheRead = 0,
    kDownloadWanted = 1,
    kDownloading = 2,
    kDownloaded = 3,
    kCacheWrite = 4,
    kLoaded = 5,
    kFailed = 6,
  };

  NetCacheLoader(Cache* cache, const String& path);
  ~NetCacheLoader();
  void Poll();

  bool IsLoaded() const { return mState == kLoaded; }
  bool HasFailed() const { return mState == kFailed; }
  int GetFailType() const { return mFailType; }
  int GetState() const { return mState; }
  bool IsDownloading() const { return mState == kDownloadWanted || mState == kDownloading; }
  const String& GetRemotePath() const { return mRemotePath; }
  int GetSize() const;
  // Owned by the loader.
  const char* GetBuffer() const;
  NetCacheFileLoader* FileLoader() const { return mFileLoader; }

 private:
  void SetState(int state);
  void BeginWrite();

  int mState;
  Cache* mCache;
  String mRemotePath;
  NetCacheFileLoader* mFileLoader;
  NetLoader* mNetLoader;
  int mFailType;
  int mWriteResult;
};

class NetCacheFileLoader {
 public:
  enum State { kNone = -1, kWaiting = 0, kGettingSize = 1, kReading = 2, kLoaded = 3, kFailed = 4 };

  NetCacheFileLoader(Cache* cache, const String& path);
  ~NetCacheFileLoader();
  void PollLoading();

  bool IsLoaded() const { return mState == kLoaded; }
  bool HasFailed() const { return mState == kFailed; }
  int GetFailType() const { return mFailType; }
  int GetSize() const { return mSize; }
  const char* GetBuffer() const { return mState == kLoaded ? mBuffer : nullptr; }

 private:
  void SetState(int state);

  int mState;
  Cache* mCache;
  String mPath;
  unsigned int mSize;
  char* mBuffer;
  int mFailType;
  int mResult;  // of this loader's own last storage operation
};

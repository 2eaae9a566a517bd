// NetLoader: one remote file of the network cache downloaded into a buffer, over HTTPS
// (NetLoaderWii) or, when the configured server is local, read from the data directory after a
// delay like a download's (NetLoaderStub). DataNetLoader parses such a file as script data.
#pragma once

#include "util/String.h"

class DataArray;
class FileLoader;

class NetLoader {
 public:
  // A stub when the network cache's default server is local, else an HTTPS loader.
  static NetLoader* Create(const String& path);

  virtual ~NetLoader();
  virtual void PollLoading() = 0;
  virtual bool HasFailed() = 0;

  bool IsLoaded() const { return mIsLoaded; }
  const String& GetRemotePath() const { return mRemotePath; }
  int GetSize() const { return mSize; }
  // The buffer once loaded, else null; the loader keeps it.
  char* GetBuffer() const { return mIsLoaded ? mBuffer : nullptr; }
  // Takes the buffer over (MemFree'd with the loader), freeing one held before.
  void AttachBuffer(char* buffer);
  void SetSize(int size) { mSize = size; }

 protected:
  // Marks the path's network cache entry as being downloaded.
  explicit NetLoader(const String& path);
  // The entry takes the size and the time; the loader is loaded.
  void PostDownload();

  String mRemotePath;
  bool mIsLoaded;
  char* mBuffer;
  int mSize;
};

class NetLoaderWii : public NetLoader {
 public:
  enum State {
    kSendRequest = 0,
    kGetContentLength = 1,
    kDispatchDownload = 2,
    kReceiveResponse = 3,
    kFinish = 4,
    kFailure = 5
  };

  explicit NetLoaderWii(const String& path);
  ~NetLoaderWii() override;
  void PollLoading() override;
  bool HasFailed() override { return mState == kFailure; }

  int GetState() const { return mState; }
  const String& Url() const { return mUrl; }

 private:
  void Fail();

  int mSlot;
  int mState;
  long long mContentLength;
  long long mReceived;
  char* mBody;
  String mUrl;
};

class NetLoaderStub : public NetLoader {
 public:
  explicit NetLoaderStub(const String& path);
  ~NetLoaderStub() override;
  void PollLoading() override;
  // A file that is missing, or a path outside the data directory, fails.
  bool HasFailed() override;

 private:
  FileLoader* mFileLoader;
  float mReadyTime;
  bool mRefused;
};

class DataNetLoader {
 public:
  explicit DataNetLoader(const String& path);
  ~DataNetLoader();
  void PollLoading();
  bool IsLoaded() const;
  bool HasFailed() const;
  DataArray* GetData() const { return mData; }

  // Reads downloaded bytes as script data: a ".dtz" (raw deflate of the binary form, then its
  // inflated size, 4 bytes little-endian) or text. Outside data: nothing runs, nothing is
  // included. Null for data that is damaged or larger than maxBytes inflated.
  static DataArray* ReadData(const char* name, const char* bytes, int size, int maxBytes);

 private:
  NetLoader* mNetLoader;
  DataArray* mData;
};

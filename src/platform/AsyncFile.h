// AsyncFile: a file outside the archive with a 128 KB buffer refilled by asynchronous platform
// reads; the kinds below supply the transfer (the disc, downloaded content, the file server).
#pragma once

#include "platform/File.h"

class AsyncFile : public File {
 public:
  // Chooses the kind by name and runs Init; the caller checks Fail().
  static AsyncFile* New(const char* name, int flags);

  String Filename() const override { return mFilename; }
  int Read(void* data, int bytes) override;
  bool ReadAsync(void* data, int bytes) override;
  int Write(const void* data, int bytes) override;
  int Seek(int offset, int mode) override;
  int Tell() override { return mPosition; }
  void Flush() override;
  bool Eof() override { return mPosition == mSize; }
  bool Fail() override { return mFail; }
  int Size() override { return mSize; }
  int UncompressedSize() override { return mUncompressedSize; }
  bool ReadDone(int& bytes) override;

  static constexpr int gBufferSize = 131072;

 protected:
  AsyncFile(const char* name, int flags);
  void Init();
  // Each kind's destructor: Flush when writing, _Close, then this frees the buffer.
  void Terminate();
  ~AsyncFile() override;

  // The platform transfer. _Open returns the size and sets mFail on error.
  virtual int _Open() = 0;
  virtual int _Write(const void* data, int bytes) = 0;
  virtual void _SeekToTell() = 0;
  virtual void _ReadAsync(void* data, int bytes) = 0;
  virtual bool _ReadDone() = 0;
  virtual void _Close() = 0;

  void FillBuffer();

  int mHandleState = -1;  // -1 closed, 1 open
  int mFlags;
  bool mFail = false;
  String mFilename;
  int mPosition = 0;
  int mBufferOffset = 0;
  int mSize = 0;
  int mUncompressedSize = 0;
  char* mBuffer = nullptr;
  char* mDestination = nullptr;
  int mBytesLeft = 0;
  int mBytesRead = 0;
};

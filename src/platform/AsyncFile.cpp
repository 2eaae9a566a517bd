// AsyncFile: buffering and positions shared by every asynchronous file kind.
#include "platform/AsyncFile.h"

#include <cstring>

#include "platform/AsyncFileCNT.h"
#include "platform/AsyncFileTessel.h"
#include "platform/AsyncFileWii.h"
#include "platform/Paths.h"
#include "platform/Tessel.h"
#include "sdk/os/OS.h"
#include "util/MemMgr.h"

// Creates the kind of file that the name and flags call for, then serves reads, writes and seeks
// from one buffer while the kind's virtual methods move the data. Init runs after construction
// because it calls those methods, which a base constructor cannot reach. ReadAsync records a
// request that ReadDone advances by at most one buffer per call, and Read is the same pair in a
// waiting loop. When reading, an offset of gBufferSize means the buffer is used up; when only
// writing, the offset counts the bytes not yet flushed.
AsyncFile* AsyncFile::New(const char* name, int flags) {
  AsyncFile* file;
  {
    MemDoTempAllocations temp;
    if (flags & kFileOutput) file = new AsyncFileWii(name, flags);
    else if (std::strncmp(name, "dlc/", 4) == 0) file = new AsyncFileCNT(name, flags);
    else if (UsingTessel() && (flags & kFileWrite)) file = new AsyncFileTessel(name, flags);
    else file = new AsyncFileWii(name, flags);
  }
  file->Init();
  return file;
}

AsyncFile::AsyncFile(const char* name, int flags) : mFlags(flags), mFilename(name) {}

AsyncFile::~AsyncFile() { MemFree(mBuffer); }

// Must be called from the kind's own destructor: once ~AsyncFile runs, the kind's _Write and
// _Close can no longer be reached.
void AsyncFile::Terminate() {
  if (mFlags & kFileWrite) Flush();
  _Close();
}

void AsyncFile::Init() {
  mBuffer = static_cast<char*>(MemAllocTemp(gBufferSize, 32));
  if (!mFilename.contains("content/")) {
    char buf[256];
    FileQualifiedFilename(buf, sizeof(buf), mFilename.c_str());
    mFilename = buf;
  } else if (mFilename[0] != 'c' && mFilename[1] != 'o' && mFilename.length() > 9) {
    mFilename = mFilename.substr(9);
  }
  mBufferOffset = (mFlags & kFileRead) ? gBufferSize : 0;
  mSize = _Open();
  if (!mFail && (mFlags & kFileRead) && unsigned(mSize) >= 4u && std::strcmp(FileGetExt(mFilename.c_str()), "z") == 0) {
    // The inflated size trails the file, little-endian; reads move 32 bytes, so a scratch area.
    alignas(32) unsigned char trailer[32] = {};
    // The seek matters for kinds such as AsyncFileCNT, whose reads continue from the handle's own
    // position. Trailer bytes 00 00 02 00 give 0x20000, or 131072; the size then shrinks by 4 so
    // that reads stop before the trailer.
    mPosition = mSize - 4;
    _SeekToTell();
    _ReadAsync(trailer, 4);
    while (!_ReadDone()) OSYieldThread();
    mPosition = 0;
    _SeekToTell();
    mUncompressedSize = int(uint32_t(trailer[0]) | uint32_t(trailer[1]) << 8 | uint32_t(trailer[2]) << 16 |
                            uint32_t(trailer[3]) << 24);
    mSize -= 4;
  }
  if ((mFlags & kFileRead) && !(mFlags & kFileNoReadAhead)) {
    mBufferOffset = gBufferSize;
    FillBuffer();
  }
  if (mFlags & kFileAppend) Seek(0, 2);
}

void AsyncFile::FillBuffer() {
  if (mFail || !(mFlags & kFileRead)) return;
  if (mBufferOffset != gBufferSize) _SeekToTell();
  unsigned left = unsigned(mSize - mPosition);
  _ReadAsync(mBuffer, int(left < unsigned(gBufferSize) ? left : unsigned(gBufferSize)));
  mBufferOffset = 0;
}

bool AsyncFile::ReadAsync(void* data, int bytes) {
  if (mFail) return false;
  if (bytes < 0) bytes = 0;
  if (bytes > mSize - mPosition) bytes = mSize - mPosition;
  mDestination = static_cast<char*>(data);
  mBytesLeft = bytes;
  mBytesRead = 0;
  int got;
  ReadDone(got);
  return !mFail;
}

bool AsyncFile::ReadDone(int& bytes) {
  if (mFail) {
    bytes = 0;
    return true;
  }
  if (mBytesLeft == 0) {
    bytes = mBytesRead;
    return true;
  }
  if (!_ReadDone()) {
    bytes = mBytesRead;
    return false;
  }
  // The poll above may just have set mFail, so the buffer is not copied and the whole request
  // reports 0 bytes, even if earlier parts arrived.
  if (mFail) {
    bytes = 0;
    return true;
  }
  if (mBufferOffset + mBytesLeft <= gBufferSize) {
    std::memcpy(mDestination, mBuffer + mBufferOffset, size_t(mBytesLeft));
    mBufferOffset += mBytesLeft;
    mPosition += mBytesLeft;
    mBytesRead += mBytesLeft;
    mBytesLeft = 0;
    bytes = mBytesRead;
    return true;
  }
  // With the offset at 131000 and 200 bytes wanted, 72 are copied here, the buffer is refilled
  // from the advanced position, and a later poll copies the other 128.
  int n = gBufferSize - mBufferOffset;
  std::memcpy(mDestination, mBuffer + mBufferOffset, size_t(n));
  mDestination += n;
  mPosition += n;
  mBytesRead += n;
  mBytesLeft -= n;
  mBufferOffset = gBufferSize;
  FillBuffer();
  bytes = mBytesRead;
  return false;
}

int AsyncFile::Read(void* data, int bytes) {
  ReadAsync(data, bytes);
  if (mFail) return 0;
  int got = 0;
  while (!ReadDone(got)) OSYieldThread();
  return got;
}

int AsyncFile::Write(const void* data, int bytes) {
  if (mFail || !(mFlags & kFileWrite) || bytes <= 0) return 0;
  const char* p = static_cast<const char*>(data);
  int left = bytes;
  while (mBufferOffset + left > gBufferSize) {
    int n = gBufferSize - mBufferOffset;
    std::memcpy(mBuffer + mBufferOffset, p, size_t(n));
    p += n;
    left -= n;
    // The position moves before Flush because the kinds find the buffer's place in the file by
    // counting back from mPosition.
    mPosition += n;
    mBufferOffset = gBufferSize;
    Flush();
    if (mFail) return 0;
  }
  std::memcpy(mBuffer + mBufferOffset, p, size_t(left));
  mBufferOffset += left;
  mPosition += left;
  if (mPosition > mSize) mSize = mPosition;
  return bytes;
}

void AsyncFile::Flush() {
  if (mFail || !(mFlags & kFileWrite)) return;
  _Write(mBuffer, mBufferOffset);
  mBufferOffset = 0;
}

int AsyncFile::Seek(int offset, int mode) {
  if (mFail) return mPosition;
  // Buffered bytes belong just before the old position, so they go out before mPosition changes.
  if (mFlags & kFileWrite) Flush();
  int64_t target = mPosition;
  if (mode == 0) target = offset;
  else if (mode == 1) target = int64_t(mPosition) + offset;
  else if (mode == 2) target = int64_t(mSize) + offset;
  // The target stays within 0 and mSize: in a 100-byte file, mode 2 with offset 50 lands on 100.
  if (target < 0) target = 0;
  if (target > mSize) target = mSize;
  mPosition = int(target);
  _SeekToTell();
  if (mFlags & kFileRead) {
    mBufferOffset = gBufferSize;
    FillBuffer();
  }
  return mPosition;
}

// BufStreamNAND: whole-buffer saves and loads, their result codes and the worker thread's pauses.
#include "util/BufStreamNAND.h"

#include <cstdio>
#include <cstring>

#include "platform/ThreadCall.h"
#include "platform/Timer.h"
#include "util/FileChecksum.h"

int BufStreamNAND::MapResult(int r) {
  switch (r) {
    case NAND_RESULT_OK: return 0;
    case NAND_RESULT_AUTHENTICATION:
    case NAND_RESULT_ECC_CRIT: return 5;
    case NAND_RESULT_NOEXISTS: return 8;
    case NAND_RESULT_MAXFILES:
    case NAND_RESULT_MAXBLOCKS: return 18;
    case NAND_RESULT_EXISTS: return 7;
    case NAND_RESULT_CORRUPT: return 16;
    case NAND_RESULT_BUSY:
    case NAND_RESULT_ALLOC_FAILED: return 17;
    default: return 12;
  }
}

BufStreamNAND::BufStreamNAND(void* buffer, int bufferSize, int totalSize, const char* fileName, bool littleEndian)
    : BinStream(littleEndian),
      mBuffer(static_cast<char*>(buffer)),
      mFail(!buffer),
      mTotalSize(totalSize),
      mBufSize(bufferSize) {
  std::snprintf(mFileName, sizeof(mFileName), "%s", fileName ? fileName : "");
}

BufStreamNAND::~BufStreamNAND() {
  if (mFileOpen) NANDAbandon(&mFile);  // never finished: nothing is put in place
  delete mChecksum;
}

void BufStreamNAND::Fail(int nandResult) {
  mFail = true;
  mResult = MapResult(nandResult);
}

int BufStreamNAND::Open() {
  if (mFileOpen) return NAND_RESULT_OK;
  int r = NANDOpen(mFileName, &mFile, NAND_ACCESS_RW);
  if (r != NAND_RESULT_OK) {
    Fail(r);
    return r;
  }
  mFileOpen = true;
  return r;
}

int BufStreamNAND::SaveBuffer() {
  int r = Open();
  if (r != NAND_RESULT_OK) return mResult;
  // A buffer is always stored whole: the file position moves to the next buffer boundary.
  mFilePos += mBufSize - mBufPos;
  bool pause = !MainThread();
  if (pause) Timer::Sleep(50);
  int n = NANDWrite(&mFile, mBuffer, uint32_t(mBufSize));
  if (pause) Timer::Sleep(50);
  if (n != mBufSize) {
    Fail(n < 0 ? n : NAND_RESULT_UNKNOWN);
    return mResult;
  }
  std::memset(mBuffer, 0, size_t(mBufSize));
  mBufPos = 0;
  // The file stays open once complete: FinishStream puts it in place, so a transfer that fails
  // after the last buffer still leaves the old file as it was.
  return 0;
}

int BufStreamNAND::LoadBuffer() {
  int r = Open();
  if (r != NAND_RESULT_OK) return mResult;
  int n = NANDRead(&mFile, mBuffer, uint32_t(mBufSize));
  if (n != mBufSize) {
    Fail(n < 0 ? n : NAND_RESULT_UNKNOWN);
    return mResult;
  }
  mBufPos = 0;
  mLoaded = true;
  return 0;
}

// How many of `bytes` fit before both the total size and the buffer's end.
int BufStreamNAND::Transfer(int bytes) const {
  int64_t n = bytes;
  if (int64_t(mFilePos) + n > mTotalSize) n = mTotalSize - mFilePos;
  if (int64_t(mBufPos) + n > mBufSize) n = mBufSize - mBufPos;
  return n < 0 ? 0 : int(n);
}

void BufStreamNAND::ReadImpl(void* data, int bytes) {
  if (mFail) return;
  if (!mLoaded || int64_t(mBufPos) + bytes > mBufSize) {
    if (LoadBuffer() != 0) return;
  }
  int n = Transfer(bytes);
  if (n < bytes) mFail = true;
  std::memcpy(data, mBuffer + mBufPos, size_t(n));
  if (mChecksum && !mFail && n > 0) {
    mChecksum->Update(reinterpret_cast<const unsigned char*>(mBuffer + mBufPos), unsigned(n));
    mBytesChecksummed += n;
  }
  mBufPos += n;
  mFilePos += n;
}

void BufStreamNAND::WriteImpl(const void* data, int bytes) {
  if (mFail) return;
  if (int64_t(mBufPos) + bytes > mBufSize) {
    if (SaveBuffer() != 0) return;
  }
  int n = Transfer(bytes);
  if (n < bytes) mFail = true;
  std::memcpy(mBuffer + mBufPos, data, size_t(n));
  mBufPos += n;
  mFilePos += n;
}

void BufStreamNAND::SeekImpl(int offset, SeekType type) {
  if (!SeekTarget(mFilePos, mTotalSize, offset, type, mFilePos)) mFail = true;
}

void BufStreamNAND::FinishWrite() {
  if (mFail) return;
  if (SaveBuffer() != 0) return;
  while (mFilePos < mTotalSize) {
    if (SaveBuffer() != 0) return;
  }
}

int BufStreamNAND::FinishStream() {
  if (mFileOpen) {
    mFileOpen = false;
    if (mFail) {
      NANDAbandon(&mFile);
    } else {
      int r = NANDClose(&mFile);
      if (r != NAND_RESULT_OK) Fail(r);
    }
  }
  return mResult;
}

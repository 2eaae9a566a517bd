// MemStream: 4096 bytes reserved, doubling as it grows.
#include "util/MemStream.h"

#include <cstring>

#include "util/MemMgr.h"

MemStream::MemStream(bool littleEndian) : BinStream(littleEndian) {
  mCap = 4096;
  mData = static_cast<char*>(MemAlloc(mCap, 0));
}

MemStream::~MemStream() { MemFree(mData); }

void MemStream::ReadImpl(void* data, int bytes) {
  int n = bytes;
  if (mPos + int64_t(bytes) > mLen) {
    mFail = true;
    n = mLen - mPos;
  }
  if (n > 0) std::memcpy(data, mData + mPos, size_t(n));
  mPos += n;
}

void MemStream::WriteImpl(const void* data, int bytes) {
  int64_t end = int64_t(mPos) + bytes;
  if (end > 0x7FFFFFFF) {
    mFail = true;
    return;
  }
  if (end > mCap) {
    int64_t cap = mCap;
    while (cap < end) cap *= 2;
    if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
    char* grown = static_cast<char*>(MemAlloc(int(cap), 0));
    std::memcpy(grown, mData, size_t(mLen));
    MemFree(mData);
    mData = grown;
    mCap = int(cap);
  }
  std::memcpy(mData + mPos, data, size_t(bytes));
  mPos = int(end);
  if (mPos > mLen) mLen = mPos;
}

void MemStream::SeekImpl(int offset, SeekType type) {
  if (!SeekTarget(mPos, mLen, offset, type, mPos)) mFail = true;
}

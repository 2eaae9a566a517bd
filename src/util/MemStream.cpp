// MemStream: 4096 bytes reserved, doubling as it grows.
#include "util/MemStream.h"

#include <cstring>

#include "util/MemMgr.h"

MemStream::MemStream(bool littleEndian) : BinStream(littleEndian) {
  mCap = 4096;
  mData = static_cast<char*>(MemAlloc(mCap, 0));
  SetPos(0);
}

MemStream::~MemStream() { MemFree(mData); }

void MemStream::ReadImpl(void* data, int bytes) {
  int pos = Tell(), n = bytes;
  // The sum is 64-bit so it cannot overflow. With length 10 and position 8, a read of 4 copies 2
  // bytes, stops at 10 and sets the failure flag.
  if (pos + int64_t(bytes) > mLen) {
    mFail = true;
    n = mLen - pos;
  }
  if (n > 0) std::memcpy(data, mData + pos, size_t(n));
  SetPos(pos + n);
}

void MemStream::WriteImpl(const void* data, int bytes) {
  int pos = Tell();
  int64_t end = int64_t(pos) + bytes;
  if (end > 0x7FFFFFFF) {
    mFail = true;
    // The position stays put, but the call is needed to empty the read window now that mFail is
    // set.
    SetPos(pos);
    return;
  }
  // From 4096, an end of 10000 doubles to 16384. The window still points into the freed block
  // until the final SetPos, so Tell must not be called in between.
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
  std::memcpy(mData + pos, data, size_t(bytes));
  if (end > mLen) mLen = int(end);
  SetPos(int(end));
}

void MemStream::SeekImpl(int offset, SeekType type) {
  int pos = Tell();
  if (!SeekTarget(pos, mLen, offset, type, pos)) mFail = true;
  SetPos(pos);
}

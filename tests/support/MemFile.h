// MemFile: a File over bytes in memory for tests: asynchronous reads that complete only after a
// chosen number of polls, a point past which reads fail, and counts of the reads and seeks made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/File.h"

class MemFile : public File {
 public:
  explicit MemFile(std::vector<uint8_t> data, int asyncPolls = 0)
      : mData(std::move(data)), mReadable(int(mData.size())), mAsyncPolls(asyncPolls) {}

  int Read(void* data, int bytes) override {
    mReads++;
    int n = Available(bytes);
    if (n > 0) std::memcpy(data, mData.data() + mPosition, size_t(n));
    mPosition += n;
    return n;
  }
  bool ReadAsync(void* data, int bytes) override {
    mReads++;
    mAsyncDest = static_cast<uint8_t*>(data);
    mAsyncBytes = bytes;
    mPollsLeft = mAsyncPolls;
    mPending = true;
    return true;
  }
  bool ReadDone(int& bytes) override {
    if (mPending && mPollsLeft-- > 0) {
      bytes = 0;
      return false;
    }
    if (mPending) {
      mPending = false;
      mLastAsync = Available(mAsyncBytes);
      if (mLastAsync > 0) std::memcpy(mAsyncDest, mData.data() + mPosition, size_t(mLastAsync));
      mPosition += mLastAsync;
    }
    bytes = mLastAsync;
    return true;
  }
  int Write(const void*, int) override { return 0; }
  int Seek(int offset, int mode) override {
    mSeeks++;
    int base = mode == 0 ? 0 : mode == 1 ? mPosition : Size();
    mPosition = std::clamp(base + offset, 0, Size());
    return mPosition;
  }
  int Tell() override { return mPosition; }
  void Flush() override {}
  bool Eof() override { return mPosition == Size(); }
  bool Fail() override { return false; }
  int Size() override { return int(mData.size()); }
  int UncompressedSize() override { return 0; }

  // Reads of the bytes from `offset` on come back short.
  void FailFrom(int offset) { mReadable = offset; }
  bool Pending() const { return mPending; }
  int Reads() const { return mReads; }
  int Seeks() const { return mSeeks; }

 private:
  int Available(int bytes) const { return std::max(0, std::min(bytes, mReadable - mPosition)); }

  std::vector<uint8_t> mData;
  int mReadable;
  int mAsyncPolls;
  int mPosition = 0;
  uint8_t* mAsyncDest = nullptr;
  int mAsyncBytes = 0;
  int mLastAsync = 0;
  int mPollsLeft = 0;
  bool mPending = false;
  int mReads = 0;
  int mSeeks = 0;
};

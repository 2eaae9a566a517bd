// BufStream: bounded transfers over the caller's buffer.
#include "util/BufStream.h"

#include <cstring>

#include "util/FileChecksum.h"

BufStream::BufStream(void* buffer, int size, bool littleEndian)
    : BinStream(littleEndian), mBuffer(static_cast<char*>(buffer)), mFail(!buffer), mSize(size < 0 ? 0 : size) {}

BufStream::~BufStream() { delete mChecksum; }

void BufStream::ReadImpl(void* data, int bytes) {
  int n = bytes;
  if (int64_t(mPos) + bytes > mSize) {
    mFail = true;
    n = mSize - mPos;
  }
  if (n > 0) std::memcpy(data, mBuffer + mPos, size_t(n));
  if (mChecksum && !mFail && n > 0) {
    mChecksum->Update(reinterpret_cast<const unsigned char*>(mBuffer + mPos), unsigned(n));
    mBytesChecksummed += n;
  }
  mPos += n;
}

void BufStream::WriteImpl(const void* data, int bytes) {
  int n = bytes;
  if (int64_t(mPos) + bytes > mSize) {
    mFail = true;
    n = mSize - mPos;
  }
  if (n > 0) std::memcpy(mBuffer + mPos, data, size_t(n));
  mPos += n;
}

void BufStream::SeekImpl(int offset, SeekType type) {
  if (!SeekTarget(mPos, mSize, offset, type, mPos)) mFail = true;
}

bool BufStream::StartChecksum(const char* name) {
  DeleteChecksum();
  mChecksum = new StreamChecksum();
  if (!mChecksum->Begin(name, false)) {
    DeleteChecksum();
    return false;
  }
  return true;
}

bool BufStream::ValidateChecksum() {
  if (!mChecksum) return false;
  mChecksum->End();
  return mBytesChecksummed == mSize && mChecksum->Validate();
}

void BufStream::DeleteChecksum() {
  delete mChecksum;
  mChecksum = nullptr;
  mBytesChecksummed = 0;
}

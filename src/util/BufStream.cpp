// BufStream: bounded transfers over the caller's buffer.
#include "util/BufStream.h"

#include <cstring>

#include "util/FileChecksum.h"

// Moves bytes between the caller's memory and the stream, bounded by the size. SetPos sets the
// position and the window base reads may be served from, so every move goes through it. A transfer
// past the end copies what fits and sets mFail, which is not cleared again. StartChecksum closes
// the window so that reads reach ReadImpl and are hashed.
BufStream::BufStream(void* buffer, int size, bool littleEndian)
    : BinStream(littleEndian), mBuffer(static_cast<char*>(buffer)), mFail(!buffer), mSize(size < 0 ? 0 : size) {
  SetPos(0);
}

BufStream::~BufStream() { delete mChecksum; }

void BufStream::ReadImpl(void* data, int bytes) {
  int pos = Tell(), n = bytes;
  if (int64_t(pos) + bytes > mSize) {
    mFail = true;
    n = mSize - pos;
  }
  if (n > 0) std::memcpy(data, mBuffer + pos, size_t(n));
  // A read that ran short is not hashed, so the byte count stays below the size and validation
  // fails.
  if (mChecksum && !mFail && n > 0) {
    mChecksum->Update(reinterpret_cast<const unsigned char*>(mBuffer + pos), unsigned(n));
    mBytesChecksummed += n;
  }
  SetPos(pos + (n > 0 ? n : 0));
}

void BufStream::WriteImpl(const void* data, int bytes) {
  int pos = Tell(), n = bytes;
  if (int64_t(pos) + bytes > mSize) {
    mFail = true;
    n = mSize - pos;
  }
  if (n > 0) std::memcpy(mBuffer + pos, data, size_t(n));
  SetPos(pos + (n > 0 ? n : 0));
}

void BufStream::SeekImpl(int offset, SeekType type) {
  int pos = Tell();
  if (!SeekTarget(pos, mSize, offset, type, pos)) mFail = true;
  SetPos(pos);
}

bool BufStream::StartChecksum(const char* name) {
  DeleteChecksum();
  mChecksum = new StreamChecksum();
  if (!mChecksum->Begin(name, false)) {
    DeleteChecksum();
    return false;
  }
  SetPos(Tell());
  return true;
}

bool BufStream::ValidateChecksum() {
  if (!mChecksum) return false;
  mChecksum->End();
  // The digest counts only if exactly mSize bytes were hashed.
  return mBytesChecksummed == mSize && mChecksum->Validate();
}

void BufStream::DeleteChecksum() {
  delete mChecksum;
  mChecksum = nullptr;
  mBytesChecksummed = 0;
  SetPos(Tell());
}

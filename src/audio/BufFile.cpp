// BufFile: reads and seeks within the block.
#include "audio/BufFile.h"

#include <algorithm>
#include <cstring>

int BufFile::Read(void* data, int bytes) {
  int left = mSize - int(mCursor - mData);
  int n = std::clamp(bytes, 0, std::max(left, 0));
  if (n > 0) std::memcpy(data, mCursor, size_t(n));
  mCursor += n;
  mLastRead = n;
  return n;
}

// The cursor stays within the block, so a later read never starts outside it.
int BufFile::Seek(int offset, int mode) {
  int pos = int(mCursor - mData);
  if (mode == 0) {
    pos = offset;
  } else if (mode == 1) {
    pos += offset;
  }
  mCursor = mData + std::clamp(pos, 0, mSize);
  return int(mCursor - mData);
}

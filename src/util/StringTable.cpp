// StringTable: texts are copied whole into the current buffer and never move.
#include "util/StringTable.h"

#include <algorithm>
#include <cstring>

#include "util/MemMgr.h"

namespace {
// Least size of the first buffer when Add has to make it, as after construction with size 0.
const int kMinBuffer = 256;
}

StringTable::StringTable(int size) : mCurBuf(-1), mCurChar(nullptr) {
  if (size != 0) AddBuf(size);
}

StringTable::~StringTable() {
  // Every address that Add returned ends here.
  for (Buf& b : mBuffers) MemFree(b.chars);
}

void StringTable::AddBuf(int size) {
  size = std::max(size, 1);
  Buf b = {size, static_cast<char*>(MemAlloc(size))};
  mBuffers.push_back(b);
  mCurBuf = int(mBuffers.size()) - 1;
  mCurChar = b.chars;
}

const char* StringTable::Add(const char* text) {
  if (!text) text = "";
  int n = int(std::strlen(text)) + 1;
  if (mCurBuf < 0) {
    AddBuf(std::max(n, kMinBuffer));
  } else {
    const Buf& cur = mBuffers[mCurBuf];
    // A text is never divided: if it does not fit, the rest of this buffer stays unused.
    if (mCurChar + n > cur.chars + cur.size) {
      if (mCurBuf + 1 < int(mBuffers.size()) && n <= mBuffers[mCurBuf + 1].size) {
        mCurBuf++;
        mCurChar = mBuffers[mCurBuf].chars;
      } else {
        // A new buffer at least as large as all the others together doubles the total each time:
        // 256, 512, 1024.
        AddBuf(std::max(Size(), n));
      }
    }
  }
  char* at = mCurChar;
  std::memcpy(at, text, size_t(n));
  mCurChar += n;
  return at;
}

void StringTable::Reserve(int total) {
  int size = Size();
  if (size >= total) return;
  if (mBuffers.empty()) {
    AddBuf(total);
    return;
  }
  // Appended behind the current buffer without becoming current; Add moves on to it when full.
  Buf b = {total - size + 64, nullptr};
  // With 600 bytes held and 1000 wanted, the new buffer has 464. mCurBuf and mCurChar stay put, so
  // the current buffer's free space is still used first.
  b.chars = static_cast<char*>(MemAlloc(b.size));
  mBuffers.push_back(b);
}

int StringTable::Size() const {
  int total = 0;
  for (const Buf& b : mBuffers) total += b.size;
  return total;
}

int StringTable::UsedSize() const {
  if (mCurBuf < 0) return 0;
  int total = 0;
  // Earlier buffers count in full, including the unused ends that Add left behind.
  for (int i = 0; i < mCurBuf; i++) total += mBuffers[i].size;
  return total + int(mCurChar - mBuffers[mCurBuf].chars);
}

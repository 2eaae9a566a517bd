// MemStream: a growable binary stream in memory.
#pragma once

#include "util/BinStream.h"

class MemStream : public BinStream {
 public:
  explicit MemStream(bool littleEndian = false);
  ~MemStream() override;

  void Flush() override {}
  int Tell() override { return int(mWindowPos - mData); }
  bool Eof() override { return Tell() == mLen; }
  bool Fail() override { return mFail; }

  const char* Buffer() const { return mData; }
  int BufferSize() const { return mLen; }
  int Capacity() const { return mCap; }

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override;

 private:
  // The read window runs from the position to the length, empty once failed.
  void SetPos(int pos) {
    mWindowPos = mData + pos;
    mWindowEnd = mFail ? mWindowPos : mData + mLen;
  }

  bool mFail = false;
  int mLen = 0;
  int mCap = 0;
  char* mData = nullptr;
};

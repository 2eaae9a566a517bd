// BufStream: a binary stream over a caller's fixed buffer, with an optional checksum of its reads.
#pragma once

#include "util/BinStream.h"

class StreamChecksum;

class BufStream : public BinStream {
 public:
  // The buffer is not owned; a null buffer gives a failed stream.
  BufStream(void* buffer, int size, bool littleEndian = false);
  ~BufStream() override;

  void Flush() override {}
  int Tell() override { return int(mWindowPos - mBuffer); }
  bool Eof() override { return Tell() == mSize; }
  bool Fail() override { return mFail; }

  // Hashes what is read from here on; false when no digest is known for the name.
  bool StartChecksum(const char* name);
  bool ValidateChecksum();
  void DeleteChecksum();

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override;

 private:
  // The read window runs to the end, empty once failed or while a checksum takes every read.
  void SetPos(int pos) {
    mWindowPos = mBuffer + pos;
    mWindowEnd = mFail || mChecksum ? mWindowPos : mBuffer + mSize;
  }

  char* mBuffer;
  bool mFail;
  int mSize;
  StreamChecksum* mChecksum = nullptr;
  int mBytesChecksummed = 0;
};

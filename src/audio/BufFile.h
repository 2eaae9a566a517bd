// BufFile: a file that reads a block of memory it does not own; the stream factories' file for
// data already in memory.
#pragma once

#include "platform/File.h"

class BufFile : public File {
 public:
  BufFile(const void* data, int size)
      : mData(static_cast<const char*>(data)), mSize(size < 0 ? 0 : size), mCursor(mData), mLastRead(0) {}

  String Filename() const override { return String("--memory (BufFile)--"); }
  int Read(void* data, int bytes) override;
  bool ReadAsync(void* data, int bytes) override {
    Read(data, bytes);
    return true;
  }
  int Write(const void* data, int bytes) override { return 0; }
  // Modes 0 and 1 only: a seek from the end leaves the cursor where it is.
  int Seek(int offset, int mode) override;
  int Tell() override { return int(mCursor - mData); }
  void Flush() override {}
  bool Eof() override { return mCursor - mData >= mSize; }
  bool Fail() override { return false; }
  int Size() override { return mSize; }
  int UncompressedSize() override { return 0; }
  bool ReadDone(int& bytes) override {
    bytes = mLastRead;
    return true;
  }

 private:
  const char* mData;
  int mSize;
  const char* mCursor;
  int mLastRead;
};

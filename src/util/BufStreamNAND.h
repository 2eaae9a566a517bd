// BufStreamNAND: a caller's buffer saved to and loaded from a file in console storage, one whole
// buffer at a time (the save game's transport).
#pragma once

#include "sdk/nand/NAND.h"
#include "util/BinStream.h"

class StreamChecksum;

class BufStreamNAND : public BinStream {
 public:
  // Opens nothing yet; the file must already exist when the first buffer moves.
  BufStreamNAND(void* buffer, int bufferSize, int totalSize, const char* fileName, bool littleEndian = false);
  ~BufStreamNAND() override;

  void Flush() override {}
  int Tell() override { return mFilePos; }
  bool Eof() override { return mBufPos == mTotalSize; }
  bool Fail() override { return mFail; }

  // Saves the buffer, then zero-filled buffers until the file has its total size.
  void FinishWrite();
  // Closes the storage file; returns the save result code.
  int FinishStream();
  int GetResult() const { return mResult; }
  void SetResult(int code) { mResult = code; }

  // The save result code for a storage result.
  static int MapResult(int nandResult);

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override;

 private:
  int Open();
  int SaveBuffer();
  int LoadBuffer();
  void Fail(int nandResult);
  int Transfer(int bytes) const;

  char* mBuffer;
  bool mFail;
  int mBufPos = 0;
  int mTotalSize;
  int mFilePos = 0;
  int mBufSize;
  bool mFileOpen = false;
  bool mLoaded = false;
  char mFileName[kNANDMaxPath] = {};
  int mResult = 0;
  NANDFileInfo mFile;
  StreamChecksum* mChecksum = nullptr;
  int mBytesChecksummed = 0;
};

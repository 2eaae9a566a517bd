// ArkFile: a file inside the archive, read as pieces of the ark's 64 KB blocks that the block
// manager serves from its cache or from the disc; AsyncTask is one such piece.
#pragma once

#include <cstdint>

#include "platform/File.h"

class ArkFile : public File {
 public:
  // Fails when the archive does not hold the name or it is opened to write.
  ArkFile(const char* name, int flags);
  ~ArkFile() override;

  String Filename() const override { return mFilename; }
  int Read(void* data, int bytes) override;
  // False at the end of the file or while an earlier read is outstanding.
  bool ReadAsync(void* data, int bytes) override;
  int Write(const void*, int) override { return 0; }
  // Not clamped: a read from outside the file is refused.
  int Seek(int offset, int mode) override;
  int Tell() override { return mTell; }
  void Flush() override {}
  bool Eof() override { return mTell == mSize; }
  bool Fail() override { return mFail; }
  int Size() override { return mSize; }
  int UncompressedSize() override { return mUCSize; }
  bool ReadDone(int& bytes) override;

  // A piece of the current read was delivered.
  void TaskDone(int bytes);
  // A piece could not be read (its ark file could not be opened): the file fails.
  void TaskFailed();
  int ReadAheadBlocks() const { return mReadAhead; }

 private:
  int mArkfileNum = 0;
  uint64_t mByteStart = 0;
  int mSize = 0;
  int mUCSize = 0;
  int mNumOutstandingTasks = 0;
  int mBytesRead = 0;
  int mTell = 0;
  bool mFail = true;
  int mReadAhead = 0;
  String mFilename;
};

// One piece of an archive read lying in one block: bytes [start, end) of the block go to dest.
class AsyncTask {
 public:
  AsyncTask(ArkFile* file, void* dest, int ark, int block, int start, int end, const char* name)
      : mArkfileNum(ark), mBlockNum(block), mStart(start), mEnd(end), mDest(static_cast<char*>(dest)),
        mFilename(name), mFile(file) {}
  // Copies the piece when its block is cached; false otherwise.
  bool FillData() const;
  void Fail() const { mFile->TaskFailed(); }

  int mArkfileNum;
  int mBlockNum;
  int mStart;
  int mEnd;
  char* mDest;
  const char* mFilename;
  ArkFile* mFile;
};

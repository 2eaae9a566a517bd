// DataLoader: open, one asynchronous read of the whole file, then the tree parsed from memory.
#include "script/DataLoader.h"

#include <cstring>

#include "platform/File.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

// mState points to the step that the next poll runs: OpenFile, then LoadFile, then DoneLoading,
// which IsLoaded tests for.
DataLoader::DataLoader(const FilePath& file, LoaderPos pos, bool binary)
    : Loader(file, pos), mRequested(file.c_str()), mBinary(binary), mState(&DataLoader::OpenFile) {
  // Downloaded content and console storage hold text.
  if (mRequested.contains("dlc/") || mRequested.contains("nand/")) mBinary = false;
  bool isBinary;
  mPath = mBinary ? CachedDataFile(mRequested.c_str(), isBinary) : mRequested.c_str();
}

DataLoader::~DataLoader() {
  // The file goes before the buffer, since a read still under way has that buffer as its
  // destination.
  delete mFile;
  MemFree(mBuffer);
  if (mData) mData->Release();
}

void DataLoader::PollLoading() {
  while (TheLoadMgr.TimeLeft() && TheLoadMgr.Head() == this && !IsLoaded()) (this->*mState)();
}

void DataLoader::OpenFile() {
  mFile = NewFile(mPath.c_str(), kFileRead);
  if (!mFile) {
    // A file that cannot be opened still counts as loaded, with null data, so polling ends.
    mState = &DataLoader::DoneLoading;
    return;
  }
  mSize = mFile->Size();
  mBuffer = static_cast<char*>(MemAlloc(mSize > 0 ? mSize : 1));
  if (mSize > 0) mFile->ReadAsync(mBuffer, mSize);
  mState = &DataLoader::LoadFile;
}

void DataLoader::LoadFile() {
  int got = 0;
  // Leaving mState unchanged makes the next poll ask again. An empty file starts no read, so got
  // stays 0, matches mSize and is still parsed.
  if (mSize > 0 && !mFile->ReadDone(got)) return;
  // A failed or short read skips parsing and leaves mData null.
  if (!mFile->Fail() && got == mSize) {
    BufStream s(mBuffer, mSize);
    if (mBinary) {
      mData = ReadCacheStream(s, mRequested.c_str());
    } else {
      // Text from downloads and console storage is outside data: it runs nothing.
      mData = DataReadBuffer(mBuffer, mSize, mRequested.c_str(), kDataReadDataOnly);
    }
  }
  // The parsers read straight from this buffer, so it is freed only after them.
  MemFree(mBuffer);
  mBuffer = nullptr;
  delete mFile;
  mFile = nullptr;
  mState = &DataLoader::DoneLoading;
}

Loader* DataFactory(const FilePath& file, LoaderPos pos) { return new DataLoader(file, pos, true); }

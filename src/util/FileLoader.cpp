// FileLoader: open, one asynchronous read of the whole file, done; or the embedded form read as
// its bytes arrive.
#include "util/FileLoader.h"


#include "platform/Debug.h"
#include "platform/File.h"
#include "util/BinStream.h"
#include "util/ChunkStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// Loads a block of bytes through a small state machine: mState points to the method that
// PollLoading calls next. A file goes through OpenFile and LoadFile, embedded data through
// LoadStream, and both end in DoneLoading, which is also what IsLoaded tests. A state that must
// wait returns with mState unchanged and is simply called again.
FileLoader::FileLoader(const FilePath& file, const char* name, LoaderPos pos, int extraFlags, bool temporary,
                       bool warn, BinStream* stream)
    : Loader(file, pos),
      mStream(stream),
      mTemp(temporary),
      mWarn(warn),
      mFlags(extraFlags),
      mFilename(name ? name : ""),
      mState(stream ? &FileLoader::LoadStream : &FileLoader::OpenFile) {}

FileLoader::~FileLoader() {
  // Once loaded, mFile is already null, so a taken buffer leaves nothing here to release.
  if (!mBufferTaken) {
    MemFree(mBuffer);
    delete mFile;
  }
}

char* FileLoader::GetBuffer(int* size) {
  if (size) *size = mSize;
  mBufferTaken = true;
  return mBuffer;
}

void* FileLoader::Alloc(int bytes) { return mTemp ? MemAllocTemp(bytes) : MemAlloc(bytes); }

void FileLoader::PollLoading() {
  while (TheLoadMgr.TimeLeft() && TheLoadMgr.Head() == this && !IsLoaded()) (this->*mState)();
}

void FileLoader::OpenFile() {
  mFile = NewFile(mFilename.c_str(), mFlags | kFileRead);
  if (!mFile || mFile->Fail()) {
    if (mWarn) TheDebug.Print(MakeString("Could not load %s\n", mFilename.c_str()));
    delete mFile;
    mFile = nullptr;
    mState = &FileLoader::DoneLoading;
    return;
  }
  mSize = mFile->Size();
  mBuffer = static_cast<char*>(Alloc(mSize));
  // An empty file starts no read but still passes through LoadFile, where the file object is
  // deleted.
  if (mSize > 0) mFile->ReadAsync(mBuffer, mSize);
  mState = &FileLoader::LoadFile;
}

void FileLoader::LoadFile() {
  int got = 0;
  if (!mFile->ReadDone(got)) return;
  // A short read counts as a failure: 900 bytes of 1000 leave a null buffer and size 0, not
  // partial data.
  if (mFile->Fail() || got != mSize) {
    mSize = 0;
    MemFree(mBuffer);
    mBuffer = nullptr;
  }
  delete mFile;
  mFile = nullptr;
  mState = &FileLoader::DoneLoading;
}

void FileLoader::LoadStream() {
  // Eof also drives a chunked stream's reading, and stays true after a failure, hence the Fail
  // test to leave the loop.
  while (mStream->Eof() && !mStream->Fail()) {
    if (StreamEnded(*mStream)) {
      TheDebug.Notify(kNoticeLoad, "%s: the stream ends before its embedded data", mFilename.c_str());
      mDamaged = true;
      mState = &FileLoader::DoneLoading;
      return;
    }
    if (!TheLoadMgr.TimeLeft()) return;
  }
  int32_t length = 0;
  mStream->ReadEndian(&length, 4);
  mState = &FileLoader::DoneLoading;
  if (mStream->Fail() || length < 0) {
    mDamaged = true;
    return;
  }
  // The length is only believed as far as the stream holds the bytes.
  mBuffer = ReadGrownBlock(*mStream, 0, length, mTemp);
  if (!mBuffer) {
    mDamaged = true;
    return;
  }
  // Set only once the bytes are here, so damaged data reports size 0.
  mSize = length;
}

void FileLoader::SaveData(BinStream& stream, const void* data, int bytes) {
  int32_t n = bytes;
  stream.WriteEndian(&n, 4);
  stream.Write(data, bytes);
}

// FileStream: transfers through the file, short transfers failing the stream.
#include "util/FileStream.h"

#include "platform/File.h"
#include "util/FileChecksum.h"

int FileStream::OpenFlags(FileType type) {
  switch (type) {
    case kWrite: return kFileWrite | kFileCreate | kFileTruncate;
    case kReadNoArc: return kFileRead | kFileNoArchive;
    case kAppend: return kFileWrite | kFileCreate | kFileAppend;
    case kWriteOutput: return kFileWrite | kFileCreate | kFileTruncate | kFileOutput;
    default: return kFileRead;
  }
}

FileStream::FileStream(const char* name, FileType type, bool littleEndian)
    : BinStream(littleEndian), mFile(NewFile(name, OpenFlags(type))), mFilename(name), mFail(!mFile) {}

FileStream::FileStream(File* file, bool littleEndian) : BinStream(littleEndian), mFile(file), mFail(!file) {}

FileStream::~FileStream() {
  if (!mFilename.empty()) delete mFile;
  delete mChecksum;
}

// A write the file had buffered fails the stream when it cannot reach the disc (a full disk).
void FileStream::Flush() {
  if (!mFile) return;
  mFile->Flush();
  if (mFile->Fail()) mFail = true;
}

int FileStream::Size() { return mFile ? mFile->Size() : 0; }

int FileStream::Tell() { return mFile ? mFile->Tell() : 0; }
bool FileStream::Eof() { return !mFile || mFile->Eof(); }

void FileStream::ReadImpl(void* data, int bytes) {
  int got = mFile->Read(data, bytes);
  if (got < bytes) {
    mFail = true;
    return;
  }
  if (mChecksum) {
    mChecksum->Update(static_cast<const unsigned char*>(data), unsigned(bytes));
    mBytesChecksummed += bytes;
  }
}

void FileStream::WriteImpl(const void* data, int bytes) {
  if (mFile->Write(data, bytes) < bytes) mFail = true;
}

// A seek from the end goes from the start by the file's size: a file over memory has no seek
// from the end of its own, and a reader looking for the end of its data would find none.
void FileStream::SeekImpl(int offset, SeekType type) {
  if (mFile && type == kSeekEnd) {
    offset += mFile->Size();
    type = kSeekBegin;
  }
  if (!mFile || mFile->Seek(offset, int(type)) < 0) mFail = true;
}

void FileStream::StartChecksum() {
  DeleteChecksum();
  mChecksum = new StreamChecksum();
  if (!mChecksum->Begin(mFilename.c_str(), false)) DeleteChecksum();
}

bool FileStream::ValidateChecksum() {
  if (!mChecksum) return false;
  mChecksum->End();
  return mFile && mBytesChecksummed == mFile->Size() && mChecksum->Validate();
}

void FileStream::DeleteChecksum() {
  delete mChecksum;
  mChecksum = nullptr;
  mBytesChecksummed = 0;
}

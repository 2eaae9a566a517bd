// ArkFile: archive reads cut into per-block pieces, served at once while the blocks are cached
// and queued in file order from the first miss on.
#include "platform/ArkFile.h"

#include <cstring>

#include "platform/Archive.h"
#include "platform/BlockMgr.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "util/MakeString.h"

namespace {
// The file of the previous read, for the read-order diagnostic.
const ArkFile* gLastReader = nullptr;
}  // namespace

// Reads one archived file through the block cache. ReadAsync cuts the range into one task per
// block; each piece that ends lowers the outstanding count, and ReadDone reports the end when it
// reaches zero. Only one read can run at a time, and the position moves as pieces arrive. A
// missing file or a write flag sets mFail, which makes reads refuse.
ArkFile::ArkFile(const char* name, int flags) : mFilename(FileMakePath(".", name)) {
  int ark = 0;
  uint64_t offset = 0;
  bool found = TheArchive && TheArchive->GetFileInfo(mFilename.c_str(), ark, offset, mSize, mUCSize);
  mArkfileNum = ark;
  mByteStart = offset;
  mFail = !found || (flags & kFileWrite);
  mReadAhead = (flags >> 19) & 7;
}

ArkFile::~ArkFile() {
  // Queued tasks point to this file and must not outlive it.
  if (mNumOutstandingTasks > 0) TheBlockMgr.KillBlockRequests(this);
  if (gLastReader == this) gLastReader = nullptr;
}

bool ArkFile::ReadAsync(void* data, int bytes) {
  if (mTell == mSize || mNumOutstandingTasks > 0 || mFail) return false;
  mBytesRead = 0;
  if (bytes == 0) return true;
  if (mTell < 0 || mTell > mSize || bytes < 0) return false;
  if (gDebugArkOrder && gLastReader != this) {
    TheDebug.Print(MakeString("ArkFile::ReadAsync( %s )\n", mFilename.c_str()));
    gLastReader = this;
  }
  if (bytes > mSize - mTell) bytes = mSize - mTell;
  // Fixed before the loop, because pieces served at once already move mTell.
  uint64_t start = mByteStart + uint64_t(mTell);
  int first = 0, count = 0, blockSize = 0;
  TheBlockMgr.GetAssociatedBlocks(start, bytes, first, count, blockSize);
  int last = first + count - 1;
  char* dest = static_cast<char*>(data);
  bool served = true;
  for (int block = first; block <= last; block++) {
    // With blocks of 1000 bytes, 1200 bytes from 2500 take 500 to 1000 of block 2 and 0 to 700 of
    // block 3. A tail of 0 means the range ends with the block.
    int s = block == first ? int(start % uint64_t(blockSize)) : 0;
    int e = blockSize;
    if (block == last) {
      int tail = int((start + uint64_t(bytes)) % uint64_t(blockSize));
      if (tail != 0) e = tail;
    }
    AsyncTask task(this, dest, mArkfileNum, block, s, e, mFilename.c_str());
    dest += e - s;
    // Counted before FillData, whose TaskDone counts it down again.
    mNumOutstandingTasks++;
    // Once one piece must wait for the disc the later ones wait too, so they arrive in order.
    if (served) served = task.FillData();
    if (!served) TheBlockMgr.AddTask(task);
  }
  TheBlockMgr.Poll();
  return true;
}

bool ArkFile::ReadDone(int& bytes) {
  TheBlockMgr.Poll();
  bytes = mBytesRead;
  return mNumOutstandingTasks == 0;
}

int ArkFile::Read(void* data, int bytes) {
  if (!ReadAsync(data, bytes)) return 0;
  int got = 0;
  // Ends on failure too, since TaskFailed also lowers the count; the result is then short.
  while (!ReadDone(got)) {}
  return got;
}

// Accepts any position; ReadAsync refuses one outside the file.
int ArkFile::Seek(int offset, int mode) {
  switch (mode) {
    case 0: mTell = offset; break;
    case 1: mTell += offset; break;
    case 2: mTell = mSize + offset; break;
    default: break;
  }
  return mTell;
}

void ArkFile::TaskDone(int bytes) {
  mNumOutstandingTasks--;
  mBytesRead += bytes;
  mTell += bytes;
}

void ArkFile::TaskFailed() {
  mNumOutstandingTasks--;
  mFail = true;
}

bool AsyncTask::FillData() const {
  const char* block = TheBlockMgr.GetBlockData(mArkfileNum, mBlockNum, mFile->ReadAheadBlocks());
  // Nothing has changed yet, so the caller can queue the task.
  if (!block) return false;
  std::memcpy(mDest, block + mStart, size_t(mEnd - mStart));
  mFile->TaskDone(mEnd - mStart);
  return true;
}

// BinkIO: the kit's memory hooks and the ring-buffered file reading.
//
// The ring. From the read pointer on, `buffered` bytes wait for the kit, then `free` bytes are
// room, and the two add up to the ring's size. At most one chunk read is in flight, into the
// write pointer, which sits at the end of the buffered bytes; a chunk is 32 KB and the ring a
// whole number of chunks, so a chunk never wraps. The file's own position is at the end of what
// has been read into the ring (or of the chunk in flight), and `position` is the file offset of
// the read pointer: the ring holds the file's bytes [position, position + buffered).
#include "util/BinkIO.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "platform/File.h"
#include "sdk/ax/AX.h"
#include "sdk/os/OS.h"
#include "util/MemMgr.h"

namespace {
constexpr std::chrono::seconds kChunkWait{10};
constexpr std::chrono::microseconds kChunkRest{200};

struct BinkFileData {
  File* mFile;
  bool mOwned;
  unsigned char* mRingStart;
  unsigned char* mRingEnd;
  unsigned char* mReadPtr;
  unsigned char* mWritePtr;
  uint32_t mFreeBytes;
  uint32_t mPosition;
  bool mChunkInProgress;
  uint32_t mChunkBytes;
  uint32_t mChunkStarted;  // the kit's clock when the chunk read began
};
static_assert(sizeof(BinkFileData) <= sizeof(BINKIO::mPrivate));

BinkFileData& Data(BINKIO* io) { return *std::launder(reinterpret_cast<BinkFileData*>(io->mPrivate)); }

uint32_t RingSize(const BinkFileData& d) { return uint32_t(d.mRingEnd - d.mRingStart); }

uint32_t FileLeft(const BinkFileData& d) {
  int left = d.mFile->Size() - int(d.mPosition);
  return left > 0 ? uint32_t(left) : 0;
}

// Completes a chunk read when it is done: its bytes join the buffered ones.
void CompleteChunk(BINKIO* io, BinkFileData& d) {
  int got = 0;
  if (!d.mFile->ReadDone(got)) return;
  d.mChunkInProgress = false;
  // A failed read must not pass for data.
  if (uint32_t(got) != d.mChunkBytes) {
    io->mReadError = 1;
    return;
  }
  BinkReverseWords(d.mWritePtr, d.mChunkBytes);
  d.mWritePtr += d.mChunkBytes;
  if (d.mWritePtr == d.mRingEnd) d.mWritePtr = d.mRingStart;
  d.mFreeBytes -= d.mChunkBytes;
  io->mBufferedBytes += d.mChunkBytes;
  io->mBytesRead += d.mChunkBytes;
  io->mBufHighWater = std::max(io->mBufHighWater, io->mBufferedBytes);
  io->mBackgroundTime += BinkTimerRead() - d.mChunkStarted;
}

// Begins reading the next chunk into the write pointer when a whole chunk's room is free and
// the file has more; false when none was begun.
bool StartChunk(BINKIO* io, BinkFileData& d) {
  int fileAt = d.mFile->Tell(), size = d.mFile->Size();
  if (io->mReadError || d.mFreeBytes < uint32_t(kBinkChunkSize) || fileAt >= size) return false;
  d.mChunkBytes = uint32_t(std::min(kBinkChunkSize, size - fileAt));
  d.mChunkStarted = BinkTimerRead();
  d.mChunkInProgress = true;
  if (!d.mFile->ReadAsync(d.mWritePtr, int(d.mChunkBytes))) {
    d.mChunkInProgress = false;
    io->mReadError = 1;
    return false;
  }
  return true;
}

// One step of the background reading: the chunk in flight completed if it can be, and with
// `start` a new chunk begun.
void ReadFunc(BINKIO* io, bool start) {
  BinkFileData& d = Data(io);
  if (d.mChunkInProgress) {
    CompleteChunk(io, d);
    if (d.mChunkInProgress) return;
  }
  if (io->mSuspended) return;
  if (start) StartChunk(io, d);
  io->mCurBufSize = io->mBufferedBytes;
}

// Waits for the chunk in flight, resting a little between tries so that a slow disc costs no core.
// The disc reads in real time whatever clock the game keeps, so the wait is counted in real time
// too: a chunk not delivered after ten seconds of resting here (a disc error's own wait, inside a
// try, does not count) is given up as a read error, so that neither the kit nor the exit waits
// for good.
void WaitForChunk(BINKIO* io, BinkFileData& d) {
  std::chrono::steady_clock::duration rested{};
  while (d.mChunkInProgress) {
    CompleteChunk(io, d);
    if (!d.mChunkInProgress) return;
    if (rested >= kChunkWait) {
      io->mReadError = 1;
      return;
    }
    auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kChunkRest);
    rested += std::chrono::steady_clock::now() - before;
  }
}

// Forgets the ring's contents and moves the file to `offset`.
void EmptyRing(BINKIO* io, BinkFileData& d, uint32_t offset) {
  WaitForChunk(io, d);
  d.mFreeBytes = RingSize(d);
  io->mBufferedBytes = 0;
  d.mReadPtr = d.mWritePtr = d.mRingStart;
  d.mFile->Seek(int(offset), 0);
}

void SetCurBufSize(BINKIO* io, BinkFileData& d) {
  uint32_t left = std::min(FileLeft(d), RingSize(d));
  io->mCurBufSize = left < io->mBufferedBytes + kBinkChunkSize ? io->mBufferedBytes : left;
}
}  // namespace

void BinkInit() {
  BinkSetMemory(BinkAlloc, BinkFree);
  BinkSetIO(BinkFileOpen);
  BinkSetSoundSystem(BinkOpenAX, BinkAlloc, BinkFree);
  AXSetCompressor(0);
}

void* BinkAlloc(unsigned size) {
  int fast = MemFindHeap("fast");
  int count, total, largest = 0;
  if (fast >= 0) MemFreeBlockStats(fast, count, total, largest);
  if (fast >= 0 && int64_t(largest) > int64_t(size) + 32) {
    MemPushHeap(fast);
    void* p = MemAlloc(int(size), 128);
    MemPopHeap();
    return p;
  }
  return MemAlloc(int(size), 128);
}

void BinkFree(void* p) { MemFree(p); }

bool BinkFileOpen(BINKIO* io, const char* name, unsigned flags) {
  std::memset(io, 0, sizeof(*io));
  File* file;
  bool owned = !(flags & BINK_OPEN_FILE_HANDLE);
  if (owned) {
    file = NewFile(name, kFileRead);
    if (!file) return false;
  } else {
    file = reinterpret_cast<File*>(const_cast<char*>(name));
  }
  new (io->mPrivate) BinkFileData{file, owned, nullptr, nullptr, nullptr, nullptr, 0, 0, false, 0, 0};
  io->mReadHeader = BinkFileReadHeader;
  io->mReadFrame = BinkFileReadFrame;
  io->mGetBufferSize = BinkFileGetBufferSize;
  io->mSetInfo = BinkFileSetInfo;
  io->mIdle = BinkFileIdle;
  io->mClose = BinkFileClose;
  io->mBGControl = BinkFileBGControl;
  return true;
}

uint32_t BinkFileReadHeader(BINKIO* io, int32_t n, void* dest, uint32_t bytes) {
  BinkFileData& d = Data(io);
  uint32_t started = BinkTimerRead();
  int got = d.mFile->Read(dest, int(bytes));
  if (got < 0) got = 0;
  if (uint32_t(got) < bytes) io->mReadError = 1;
  io->mBytesRead += uint32_t(got);
  d.mPosition += uint32_t(got);
  io->mCurBufSize = std::min(FileLeft(d), RingSize(d));
  // The kit's buffers hold whole words, so the last partial word is reversed too.
  BinkReverseWords(dest, (uint32_t(got) + 3) & ~3u);
  io->mForegroundTime += BinkTimerRead() - started;
  return uint32_t(got);
}

uint32_t BinkFileReadFrame(BINKIO* io, uint32_t n, int32_t offset, void* dest, uint32_t bytes) {
  BinkFileData& d = Data(io);
  if (io->mReadError) return 0;
  if (offset < 0 || int64_t(d.mFile->Size()) < int64_t(offset) + bytes) {
    io->mReadError = 1;
    return 0;
  }
  uint32_t started = BinkTimerRead();
  uint32_t at = uint32_t(offset);
  if (at != d.mPosition) {
    uint32_t skip = at - d.mPosition;
    // Bytes of the chunk in flight are buffered only once it completes.
    if (at > d.mPosition && skip > io->mBufferedBytes && d.mChunkInProgress) WaitForChunk(io, d);
    if (at < d.mPosition || at > uint32_t(d.mFile->Tell()) || skip > io->mBufferedBytes) {
      EmptyRing(io, d, at);
    } else {
      d.mReadPtr += skip;
      if (d.mReadPtr >= d.mRingEnd) d.mReadPtr -= RingSize(d);
      d.mFreeBytes += skip;
      io->mBufferedBytes -= skip;
    }
    d.mPosition = at;
  }

  unsigned char* out = static_cast<unsigned char*>(dest);
  uint32_t delivered = 0;
  if (d.mRingStart) {
    while (delivered < bytes && !io->mReadError) {
      ReadFunc(io, true);
      uint32_t take = std::min(io->mBufferedBytes, bytes - delivered);
      if (take == 0) {
        // Suspended background reads do not hold up the frame the kit waits for.
        if (d.mChunkInProgress) WaitForChunk(io, d);
        else if (!StartChunk(io, d)) io->mReadError = 1;
        continue;
      }
      uint32_t first = std::min(take, uint32_t(d.mRingEnd - d.mReadPtr));
      std::memcpy(out + delivered, d.mReadPtr, first);
      std::memcpy(out + delivered + first, d.mRingStart, take - first);
      d.mReadPtr += take;
      if (d.mReadPtr >= d.mRingEnd) d.mReadPtr -= RingSize(d);
      delivered += take;
      d.mPosition += take;
      d.mFreeBytes += take;
      io->mBufferedBytes -= take;
    }
  } else {
    int got = d.mFile->Read(out, int(bytes));
    if (got < 0) got = 0;
    if (uint32_t(got) < bytes) io->mReadError = 1;
    BinkReverseWords(out, (uint32_t(got) + 3) & ~3u);
    delivered = uint32_t(got);
    io->mBytesRead += delivered;
    d.mPosition += delivered;
  }
  io->mForegroundTime += BinkTimerRead() - started;
  SetCurBufSize(io, d);
  return delivered;
}

uint32_t BinkFileGetBufferSize(BINKIO* io, uint32_t size) {
  uint32_t rounded = (size + kBinkChunkSize - 1) / kBinkChunkSize * kBinkChunkSize;
  return std::max<uint32_t>(rounded, 2 * kBinkChunkSize);
}

void BinkFileSetInfo(BINKIO* io, void* buffer, uint32_t size, uint32_t x, uint32_t y) {
  BinkFileData& d = Data(io);
  d.mRingStart = d.mReadPtr = d.mWritePtr = static_cast<unsigned char*>(buffer);
  d.mRingEnd = d.mRingStart + size / kBinkChunkSize * kBinkChunkSize;
  d.mFreeBytes = RingSize(d);
  io->mBufferedBytes = 0;
  io->mReadAhead = y;
}

uint32_t BinkFileIdle(BINKIO* io) {
  if (io->mReadError || io->mSuspended) return 0;
  ReadFunc(io, false);
  return Data(io).mChunkInProgress ? 1 : 0;
}

void BinkFileClose(BINKIO* io) {
  BinkFileData& d = Data(io);
  WaitForChunk(io, d);
  if (d.mOwned) delete d.mFile;
  d.mFile = nullptr;
}

uint32_t BinkFileBGControl(BINKIO* io, uint32_t flags) {
  if (flags & BINK_BG_SUSPEND) {
    io->mSuspended = 1;
    if (flags & BINK_BG_WAIT) WaitForChunk(io, Data(io));
  } else if (flags & BINK_BG_RESUME) {
    if (io->mSuspended == 1) io->mSuspended = 0;
    if (flags & BINK_BG_WAIT) BinkFileIdle(io);
  }
  return io->mSuspended;
}

// ChunkStream: the container's writer, its read pump over two chunk buffers, and the inflate
// queue the read streams share.
#include "util/ChunkStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "util/Compress.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// Every accepted id has the form 0xCxBEDEAF.
bool IsContainerID(uint32_t id) { return (id & 0xF0FFFFFFu) == 0xC0BEDEAFu; }

// The header is stored little-endian. The swap is its own inverse, so the same function serves
// reading and writing; on a big-endian machine 0x11223344 becomes 0x44332211.
uint32_t SwapLE(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}
int32_t SwapLE(int32_t v) { return int32_t(SwapLE(uint32_t(v))); }

// The gzip member layout around each chunk's deflate data.
constexpr int kMemberHeader = 10;
constexpr int kMemberTrailer = 8;
// Room past the largest chunk for a compressed chunk read into the buffer's tail. The inflate
// in place never lets its output overtake unread input (the rest moves aside when it would), so
// this only spares that move for chunks that deflate evenly.
constexpr int kInflateSlack = 256;
// Raw deflate expands at most this much, so a larger stated chunk is damage.
constexpr int64_t kMaxInflateRatio = 1032;
}  // namespace

namespace {
// The queue: pool nodes in a singly linked list, used only on the thread that pumps the streams.
struct TaskNode {
  ChunkStream::DecompressTask mTask;
  TaskNode* mNext;
};
// The oldest task is at the head and new ones join at the tail, whichever stream they belong to.
// Both pointers are null when the queue is empty.
TaskNode* gQueueHead = nullptr;
TaskNode* gQueueTail = nullptr;
}  // namespace

int ChunkStream::QueuedTasks() {
  int n = 0;
  for (TaskNode* t = gQueueHead; t; t = t->mNext) n++;
  return n;
}

// A write stream reserves the header's space at once and gets one buffer. A read stream only
// starts reading its header; Eof finishes the job, so the layout and buffers are not known until
// it has been polled.
ChunkStream::ChunkStream(const char* file, FileType type, int chunkSize, bool compress, Platform platform,
                         bool cached)
    : BinStream(PlatformLittleEndian(platform == kPlatformNone ? ConsolePlatform() : platform)),
      mFilename(file ? file : ""),
      mType(type),
      mCached(cached),
      mPlatform(platform == kPlatformNone ? ConsolePlatform() : platform),
      mChunkSize(chunkSize) {
  std::memset(&mHeader, 0, sizeof(mHeader));
  mHeader.mID = compress ? kDeflateID : kPlainID;
  mHeader.mDataOffset = kHeaderSize;
  mFile = NewFile(file, type == kWrite ? (kFileWrite | kFileCreate | kFileTruncate) : kFileRead);
  if (!mFile) {
    mFail = true;
    return;
  }
  if (type == kWrite) {
    // The limit is half the largest chunk because the buffer starts at twice the chunk size.
    if (chunkSize <= 0 || chunkSize > kMaxChunkBytes / 2) {
      Failed("the chunk size is out of range");
      return;
    }
    // The header goes out with no chunks named, to hold its place until the destructor writes the
    // real one. The swap loop walks from mDataOffset to the end of mChunks as one run of 32-bit
    // integers, so the fields between must stay of that type and contiguous.
    ChunkInfo placeholder = mHeader;
    for (int32_t* f = &placeholder.mDataOffset; f != placeholder.mChunks + kMaxChunks; f++) *f = SwapLE(*f);
    placeholder.mID = SwapLE(placeholder.mID);
    if (mFile->Write(&placeholder, kHeaderSize) != kHeaderSize) {
      Failed("the header could not be written");
      return;
    }
    // After MaybeWriteChunk less than one chunk is left buffered, so an object of up to chunkSize
    // bytes fits without growing the buffer.
    mBufferSize = 2 * chunkSize;
    mBuffers[0] = static_cast<char*>(MemAllocTemp(mBufferSize));
    mNumBuffers = 1;
    return;
  }
  mFileSize = mFile->Size();
  mHeaderPending = true;
  // A read of nothing (an empty file) is not issued: the header then reads as no bytes.
  mHeaderIssued = mFileSize > 0 && mFile->ReadAsync(&mHeader, kHeaderSize);
}

// Destroying a write stream is what completes its file: the last chunk goes out, then the real
// header over the placeholder. After a failure neither is written, and the placeholder naming no
// chunks stays.
ChunkStream::~ChunkStream() {
  if (mType == kWrite && !mFail && mFile) {
    MaybeWriteChunk(true);
    if (!mFail) {
      ChunkInfo out = mHeader;
      for (int i = out.mNumChunks; i < kMaxChunks; i++) out.mChunks[i] = 0;
      for (int32_t* f = &out.mDataOffset; f != out.mChunks + kMaxChunks; f++) *f = SwapLE(*f);
      out.mID = SwapLE(out.mID);
      mFile->Seek(0, 0);
      if (mFile->Write(&out, kHeaderSize) != kHeaderSize) Failed("the header could not be written");
    }
  }
  // A chunk of ours still waiting to inflate would write into freed buffers.
  for (TaskNode** link = &gQueueHead; *link;) {
    // Following the link rather than the node lets the head be removed like any other entry.
    TaskNode* node = *link;
    if (node->mTask.mOwner == this) {
      *link = node->mNext;
      MemOrPoolFree(sizeof(TaskNode), node);
    } else {
      link = &node->mNext;
    }
  }
  // The removed node may have been the last one, so the tail is found again from the head.
  gQueueTail = gQueueHead;
  while (gQueueTail && gQueueTail->mNext) gQueueTail = gQueueTail->mNext;
  delete mFile;
  for (char* b : mBuffers) MemFree(b);
}

// Only the first failure is reported. The window is emptied so that later reads fall through to
// ReadImpl, which returns without copying.
void ChunkStream::Failed(const char* why) {
  if (!mFail) TheDebug.Notify(kNoticeFile, "%s: %s", mFilename.c_str(), why);
  mFail = true;
  mWindowEnd = mWindowPos;
}

// The chunk's entry must already hold its inflated size, which DecompressChunk puts there, as the
// window's end is taken from it.
void ChunkStream::SetWindow(int pos) {
  mWindowPos = mCurBufData + pos;
  mWindowEnd = mFail ? mWindowPos : mCurBufData + mHeader.mChunks[mCurChunk];
}

// Replaces the platform given to the constructor and sets the byte order to match. ".vesk_" is
// contained in the other suffixes, so it has to be tested last; a name with none of them is
// treated as an uncached PC file.
void ChunkStream::SetPlatformFromName() {
  const char* name = mFilename.c_str();
  struct Suffix { const char* mText; Platform mPlatform; };
  static const Suffix kSuffixes[] = {{".vesk_xbox", kPlatformXBox}, {".vesk_ps3", kPlatformPS3},
                                     {".vesk_wii", kPlatformWii},   {".vesk_ps2", kPlatformPS2},
                                     {".vesk_", kPlatformPC}};
  mPlatform = kPlatformPC;
  mCached = false;
  for (const Suffix& s : kSuffixes) {
    if (std::strstr(name, s.mText)) {
      mPlatform = s.mPlatform;
      mCached = true;
      break;
    }
  }
  SetLittleEndian(PlatformLittleEndian(mPlatform));
}

bool ChunkStream::TakeHeader(int bytesRead) {
  auto refuse = [this](const char* why) {
    Failed(why);
    return false;
  };
  // Fewer than four bytes cannot hold an id. The 0 used instead is no container id, so a tiny or
  // empty file is taken as one plain chunk.
  uint32_t id = bytesRead >= 4 ? SwapLE(mHeader.mID) : 0;
  if (!IsContainerID(id)) {
    // Not a container: one plain chunk of the whole file.
    std::memset(&mHeader, 0, sizeof(mHeader));
    // The cleared data offset is 0, so the bytes already read as a header are read again as data.
    mHeader.mID = kPlainID;
    mHeader.mNumChunks = 1;
    mHeader.mChunks[0] = mFileSize;
    mHeader.mMaxChunkSize = mFileSize;
  } else {
    if (bytesRead < kHeaderSize) return refuse("the container header is cut short");
    mHeader.mID = id;
    mHeader.mDataOffset = SwapLE(mHeader.mDataOffset);
    mHeader.mNumChunks = SwapLE(mHeader.mNumChunks);
    mHeader.mMaxChunkSize = SwapLE(mHeader.mMaxChunkSize);
    if (mHeader.mNumChunks < 0 || mHeader.mNumChunks > kMaxChunks) {
      return refuse(MakeString("the container names %d chunks (at most %d)", mHeader.mNumChunks, kMaxChunks));
    }
    bool compressed = id != kPlainID;
    int largest = mHeader.mMaxChunkSize;
    // The sums are 64-bit because damaged sizes could overflow an int before the range checks
    // below.
    int64_t total = 0, largestStored = 0;
    for (int i = 0; i < mHeader.mNumChunks; i++) {
      int s = mHeader.mChunks[i] = SwapLE(mHeader.mChunks[i]);
      if (s < 0 || s > largest) return refuse(MakeString("chunk %d is larger than the largest chunk", i));
      if (id == kGzipMemberID && s < kMemberHeader + kMemberTrailer) {
        return refuse(MakeString("chunk %d is too short for a compressed member", i));
      }
      total += s;
      largestStored = std::max<int64_t>(largestStored, s);
    }
    // For compressed files the stated largest size is bounded by what the largest stored chunk
    // could expand to: 1000 stored bytes allow 1000 * 1032 + 1024 = 1033024. This stops a damaged
    // header from causing a huge allocation.
    int64_t largestAllowed = compressed ? largestStored * kMaxInflateRatio + 1024 : mFileSize;
    if (largest < 0 || largest > kMaxChunkBytes || largest > largestAllowed) {
      return refuse(MakeString("the largest chunk (%d bytes) is out of range", largest));
    }
    if (mHeader.mDataOffset < 0 || mHeader.mDataOffset + total > mFileSize) {
      return refuse("the chunks run past the end of the file");
    }
    // Damage the chunks do not depend on: the file still loads, but is not as it was written.
    for (int i = mHeader.mNumChunks; i < kMaxChunks; i++) {
      if (mHeader.mChunks[i] != 0) {
        TheDebug.Notify(kNoticeFile, "%s: the unused chunk entries are not zero", mFilename.c_str());
        break;
      }
    }
    if (mHeader.mDataOffset + total < mFileSize) {
      TheDebug.Notify(kNoticeFile, "%s: %d bytes follow the last chunk", mFilename.c_str(),
                                 int(mFileSize - mHeader.mDataOffset - total));
    }
  }
  SetPlatformFromName();
  bool compressed = mHeader.mID != kPlainID;
  // At least one byte is allocated, so a file whose chunks are all empty still gets a buffer.
  mBufferSize = std::max(1, mHeader.mMaxChunkSize + (compressed ? kInflateSlack : 0));
  mNumBuffers = mHeader.mNumChunks <= 1 ? 1 : kBufferCount;
  for (int i = 0; i < mNumBuffers; i++) mBuffers[i] = static_cast<char*>(MemAllocTemp(mBufferSize));
  mCurChunk = -1;
  // Starting on the last buffer with chunk -1 makes the first step land on buffer 0 and chunk 0.
  mCurBuffer = mNumBuffers - 1;
  mCurBufData = nullptr;
  mWindowPos = mWindowEnd = nullptr;
  if (mHeader.mNumChunks > 0) mFile->Seek(mHeader.mDataOffset, 0);
  ReadChunkAsync();
  return true;
}

// Buffer states run 0 free, 1 being read, 2 waiting to inflate, 3 ready. The next buffer takes the
// chunk after the current one. If it is already taken and the current buffer has been used up,
// that one is filled two chunks ahead: with chunk 4 finished and chunk 5 loaded, it gets chunk 6.
void ChunkStream::ReadChunkAsync() {
  for (int i = 0; i < mNumBuffers; i++) {
    if (mBufState[i] == 1) return;  // one read in flight per file
  }
  int next = (mCurBuffer + 1) % mNumBuffers;
  int buf, chunk;
  if (mBufState[next] == 0) {
    buf = next;
    chunk = mCurChunk + 1;
  } else if (mBufState[mCurBuffer] == 0) {
    buf = mCurBuffer;
    chunk = mCurChunk + 2;
  } else {
    return;
  }
  if (chunk >= mHeader.mNumChunks) return;
  int s = mHeader.mChunks[chunk];
  // Compressed bytes go at the buffer's tail so they can inflate towards its front. With a
  // 1256-byte buffer, a 400-byte chunk starts at 856.
  char* dest = mHeader.mID == kPlainID ? mBuffers[buf] : mBuffers[buf] + mBufferSize - s;
  mBufState[buf] = 1;
  mBufChunk[buf] = chunk;
  mBufReadBytes[buf] = s;
  // An empty chunk issues no read but still enters state 1, so Eof passes it on like the others.
  if (s > 0 && !mFile->ReadAsync(dest, s)) Failed("a chunk could not be read");
}

// Plain chunks are ready as they stand. Others join the shared queue and become ready only when
// some stream's poll reaches them.
void ChunkStream::DecompressChunkAsync(int buffer) {
  if (mHeader.mID == kPlainID) {
    mBufState[buffer] = 3;
    return;
  }
  mBufState[buffer] = 2;
  TaskNode* node = static_cast<TaskNode*>(MemOrPoolAlloc(sizeof(TaskNode)));
  node->mTask = DecompressTask{this, buffer};
  node->mNext = nullptr;
  if (gQueueTail) gQueueTail->mNext = node;
  else gQueueHead = node;
  gQueueTail = node;
}

// Inflates at most one chunk per call, the oldest queued, which may belong to a stream other than
// the one being polled.
void ChunkStream::PollDecompressionWorker() {
  TaskNode* node = gQueueHead;
  if (!node) return;
  gQueueHead = node->mNext;
  if (!gQueueHead) gQueueTail = nullptr;
  // The task is copied out because its node is freed before the work starts.
  DecompressTask task = node->mTask;
  MemOrPoolFree(sizeof(TaskNode), node);
  DecompressChunk(task);
}

void ChunkStream::DecompressChunk(const DecompressTask& task) {
  ChunkStream* s = task.mOwner;
  int b = task.mBuffer;
  // The entry holds the stored size on the way in and the inflated size on the way out. The chunk
  // therefore cannot be read from the file again through this header.
  int32_t& entry = s->mHeader.mChunks[s->mBufChunk[b]];
  // This must match where ReadChunkAsync put the chunk.
  int src = s->mBufferSize - entry;
  int srcBytes = entry;
  if (s->mHeader.mID == kGzipMemberID) {
    // Steps over the member's header and leaves off its trailer, which is not checked. A 400-byte
    // member at 856 has its 382 bytes of deflate data at 866.
    src += kMemberHeader;
    srcBytes -= kMemberHeader + kMemberTrailer;
  }
  int out = 0;
  if (!DecompressInPlace(s->mBuffers[b], s->mBufferSize, src, srcBytes, out)) {
    s->Failed(MakeString("chunk %d is damaged", s->mBufChunk[b]));
  }
  entry = out;
  s->mBufState[b] = 3;
}

// Also the read pump: callers poll it, and true can mean only that nothing is ready yet.
// StreamEnded tells that from the real end. A false result means the window has unread bytes;
// failed and write streams return true.
bool ChunkStream::Eof() {
  if (mFail || mType != kRead) return true;
  if (mHeaderPending) {
    int got = 0;
    // When no header read was issued, got stays 0 and the header is taken as empty without
    // waiting.
    if (mHeaderIssued && !mFile->ReadDone(got)) return true;
    mHeaderPending = false;
    if (mFile->Fail() || !TakeHeader(got)) {
      // TakeHeader reports its own refusals, so this covers only a failure of the file itself.
      if (!mFail) Failed("the header could not be read");
      return true;
    }
  }
  for (;;) {
    if (mFail) return true;
    if (mCurChunk >= 0 && ReadPos() < mHeader.mChunks[mCurChunk]) return false;
    // The current chunk is used up, so its buffer is released. The chunk number is compared
    // because the buffer may already have been refilled with a later chunk, which must not be
    // dropped.
    if (mCurChunk >= 0 && mBufChunk[mCurBuffer] == mCurChunk && mBufState[mCurBuffer] == 3) {
      mBufState[mCurBuffer] = 0;
      mBufChunk[mCurBuffer] = -1;
    }
    // With no chunks at all, -1 equals -1 and the stream ends here at once.
    if (mCurChunk == mHeader.mNumChunks - 1) return true;
    int got = 0;
    if (mFile->ReadDone(got)) {
      for (int b = 0; b < mNumBuffers; b++) {
        if (mBufState[b] != 1) continue;
        // The count is compared only for chunks that issued a read, as an empty one has no count
        // of its own.
        if (mFile->Fail() || (mBufReadBytes[b] > 0 && got != mBufReadBytes[b])) {
          Failed(MakeString("chunk %d is cut short", mBufChunk[b]));
          return true;
        }
        DecompressChunkAsync(b);
      }
      // The next read is started before inflating, so the file can work while the processor does.
      ReadChunkAsync();
      PollDecompressionWorker();
      if (mFail) return true;
    }
    int next = (mCurBuffer + 1) % mNumBuffers;
    // The next buffer must be ready and hold exactly the following chunk; otherwise the caller has
    // to poll again.
    if (mBufState[next] != 3 || mBufChunk[next] != mCurChunk + 1) return true;
    mCurBuffer = next;
    mCurChunk++;
    mCurBufData = mBuffers[next];
    SetWindow(0);
    // An empty chunk has nothing to read: go on to the next.
  }
}

void ChunkStream::ReadImpl(void* data, int bytes) {
  if (mFail) return;
  // A read has to fit in what is left of the current chunk and is not continued into the next. Eof
  // must have returned false first, as that is what opens the window.
  if (mType == kRead && bytes <= mWindowEnd - mWindowPos) {
    std::memcpy(data, mWindowPos, size_t(bytes));
    mWindowPos += bytes;
    return;
  }
  Failed(mType == kRead ? "a read runs past the end of its chunk" : "read from a stream opened to write");
}

void ChunkStream::WriteImpl(const void* data, int bytes) {
  if (mFail) return;
  if (mType != kWrite) return Failed("write to a stream opened to read");
  if (int64_t(mBuffered) + bytes > mBufferSize) {
    // Doubles until the object fits: with a 131072-byte buffer holding 60000, writing 300000 more
    // needs 360000 and gives 524288. The sums are 64-bit so they cannot overflow.
    int64_t cap = mBufferSize;
    while (cap < int64_t(mBuffered) + bytes) cap *= 2;
    if (cap > kMaxChunkBytes) return Failed("one object is larger than a chunk can hold");
    char* grown = static_cast<char*>(MemAllocTemp(int(cap)));
    std::memcpy(grown, mBuffers[0], size_t(mBuffered));
    MemFree(mBuffers[0]);
    mBuffers[0] = grown;
    mBufferSize = int(cap);
  }
  std::memcpy(mBuffers[0] + mBuffered, data, size_t(bytes));
  mBuffered += bytes;
}

// Called between objects, so a chunk ends on an object's edge, as ReadImpl requires. With a chunk
// size of 100, objects of 60 and 70 bytes go out together as one chunk of 130. Force writes
// whatever is buffered.
void ChunkStream::MaybeWriteChunk(bool force) {
  if (mType != kWrite || mFail) return;
  int c = mChunkSize;
  if (mBuffered >= c || force) {
    if (mBuffered >= 2 * c && mWriteMark >= c) {
      // The last object alone is large: the bytes before it go first, in a chunk of their own.
      WriteChunk(mBuffers[0], mWriteMark);
      std::memmove(mBuffers[0], mBuffers[0] + mWriteMark, size_t(mBuffered - mWriteMark));
      mBuffered -= mWriteMark;
    }
    WriteChunk(mBuffers[0], mBuffered);
    mBuffered = 0;
  }
  mWriteMark = mBuffered;
}

void ChunkStream::WriteChunk(const char* data, int bytes) {
  if (mFail) return;
  if (mHeader.mNumChunks >= kMaxChunks) return Failed("the container is full (512 chunks)");
  int stored = bytes;
  if (mHeader.mID != kPlainID) {
    int cap = CompressBound(bytes);
    char* packed = static_cast<char*>(MemAllocTemp(cap));
    // Goes in as the room available and comes back as the packed size.
    stored = cap;
    bool ok = CompressMem(data, bytes, packed, stored);
    if (ok && mFile->Write(packed, stored) != stored) ok = false;
    MemFree(packed);
    if (!ok) return Failed("a chunk could not be written");
  } else if (mFile->Write(data, bytes) != bytes) {
    return Failed("a chunk could not be written");
  }
  // The entry is added only after the data is written, so the header names no chunk that failed.
  mHeader.mChunks[mHeader.mNumChunks++] = stored;
  // Both sizes count because the reader's buffer must hold the chunk packed as well as inflated,
  // and data that does not compress can grow.
  mHeader.mMaxChunkSize = std::max({mHeader.mMaxChunkSize, bytes, stored});
}

// Does nothing for other kinds of stream, so saving code can call it after an object whatever it
// writes to.
void MarkChunk(BinStream& stream) {
  if (ChunkStream* chunks = dynamic_cast<ChunkStream*>(&stream)) chunks->MaybeWriteChunk(false);
}

// For other streams Eof has no waiting state, so they count as ended.
bool StreamEnded(BinStream& stream) {
  ChunkStream* chunks = dynamic_cast<ChunkStream*>(&stream);
  return !chunks || chunks->AtEnd();
}

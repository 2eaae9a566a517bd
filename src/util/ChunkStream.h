// ChunkStream: the chunked scene-file container: a 2064-byte header and up to 512 chunks, each
// optionally deflated, written in chunks that end at object boundaries and read with the next
// chunk's disc read overlapping the current chunk's use.
#pragma once

#include <cstdint>

#include "util/BinStream.h"
#include "util/String.h"

class File;
class FilePath;

class ChunkStream : public BinStream {
 public:
  enum FileType { kRead = 0, kWrite = 1 };

  static constexpr int kMaxChunks = 512;
  static constexpr int kHeaderSize = 2064;
  static constexpr int kBufferCount = 2;
  static constexpr uint32_t kPlainID = 0xCABEDEAF;
  static constexpr uint32_t kDeflateID = 0xCBBEDEAF;
  static constexpr uint32_t kGzipMemberID = 0xCCBEDEAF;
  // The most a chunk may hold: the container's limit of about 64 MB of object data.
  static constexpr int kMaxChunkBytes = 64 << 20;

  // The header as it is on disc (every field little-endian there).
  struct ChunkInfo {
    uint32_t mID;
    int32_t mDataOffset;
    int32_t mNumChunks;
    int32_t mMaxChunkSize;
    int32_t mChunks[kMaxChunks];
  };
  static_assert(sizeof(ChunkInfo) == kHeaderSize);

  // Platform 0 means the console's. A read stream learns its platform and cached flag from the
  // file name once the header arrives.
  ChunkStream(const char* file, FileType type, int chunkSize, bool compress, Platform platform, bool cached);
  ~ChunkStream() override;

  // The read pump: true while the header or the next chunk is not here yet, at the end, and once
  // the stream has failed; false when bytes of the current chunk are ready.
  bool Eof() override;
  bool Fail() override { return mFail; }
  // The header has arrived and been taken (or the stream failed).
  bool HeaderTaken() const { return !mHeaderPending || mFail; }
  // Nothing more will come: the last chunk is used up, or the stream failed.
  bool AtEnd() const {
    return mFail || (!mHeaderPending && mType == kRead && mCurChunk == mHeader.mNumChunks - 1 &&
                     (mCurChunk < 0 || ReadPos() >= mHeader.mChunks[mCurChunk]));
  }
  void Flush() override {}
  // The container is strictly sequential.
  int Tell() override { return 0; }
  const char* Name() const override { return mFilename.c_str(); }
  bool Cached() const override { return mCached; }
  Platform GetPlatform() const override { return mPlatform; }
  bool AddSharedInlined(const FilePath&) { return false; }

  // Writes the buffer as a chunk once it holds the chunk size (forced: whatever it holds).
  void MaybeWriteChunk(bool force);

  // The queue of chunks waiting to be inflated, shared by every read stream.
  static int QueuedTasks();
  // One queued chunk: the stream and which of its buffers.
  struct DecompressTask {
    ChunkStream* mOwner;
    int mBuffer;
  };

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override {}

 private:
  bool TakeHeader(int bytesRead);
  void SetPlatformFromName();
  void ReadChunkAsync();
  void DecompressChunkAsync(int buffer);
  static void PollDecompressionWorker();
  static void DecompressChunk(const DecompressTask& task);
  void WriteChunk(const char* data, int bytes);
  void Failed(const char* why);
  // The read window over the current chunk, from the position to the chunk's end.
  void SetWindow(int pos);
  int ReadPos() const { return int(mWindowPos - mCurBufData); }

  File* mFile = nullptr;
  String mFilename;
  bool mFail = false;
  FileType mType;
  ChunkInfo mHeader;
  bool mCached;
  Platform mPlatform;
  int mBufferSize = 0;
  char* mBuffers[kBufferCount] = {};
  int mNumBuffers = 0;
  char* mCurBufData = nullptr;
  int mChunkSize;
  int mWriteMark = 0;
  int mCurBuffer = 0;
  int mBufState[kBufferCount] = {};  // 0 free, 1 being read, 2 queued for inflating, 3 ready
  int mBufChunk[kBufferCount] = {-1, -1};
  int mBufReadBytes[kBufferCount] = {};
  int mBuffered = 0;       // write: bytes in the buffer
  bool mHeaderPending = false;
  bool mHeaderIssued = false;
  int mCurChunk = -1;      // read: the chunk being consumed; -1 before the first
  int mFileSize = 0;
};

// Object writers call this at every object boundary, so that chunks end only there.
void MarkChunk(BinStream& stream);
// Whether the stream's Eof means that nothing more will come: true for any stream but a chunked
// one whose next chunk is still on its way.
bool StreamEnded(BinStream& stream);

// RIFF chunks over any binary stream: lists walked and searched by four-character id, and data
// chunks that are bounded, little-endian read streams of their own.
#pragma once

#include <cstring>

#include "util/BinStream.h"

class ChunkID {
 public:
  ChunkID() { std::memcpy(mStr, "????", 4); }
  explicit ChunkID(const char* id) { std::memcpy(mStr, id, 4); }
  bool operator==(const ChunkID& o) const { return std::memcmp(mStr, o.mStr, 4) == 0; }
  bool operator!=(const ChunkID& o) const { return !(*this == o); }
  const char* Str() const { return mStr; }  // four characters, no terminator
  char* Data() { return mStr; }

 private:
  char mStr[4];
};

extern const ChunkID kListChunkID, kRiffChunkID, kMidiChunkID, kMidiHeaderChunkID, kMidiTrackChunkID,
    kWaveChunkID, kWaveFormatChunkID, kWaveDataChunkID, kWaveFactChunkID, kWaveInstChunkID,
    kWaveSampleChunkID, kWaveCueChunkID, kWaveLabelChunkID, kWaveTextChunkID, kWaveAdditionalChunkID;

struct ChunkHeader {
  ChunkID mID;
  int mLength = 0;
  bool mIsList = false;
  // The id and length; a "LIST" or "RIFF" chunk's list type becomes its id, 4 bytes less long.
  void Read(BinStream& s);
};

class IListChunk {
 public:
  // With readHeader, the list's header is read from the stream; otherwise the list covers the
  // stream from here to its end.
  IListChunk(BinStream& s, bool readHeader);
  // A list over the parent's current sub-chunk.
  explicit IListChunk(IListChunk& parent);
  ~IListChunk();
  IListChunk(const IListChunk&) = delete;
  IListChunk& operator=(const IListChunk&) = delete;

  void Reset();
  // The next sub-chunk's header, or null at the list's end.
  const ChunkHeader* Next();
  const ChunkHeader* Next(const ChunkID& id);
  const ChunkHeader* CurSubChunkHeader() const { return mHasSub ? &mSubHeader : nullptr; }
  const ChunkHeader& Header() const { return mHeader; }
  BinStream& Stream() { return mStream; }
  int End() const { return mEnd; }
  void Lock() { mLocked = true; }
  void UnLock() { mLocked = false; }

 private:
  void Init();

  IListChunk* mParent;
  BinStream& mStream;
  ChunkHeader mHeader;
  bool mLocked = false;
  ChunkHeader mSubHeader;
  bool mHasSub = false;
  int mStart = 0;
  int mEnd = 0;
  int mNextSub = 0;
};

// Read only; reads stop at the chunk's end, and what a cut read could not fill reads as zero.
class IDataChunk : public BinStream {
 public:
  explicit IDataChunk(IListChunk& parent);
  ~IDataChunk() override;

  void Flush() override {}
  int Tell() override;
  bool Eof() override { return mEof; }
  bool Fail() override { return mFail; }
  int Length() const { return mEnd - mStart; }

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void*, int) override {}
  void SeekImpl(int offset, SeekType type) override;

 private:
  IListChunk& mParent;
  BinStream& mStream;
  ChunkHeader mHeader;
  int mStart;
  int mEnd;
  bool mFail = false;
  bool mEof = false;
};

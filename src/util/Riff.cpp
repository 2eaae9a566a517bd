// RIFF chunks: header reading and list walking, every offset kept inside the parent so that a
// damaged length can neither loop nor reach past the data.
#include "util/Riff.h"

// Walks nested RIFF lists and reads their data chunks over one shared stream. A list steps through
// its sub-chunks with Next, which leaves the stream at the payload; a list or data chunk built
// from the parent at that point takes its start from the stream position and its length from the
// parent's current header. Parent and child move the same stream, so Next first seeks to its own
// saved offset and the walk goes on wherever the child stopped.
const ChunkID kListChunkID("LIST"), kRiffChunkID("RIFF"), kMidiChunkID("MIDI"), kMidiHeaderChunkID("MThd"),
    kMidiTrackChunkID("MTrk"), kWaveChunkID("WAVE"), kWaveFormatChunkID("fmt "), kWaveDataChunkID("data"),
    kWaveFactChunkID("fact"), kWaveInstChunkID("inst"), kWaveSampleChunkID("smpl"), kWaveCueChunkID("cue "),
    kWaveLabelChunkID("labl"), kWaveTextChunkID("ltxt"), kWaveAdditionalChunkID("adtl");

void ChunkHeader::Read(BinStream& s) {
  s.Read(mID.Data(), 4);
  int32_t length = 0;
  s >> length;
  // The length is read as signed, so one of 2 GB or more comes out negative and counts as empty.
  mLength = length < 0 ? 0 : length;
  mIsList = mID == kListChunkID || mID == kRiffChunkID;
  if (mIsList) {
    s.Read(mID.Data(), 4);
    mLength = mLength >= 4 ? mLength - 4 : 0;
  }
}

IListChunk::IListChunk(BinStream& s, bool readHeader) : mParent(nullptr), mStream(s) {
  if (readHeader) mHeader.Read(s);
  mStart = s.Tell();
  s.Seek(0, BinStream::kSeekEnd);
  int end = s.Tell();
  s.Seek(mStart, BinStream::kSeekBegin);
  int held = end > mStart ? end - mStart : 0;
  if (!readHeader) {
    mHeader.mID = kListChunkID;
    mHeader.mLength = held;
    mHeader.mIsList = true;
  } else if (mHeader.mLength > held) {
    mHeader.mLength = held;  // a header claiming more than the stream holds ends with the stream
  }
  Init();
}

IListChunk::IListChunk(IListChunk& parent) : mParent(&parent), mStream(parent.mStream) {
  // Without a current sub-chunk the header keeps its default length of 0, and the list is empty.
  if (parent.mHasSub) mHeader = parent.mSubHeader;
  mStart = mStream.Tell();
  Init();
}

IListChunk::~IListChunk() {
  if (mParent) mParent->UnLock();
}

void IListChunk::Init() {
  int64_t end = int64_t(mStart) + mHeader.mLength;
  if (mParent && end > mParent->mEnd) end = mParent->mEnd;  // never past the parent
  mEnd = end < mStart ? mStart : int(end > 0x7FFFFFFF ? 0x7FFFFFFF : end);
  if (mParent) mParent->Lock();
  Reset();
}

void IListChunk::Reset() {
  mStream.Seek(mStart, BinStream::kSeekBegin);
  mNextSub = mStart;
  mHasSub = false;
}

const ChunkHeader* IListChunk::Next() {
  if (mNextSub >= mEnd || mStream.Fail()) {
    mHasSub = false;
    return nullptr;
  }
  mStream.Seek(mNextSub, BinStream::kSeekBegin);
  mSubHeader.Read(mStream);
  if (mStream.Fail()) {
    mHasSub = false;
    return nullptr;
  }
  // The 12 makes up for the list type that Read took off the length: a LIST with a stored length
  // of 10 has mLength 6 and spans 18 bytes. Except after MTrk, an odd offset is rounded up, so 13
  // becomes 14.
  int64_t next = int64_t(mNextSub) + mSubHeader.mLength + (mSubHeader.mIsList ? 12 : 8);
  if (mSubHeader.mID != kMidiTrackChunkID) next = (next + 1) & ~int64_t(1);
  // A sub-chunk claiming more than its list holds ends at the list's end.
  int64_t payload = int64_t(mStream.Tell());
  if (next > mEnd) {
    // A header that itself crosses the list's end gets length 0; where just the pad byte is
    // absent, the length comes out unchanged.
    mSubHeader.mLength = mEnd > payload ? int(mEnd - payload) : 0;
    next = mEnd;
  }
  mNextSub = int(next);
  mHasSub = true;
  return &mSubHeader;
}

const ChunkHeader* IListChunk::Next(const ChunkID& id) {
  while (const ChunkHeader* h = Next()) {
    if (h->mID == id) return h;
  }
  return nullptr;
}

IDataChunk::IDataChunk(IListChunk& parent)
    : BinStream(true), mParent(parent), mStream(parent.Stream()), mStart(parent.Stream().Tell()) {
  if (const ChunkHeader* h = parent.CurSubChunkHeader()) mHeader = *h;
  else mFail = true;
  int64_t end = int64_t(mStart) + mHeader.mLength;
  if (end > parent.End()) end = parent.End();
  mEnd = end < mStart ? mStart : int(end);
  mEof = mEnd == mStart;
  parent.Lock();
}

IDataChunk::~IDataChunk() { mParent.UnLock(); }

int IDataChunk::Tell() { return mFail ? -1 : mStream.Tell() - mStart; }

void IDataChunk::ReadImpl(void* data, int bytes) {
  int pos = mStream.Tell();
  int left = mEnd - pos;
  if (left < 0) left = 0;
  int n = bytes < left ? bytes : left;
  if (n > 0) mStream.Read(data, n);
  // With 6 bytes left, a read of 10 takes 6 and zeroes the last 4.
  if (n < bytes) std::memset(static_cast<char*>(data) + n, 0, size_t(bytes - n));
  // Taking exactly the last byte already raises mEof.
  if (bytes >= left || mStream.Fail()) mEof = true;
}

void IDataChunk::SeekImpl(int offset, SeekType type) {
  if (mFail) return;
  int len = mEnd - mStart;
  if (type == kSeekBegin) {
    // A refused seek leaves the position alone, and since mFail stays set, later seeks return at
    // once.
    if (offset > len || offset < 0) {
      mFail = true;
      return;
    }
    mStream.Seek(mStart + offset, kSeekBegin);
  } else if (type == kSeekCur) {
    mStream.Seek(offset, kSeekCur);
  } else {
    if (offset < -len || offset > 0) {
      mFail = true;
      return;
    }
    mStream.Seek(mEnd + offset, kSeekBegin);
  }
  mEof = mStream.Eof() || mStream.Tell() >= mEnd;
}

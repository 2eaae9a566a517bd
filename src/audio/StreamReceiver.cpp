// StreamReceiver: the ring, the block sends into the voice memory, the played bytes and the
// silence after the end of the data.
#include "audio/StreamReceiver.h"

#include <algorithm>
#include <cstring>

// Carries decoded bytes through a ring into a voice's looping memory, one block at a time.
// WriteData fills the ring, polling starts and completes sends, and a completed send frees its
// ring space for more data. Counts of blocks sent and played keep the sends of a playing voice
// ahead of its cursor; blocks that come too late are dropped. After EndData the ring supplies
// silence. ReadPosition must run before PollInStep, which relies on its result.
StreamReceiver::Factory StreamReceiver::sFactory = nullptr;

StreamReceiver* StreamReceiver::New(int blocks, int sampleRate, bool slip, int channel, bool fineResampling) {
  return sFactory ? sFactory(blocks, sampleRate, slip, channel, fineResampling) : nullptr;
}

StreamReceiver::StreamReceiver(int blocks, bool slip)
    : mSlip(slip),
      mRing{},
      mNumBlocks(blocks),
      mRingSize(kRingSize),
      mWritePos(0),
      mSendPos(0),
      mFreeBytes(kRingSize),
      mPendingBytes(0),
      mState(kPriming),
      mNextBlock(0),
      mSendWanted(false),
      mSending(false),
      mBlocksSent(0),
      mDropped(0),
      mPlayed(0),
      mLaps(0),
      mLastCursor(0),
      mStarved(false),
      mEndOfData(false),
      mBlocksSinceEnd(0),
      mPlayCursor(0) {}

void StreamReceiver::memsetToZero(unsigned char* memory, unsigned bytes) { std::memset(memory, 0, bytes); }

// Bytes beyond the free space are not taken, and the caller is not told. Until the data ends,
// mFreeBytes and mPendingBytes add up to mRingSize.
void StreamReceiver::WriteData(const void* data, int bytes) {
  bytes = std::min(bytes, mFreeBytes);
  if (bytes <= 0) return;
  const unsigned char* src = static_cast<const unsigned char*>(data);
  int first = std::min(bytes, mRingSize - mWritePos);
  std::memcpy(mRing + mWritePos, src, size_t(first));
  std::memcpy(mRing, src + first, size_t(bytes - first));
  mWritePos = (mWritePos + bytes) % mRingSize;
  mFreeBytes -= bytes;
  mPendingBytes += bytes;
}

void StreamReceiver::ClearAtEndData() {
  int first = std::min(mFreeBytes, mRingSize - mWritePos);
  memsetToZero(mRing + mWritePos, unsigned(first));
  memsetToZero(mRing, unsigned(mFreeBytes - first));
  mWritePos = (mWritePos + mFreeBytes) % mRingSize;
}

void StreamReceiver::EndData() {
  if (mEndOfData) return;
  ClearAtEndData();
  // With no free space WriteData takes nothing more, while mPendingBytes still counts real data
  // only.
  mFreeBytes = 0;
  mEndOfData = true;
}

void StreamReceiver::Play() {
  if (mState == kPlaying) return;
  if (mState == kPaused) {
    PauseImpl(false);
  } else {
    PlayImpl();
  }
  mState = kPlaying;
}

void StreamReceiver::Stop() {
  if (mState != kPlaying) return;
  PauseImpl(true);
  mState = kPaused;
}

void StreamReceiver::StartSend(int at) {
  unsigned char* data = mRing + at;
  int first = std::min(kBlockSize, mRingSize - at);
  if (first == kBlockSize) {
    StartSendImpl(data, kBlockSize, mNextBlock);
  } else {
    StartSendImpl(data, mRing, first, kBlockSize - first, mNextBlock);
  }
  // Counted at the start, but the ring bytes stay pending until the send is done, so WriteData
  // cannot overwrite them meanwhile.
  mBlocksSent++;
  mSendWanted = false;
  mSending = true;
  mNextBlock = (mNextBlock + 1) % mNumBlocks;
}

void StreamReceiver::Poll() {
  ReadPosition();
  PollInStep(PlayedBlock());
}

void StreamReceiver::ReadPosition() {
  mRestarted = false;
  if (mState != kPlaying && mState != kPaused) return;
  int cursor = GetPlayCursor();
  if (cursor < 0 || cursor / kBlockSize > mNumBlocks) {
    cursor = GetPlayCursor();
    if (cursor < 0 || cursor / kBlockSize > mNumBlocks) {
      Stop();
      Play();
      mRestarted = true;
      return;
    }
  }
  mPlayCursor = cursor;
  int64_t known = VoiceBytesPlayed();
  if (known >= 0) {
    mPlayed = known;
  } else {
    // A cursor that moved back means a new lap, so this needs a poll at least once a lap. With 4
    // blocks, one lap and cursor 100 give 4 * kBlockSize + 100.
    if (cursor < mLastCursor) mLaps++;
    mPlayed = mLaps * int64_t(mNumBlocks) * kBlockSize + cursor;
  }
  mLastCursor = cursor;
}

void StreamReceiver::PollInStep(int64_t slowestBlock) {
  if (mRestarted) return;
  if (mState == kPlaying || mState == kPaused) {
    int64_t own = PlayedBlock();
    if (mState == kPlaying && !mEndOfData && mBlocksSent <= own) {
      // Counts each unsent block once: with 10 sent and block 12 playing, 10 to 12 add 3; at block
      // 13 only 1 more is added.
      int64_t from = std::max(mBlocksSent, mStaleThrough + 1);
      if (own >= from) mStale += int(own - from + 1);
      mStaleThrough = std::max(mStaleThrough, own);
    }
    // Dropping goes by the slowest voice, so one that runs ahead does not skip data the others
    // still play.
    int64_t block = std::min(own, slowestBlock);
    while (!mSending && !mEndOfData && mBlocksSent <= block && mPendingBytes >= kBlockSize) DropBlock();
    if (!mSlip) {
      // The block being played must not be overwritten: with 8 blocks and block 12 playing, 13 to
      // 19 may go, but 20 would land in the slot of 12.
      if (mBlocksSent > block && mBlocksSent < block + mNumBlocks) mSendWanted = true;
    } else if (mBlocksSent > block && mBlocksSent <= block + mNumBlocks / 2) {
      mSendWanted = true;
    }
  } else if (mState == kPriming) {
    mSendWanted = true;
  }

  if (mSendWanted && mState != kPriming && mFreeBytes > 0) mStarved = true;
  if (mSendWanted && !mSending) {
    if (mPendingBytes >= kBlockSize) {
      StartSend(mSendPos);
    } else if (mEndOfData && mFreeBytes == 0) {
      // Past the data the ring holds silence throughout.
      StartSend(mPendingBytes > 0 ? mSendPos : 0);
    }
  }

  if (mSending && SendDoneImpl()) {
    mSending = false;
    mStarved = false;
    // The index is back at 0 once every block has been sent. A send lasting several polls sets
    // mSendWanted again, which would otherwise overwrite block 0 before playing starts.
    if (mState == kPriming && mNextBlock == 0) {
      mState = kPrimed;
      mSendWanted = false;
    }
    mPendingBytes = std::max(mPendingBytes - kBlockSize, 0);
    mFreeBytes += kBlockSize;
    mSendPos = (mSendPos + kBlockSize) % mRingSize;
    if (mEndOfData) {
      // The ring was full, so the space just freed is the block just sent; it is zeroed so that
      // old sound cannot repeat.
      ClearAtEndData();
      mFreeBytes = 0;
      mBlocksSinceEnd++;
    }
  }
}

bool StreamReceiver::WantsBlock(int64_t slowestBlock) const {
  if (mState == kPriming) return true;
  if (mEndOfData || (mState != kPlaying && mState != kPaused)) return false;
  int64_t block = std::min(PlayedBlock(), slowestBlock);
  if (mSlip) return mBlocksSent > block && mBlocksSent <= block + mNumBlocks / 2;
  return mBlocksSent > block && mBlocksSent < block + mNumBlocks;
}

int StreamReceiver::GetBytesPlayed() const {
  if (mState == kPriming) return 0;
  return int(mPlayed);
}

// Needs a whole pending block and no send under way. mNextBlock moves too, so later blocks keep
// their places in voice memory.
void StreamReceiver::DropBlock() {
  mPendingBytes -= kBlockSize;
  mFreeBytes += kBlockSize;
  mSendPos = (mSendPos + kBlockSize) % mRingSize;
  mNextBlock = (mNextBlock + 1) % mNumBlocks;
  mBlocksSent++;
  mDropped++;
}

int StreamReceiver::TakeDroppedBlocks() {
  int n = mDropped;
  mDropped = 0;
  return n;
}

int StreamReceiver::TakeStaleBlocks() {
  int n = mStale;
  mStale = 0;
  return n;
}

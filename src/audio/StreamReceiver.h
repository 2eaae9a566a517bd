// StreamReceiver: keeps one voice fed with the decoded 16-bit samples of one stream channel:
// a ring of decoded bytes copied block by block into the voice's looping sample memory just
// behind where it plays, the bytes it has played (the stream clock's base), silence after the
// end of the data, and the channel's voice settings. The platform's voices and copy are the
// derived class's.
//
// The voice memory is a whole, even number of blocks. Priming fills every block once before the
// voice starts; while playing, the block the voice has just left is refilled, so the voice
// always finds the data of its next lap ahead of it. A slip receiver's audible voice reads the
// same memory at an offset, so it keeps the filled region centred on the play position instead:
// it refills only the block half a memory away from the cursor.
//
// Blocks are counted from the start, and the voice's position too, laps and all: block k of the
// data always goes to memory block k mod the memory's blocks, and only while the voice has not
// reached it. A block the voice has reached already (the decoder fell behind, or nobody polled
// for longer than the memory lasts) would be heard a lap late, out of step with the stream's
// other channels and its clock: it is dropped instead. A stream decides for all its channels at
// once from its slowest voice, so that every channel drops the same blocks; a voice that runs into
// a block before its data has come plays stale data there, which counts as a dropout too.
#pragma once

#include <cstdint>

#include "audio/SynthTypes.h"

class ADSR;
class FxSend;

class StreamReceiver {
 public:
  static constexpr int kRingSize = 32768;
  static constexpr int kBlockSize = 16384;

  enum State { kPriming = 0, kPrimed = 1, kPlaying = 2, kPaused = 3 };

  typedef StreamReceiver* (*Factory)(int blocks, int sampleRate, bool slip, int channel, bool fineResampling);
  // Through the platform's factory; null when none is installed.
  static StreamReceiver* New(int blocks, int sampleRate, bool slip, int channel, bool fineResampling);
  static Factory sFactory;

  StreamReceiver(int blocks, bool slip);
  virtual ~StreamReceiver() {}
  StreamReceiver(const StreamReceiver&) = delete;
  StreamReceiver& operator=(const StreamReceiver&) = delete;

  // Linear 0 to 1.
  virtual void SetVolume(float ratio) = 0;
  virtual void SetPan(float pan) = 0;
  virtual void SetSpeed(float speed) = 0;
  virtual void SetADSR(const ADSR& env) {}
  virtual void SetFXCore(FXCore core) {}
  virtual FXCore GetFXCore() { return kFXCoreNone; }
  virtual void SetFX(bool on) {}
  virtual bool GetFX() { return false; }
  virtual void SetPitchShift(bool on) {}
  // The block-sending step, once per stream poll, from the voice's own position.
  virtual void Poll();
  // The same for a stream's channels in step: every voice's position read at one moment
  // (ReadPosition, for all of them under the audio lock), then each receiver sends and drops by the
  // slowest voice's block (PlayedBlock's least), so every channel keeps or drops the same data.
  void ReadPosition();
  int64_t PlayedBlock() const { return mPlayed / kBlockSize; }
  void PollInStep(int64_t slowestBlock);
  // After PollInStep: the voice memory has room for another block by that block, or is priming.
  bool WantsBlock(int64_t slowestBlock) const;
  virtual void SetSlipOffset(float ms) = 0;
  virtual void SlipStop() = 0;
  virtual void SetSlipSpeed(float speed) = 0;
  virtual float GetSlipOffset() = 0;
  virtual void SetFXSend(FxSend* send) {}

  int BytesWriteable() const { return mFreeBytes; }
  // Never more than BytesWriteable.
  void WriteData(const void* data, int bytes);
  bool Ready() const { return mState != kPriming; }
  // From paused resumes, otherwise starts the voice.
  void Play();
  // Only while playing.
  void Stop();
  // Once: the rest of the ring becomes silence and stays full.
  void EndData();
  // Bytes the voice has played since it started; 0 while priming.
  int GetBytesPlayed() const;

  State GetState() const { return State(mState); }
  int NumBlocks() const { return mNumBlocks; }
  int BlocksSent() const { return int(mBlocksSent); }
  int BlocksSentSinceEndData() const { return mBlocksSinceEnd; }
  // A send was wanted while the ring still had room: the decoder is behind.
  bool Starved() const { return mStarved; }
  // Blocks dropped since the last call, too late for the voice.
  int TakeDroppedBlocks();
  // Blocks the voice entered before their data had come, since the last call: it played what its
  // memory held a lap before there (dropped blocks among them).
  int TakeStaleBlocks();
  // The voice has reached a block whose data has not come yet.
  bool Behind() const { return mState == kPlaying && !mEndOfData && mBlocksSent <= mPlayed / kBlockSize; }

 protected:
  virtual void memsetToZero(unsigned char* memory, unsigned bytes);
  virtual void PauseImpl(bool pause) = 0;
  // Starts the voice from the start of its memory.
  virtual void PlayImpl() = 0;
  // Bytes from the start of the voice memory.
  virtual int GetPlayCursor() = 0;
  // Bytes the voice has played since it started, laps and all; -1 when the platform cannot
  // tell, and the laps are counted from the cursor coming round.
  virtual int64_t VoiceBytesPlayed() { return -1; }
  virtual void StartSendImpl(unsigned char* data, int bytes, int block) = 0;
  // A block in two pieces, copied one after the other.
  virtual void StartSendImpl(unsigned char* first, unsigned char* second, int firstBytes, int secondBytes,
                             int block) = 0;
  // True once the copy begun by StartSendImpl is complete and the voice knows of it.
  virtual bool SendDoneImpl() = 0;

 private:
  void ClearAtEndData();
  void StartSend(int at);
  void DropBlock();

  bool mSlip;
  unsigned char mRing[kRingSize];
  int mNumBlocks;
  int mRingSize;
  int mWritePos;
  int mSendPos;
  int mFreeBytes;
  int mPendingBytes;
  int mState;
  int mNextBlock;
  bool mSendWanted;
  bool mSending;
  int64_t mBlocksSent;  // from the start: the next block sent is this block of the data
  int mDropped;
  int64_t mPlayed;      // the voice's bytes, laps and all
  int64_t mLaps;
  bool mRestarted = false;   // by this poll's ReadPosition
  int mStale = 0;
  int64_t mStaleThrough = -1;  // the last block counted stale
  int mLastCursor;
  bool mStarved;
  bool mEndOfData;
  int mBlocksSinceEnd;
  int mPlayCursor;
};

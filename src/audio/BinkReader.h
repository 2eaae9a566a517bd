// BinkReader: decodes the audio tracks of a Bink file for a stream, one mono track per channel,
// through the video kit reading the stream's own file; within a byte budget per poll, with
// seeking by the kit's frames; and the counters the platform reads on disc errors.
#pragma once

#include <cstdint>

#include "audio/StreamReader.h"
#include "platform/Timer.h"
#include "sdk/bink/Bink.h"

class File;
class StandardStream;

class BinkReader : public StreamReader {
 public:
  enum State { kOpened = 1, kTracksOpened = 2, kDecoding = 3, kDone = 4, kFailed = 5 };

  BinkReader(File* file, StandardStream* stream);
  ~BinkReader() override;

  void Poll(float budgetMs) override;
  void Seek(int sample) override;
  void EnableReads(bool on) override {}
  bool Done() override { return mState == kDone; }
  bool Fail() override { return mState == kFailed; }
  void Init() override;
  // To the end of the last frame's audio.
  float LengthMs() const override;

  // The bytes of track data this poll may fetch, before the host's catch-up (the console's
  // figures: larger at 32 kHz when frames come more slowly).
  int FrameBudget() const;
  // The kit's handle, null when the file could not be opened.
  HBINK Handle() const { return mBink; }
  State GetState() const { return State(mState); }
  int PendingFrames() const { return mPending; }
  // Track data fetched in the last poll, and what that poll was allowed.
  int LastPollBytes() const { return mPollBytes; }
  int LastPollBudget() const { return mPollBudget; }

  // The UI's low-frame-rate mode (the UI manager sets it): decode more per poll.
  static void SetLowFrameRate(bool on) { sLowFrameRate = on; }
  static bool LowFrameRate() { return sLowFrameRate; }

  static int mPlaying;                 // readers in existence
  static bool mSendDiskEjectMessage;   // a disc error began while a reader existed
  // The heap of the track buffers.
  static int sHeap;

 private:
  void OpenTracks();
  void Decode();
  // The pending frames offered to the stream.
  void Offer();
  void Failed(const char* why);

  File* mFile;
  StandardStream* mStream;
  HBINK mBink;
  int mNumTracks;
  HBINKTRACK mTracks[BINK_MAX_TRACKS];
  unsigned char* mBuffers[BINK_MAX_TRACKS];
  unsigned char* mReadPtrs[BINK_MAX_TRACKS];
  uint8_t mFetched;
  int mPending;
  int mCurrentSample;
  int mSamplesToSkip;
  int mState;
  int mHeap;
  uint32_t mFetchedBytes;  // the least any track of the frame gave
  bool mAtEnd;             // the last frame is fetched
  bool mAdvance;           // a complete frame waits to move on to the next
  Timer mPollTimer;
  bool mTimed;
  int mPollBytes;
  int mPollBudget;

  static bool sLowFrameRate;
};

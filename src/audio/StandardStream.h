// StandardStream: the stream that plays: a file, the decoder for its format and one receiver
// per channel (real channels, then virtual copies), polled once per synth poll; per-channel
// levels, pans, envelopes and effect settings, speed, jumps (loops), and the stream clock.
//
// The clock. Between polls it runs smoothly on real time at the stream's speed; each poll it is
// compared with the position the first voice has actually played, in quanta of one mixer block
// (16/3 ms). Within the quantum that starts at the played position it is left alone; behind, it
// is pulled a tenth of the way per poll, or set outright when a quantum or more behind; more
// than a quantum ahead, it is pulled back the same way. So it never steps backwards for
// ordinary jitter and never drifts from what is heard. On the pump output the clock runs on the
// frames mixed, not on real time, so a pumped song's times are the same however fast the machine.
//
// The feeder. Where the mix runs on its own thread (a device, or a paced output), a thread of the
// stream's own feeds every playing stream a few times a mixer block's worth, so that the main
// thread's drawing or a stall of it, however long, cannot starve the voices. The stream's decoder
// and receivers are the feeder's and the main thread's alike, under one lock; the clock, levels
// and notices stay the main thread's. On the pump the main thread mixes, and feeds, alone.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/ADSR.h"
#include "audio/Faders.h"
#include "audio/MixClock.h"
#include "audio/Stream.h"
#include "audio/SynthPollable.h"
#include "platform/Timer.h"
#include "script/ObjPtr.h"
#include "util/String.h"
#include "util/Symbol.h"

class File;
class FxSend;
class StreamReader;
class StreamReceiver;

class StandardStream : public Stream, public SynthPollable {
 public:
  enum State { kWaitingFormat = 0, kFilling = 1, kReady = 2, kPlaying = 3, kStopped = 5, kFinished = 6 };
  static constexpr int kMaxChannels = 32;
  static constexpr int kTmpBufSize = 2048;

  struct ChannelParams {
    ChannelParams();
    float mPan;
    float mSlipSpeed;
    bool mSlipEnabled;
    ADSR mADSR;
    // "_parent" carries the stream's overall level, "_default" the channel's own volume.
    FaderGroup mFaders;
    ObjPtr<FxSend> mFXSend;
    FXCore mFXCore;
    // The receiver restores the pitch of its slowed voice (a pitch-shift send away from 1).
    bool mPitchShifted = false;
  };

  // Owns the file. A buffer length of 0 takes "synth" "stream_buf_size".
  StandardStream(File* file, float startMs, float bufferSecs, Symbol format, bool fineResampling);
  ~StandardStream() override;

  // From the decoder: the file's channels and rate.
  virtual void InitInfo(int channels, int sampleRate, bool floatSamples);
  // Offers frames of every real channel (16-bit, or float when reported so) starting at file
  // frame start (negative: where the last hand-over ended); returns how many were taken.
  virtual int ConsumeData(void** buffers, int frames, int start);
  int MsToSamp(float ms) const { return int(float(mSampleRate) * ms / 1000.0f); }

  using Stream::SetVolume;
  bool Fail() override;
  bool IsReady() override { return mState == kReady || mState == kPlaying || mState == kStopped; }
  bool IsFinished() override { return mState == kFinished; }
  int GetNumChannels() override { return int(mReceivers.size()); }
  int GetNumChanParams() override { return int(mChanParams.size()); }
  void Play() override;
  void Stop() override;
  bool IsPlaying() override { return mState == kPlaying; }
  bool IsPaused() override { return mState == kStopped; }
  void Resync(float ms) override;
  void EnableReads(bool enable) override;
  float GetTime() override;
  float GetDataEndTime() override;
  // The decoder's length of the whole file (0 without one).
  float GetFileLength() override;
  void SetVolume(int chan, float db) override;
  float GetVolume(int chan) override;
  void SetPan(int chan, float pan) override;
  float GetPan(int chan) override;
  void SetFX(int chan, bool on) override;
  bool GetFX(int chan) override;
  void SetFXCore(int chan, FXCore core) override;
  FXCore GetFXCore(int chan) override;
  void SetFXSend(int chan, FxSend* send) override;
  void SetADSR(int chan, const ADSR& env) override;
  void SetSpeed(float speed) override;
  float GetSpeed() override { return mSpeed; }
  void SetJump(float from, float to, const char* file) override;
  void ClearJump() override { mJumpFrom = 0.0f; }
  void EnableSlipStreaming(int chan) override;
  void SetSlipOffset(int chan, float ms) override;
  void SlipStop(int chan) override;
  float GetSlipOffset(int chan) override;
  void SetSlipSpeed(int chan, float speed) override;
  FaderGroup* ChannelFaders(int chan) override;
  void AddVirtualChannels(int count) override;
  void RemapChannel(int from, int to) override;

  const char* GetSoundDisplayName() override;
  void SynthPoll() override;
  // The feeder thread, from the synth's start to its end; none on the pump output.
  static void StartFeeder();
  static void StopFeeder();
  static bool FeederRunning();

  State GetState() const { return State(mState); }
  StreamReader* Decoder() const { return mDecoder; }
  StreamReceiver* Receiver(int chan) const;
  int SampleRate() const { return mSampleRate; }
  int CurrentSample() const { return mCurrentSample; }

 private:
  static std::vector<StandardStream*>& Live();
  // Held by the feeder over a feed, by the main thread over what touches the decoder or the
  // receivers.
  static std::recursive_mutex& FeedLock();
  static void FeederLoop();
  // The blocks of voice memory that hold secs at the rate: a whole, even number.
  static int VoiceBlocks(float secs, int sampleRate);
  // The data's part of a poll: the decoder polled, the voices fed in step, a dropout counted.
  void Feed(float budgetMs, bool inFeeder = false);
  // The jump's point has been reached (or, for a jump at the end, the data has ended).
  bool JumpDue() const;
  // The main thread's: a dropout told once the data has caught up.
  void TellDropouts();
  void Setup(float startMs, float bufferSecs, bool restart);
  // Every receiver primed; tells them the data has ended when the decoder is done and nothing
  // loops, or has failed: what follows the damage is silence.
  bool StuffChannels();
  void DoJump();
  void UpdateTime();
  void UpdateVolumes();
  // Each receiver whose channel goes through a pitch-shift send shifts its voice back to the
  // song's own pitch while the send's ratio is away from 1.
  void UpdatePitchShifts();
  void UpdateSpeed(int chan);
  void DeleteReceivers();
  // The channel's parameters, or null with a notice.
  ChannelParams* Params(int chan, const char* what);
  // The channel's receiver, or null (quietly before the receivers exist).
  StreamReceiver* ReceiverFor(int chan, const char* what);

  int mState;
  File* mFile;
  StreamReader* mDecoder;
  std::vector<StreamReceiver*> mReceivers;
  int mSampleRate;
  float mBufSecs;
  // The configuration's usual buffer ("synth" "stream_buf_size"), which makes a stream ready.
  float mUsualBufSecs = 1.0f;
  float mSeekStart;
  float mTimeBase;
  float mCurrentTime;
  MixClock mClock;  // the run between polls
  bool mFineResampling;
  std::vector<ChannelParams*> mChanParams;
  float mJumpFrom;
  float mJumpTo;
  String mJumpFile;
  int mCurrentSample;
  int64_t mSamplesTaken = 0;  // every channel's, since the start or the last resync
  float mSpeed;
  Timer mPollTimer;
  float mThrottle;
  Symbol mFormat;
  bool mFloatSamples;
  int mNumVirtual;
  std::vector<void*> mVirtualBufs;
  std::vector<std::pair<int, int>> mChanCopies;
  int mNumReal;          // the file's channels among the receivers
  int mReadyBlocks = 0;  // primed in every receiver, the stream is ready
  bool mCannotPlay;  // no receivers could be made, or a later file does not fit them
  int mDroppedBlocks = 0;  // of the dropout under way
  bool mDataCaughtUp = true;  // the last feed lost nothing and no voice is behind
  FaderGroup mSpareFaders;  // what a channel that does not exist is given
  String mDisplayName;
};

// Voice: one console hardware voice playing a block of sample memory through the voice library
// (sdk/ax) and its mixer channel (sdk/mix), for sample instances, stream receivers and the
// microphone monitor; and the table of live voices that the audio-frame callback polls.
#pragma once

#include <atomic>
#include <cstddef>

#include "audio/SampleData.h"
#include "audio/SynthTypes.h"
#include "audio/console/EnvelopeWii.h"

class ADSR;
class PitchShiftEffect;
struct AXVPB;

// Threads. The audio-frame callback (Voice::PollAll) runs on the mixer's side with interrupts
// disabled, which on this host is the audio lock. Every operation below that touches what the
// callback reads (the state, levels, pan, effect routing, envelope, the table) runs with
// interrupts disabled too, so the callback always finds a voice as one whole call left it. The
// table changes only on the main thread (a take-over happens inside an acquisition made there).
// The state is the one field the callback writes that the main thread reads without disabling
// interrupts, so it is atomic.
class Voice {
 public:
  enum State { kReady = 1, kPlaying = 2, kPaused = 3, kStopping = 4, kFinished = 5 };
  static constexpr int kNumVoices = 96;
  static constexpr int kPriority = 15;
  static constexpr int kMinBuffer = 16384;

  // Takes a hardware voice (none when all are busy: the voice then stays silent and every
  // operation that needs one does nothing) and enters it in the table. A voice that does not
  // play in place copies the source into a buffer of its own (heap "main" or "fast").
  Voice(const void* data, int bytes, bool inPlace, bool mainHeap, bool fineResampling);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  void SetFormat(SampleData::Format format) { mFormat = format; }
  void SetStartSamp(int samples) { mStartByte = SampToByte(samples, false); }
  // Rounded toward zero to an even byte.
  void SetStartByte(int bytes) { mStartByte = bytes / 2 * 2; }
  // A negative count means no loop.
  void SetLoopSamp(int samples) { mLoopByte = samples < 0 ? -1 : SampToByte(samples, false); }
  // The last sample a looping PCM16 voice plays before it goes back to its loop; negative: the
  // end of the source.
  void SetLoopEndSamp(int samples) { mLoopEndByte = samples < 0 ? -1 : SampToByte(samples, false); }
  int SampToByte(int samples, bool roundUp) const;

  // Init, then Start.
  void Play();
  // Programs the hardware voice's addresses, decoder and channel from the format.
  void Init();
  void Start();
  // Only while playing or paused.
  void Pause(bool pause);
  // Halts the hardware voice at once; the release is not heard.
  void Stop(bool force = false);
  bool IsPlaying() const;
  bool IsPaused() const { return mState == kPaused; }
  // The play position in the source (meaningful for PCM16).
  const void* GetAddr() const;
  // Samples read since the voice was programmed, laps and all; 0 before it plays.
  int64_t SamplesPlayed() const;

  // 0 to 1, kept in tenths of a decibel.
  void SetVolume(float ratio);
  // -1 left, 0 centre, 1 right, on round a circle of 8 (4 is behind).
  void SetPan(float pan);
  void SetFX(bool on);
  void SetFXCore(FXCore core);
  void SetADSR(const ADSR& env);
  void SetSpeed(float speed);
  void SetSampleRate(int rate);
  // Copies bytes of the source at offset into the voice's own buffer.
  void SyncBuffer(int offset, int bytes);
  void SetPitchShift(bool on);

  // The audio-frame work of one voice: end detection, the envelope, the mixer channel.
  void Poll();
  // The main thread's pitch-shift work, within the frame's budget.
  void PollPitchShift();
  // The hardware voice was taken back: the voice goes on silently without one.
  void ReleaseVoice();

  // The audio-frame callback: every voice of the table in order, then the mixer's update.
  static void PollAll();
  // Once per game frame on the main thread.
  static void SynthPollAll();
  // Empties the table (the synth's start-up).
  static void ClearTable();
  static Voice* InTable(int index);

  State GetState() const { return mState.load(std::memory_order_relaxed); }
  bool HasHardwareVoice() const { return mHardware != nullptr; }
  int HardwareIndex() const;
  // The mixer's units: tenths of a decibel, pan 0 (left) to 127 (right).
  float GetVolume() const { return mVolume; }
  float GetMixerPan() const { return mPan; }
  float GetSpeed() const { return mSpeed; }
  int GetSampleRate() const { return mSampleRate; }
  FXCore GetFXCore() const { return mFXCore; }
  const PitchShiftEffect* GetPitchShift() const { return mPitchShift; }
  // The memory the hardware voice plays: the source itself in place, else the voice's copy.
  const unsigned char* GetBuffer() const { return mBuffer; }
  int GetBufferSize() const { return mBufferSize; }

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  void UpdateEnv();
  void UpdateMix();
  static void TakeOver(AXVPB* voice);

  std::atomic<State> mState;
  AXVPB* mHardware;
  unsigned char* mBuffer;
  int mBufferSize;
  unsigned char* mWriteEnd;
  const unsigned char* mSource;
  int mSourceSize;
  int mStartByte;
  int mLoopByte;
  int mLoopEndByte;
  int mSampleRate;
  float mSpeed;
  bool mMixDirty;
  float mVolume;
  float mPan;
  FXCore mFXCore;
  bool mFXOn;
  bool mInPlace;
  PitchShiftEffect* mPitchShift;
  float mPitchRatio;
  unsigned char* mPitchCursor;
  SampleData::Format mFormat;
  EnvelopeWii mEnvelope;
  bool mFirstPitchPoll;
  bool mFineResampling;
  bool mProgrammed;  // Init found data it can play
};

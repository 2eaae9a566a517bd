// Voice: acquisition and the table, programming the hardware voice, the mixer channel's levels
// and pan, the audio-frame poll, and the main thread's pitch shift.
#include "audio/console/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/ADSR.h"
#include "audio/console/HeapScope.h"
#include "audio/MixClock.h"
#include "audio/console/PitchShiftEffect.h"
#include "math/Decibel.h"
#include "platform/Timer.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/os/OSCache.h"
#include "sdk/os/OSInterrupt.h"
#include "util/MemMgr.h"

namespace {
Voice* gTable[Voice::kNumVoices];
// Set once the frame's pitch shifting has taken its budget; later voices wait a frame. On the pump
// the machine's speed must not change the mix, so every voice shifts its block every frame.
bool gPitchBudgetSpent = false;

constexpr int kPitchBlockBytes = 2048;
constexpr int kPitchBlockSamples = kPitchBlockBytes / 2;
// Shifted samples go this far behind the block they came from.
constexpr int kPitchLagBytes = 6144;
constexpr float kPitchBudgetMs = 2.0f;
// Ratios this close to 1 are taken as 1: no shift at all.
constexpr float kPitchUnity = 0.002f;
// The envelope is read one audio frame ahead.
constexpr float kEnvLookaheadMs = 3.0f;
constexpr int kSilent = -960;

class InterruptsOff {
 public:
  InterruptsOff() : mLevel(OSDisableInterrupts()) {}
  ~InterruptsOff() { OSRestoreInterrupts(mLevel); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool mLevel;
};

// The engine's pan (-1 left to 1 right, periodic in 8, 4 behind) as the mixer's 0 to 127: beyond
// the edges it holds the edge up to 3, then swings back to the centre at 4.
float MixerPan(float pan) {
  float t = std::fmod(pan + 4.0f, 8.0f);
  if (t < 0) t += 8.0f;
  t -= 4.0f;
  if (t < -3.0f) {
    t = -4.0f - t;
  } else if (t < -1.0f) {
    t = -1.0f;
  } else if (t > 3.0f) {
    t = 4.0f - t;
  } else if (t > 1.0f) {
    t = 1.0f;
  }
  return 63.5f * (1.0f + t);
}

uint32_t FixedRatio(float ratio) {
  return uint32_t(std::clamp(double(ratio), 0.0, 65535.0) * 65536.0);
}
}  // namespace

// ---- Life and the table -----------------------------------------------------------------------

Voice::Voice(const void* data, int bytes, bool inPlace, bool mainHeap, bool fineResampling)
    : mState(kReady),
      mHardware(nullptr),
      mBuffer(nullptr),
      mBufferSize(0),
      mWriteEnd(nullptr),
      mSource(static_cast<const unsigned char*>(data)),
      mSourceSize(data ? std::max(bytes, 0) : 0),
      mStartByte(-1),
      mLoopByte(-1),
      mLoopEndByte(-1),
      mSampleRate(48000),
      mSpeed(1.0f),
      mMixDirty(true),
      mVolume(0.0f),
      mPan(0.0f),
      mFXCore(kFXCoreNone),
      mFXOn(false),
      mInPlace(inPlace),
      mPitchShift(nullptr),
      mPitchRatio(1.0f),
      mPitchCursor(nullptr),
      mFormat(SampleData::kFormatPCM16),
      mFirstPitchPoll(true),
      mFineResampling(fineResampling),
      mProgrammed(false) {
  {
    InterruptsOff off;
    mHardware = AXAcquireVoice(kPriority, TakeOver);
    if (!mHardware) return;
    gTable[mHardware->mIndex] = this;
  }
  // Allocated outside the disabled region: the heaps' lock is never taken inside the audio one.
  if (inPlace) {
    mBuffer = const_cast<unsigned char*>(mSource);
    mBufferSize = mSourceSize;
  } else {
    int size = std::max(mSourceSize, kMinBuffer);
    HeapScope heap(mainHeap ? nullptr : "fast");
    mBuffer = static_cast<unsigned char*>(MemAlloc(size, 32));
    mBufferSize = mBuffer ? size : 0;
  }
  SyncBuffer(0, mSourceSize);
}

Voice::~Voice() {
  delete mPitchShift;
  {
    InterruptsOff off;
    if (mHardware) {
      if (gTable[mHardware->mIndex] == this) gTable[mHardware->mIndex] = nullptr;
      MIXReleaseChannel(mHardware);
      AXFreeVoice(mHardware);
      mHardware = nullptr;
    }
  }
  // The mixer no longer reads it.
  if (!mInPlace && mBuffer) MemFree(mBuffer);
}

void Voice::ReleaseVoice() {
  InterruptsOff off;
  if (!mHardware) return;
  if (gTable[mHardware->mIndex] == this) gTable[mHardware->mIndex] = nullptr;
  MIXReleaseChannel(mHardware);
  mHardware = nullptr;
}

void Voice::TakeOver(AXVPB* voice) {
  if (voice && voice->mIndex >= 0 && voice->mIndex < kNumVoices) {
    if (Voice* v = gTable[voice->mIndex]) v->ReleaseVoice();
  }
}

void Voice::ClearTable() {
  InterruptsOff off;
  std::fill(std::begin(gTable), std::end(gTable), nullptr);
}

Voice* Voice::InTable(int index) { return index >= 0 && index < kNumVoices ? gTable[index] : nullptr; }

int Voice::HardwareIndex() const { return mHardware ? mHardware->mIndex : -1; }

void* Voice::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

void Voice::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

// ---- Programming ------------------------------------------------------------------------------

int Voice::SampToByte(int samples, bool roundUp) const {
  if (roundUp) samples++;
  if (mFormat == SampleData::kFormatPCM16) return samples * 2;
  if (mFormat == SampleData::kFormatDSPADPCM) return samples / 2;
  return 0;
}

void Voice::Play() {
  Init();
  Start();
}

// PCM16 loops from the loop sample (the console went back to the start of the buffer, which
// plays an instrument's attack again on every lap) up to the loop end when one is set.
void Voice::Init() {
  if (!mHardware) return;
  InterruptsOff off;
  AXPBADDR addr;
  bool loop = mLoopByte >= 0;
  addr.mLoopFlag = loop ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF;
  if (mFormat == SampleData::kFormatPCM16) {
    if (mSourceSize < 2) return;
    uint32_t last = uint32_t(mSourceSize / 2 - 1);
    addr.mFormat = AX_PB_FORMAT_PCM16;
    addr.mMemory = mBuffer;
    addr.mMemoryBytes = uint32_t(std::min(mBufferSize, mSourceSize));
    addr.mLoopAddress = loop ? std::min(uint32_t(mLoopByte / 2), last) : 0;
    addr.mEndAddress = loop && mLoopEndByte >= 0 ? std::clamp(uint32_t(mLoopEndByte / 2), addr.mLoopAddress, last) : last;
    addr.mCurrentAddress = std::min(uint32_t(std::max(mStartByte, 0) / 2), last);
  } else if (mFormat == SampleData::kFormatDSPADPCM) {
    int dataBytes = std::min(mBufferSize, mSourceSize) - DspAdpcmHeader::kBytes;
    if (dataBytes <= 0) return;
    DspAdpcmHeader h(mBuffer);
    if (h.Damage(dataBytes)) return;  // refused when the sample loaded; never programmed
    addr.mFormat = AX_PB_FORMAT_ADPCM;
    addr.mMemory = mBuffer + DspAdpcmHeader::kBytes;
    addr.mMemoryBytes = uint32_t(dataBytes);
    addr.mLoopAddress = h.mLoopStart;
    addr.mEndAddress = h.mEndAddr;
    addr.mCurrentAddress = h.mCurAddr;
    AXPBADPCM adpcm;
    std::copy(std::begin(h.mCoefs), std::end(h.mCoefs), adpcm.mCoefs);
    adpcm.mGain = h.mGain;
    adpcm.mPredScale = h.mPredScale;
    adpcm.mYn1 = h.mYn1;
    adpcm.mYn2 = h.mYn2;
    AXSetVoiceAdpcm(mHardware, &adpcm);
    if (loop) {
      AXPBADPCMLOOP l;
      l.mLoopPredScale = h.mLoopPredScale;
      l.mLoopYn1 = h.mLoopYn1;
      l.mLoopYn2 = h.mLoopYn2;
      AXSetVoiceAdpcmLoop(mHardware, &l);
    }
  } else {
    return;
  }
  AXSetVoiceType(mHardware, AX_PB_TYPE_NORMAL);
  AXSetVoiceAddr(mHardware, &addr);
  MIXInitChannel(mHardware, 0, kSilent, kSilent, kSilent, kSilent, mPan, 127, kSilent);
  mProgrammed = true;
  SetFX(mFXOn);
}

// A voice left unprogrammed (no data it can play) is never run, so it ends at once.
void Voice::Start() {
  if (!mHardware) return;
  InterruptsOff off;
  if (!mProgrammed) {
    mState = kFinished;
    return;
  }
  AXSetVoiceState(mHardware, AX_PB_STATE_RUN);
  mState = kPlaying;
  mEnvelope.StartAttack();
  UpdateEnv();
  mMixDirty = true;
}

void Voice::Pause(bool pause) {
  if (!mHardware || (mState != kPlaying && mState != kPaused)) return;
  InterruptsOff off;
  if (pause) {
    AXSetVoiceState(mHardware, AX_PB_STATE_STOP);
    mState = kPaused;
    mEnvelope.Pause();
  } else {
    AXSetVoiceState(mHardware, AX_PB_STATE_RUN);
    mState = kPlaying;
    mEnvelope.Resume();
  }
}

void Voice::Stop(bool) {
  if (mState == kReady || mState == kStopping || !mHardware) return;
  InterruptsOff off;
  AXSetVoiceState(mHardware, AX_PB_STATE_STOP);
  mState = kStopping;
  mEnvelope.StartRelease();
}

bool Voice::IsPlaying() const {
  if (!mHardware) return false;
  if (mState == kPaused) return true;
  return AXGetVoiceState(mHardware) == AX_PB_STATE_RUN;
}

int64_t Voice::SamplesPlayed() const {
  if (mState == kReady || !mHardware) return 0;
  return int64_t(AXHostGetVoicePlayed(mHardware));
}

const void* Voice::GetAddr() const {
  if (mState == kReady || !mHardware) return mSource + std::max(mStartByte, 0);
  uint32_t cur = AXGetVoiceCurrentAddr(mHardware);
  int64_t offset = 0;
  if (mFormat == SampleData::kFormatPCM16) {
    offset = int64_t(cur) * 2;
  } else if (mFormat == SampleData::kFormatDSPADPCM) {
    offset = DspAdpcmHeader::kBytes + int64_t(cur / 2);
  }
  if (offset > mSourceSize) offset = std::max(mSourceSize - 2, 0);
  return mSource + offset;
}

// ---- Levels, pan, effects, rate -------------------------------------------------------------

void Voice::SetVolume(float ratio) {
  float volume = 10.0f * RatioToDb(std::clamp(ratio, 0.0f, 1.0f));
  InterruptsOff off;
  if (volume == mVolume) return;
  mVolume = volume;
  mMixDirty = true;
}

void Voice::SetPan(float pan) {
  float p = MixerPan(pan);
  InterruptsOff off;
  mPan = p;
  mMixDirty = true;
}

void Voice::SetFX(bool on) {
  InterruptsOff off;
  mFXOn = on;
  mMixDirty = true;
}

void Voice::SetFXCore(FXCore core) {
  InterruptsOff off;
  mFXCore = core;
  mMixDirty = true;
}

void Voice::SetADSR(const ADSR& env) {
  InterruptsOff off;
  mEnvelope.SetADSR(env);
}

void Voice::SetSpeed(float speed) {
  if (!mHardware || speed == mSpeed) return;
  mSpeed = speed;
  AXSetVoiceSrcRatio(mHardware, float(mSampleRate) * speed / float(AX_SRC_NOMINAL_RATE));
}

void Voice::SetSampleRate(int rate) {
  if (!mHardware) return;
  mSampleRate = rate;
  AXPBSRC src;
  src.mRatio = FixedRatio(float(rate) * mSpeed / float(AX_SRC_NOMINAL_RATE));
  InterruptsOff off;
  AXSetVoiceSrc(mHardware, &src);
  AXSetVoiceSrcType(mHardware, mFineResampling ? AX_SRC_TYPE_4TAP : AX_SRC_TYPE_LINEAR);
}

// ---- The audio frame ----------------------------------------------------------------------------

void Voice::UpdateEnv() {
  float v = mState == kPaused ? 0.0f : mEnvelope.GetValueAtOffset(kEnvLookaheadMs);
  MIXSetInput(mHardware, int(10.0f * RatioToDb(v)));
}

// The level is rounded to whole tenths: a product of ratios that makes -6 dB must not become
// -5.9 dB by a float's last bit.
void Voice::UpdateMix() {
  MIXSetFader(mHardware, int(std::lround(mVolume)));
  MIXSetPan(mHardware, mPan);
  MIXSetSpan(mHardware, 127);
  bool core = mFXCore != kFXCoreNone;
  MIXSetAuxA(mHardware, !mFXOn ? kSilent : (core ? -30 : -1));
  MIXSetAuxB(mHardware, mFXOn && core ? -1 : kSilent);
}

void Voice::Poll() {
  if (!mHardware || (mState != kPlaying && mState != kStopping)) return;
  if (AXGetVoiceState(mHardware) != AX_PB_STATE_RUN) {
    mState = kFinished;
    return;
  }
  UpdateEnv();
  if (mState == kStopping && mEnvelope.IsDone()) {
    mState = kFinished;
    return;
  }
  if (mMixDirty) {
    UpdateMix();
    mMixDirty = false;
  }
}

void Voice::PollAll() {
  for (Voice* v : gTable) {
    if (v) v->Poll();
  }
  MIXUpdateSettings();
}

// ---- Buffers and pitch shift ------------------------------------------------------------------

void Voice::SyncBuffer(int offset, int bytes) {
  if (bytes <= 0 || mInPlace || !mHardware || !mBuffer || !mSource) return;
  int limit = std::min(mSourceSize, mBufferSize);
  offset = std::clamp(offset, 0, limit);
  bytes = std::min(bytes, limit - offset);
  if (bytes <= 0) return;
  std::memcpy(mBuffer + offset, mSource + offset, size_t(bytes));
  DCFlushRange(mBuffer + offset, uint32_t(bytes));
  if (!mPitchCursor) mPitchCursor = mBuffer + offset;
  mWriteEnd = mBuffer + offset + bytes;
}

void Voice::SetPitchShift(bool on) {
  if (!mHardware) return;
  if (!on) {
    delete mPitchShift;
    mPitchShift = nullptr;
    return;
  }
  if (!mPitchShift) {
    {
      HeapScope heap("main");
      mPitchShift = new PitchShiftEffect;
    }
    mPitchShift->SetParameter(PitchShiftEffect::kSampleRate, float(mSampleRate));
    mPitchCursor = mBuffer + std::max(mStartByte, 0) / kPitchBlockBytes * kPitchBlockBytes;
  }
  mPitchRatio = mSpeed != 0.0f ? 1.0f / mSpeed : 1.0f;
  if (std::fabs(mPitchRatio - 1.0f) <= kPitchUnity) mPitchRatio = 1.0f;
  mPitchShift->SetParameter(PitchShiftEffect::kPitch, mPitchRatio);
}

void Voice::PollPitchShift() {
  if (mFirstPitchPoll) {
    mFirstPitchPoll = false;
  } else if (gPitchBudgetSpent) {
    return;
  }
  if (!mPitchShift || !mPitchCursor || !mBuffer || mPitchCursor == mWriteEnd) return;
  if (mBufferSize < kPitchLagBytes + kPitchBlockBytes) return;
  unsigned char* end = mBuffer + mBufferSize;
  if (end - mPitchCursor < kPitchBlockBytes) mPitchCursor = mBuffer;
  if (mPitchCursor < mWriteEnd && mWriteEnd - mPitchCursor < kPitchBlockBytes) return;
  ptrdiff_t at = (mPitchCursor - mBuffer) - kPitchLagBytes;
  if (at < 0) at += mBufferSize;
  unsigned char* dst = mBuffer + at;
  Timer timer;
  timer.Start();
  if (end - dst >= kPitchBlockBytes) {
    short in[kPitchBlockSamples], out[kPitchBlockSamples];
    std::memcpy(in, mPitchCursor, sizeof(in));
    // What the processor does not give keeps the voice's own samples.
    std::memcpy(out, dst, sizeof(out));
    if (mPitchShift->Process(in, kPitchBlockSamples, out, kPitchBlockSamples, 1)) {
      InterruptsOff off;
      std::memcpy(dst, out, sizeof(out));
    }
  }
  mPitchCursor += kPitchBlockBytes;
  timer.Stop();
  if (timer.Ms() > kPitchBudgetMs && !MixClock::Pumped()) gPitchBudgetSpent = true;
}

void Voice::SynthPollAll() {
  gPitchBudgetSpent = false;
  for (Voice* v : gTable) {
    if (v) v->PollPitchShift();
  }
}

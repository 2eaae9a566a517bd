// BinkSound: the ring of a movie track's samples and the looping voice that plays it.
#include "sdk/bink/BinkSound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdk/HostNotice.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/os/OSInterrupt.h"

namespace {
// A movie's sound is never taken for another voice.
constexpr uint32_t kPriority = AX_PRIORITY_NODROP;
}  // namespace

bool BinkSoundOutput::Open(uint32_t rate, BinkAllocFn alloc, BinkFreeFn free) {
  Close();
  if (!AXIsInit()) return false;
  uint32_t capacity = rate * kRingSeconds;
  uint32_t bytes = capacity * 2;
  void* ring = alloc ? alloc(bytes) : std::aligned_alloc(32, (bytes + 31) / 32 * 32);
  if (!ring) {
    HostNotice("Bink: no memory for a movie's sound (%u bytes)", bytes);
    return false;
  }
  mFree = alloc ? free : nullptr;
  mRing = static_cast<int16_t*>(ring);
  mCapacity = capacity;
  std::memset(mRing, 0, bytes);
  mVoice = AXAcquireVoice(kPriority, nullptr);
  if (!mVoice) {
    HostNotice("Bink: no voice is free for a movie's sound");
    Close();
    return false;
  }
  AXSetVoiceType(mVoice, AX_PB_TYPE_NORMAL);
  AXSetVoiceSrcType(mVoice, AX_SRC_TYPE_4TAP);
  AXSetVoiceSrcRatio(mVoice, float(rate) / float(AX_SRC_NOMINAL_RATE));
  Reset();
  ApplyLevel();
  return true;
}

void BinkSoundOutput::Close() {
  if (mVoice) {
    AXSetVoiceState(mVoice, AX_PB_STATE_STOP);
    MIXReleaseChannel(mVoice);
    AXFreeVoice(mVoice);
    mVoice = nullptr;
  }
  if (mRing) {
    // The mixer no longer reads it.
    if (mFree) mFree(mRing);
    else std::free(mRing);
    mRing = nullptr;
  }
  mCapacity = 0;
}

void BinkSoundOutput::ApplyLevel() {
  MIXInitChannel(mVoice, 0, mOn ? 0 : MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, 63.5f,
                 127, 0);
}

void BinkSoundOutput::Reset() {
  if (!mVoice) return;
  OSAudioLock lock;
  AXSetVoiceState(mVoice, AX_PB_STATE_STOP);
  std::memset(mRing, 0, size_t(mCapacity) * 2);
  AXPBADDR addr;
  addr.mFormat = AX_PB_FORMAT_PCM16;
  addr.mMemory = mRing;
  addr.mMemoryBytes = mCapacity * 2;
  AXSetVoiceAddr(mVoice, &addr);
  mWrite = mLastRead = mLead = 0;
}

void BinkSoundOutput::Queue(const int16_t* samples, uint32_t count) {
  if (!mVoice) return;
  // The voice's place is read and its end moved with the mixer held off.
  OSAudioLock lock;
  AXPBADDR addr;
  AXGetVoiceAddr(mVoice, &addr);
  uint32_t read = addr.mCurrentAddress % mCapacity;
  uint32_t played = (read + mCapacity - mLastRead) % mCapacity;
  if (played > mLead) {
    // The voice ran past what was queued: the next samples start where it is.
    mWrite = read;
    mLead = 0;
  } else {
    mLead -= played;
  }
  // Never over samples not yet played (a frame's audio is far below the ring's length).
  count = std::min(count, mCapacity - 1 - mLead);
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(count - done, mCapacity - mWrite);
    std::memcpy(mRing + mWrite, samples + done, size_t(n) * 2);
    done += n;
    mWrite = (mWrite + n) % mCapacity;
  }
  mLead += count;
  mLastRead = read;
  // Silence from the write position round to the voice's.
  for (uint32_t at = mWrite, left = mCapacity - mLead; left > 0;) {
    uint32_t n = std::min(left, mCapacity - at);
    std::memset(mRing + at, 0, size_t(n) * 2);
    left -= n;
    at = (at + n) % mCapacity;
  }
  if (mLead == 0) return;
  // The voice stops after the last sample queued, so that it never plays one twice; while the
  // queue runs on past the ring's end it loops to the start instead.
  addr.mCurrentAddress = read;
  bool wraps = read + mLead > mCapacity;
  addr.mLoopFlag = wraps ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF;
  addr.mLoopAddress = 0;
  addr.mEndAddress = wraps ? mCapacity - 1 : read + mLead - 1;
  AXSetVoiceAddr(mVoice, &addr);
  if (!mPaused) AXSetVoiceState(mVoice, AX_PB_STATE_RUN);
}

void BinkSoundOutput::SetPaused(bool paused) {
  mPaused = paused;
  if (mVoice && mLead > 0) AXSetVoiceState(mVoice, paused ? AX_PB_STATE_STOP : AX_PB_STATE_RUN);
}

void BinkSoundOutput::SetOn(bool on) {
  mOn = on;
  if (mVoice) ApplyLevel();
}

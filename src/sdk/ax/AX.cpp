// AX: the voices, their acquisition by priority, and the mix of one block.
//
// The hand-over between threads. The mix runs on AI's thread (or, pumped, on the test's), the
// calls on the main thread, and both meet in one recursive lock, the audio lock, which is also
// what OSDisableInterrupts takes. Every field of a voice and of its mixer channel is read and
// written only under that lock: each AX and MIX call takes it for its own few stores, and the
// mixer holds it for a whole block, from the frame callback to the last voice mixed. So a region
// with interrupts disabled never overlaps an audio frame, a voice's program changes between
// blocks, never inside one, and the frame callback sees every voice as the last call left it.
// Sample memory is the exception: the main thread fills it without the lock while the voice
// plays other parts of it (the callers keep the written range away from the play position),
// and the mixer sees what was written once the writer has taken the lock again for any call.
#include "sdk/ax/AX.h"

#include <algorithm>

#include "sdk/ai/AI.h"
#include "sdk/ax/AXVoice.h"
#include "sdk/mix/MIXHost.h"
#include "sdk/os/OSInterrupt.h"

namespace {
constexpr int kAXBlock = AI_HOST_BLOCK_FRAMES;
// The input samples a block can need at the highest ratio, past the four of history.
constexpr int kMaxInput =
    int((AX_SRC_FRAC_UNITS + uint64_t(AX_SRC_RATIO_MAX) * AX_SRC_UNITS_PER_RATIO * kAXBlock) / AX_SRC_FRAC_UNITS) + 1;

AXVoice gVoices[AX_MAX_VOICES];
int gVoiceCount = 0;
bool gAXInit = false;
AXUserCallback gCallback = nullptr;
uint64_t gAge = 0;
int gBlockPos = 0;  // frames of the current block already mixed
uint32_t gCompressor = 0;
AXAuxCallback gAuxA = nullptr, gAuxB = nullptr;
void* gAuxAContext = nullptr;
void* gAuxBContext = nullptr;

AXVoice* Own(const AXVPB* voice) {
  if (!voice || voice->mIndex < 0 || voice->mIndex >= gVoiceCount) return nullptr;
  AXVoice* v = &gVoices[voice->mIndex];
  return v == voice ? v : nullptr;
}

void Reset(AXVoice& v) {
  int index = v.mIndex;
  v = AXVoice();
  v.mIndex = index;
  MIXHostResetChannel(index);
}

uint32_t ClampRatio(uint64_t ratio) { return uint32_t(std::min<uint64_t>(ratio, AX_SRC_RATIO_MAX)); }

float Interpolate(const float* p, float f, bool fourTap) {
  if (!fourTap) return p[1] + f * (p[2] - p[1]);
  // Catmull-Rom through the four samples around the position.
  return p[1] + 0.5f * f * (p[2] - p[0] + f * (2 * p[0] - 5 * p[1] + 4 * p[2] - p[3] + f * (3 * (p[1] - p[2]) + p[3] - p[0])));
}

// One voice's next `frames` frames added into out: decode what the converter needs, convert,
// then pan and level from the channel.
void MixVoice(AXVoice& v, float* out, int frames) {
  uint64_t step = uint64_t(v.mRatio) * AX_SRC_UNITS_PER_RATIO;
  uint64_t start = v.mFrac;
  uint64_t end = start + step * uint64_t(frames);
  int need = int(end / AX_SRC_FRAC_UNITS);
  float in[4 + kMaxInput];
  std::copy_n(v.mHistory, 4, in);
  if (v.mState == AX_PB_STATE_RUN) {
    AXDecode(v, in + 4, need);
    v.mPlayed += uint64_t(need);
    // A one-shot that ended here still has its last samples in the converter.
    if (v.mState != AX_PB_STATE_RUN) v.mTail = 4;
  } else {
    std::fill(in + 4, in + 4 + need, 0.0f);
    v.mTail = std::max(0, v.mTail - need);
  }

  float mono[kAXBlock];
  bool fourTap = v.mSrcType == AX_SRC_TYPE_4TAP;
  uint64_t pos = start;
  for (int i = 0; i < frames; i++, pos += step) {
    float f = float(pos % AX_SRC_FRAC_UNITS) * (1.0f / float(AX_SRC_FRAC_UNITS));
    mono[i] = Interpolate(in + pos / AX_SRC_FRAC_UNITS, f, fourTap);
  }
  std::copy_n(in + need, 4, v.mHistory);
  v.mFrac = uint32_t(end % AX_SRC_FRAC_UNITS);

  for (int i = 0; i < frames;) {
    MIXGains g;
    int n = MIXHostTakeGains(v.mIndex, frames - i, &g);
    if (g.mLeft != 0 || g.mRight != 0 || g.mStepLeft != 0 || g.mStepRight != 0) {
      float left = g.mLeft, right = g.mRight;
      for (int k = i; k < i + n; k++) {
        out[2 * k] += mono[k] * left;
        out[2 * k + 1] += mono[k] * right;
        left += g.mStepLeft;
        right += g.mStepRight;
      }
    }
    i += n;
  }
}

void MixAll(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  OSAudioLock lock;
  if (!gAXInit) return;
  while (frames > 0) {
    if (gBlockPos == 0 && gCallback) gCallback();
    int n = std::min(frames, kAXBlock - gBlockPos);
    for (int i = 0; i < gVoiceCount; i++) {
      AXVoice& v = gVoices[i];
      if (v.mAcquired && (v.mState == AX_PB_STATE_RUN || v.mTail > 0)) MixVoice(v, out, n);
    }
    out += 2 * n;
    frames -= n;
    gBlockPos = (gBlockPos + n) % kAXBlock;
  }
}

// Runs `f` on the voice under the audio lock; nothing for a voice that is not the library's.
template <class F>
void With(const AXVPB* voice, F f) {
  OSAudioLock lock;
  if (AXVoice* v = Own(voice)) f(*v);
}
}  // namespace

void AXInitSpecifyMem(uint32_t voices, void*) {
  OSAudioLock lock;
  gVoiceCount = int(std::min<uint32_t>(voices, AX_MAX_VOICES));
  for (int i = 0; i < AX_MAX_VOICES; i++) {
    gVoices[i].mIndex = i;
    Reset(gVoices[i]);
  }
  gCallback = nullptr;
  gBlockPos = 0;
  gAXInit = true;
  AIHostSetMix(MixAll);
}

void AXQuit() {
  OSAudioLock lock;
  for (int i = 0; i < AX_MAX_VOICES; i++) Reset(gVoices[i]);
  gCallback = nullptr;
  gAXInit = false;
  AIHostSetMix(nullptr);
}

bool AXIsInit() {
  OSAudioLock lock;
  return gAXInit;
}

AXUserCallback AXRegisterCallback(AXUserCallback callback) {
  OSAudioLock lock;
  AXUserCallback old = gCallback;
  gCallback = callback;
  return old;
}

void AXSetCompressor(uint32_t on) {
  OSAudioLock lock;
  gCompressor = on;
}

void AXRegisterAuxACallback(AXAuxCallback callback, void* context) {
  OSAudioLock lock;
  gAuxA = callback;
  gAuxAContext = context;
}

void AXRegisterAuxBCallback(AXAuxCallback callback, void* context) {
  OSAudioLock lock;
  gAuxB = callback;
  gAuxBContext = context;
}

AXVPB* AXAcquireVoice(uint32_t priority, AXVoiceCallback callback) {
  OSAudioLock lock;
  if (!gAXInit) return nullptr;
  priority = std::clamp(priority, AX_PRIORITY_LOWEST, AX_PRIORITY_NODROP);
  AXVoice* pick = nullptr;
  for (int i = 0; i < gVoiceCount && !pick; i++) {
    if (!gVoices[i].mAcquired) pick = &gVoices[i];
  }
  if (!pick) {
    for (int i = 0; i < gVoiceCount; i++) {
      AXVoice& v = gVoices[i];
      if (v.mPriority >= priority || v.mPriority == AX_PRIORITY_NODROP) continue;
      if (!pick || v.mPriority < pick->mPriority || (v.mPriority == pick->mPriority && v.mAge < pick->mAge)) {
        pick = &v;
      }
    }
    if (!pick) return nullptr;
    if (pick->mCallback) pick->mCallback(pick);
  }
  Reset(*pick);
  pick->mAcquired = true;
  pick->mPriority = priority;
  pick->mCallback = callback;
  pick->mAge = ++gAge;
  return pick;
}

void AXFreeVoice(AXVPB* voice) {
  With(voice, [](AXVoice& v) { Reset(v); });
}

uint32_t AXGetVoicePriority(const AXVPB* voice) {
  uint32_t p = 0;
  With(voice, [&](AXVoice& v) { p = v.mPriority; });
  return p;
}

void AXSetVoiceType(AXVPB* voice, uint16_t type) {
  With(voice, [=](AXVoice& v) { v.mType = type; });
}

void AXSetVoiceState(AXVPB* voice, uint16_t state) {
  With(voice, [=](AXVoice& v) {
    v.mState = state == AX_PB_STATE_RUN ? AX_PB_STATE_RUN : AX_PB_STATE_STOP;
    v.mTail = 0;  // stopped from outside: at once, as the console does
  });
}

uint16_t AXGetVoiceState(const AXVPB* voice) {
  uint16_t s = AX_PB_STATE_STOP;
  With(voice, [&](AXVoice& v) { s = v.mState; });
  return s;
}

void AXSetVoiceAddr(AXVPB* voice, const AXPBADDR* addr) {
  With(voice, [=](AXVoice& v) {
    v.mAddr = *addr;
    v.mPlayed = 0;
  });
}

void AXGetVoiceAddr(const AXVPB* voice, AXPBADDR* addr) {
  *addr = AXPBADDR();
  With(voice, [=](AXVoice& v) { *addr = v.mAddr; });
}

uint32_t AXGetVoiceCurrentAddr(const AXVPB* voice) {
  uint32_t a = 0;
  With(voice, [&](AXVoice& v) { a = v.mAddr.mCurrentAddress; });
  return a;
}

uint64_t AXHostGetVoicePlayed(const AXVPB* voice) {
  uint64_t n = 0;
  With(voice, [&](AXVoice& v) { n = v.mPlayed; });
  return n;
}

void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm) {
  With(voice, [=](AXVoice& v) { v.mAdpcm = *adpcm; });
}

void AXGetVoiceAdpcm(const AXVPB* voice, AXPBADPCM* adpcm) {
  *adpcm = AXPBADPCM();
  With(voice, [=](AXVoice& v) { *adpcm = v.mAdpcm; });
}

void AXSetVoiceAdpcmLoop(AXVPB* voice, const AXPBADPCMLOOP* loop) {
  With(voice, [=](AXVoice& v) { v.mLoop = *loop; });
}

void AXGetVoiceAdpcmLoop(const AXVPB* voice, AXPBADPCMLOOP* loop) {
  *loop = AXPBADPCMLOOP();
  With(voice, [=](AXVoice& v) { *loop = v.mLoop; });
}

void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src) {
  With(voice, [=](AXVoice& v) {
    v.mRatio = ClampRatio(src->mRatio);
    v.mFrac = uint32_t(src->mCurrentAddressFrac) * (AX_SRC_FRAC_UNITS / 65536);
    for (int i = 0; i < 4; i++) v.mHistory[i] = float(src->mLastSamples[i]) / 32768.0f;
  });
}

void AXGetVoiceSrc(const AXVPB* voice, AXPBSRC* src) {
  *src = AXPBSRC();
  With(voice, [=](AXVoice& v) {
    src->mRatio = v.mRatio;
    src->mCurrentAddressFrac = uint16_t(v.mFrac / (AX_SRC_FRAC_UNITS / 65536));
    for (int i = 0; i < 4; i++) {
      src->mLastSamples[i] = int16_t(std::clamp(v.mHistory[i] * 32768.0f, -32768.0f, 32767.0f));
    }
  });
}

void AXSetVoiceSrcRatio(AXVPB* voice, float ratio) {
  uint64_t fixed = ratio > 0 ? uint64_t(std::min(double(ratio), 65536.0) * 65536.0) : 0;
  With(voice, [=](AXVoice& v) { v.mRatio = ClampRatio(fixed); });
}

void AXSetVoiceSrcType(AXVPB* voice, uint32_t type) {
  With(voice, [=](AXVoice& v) { v.mSrcType = type == AX_SRC_TYPE_4TAP ? AX_SRC_TYPE_4TAP : AX_SRC_TYPE_LINEAR; });
}

uint32_t AXGetVoiceSrcType(const AXVPB* voice) {
  uint32_t t = AX_SRC_TYPE_LINEAR;
  With(voice, [&](AXVoice& v) { t = v.mSrcType; });
  return t;
}

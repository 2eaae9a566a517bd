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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/ai/AI.h"
#include "sdk/ax/AXVoice.h"
#include "sdk/mix/MIXHost.h"
#include "sdk/os/OSInterrupt.h"

namespace {
constexpr int kAXBlock = AI_HOST_BLOCK_FRAMES;
// The input samples a block can need at the highest ratio, past the four of history.
constexpr int kMaxInput =
    int((AX_SRC_FRAC_UNITS + uint64_t(AX_SRC_RATIO_MAX) * AX_SRC_UNITS_PER_RATIO * kAXBlock) / AX_SRC_FRAC_UNITS) + 1;
// A block's converter positions fit 32 bits.
static_assert(AX_SRC_FRAC_UNITS + uint64_t(AX_SRC_RATIO_MAX) * AX_SRC_UNITS_PER_RATIO * kAXBlock < (uint64_t(1) << 32));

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

constexpr float kUnit = 1.0f / float(AX_SRC_FRAC_UNITS);

#if defined(__SSE2__)
// The input positions of four frames at a time, stepped without dividing: the sample each frame
// starts at and its fraction past it, as position / AX_SRC_FRAC_UNITS and its remainder.
struct Positions4 {
  uint32_t at[4];
  int32_t frac[4];
  uint32_t mAt, mFrac, mWhole, mPart;
  Positions4(uint32_t first, uint32_t stride)
      : mAt(first / AX_SRC_FRAC_UNITS), mFrac(first % AX_SRC_FRAC_UNITS), mWhole(stride / AX_SRC_FRAC_UNITS),
        mPart(stride % AX_SRC_FRAC_UNITS) {}
  void Next() {
    for (int j = 0; j < 4; j++) {
      at[j] = mAt;
      frac[j] = int32_t(mFrac);
      mAt += mWhole;
      mFrac += mPart;
      if (mFrac >= AX_SRC_FRAC_UNITS) {
        mFrac -= AX_SRC_FRAC_UNITS;
        mAt++;
      }
    }
  }
  __m128 Fraction(__m128 unit) const {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frac))), unit);
  }
};
#endif

// The 4-tap Interpolate for four frames at once, each lane worked as Interpolate works it (the
// same operations in the same order, so the same result); the frames done (a multiple of 4).
int Convert4Tap(const float* in, uint32_t first, uint32_t stride, int frames, float* mono) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 unit = _mm_set1_ps(kUnit), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f),
               three = _mm_set1_ps(3.0f), four = _mm_set1_ps(4.0f), five = _mm_set1_ps(5.0f);
  Positions4 at(first, stride);
  for (; i + 4 <= frames; i += 4) {
    at.Next();
    // Row j holds frame j's four samples; after the transpose p0 ... p3 hold them by tap.
    __m128 p0 = _mm_loadu_ps(in + at.at[0]), p1 = _mm_loadu_ps(in + at.at[1]), p2 = _mm_loadu_ps(in + at.at[2]),
           p3 = _mm_loadu_ps(in + at.at[3]);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 f = at.Fraction(unit);
    // p1 + 0.5 f (p2 - p0 + f (2 p0 - 5 p1 + 4 p2 - p3 + f (3 (p1 - p2) + p3 - p0)))
    __m128 inner = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(three, _mm_sub_ps(p1, p2)), p3), p0);
    __m128 mid = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, p0), _mm_mul_ps(five, p1)), _mm_mul_ps(four, p2)), p3);
    mid = _mm_add_ps(mid, _mm_mul_ps(f, inner));
    __m128 outer = _mm_add_ps(_mm_sub_ps(p2, p0), _mm_mul_ps(f, mid));
    _mm_storeu_ps(mono + i, _mm_add_ps(p1, _mm_mul_ps(_mm_mul_ps(half, f), outer)));
  }
#endif
  return i;
}

// The linear Interpolate for four frames at once, lane by lane as Interpolate works it.
int ConvertLinear(const float* in, uint32_t first, uint32_t stride, int frames, float* mono) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 unit = _mm_set1_ps(kUnit);
  Positions4 at(first, stride);
  for (; i + 4 <= frames; i += 4) {
    at.Next();
    const float* p = in + 1;
    __m128 p1 = _mm_setr_ps(p[at.at[0]], p[at.at[1]], p[at.at[2]], p[at.at[3]]);
    __m128 p2 = _mm_setr_ps(p[at.at[0] + 1], p[at.at[1] + 1], p[at.at[2] + 1], p[at.at[3] + 1]);
    // p1 + f (p2 - p1)
    _mm_storeu_ps(mono + i, _mm_add_ps(p1, _mm_mul_ps(at.Fraction(unit), _mm_sub_ps(p2, p1))));
  }
#endif
  return i;
}

#if defined(__SSE2__)
// p1 + f (p2 - p1) for the four frames whose first two samples p1 lie at the lanes of L that
// the shuffle's immediate names (p2 one lane on), with their fractions.
template <int Taps>
__m128 LerpLanes(__m128 l, __m128 f) {
  constexpr int a = Taps & 3, b = (Taps >> 2) & 3, c = (Taps >> 4) & 3, d = (Taps >> 6) & 3;
  __m128 p1 = _mm_shuffle_ps(l, l, _MM_SHUFFLE(d, c, b, a));
  __m128 p2 = _mm_shuffle_ps(l, l, _MM_SHUFFLE(d + 1, c + 1, b + 1, a + 1));
  return _mm_add_ps(p1, _mm_mul_ps(f, _mm_sub_ps(p2, p1)));
}

constexpr int Lanes(int a, int b, int c, int d) { return a | b << 2 | c << 4 | d << 6; }
#endif

// The linear Interpolate where the position steps one whole sample a frame (a 48 kHz voice at
// its own pitch): the fraction never changes, so four frames are two plain loads.
int ConvertLinearWhole(const float* in, uint32_t first, int frames, float* mono) {
  int i = 0;
#if defined(__SSE2__)
  const float* p = in + 1 + first / AX_SRC_FRAC_UNITS;
  const __m128 f = _mm_set1_ps(float(int32_t(first % AX_SRC_FRAC_UNITS)) * kUnit);
  for (; i + 4 <= frames; i += 4) {
    __m128 p1 = _mm_loadu_ps(p + i), p2 = _mm_loadu_ps(p + i + 1);
    _mm_storeu_ps(mono + i, _mm_add_ps(p1, _mm_mul_ps(f, _mm_sub_ps(p2, p1))));
  }
#endif
  return i;
}

// The linear Interpolate where the position steps two thirds of a sample a frame from a whole
// third (a 32 kHz voice at its own pitch, the stems): four frames span the four samples of one
// load, in one of three patterns by the first frame's third.
int ConvertLinearTwoThirds(const float* in, uint32_t first, int frames, float* mono) {
  int i = 0;
#if defined(__SSE2__)
  constexpr uint32_t kThird = AX_SRC_FRAC_UNITS / 3;
  const float* p = in + 1 + first / AX_SRC_FRAC_UNITS;
  int phase = int(first % AX_SRC_FRAC_UNITS / kThird);
  auto f = [](int a, int b, int c, int d) {
    return _mm_mul_ps(_mm_setr_ps(float(int32_t(a * kThird)), float(int32_t(b * kThird)), float(int32_t(c * kThird)),
                                  float(int32_t(d * kThird))),
                      _mm_set1_ps(kUnit));
  };
  // Thirds phase + 0, 2, 4, 6 past the load's first sample.
  const __m128 f0 = f(0, 2, 1, 0), f1 = f(1, 0, 2, 1), f2 = f(2, 1, 0, 2);
  for (; i + 4 <= frames; i += 4) {
    __m128 l = _mm_loadu_ps(p);
    __m128 out;
    if (phase == 0) {
      out = LerpLanes<Lanes(0, 0, 1, 2)>(l, f0);
    } else if (phase == 1) {
      out = LerpLanes<Lanes(0, 1, 1, 2)>(l, f1);
    } else {
      out = LerpLanes<Lanes(0, 1, 2, 2)>(l, f2);
    }
    _mm_storeu_ps(mono + i, out);
    // Eight thirds on.
    p += (phase + 8) / 3;
    phase = (phase + 8) % 3;
  }
#endif
  return i;
}

// out (interleaved stereo) += mono times the left and the right gain, frame by frame.
void AddScaled(const float* mono, int n, float left, float right, float* out) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 gains = _mm_setr_ps(left, right, left, right);
  for (; k + 2 <= n; k += 2) {
    __m128 m = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mono + k)));
    m = _mm_unpacklo_ps(m, m);  // m0 m0 m1 m1
    __m128 o = _mm_loadu_ps(out + 2 * k);
    _mm_storeu_ps(out + 2 * k, _mm_add_ps(o, _mm_mul_ps(m, gains)));
  }
#endif
  for (; k < n; k++) {
    out[2 * k] += mono[k] * left;
    out[2 * k + 1] += mono[k] * right;
  }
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

  // The block's gains first: a voice silent throughout (all its gains 0) needs no conversion.
  MIXGains gains[kAXBlock];
  int spans[kAXBlock], numSpans = 0;
  bool heard = false;
  for (int i = 0; i < frames; numSpans++) {
    MIXGains& g = gains[numSpans];
    spans[numSpans] = MIXHostTakeGains(v.mIndex, frames - i, &g);
    heard = heard || g.mLeft != 0 || g.mRight != 0 || g.mStepLeft != 0 || g.mStepRight != 0;
    i += spans[numSpans];
  }
  std::copy_n(in + need, 4, v.mHistory);
  v.mFrac = uint32_t(end % AX_SRC_FRAC_UNITS);
  if (!heard) return;

  float mono[kAXBlock];
  // Within a block the position fits 32 bits (under 2^18 to start, 2^20 a frame at most, 256
  // frames), which spares the 64-bit division, and each frame's is worked out on its own.
  uint32_t first = uint32_t(start), stride = uint32_t(step);
  bool fourTap = v.mSrcType == AX_SRC_TYPE_4TAP;
  int done = 0;
  if (fourTap) {
    done = Convert4Tap(in, first, stride, frames, mono);
  } else if (stride == AX_SRC_FRAC_UNITS) {
    done = ConvertLinearWhole(in, first, frames, mono);
  } else if (stride == 2 * AX_SRC_FRAC_UNITS / 3 && first % (AX_SRC_FRAC_UNITS / 3) == 0) {
    done = ConvertLinearTwoThirds(in, first, frames, mono);
  } else {
    done = ConvertLinear(in, first, stride, frames, mono);
  }
  for (int i = done; i < frames; i++) {
    uint32_t pos = first + uint32_t(i) * stride, at = pos / AX_SRC_FRAC_UNITS;
    mono[i] = Interpolate(in + at, float(pos - at * AX_SRC_FRAC_UNITS) * kUnit, fourTap);
  }

  for (int s = 0, i = 0; s < numSpans; i += spans[s++]) {
    const MIXGains& g = gains[s];
    int n = spans[s];
    if (g.mStepLeft != 0 || g.mStepRight != 0) {
      float left = g.mLeft, right = g.mRight;
      for (int k = i; k < i + n; k++) {
        out[2 * k] += mono[k] * left;
        out[2 * k + 1] += mono[k] * right;
        left += g.mStepLeft;
        right += g.mStepRight;
      }
    } else if (g.mLeft != 0 || g.mRight != 0) {
      AddScaled(mono + i, n, g.mLeft, g.mRight, out + 2 * i);
    }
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

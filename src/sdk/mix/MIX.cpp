// MIX: the channels, their levels turned into left and right gains, and the ramps that carry a
// change over one block so that level changes make no clicks.
#include "sdk/mix/MIX.h"

#include <algorithm>
#include <cmath>

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIXHost.h"
#include "sdk/os/OSInterrupt.h"

namespace {
constexpr float kHalfPi = 1.57079632679489661923f;

// Setters change the levels and pan and mark the channel dirty, MIXUpdateSettings turns that into
// a ramp, and MIXHostTakeGains walks the ramp. Until the update, a setter leaves the applied gains
// alone.
struct Channel {
  uint32_t mMode = 0;
  int mInput = MIX_LEVEL_SILENT;
  int mAuxA = MIX_LEVEL_SILENT;
  int mAuxB = MIX_LEVEL_SILENT;
  int mAuxC = MIX_LEVEL_SILENT;
  int mFader = MIX_LEVEL_SILENT;
  int mSpan = 127;
  float mPan = 63.5f;
  bool mDirty = false;
  // What the mixer applies: the gains now and the ramp towards the last settings applied.
  float mLeft = 0, mRight = 0;
  float mStepLeft = 0, mStepRight = 0;
  float mTargetLeft = 0, mTargetRight = 0;
  int mRampFrames = 0;
};

Channel gChannels[AX_MAX_VOICES];
uint32_t gSoundMode = MIX_SOUND_MODE_STEREO;

int ClampLevel(int level) { return std::clamp(level, MIX_LEVEL_SILENT, MIX_LEVEL_MAX); }

// Channels are paired with voices by mIndex. A null voice or an index out of range gives null,
// which the setters ignore.
Channel* Find(const AXVPB* voice) {
  if (!voice || voice->mIndex < 0 || voice->mIndex >= AX_MAX_VOICES) return nullptr;
  return &gChannels[voice->mIndex];
}

void TargetGains(const Channel& c, float* left, float* right) {
  // Either level at the silent end means a true zero, where the power below would still give a
  // small positive gain.
  if (c.mInput <= MIX_LEVEL_SILENT || c.mFader <= MIX_LEVEL_SILENT) {
    *left = *right = 0;
    return;
  }
  // Levels are tenths of a decibel and add up: input -60 with fader -140 makes -200, a gain of
  // 0.1.
  float gain = std::pow(10.0f, float(c.mInput + c.mFader) / 200.0f);
  // Mono gives both sides the centre gain, about 0.707 of the level, whatever the pan.
  if (gSoundMode == MIX_SOUND_MODE_MONO) {
    *left = *right = gain * std::cos(kHalfPi / 2);
    return;
  }
  // Constant power panning: the squares of cosine and sine sum to 1, so power holds across the
  // range. Pan 63.5 gives about 0.707 on each side, 0 is all left and 127 all right.
  float a = std::clamp(c.mPan, 0.0f, 127.0f) / 127.0f * kHalfPi;
  *left = gain * std::cos(a);
  *right = gain * std::sin(a);
}

void StartRamp(Channel& c) {
  TargetGains(c, &c.mTargetLeft, &c.mTargetRight);
  c.mRampFrames = AI_HOST_BLOCK_FRAMES;
  // Measured from the gain applied now, even in the middle of an earlier ramp, so that a new
  // target causes no jump.
  c.mStepLeft = (c.mTargetLeft - c.mLeft) / float(c.mRampFrames);
  c.mStepRight = (c.mTargetRight - c.mRight) / float(c.mRampFrames);
  c.mDirty = false;
}

// Applies a setter to the voice's channel under the audio lock.
template <class F>
void Set(AXVPB* voice, F apply) {
  OSAudioLock lock;
  if (Channel* c = Find(voice)) {
    apply(*c);
    c->mDirty = true;
  }
}

template <class T>
T Get(const AXVPB* voice, T Channel::*field) {
  OSAudioLock lock;
  const Channel* c = Find(voice);
  // An invalid voice reads as 0, the same as a real level of 0.
  return c ? c->*field : T();
}
}  // namespace

void MIXInitSpecifyMem(void*) {
  OSAudioLock lock;
  for (Channel& c : gChannels) c = Channel();
  gSoundMode = MIX_SOUND_MODE_STEREO;
}

void MIXQuit() {
  OSAudioLock lock;
  // The sound mode is left as it was; MIXInitSpecifyMem is what puts it back to stereo.
  for (Channel& c : gChannels) c = Channel();
}

void MIXSetSoundMode(uint32_t mode) {
  OSAudioLock lock;
  gSoundMode = mode;
  // Each channel's target depends on the mode, so all of them ramp at the next MIXUpdateSettings.
  for (Channel& c : gChannels) c.mDirty = true;
}

uint32_t MIXGetSoundMode() {
  OSAudioLock lock;
  return gSoundMode;
}

void MIXInitChannel(AXVPB* voice, uint32_t mode, int input, int auxA, int auxB, int auxC, float pan,
                    int span, int fader) {
  OSAudioLock lock;
  Channel* c = Find(voice);
  if (!c) return;
  c->mMode = mode;
  c->mInput = ClampLevel(input);
  c->mAuxA = ClampLevel(auxA);
  c->mAuxB = ClampLevel(auxB);
  c->mAuxC = ClampLevel(auxC);
  c->mPan = pan;
  c->mSpan = span;
  c->mFader = ClampLevel(fader);
  c->mDirty = false;
  // The gains jump straight to their target and any ramp is dropped, so a new voice does not fade
  // from its predecessor's level.
  TargetGains(*c, &c->mLeft, &c->mRight);
  c->mStepLeft = c->mStepRight = 0;
  c->mRampFrames = 0;
}

void MIXReleaseChannel(AXVPB* voice) {
  OSAudioLock lock;
  if (Channel* c = Find(voice)) *c = Channel();
}

void MIXSetInput(AXVPB* voice, int level) {
  Set(voice, [=](Channel& c) { c.mInput = ClampLevel(level); });
}
void MIXSetFader(AXVPB* voice, int level) {
  Set(voice, [=](Channel& c) { c.mFader = ClampLevel(level); });
}
void MIXSetPan(AXVPB* voice, float pan) {
  Set(voice, [=](Channel& c) { c.mPan = pan; });
}
void MIXSetSpan(AXVPB* voice, int span) {
  Set(voice, [=](Channel& c) { c.mSpan = span; });
}
void MIXSetAuxA(AXVPB* voice, int level) {
  Set(voice, [=](Channel& c) { c.mAuxA = ClampLevel(level); });
}
void MIXSetAuxB(AXVPB* voice, int level) {
  Set(voice, [=](Channel& c) { c.mAuxB = ClampLevel(level); });
}
void MIXSetAuxC(AXVPB* voice, int level) {
  Set(voice, [=](Channel& c) { c.mAuxC = ClampLevel(level); });
}

int MIXGetInput(const AXVPB* voice) { return Get(voice, &Channel::mInput); }
int MIXGetFader(const AXVPB* voice) { return Get(voice, &Channel::mFader); }
float MIXGetPan(const AXVPB* voice) { return Get(voice, &Channel::mPan); }
int MIXGetSpan(const AXVPB* voice) { return Get(voice, &Channel::mSpan); }
int MIXGetAuxA(const AXVPB* voice) { return Get(voice, &Channel::mAuxA); }
int MIXGetAuxB(const AXVPB* voice) { return Get(voice, &Channel::mAuxB); }
int MIXGetAuxC(const AXVPB* voice) { return Get(voice, &Channel::mAuxC); }

void MIXUpdateSettings() {
  OSAudioLock lock;
  for (Channel& c : gChannels) {
    // Several changes since the last update share one ramp, and a clean channel keeps the ramp it
    // is on.
    if (c.mDirty) StartRamp(c);
  }
}

// Gives the starting gains and per-frame steps for a run of frames, then moves the channel past
// it. The run may be shorter than asked: with 96 ramp frames left and 128 wanted it returns 96,
// and a call for the other 32 gets steady gains. The index must be from 0 to AX_MAX_VOICES - 1.
int MIXHostTakeGains(int index, int frames, MIXGains* gains) {
  Channel& c = gChannels[index];
  gains->mLeft = c.mLeft;
  gains->mRight = c.mRight;
  if (c.mRampFrames == 0) {
    gains->mStepLeft = gains->mStepRight = 0;
    return frames;
  }
  int n = std::min(frames, c.mRampFrames);
  gains->mStepLeft = c.mStepLeft;
  gains->mStepRight = c.mStepRight;
  c.mRampFrames -= n;
  if (c.mRampFrames == 0) {
    // The ramp ends exactly on its target, whatever the rounding of the steps.
    c.mLeft = c.mTargetLeft;
    c.mRight = c.mTargetRight;
  } else {
    c.mLeft += c.mStepLeft * float(n);
    c.mRight += c.mStepRight * float(n);
  }
  return n;
}

void MIXHostResetChannel(int index) { gChannels[index] = Channel(); }

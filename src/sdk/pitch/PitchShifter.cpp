// PitchShifter over SoundTouch: 16-bit samples converted to and from its float samples in a
// scratch buffer that grows to the largest block seen, so steady use allocates nothing.
#include "sdk/pitch/PitchShifter.h"

// The engine builds without exceptions: the library's headers then assert where they would throw.
// Its own throws (a rate of 0, a channel count it refuses) are kept from it by the checks below.
#define ST_NO_EXCEPTION_HANDLING 1
#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct PitchShifter::Impl {
  soundtouch::SoundTouch mTouch;
  int mChannels = 1;
  std::vector<float> mScratch;

  float* Scratch(int frames) {
    size_t n = size_t(frames) * size_t(mChannels);
    if (mScratch.size() < n) mScratch.resize(n);
    return mScratch.data();
  }
};

namespace {
int SettingId(PitchShifter::Setting s) {
  switch (s) {
    case PitchShifter::kUseAAFilter: return SETTING_USE_AA_FILTER;
    case PitchShifter::kAAFilterLength: return SETTING_AA_FILTER_LENGTH;
    case PitchShifter::kUseQuickSeek: return SETTING_USE_QUICKSEEK;
    case PitchShifter::kSequenceMs: return SETTING_SEQUENCE_MS;
    case PitchShifter::kSeekWindowMs: return SETTING_SEEKWINDOW_MS;
    case PitchShifter::kOverlapMs: return SETTING_OVERLAP_MS;
  }
  return SETTING_USE_AA_FILTER;
}
}  // namespace

PitchShifter::PitchShifter() : mImpl(new Impl) { mImpl->mTouch.setChannels(1); }

PitchShifter::~PitchShifter() { delete mImpl; }

void PitchShifter::SetSampleRate(unsigned rate) { mImpl->mTouch.setSampleRate(std::max(rate, 1u)); }

void PitchShifter::SetChannels(int channels) {
  channels = std::clamp(channels, 1, 2);
  if (channels == mImpl->mChannels) return;
  mImpl->mChannels = channels;
  mImpl->mTouch.setChannels(unsigned(channels));
}

void PitchShifter::SetPitch(double pitch) { mImpl->mTouch.setPitch(pitch); }

void PitchShifter::SetSetting(Setting setting, int value) { mImpl->mTouch.setSetting(SettingId(setting), value); }

int PitchShifter::GetSetting(Setting setting) const { return mImpl->mTouch.getSetting(SettingId(setting)); }

void PitchShifter::PutSamples(const short* in, int frames) {
  if (frames <= 0) return;
  float* f = mImpl->Scratch(frames);
  int n = frames * mImpl->mChannels;
  for (int i = 0; i < n; i++) f[i] = float(in[i]) * (1.0f / 32768.0f);
  mImpl->mTouch.putSamples(f, unsigned(frames));
}

int PitchShifter::ReceiveSamples(short* out, int maxFrames) {
  if (maxFrames <= 0) return 0;
  float* f = mImpl->Scratch(maxFrames);
  int frames = int(mImpl->mTouch.receiveSamples(f, unsigned(maxFrames)));
  int n = frames * mImpl->mChannels;
  for (int i = 0; i < n; i++) {
    out[i] = short(std::clamp(std::nearbyint(f[i] * 32768.0f), -32768.0f, 32767.0f));
  }
  return frames;
}

int PitchShifter::NumSamples() const { return int(mImpl->mTouch.numSamples()); }

void PitchShifter::Flush() { mImpl->mTouch.flush(); }

void PitchShifter::Clear() { mImpl->mTouch.clear(); }

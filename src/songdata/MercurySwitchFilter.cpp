// MercurySwitchFilter: the two tilt filters and the factory that reads their settings.
#include "songdata/MercurySwitchFilter.h"

#include <algorithm>

#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
// A poll runs one step for each 17 ms begun, so a 20 ms gap takes two steps; the 100 ms cap takes
// six, the last for the remaining 15 ms.
constexpr float kLowPassStepMs = 17;
constexpr float kLowPassMaxGapMs = 100;

// The value of a required key, with a notice naming it when it is missing.
template <class T>
bool Required(DataArray* config, const char* key, T& out) {
  if (config->FindArray(Symbol(key), false) && config->FindData(Symbol(key), out, false)) return true;
  TheDebug.Notify(kNoticeBeatMatch, "the tilt filter %s needs the key %s; no tilt filter is used",
                  config->Sym(0).Str(), key);
  return false;
}
}  // namespace

AnySignMercurySwitchFilter::AnySignMercurySwitchFilter(float windowMs, int numFrames, float threshold)
    : mWindow(windowMs), mNumFrames(numFrames), mThreshold(threshold) {}

bool AnySignMercurySwitchFilter::Poll(float ms, float raw) {
  // One reading below the threshold restarts the count, while further readings past mNumFrames
  // keep moving mLastTrigger, so the window runs from the latest of them.
  mCount = raw >= mThreshold ? mCount + 1 : 0;
  if (mCount >= mNumFrames) mLastTrigger = ms;
  return ms - mLastTrigger < mWindow;
}

void AnySignMercurySwitchFilter::Reset() {
  mCount = 0;
  // Two windows back keeps the switch off at time 0: with a 500 ms window, 0 - (-1000) is not
  // below 500.
  mLastTrigger = -2 * mWindow;
}

LowPassMercurySwitchFilter::LowPassMercurySwitchFilter(float sensitivity, float onThreshold, float offThreshold)
    : mSensitivity(sensitivity), mOnThreshold(onThreshold), mOffThreshold(offThreshold) {}

bool LowPassMercurySwitchFilter::Poll(float ms, float raw) {
  // After a pause the filter catches up by a few steps only, so one old reading cannot swing it.
  float dt = std::min(ms - mLastPoll, kLowPassMaxGapMs);
  float input = std::clamp(raw, 0.0f, 1.0f);
  // With sensitivity 0.5 and input 1, a filter at 0 goes to 0.5, 0.75, 0.875. If ms has gone back,
  // dt is negative and the value stays as it was.
  for (; dt > 0; dt -= kLowPassStepMs) mFiltered = (1 - mSensitivity) * mFiltered + mSensitivity * input;
  // Between the two thresholds the switch keeps its state, so a reading that hovers near one of
  // them does not make it flicker.
  if (!mOn && mFiltered > mOnThreshold) {
    mOn = true;
  } else if (mOn && mFiltered < mOffThreshold) {
    mOn = false;
  }
  mLastPoll = ms;
  return mOn;
}

MercurySwitchFilter* NewMercurySwitchFilter(DataArray* config) {
  static const Symbol kLowPass("low_pass_filter"), kAnySign("any_sign_filter");
  if (!config || config->Size() == 0 || config->Type(0) != kDataSymbol) {
    TheDebug.Notify(kNoticeBeatMatch, "mercury_switch_filter names no kind of filter; no tilt filter is used");
    return nullptr;
  }
  Symbol kind = config->LiteralSym(0);
  if (kind == kLowPass) {
    float sensitivity = 0, on = 0, off = 0;
    if (!Required(config, "sensitivity", sensitivity) || !Required(config, "on_threshold", on) ||
        !Required(config, "off_threshold", off)) {
      return nullptr;
    }
    return new LowPassMercurySwitchFilter(sensitivity, on, off);
  }
  if (kind == kAnySign) {
    float window = 0, threshold = 0;
    int frames = 0;
    if (!Required(config, "window", window) || !Required(config, "num_frames", frames) ||
        !Required(config, "threshold", threshold)) {
      return nullptr;
    }
    // The description gives the window in seconds and Poll compares milliseconds. Reset must
    // follow, since a new filter's mLastTrigger of 0 would read as a trigger at time 0.
    AnySignMercurySwitchFilter* f = new AnySignMercurySwitchFilter(window * 1000, frames, threshold);
    f->Reset();
    return f;
  }
  TheDebug.Notify(kNoticeBeatMatch, "%s is no kind of tilt filter; no tilt filter is used", kind.Str());
  return nullptr;
}

// MercurySwitchFilter: turns a controller's raw tilt readings into the tilt switch. Two kinds: one
// that needs a few readings in a row at or past a threshold and then holds the switch for a while,
// and a low-pass filter with separate thresholds to turn on and off.
#pragma once

class DataArray;

class MercurySwitchFilter {
 public:
  virtual ~MercurySwitchFilter() {}
  // The switch at ms, given the reading then.
  virtual bool Poll(float ms, float raw) = 0;
  virtual void Reset() = 0;
};

// On once num_frames readings in a row reach the threshold, and for one window after the last of
// such readings.
class AnySignMercurySwitchFilter : public MercurySwitchFilter {
 public:
  AnySignMercurySwitchFilter(float windowMs, int numFrames, float threshold);
  bool Poll(float ms, float raw) override;
  void Reset() override;

 private:
  float mWindow;
  float mLastTrigger = 0;
  int mCount = 0;
  int mNumFrames;
  float mThreshold;
};

// One filter step per 17 ms of song time, at most six a poll.
class LowPassMercurySwitchFilter : public MercurySwitchFilter {
 public:
  LowPassMercurySwitchFilter(float sensitivity, float onThreshold, float offThreshold);
  bool Poll(float ms, float raw) override;
  void Reset() override { mLastPoll = 0; }

 private:
  float mSensitivity;
  float mOnThreshold;
  float mOffThreshold;
  bool mOn = false;
  float mLastPoll = 0;
  float mFiltered = 0;
};

// From a filter description: (low_pass_filter (sensitivity S) (on_threshold A) (off_threshold B))
// or (any_sign_filter (window SECONDS) (num_frames N) (threshold T)); null, with a notice, for
// another kind or a missing key. The caller owns it.
MercurySwitchFilter* NewMercurySwitchFilter(DataArray* config);

// PitchDetector: a low-passed, decimated history with running energy sums; the period is the
// autocorrelation peak the weighting prefers, refined to a fraction of a sample.
//
// The energy array is cumulative: E[i] is the energy of X[0..i], so the energy of any window is
// one subtraction. When the history moves left by k, every sum is re-based by E[k - 1] so that it
// again starts at X[0]; sums of non-negative values re-based this way stay non-negative and
// non-decreasing, which the normalisations below rely on.
#include "audio/vocal/PitchDetector.h"

#include <cmath>
#include <cstring>

#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
constexpr float kPropFilter = 0.3f;  // the smoother's step towards each filtered sample
constexpr float kMinLevel = 25.0f;
constexpr int kMaxCandidates = 10;
constexpr float kCandidateCorrelation = 0.75f;
constexpr float kVoicedCorrelation = 0.9f;
constexpr float kSureCorrelation = 0.99f;
constexpr int kDecimatedRate = 6000;  // the slowest rate the history is decimated to
constexpr int kHighestPitch = 1320;   // Hz
constexpr int kLowestPitch = 65;      // Hz

const float kLowpassB[5] = {0.046583f, 0.18633f, 0.2795f, 0.18633f, 0.046583f};
const float kLowpassA[5] = {1.0f, -0.7821f, 0.67998f, -0.18268f, 0.030119f};

// Four lanes of floats: the correlation's products are summed in independent lanes.
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes Load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline float Sum(Lanes v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Σ a[j]·b[j] for j < n, n a multiple of 8.
float Dot(const float* a, const float* b, int n) {
  Lanes s0 = {}, s1 = {};
  for (int j = 0; j < n; j += 8) {
    s0 += Load(a + j) * Load(b + j);
    s1 += Load(a + j + 4) * Load(b + j + 4);
  }
  return Sum(s0 + s1);
}

// The tuning of the period search: global script variables, found once.
struct PeakTuning {
  DataNode* mBoost = nullptr;
  DataNode* mMinPeriod = nullptr;
  DataNode* mNumPeaksMin = nullptr;
  bool mHaveExponent = false;
  float mExponent = 0;
};
PeakTuning gTuning;

// A variable's number, or the default while it is 0 or not a number.
float TuningValue(const DataNode* var, float dflt) {
  float v = 0;
  if (var->Type() == kDataInt) v = float(var->LiteralInt());
  else if (var->Type() == kDataFloat) v = var->LiteralFloat();
  return v == 0 ? dflt : v;
}

void FindTuning() {
  if (gTuning.mBoost) return;
  gTuning.mBoost = DataVariable(Symbol("boost"));
  gTuning.mMinPeriod = DataVariable(Symbol("minperiod"));
  gTuning.mNumPeaksMin = DataVariable(Symbol("numpeaksmin"));
}
}  // namespace

PitchDetector::PitchDetector(int sampleRate) : mFilter(kLowpassB, kLowpassA) { Allocate(sampleRate); }

void PitchDetector::SetSampleRate(int rate) {
  if (rate != mSampleRate) Allocate(rate);
}

void PitchDetector::Allocate(int rate) {
  mSampleRate = rate;
  mPhase = 0;
  mPitch = mPeriod = mLevel = 0;
  if (rate < kMinRate) {
    // No decimation factor exists: the detector stays deaf rather than divide by zero.
    TheDebug.Notify(kNoticeSynth, "pitch detector: a sample rate of %d is below %d; no pitch is detected", rate,
                    kMinRate);
    mBufLen = mDecimation = mMinPeriod = 0;
    mHistory.clear();
    mEnergy.clear();
    mCorrelation.clear();
    return;
  }
  mDecimation = rate / kDecimatedRate;
  int decimated = rate / mDecimation;
  mMinPeriod = decimated / kHighestPitch;
  mBufLen = (2 * (decimated / kLowestPitch) + 15) & ~15;
  mHistory.assign(size_t(mBufLen), 0.0f);
  mEnergy.assign(size_t(mBufLen), 0.0f);
  mCorrelation.assign(size_t(mBufLen), 0.0f);
}

void PitchDetector::AnalyzeBlock(const short* samples, int count, float& pitch, float& level) {
  const int n = mBufLen;
  if (n == 0) {
    pitch = level = 0;
    return;
  }
  if (count > 0) AddSamples(samples, count);
  mLevel = std::sqrt(mEnergy[size_t(n - 1)]) / float(n);

  // Too quiet to be voice: the search would give no period anyway.
  float period = 0;
  if (mLevel >= kMinLevel) {
    Autocorrelate();
    int p = FindCCPeak();
    if (p > 0) period = RefinePeriod2(p);
  }
  mPeriod = period;
  mPitch = 0;
  if (period != 0) {
    float f = float(mSampleRate / mDecimation) / period;
    if (f <= 0) {
      mPeriod = 0;
      mLevel = 0;
    } else {
      mPitch = 39.863136f * std::log10(f) - 36.376316f;
    }
  }
  pitch = mPitch;
  level = mLevel;
}

void PitchDetector::AddSamples(const short* samples, int count) {
  const int d = mDecimation, n = mBufLen;
  float* x = mHistory.data();
  float* e = mEnergy.data();

  // The decimated samples the block yields: offsets first, first + D, ... below count.
  int first = (d - mPhase) % d;
  int k = count > first ? (count - first + d - 1) / d : 0;
  int w;
  float running;
  if (k < n) {
    if (k > 0) {
      float base = e[k - 1];
      std::memmove(x, x + k, size_t(n - k) * sizeof(float));
      for (int i = 0; i < n - k; i++) e[i] = e[i + k] - base;
    }
    w = n - k;
    running = e[w - 1];
  } else {
    w = 0;
    running = 0;
    // Only the newest N decimated samples count; skipping whole steps keeps the phase aligned.
    int skip = (k - n) * d;
    samples += skip;
    count -= skip;
  }

  mFilter.Begin();
  float s = mFilter.FilterSlow(samples[0]);
  int next = first;  // the block offset of the next decimated sample
  for (int i = 0; i < count; i++) {
    float y = mFilter.FilterSlow(samples[i]);
    s += kPropFilter * (y - s);
    if (i == next) {
      next += d;
      if (w < n) {
        x[w] = s;
        running += s * s;
        e[w] = running;
        w++;
      }
    }
  }
  mFilter.End();
  mPhase = (count + mPhase) % d;
}

void PitchDetector::Autocorrelate() {
  // C[L] = Σ X[j]·X[j + L] over the first half window, four lags at a time so that the sums run
  // in eight independent lanes. H is a multiple of 8.
  const int h = mBufLen / 2;
  const float* x = mHistory.data();
  float* c = mCorrelation.data();
  for (int lag = 0; lag < h; lag += 4) {
    Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {}, t0 = {}, t1 = {}, t2 = {}, t3 = {};
    for (int j = 0; j < h; j += 8) {
      Lanes a = Load(x + j), b = Load(x + j + 4);
      const float* y = x + j + lag;
      s0 += a * Load(y);
      t0 += b * Load(y + 4);
      s1 += a * Load(y + 1);
      t1 += b * Load(y + 5);
      s2 += a * Load(y + 2);
      t2 += b * Load(y + 6);
      s3 += a * Load(y + 3);
      t3 += b * Load(y + 7);
    }
    c[lag] = Sum(s0 + t0);
    c[lag + 1] = Sum(s1 + t1);
    c[lag + 2] = Sum(s2 + t2);
    c[lag + 3] = Sum(s3 + t3);
  }
}

int PitchDetector::FindCCPeak() const {
  const int h = mBufLen / 2;
  const float* c = mCorrelation.data();
  const float* e = mEnergy.data();
  struct Candidate {
    float mR;
    int mLag;
  } cand[kMaxCandidates];
  int num = 0;
  float best = 0;
  for (int lag = mMinPeriod; lag <= h - 2 && num < kMaxCandidates; lag++) {
    if (!(c[lag] > c[lag - 1] && c[lag] > c[lag + 1])) continue;
    // Normalised by the energies of the first half window and of the window at the lag; a
    // window whose sum rounds to nothing has no meaningful correlation.
    float norm = e[h - 1] * (e[h + lag - 1] - e[lag - 1]);
    if (!(norm > 0)) continue;
    float r = c[lag] / std::sqrt(norm);
    if (r > kCandidateCorrelation) {
      cand[num++] = {r, lag};
      if (r > best) best = r;
    }
  }
  if (num == 0 || best < kVoicedCorrelation) return 0;

  FindTuning();
  if (!gTuning.mHaveExponent) {
    // A candidate at half the lag counts boost / 100 times as much.
    gTuning.mExponent = std::log(TuningValue(gTuning.mBoost, 140) / 100.0f) / std::log(0.5f);
    gTuning.mHaveExponent = true;
  }
  int win = 0;
  float winScore = 0;
  for (int i = 0; i < num; i++) {
    float score = cand[i].mR * std::pow(float(cand[i].mLag), gTuning.mExponent);
    if (i == 0 || score > winScore) {
      win = i;
      winScore = score;
    }
  }
  int lag = cand[win].mLag;
  if (lag < TuningValue(gTuning.mMinPeriod, 11) && num <= TuningValue(gTuning.mNumPeaksMin, 8) &&
      best < kSureCorrelation) {
    return 0;
  }
  return lag;
}

float PitchDetector::RefinePeriod2(int p) const {
  // Between lag p and p + 1, the fraction δ whose linear interpolation of the window best matches
  // the first half window; the lag moves by one when δ falls outside [0, 1], at most twice.
  const int h = mBufLen / 2;
  const float* x = mHistory.data();
  const float* e = mEnergy.data();
  const float* c = mCorrelation.data();
  float delta = 0;
  int at = p;  // the lag δ was computed from
  for (int round = 0; round < 2 && p > 0; round++) {
    float a = e[h + p - 1] - e[p - 1];
    float b = e[h + p] - e[p];
    float cross = Dot(x + p, x + p + 1, h);
    delta = (a - c[p] + c[p + 1] - cross) / (a + b - 2 * cross);
    at = p;
    if (delta > 1) p++;
    else if (delta < 0) p--;
    else break;
  }
  float period = float(at) + delta;
  // Also refuses a δ that is not a number (a window without change).
  if (!(period > 0) || !(std::fabs(delta) <= 3)) return 0;
  return period;
}

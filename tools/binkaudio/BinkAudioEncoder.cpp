// BinkAudioEncoder: the forward transform, the band quantisers and the block's bits.
#include "binkaudio/BinkAudioEncoder.h"

#include <algorithm>
#include <cmath>

#include "binkaudio/BinkBitWriter.h"

namespace {
// The band edges in Hz, scaled to the transform at each rate.
const int kCriticalHz[25] = {100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270, 1480, 1720, 2000,
                             2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 24500};
// A run of zero coefficients covers this many groups of 8.
const int kRunGroups[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
const double kStepLog = 0.15289164787221953823;
constexpr int kMaxMagnitude = 32767;  // 15 bits

int WindowFor(int rate) { return rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048; }

std::vector<int> Bands(int rate) {
  int n = WindowFor(rate);
  int half = (rate + 1) / 2;
  int count = 25;
  for (int k = 1; k <= 24; k++) {
    if (half <= kCriticalHz[k - 1]) {
      count = k;
      break;
    }
  }
  std::vector<int> bands(size_t(count) + 1);
  bands[0] = 2;
  for (int i = 1; i < count; i++) bands[size_t(i)] = int(int64_t(kCriticalHz[i - 1]) * n / half) & ~1;
  bands[size_t(count)] = n;
  return bands;
}

// The bitstream's float for the first two coefficients: 5 bits of power, 23 of mantissa and a
// sign, worth mantissa * 2^(power - 23), with no hidden bit.
void PutFloat(BitWriter& w, double v) {
  double a = std::fabs(v);
  int power = 0;
  int64_t mantissa = 0;
  if (a > 0) {
    power = std::clamp(int(std::floor(std::log2(a))) + 1, 0, 31);
    mantissa = std::llround(std::ldexp(a, 23 - power));
    if (mantissa >= (1 << 23) && power < 31) {
      power++;
      mantissa = std::llround(std::ldexp(a, 23 - power));
    }
    mantissa = std::min<int64_t>(mantissa, (1 << 23) - 1);
  }
  w.Put(uint32_t(power), 5);
  w.Put(uint32_t(mantissa), 23);
  w.Put(v < 0 && mantissa ? 1 : 0, 1);
}

int BitsFor(int m) {
  int bits = 0;
  while (m >> bits) bits++;
  return bits;
}
}  // namespace

bool BinkAudioEncoder::RateSupported(int rate) {
  if (rate < 8000 || rate > 96000) return false;
  std::vector<int> bands = Bands(rate);
  for (size_t i = 1; i < bands.size(); i++) {
    if (bands[i] <= bands[i - 1]) return false;
  }
  return true;
}

BinkAudioEncoder::BinkAudioEncoder(int rate, int quality)
    : mN(WindowFor(rate)), mQuality(std::clamp(quality, 0, kMaxQuality)), mBands(Bands(rate)) {
  for (int q = 0; q <= kMaxQuality; q++) mSteps.push_back(std::exp(q * kStepLog));
  mCoefs.resize(size_t(mN));
  mFft.resize(size_t(mN));
  mMagnitudes.resize(size_t(mN));
  for (int k = 0; k < mN / 2; k++) mTwiddle.push_back(std::polar(1.0, -2 * M_PI * k / mN));
  for (int k = 0; k < mN; k++) mShift.push_back(std::polar(1.0, -M_PI * k / (2.0 * mN)));
}

// The DCT-II through an FFT of the reordered window, in the decoder's scale:
// v_n = sum_k s_k cos(pi n (k + 1/2) / N) / sqrt(N), and half of that for n = 0.
void BinkAudioEncoder::Transform(const int16_t* window) {
  int n = mN;
  for (int i = 0; i < n / 2; i++) {
    mFft[size_t(i)] = window[2 * i];
    mFft[size_t(n - 1 - i)] = window[2 * i + 1];
  }
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(mFft[size_t(i)], mFft[size_t(j)]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    int stride = n / len;
    for (int start = 0; start < n; start += len) {
      for (int k = 0; k < len / 2; k++) {
        std::complex<double> a = mFft[size_t(start + k)];
        std::complex<double> b = mFft[size_t(start + k + len / 2)] * mTwiddle[size_t(k * stride)];
        mFft[size_t(start + k)] = a + b;
        mFft[size_t(start + k + len / 2)] = a - b;
      }
    }
  }
  double scale = 1 / std::sqrt(double(n));
  for (int k = 0; k < n; k++) mCoefs[size_t(k)] = (mFft[size_t(k)] * mShift[size_t(k)]).real() * scale;
  mCoefs[0] *= 0.5;
}

void BinkAudioEncoder::EncodeBlock(const int16_t* window, std::vector<uint8_t>& out) {
  Transform(window);
  BitWriter w(out);
  w.Put(0, 2);
  PutFloat(w, mCoefs[0]);
  PutFloat(w, mCoefs[1]);

  // Each band's step: the finest the quality allows whose magnitudes still fit 15 bits.
  int bandCount = int(mBands.size()) - 1;
  for (int b = 0; b < bandCount; b++) {
    double peak = 0;
    for (int i = mBands[size_t(b)]; i < mBands[size_t(b) + 1]; i++) peak = std::max(peak, std::fabs(mCoefs[size_t(i)]));
    int q = mQuality;
    while (q < kMaxQuality && std::llround(peak / mSteps[size_t(q)]) > kMaxMagnitude) q++;
    w.Put(uint32_t(q), 8);
    for (int i = mBands[size_t(b)]; i < mBands[size_t(b) + 1]; i++) {
      mMagnitudes[size_t(i)] = int(std::min<int64_t>(std::llround(std::fabs(mCoefs[size_t(i)]) / mSteps[size_t(q)]), kMaxMagnitude));
    }
  }

  int i = 2;
  while (i < mN) {
    int zeros = 0;
    while (i + zeros < mN && mMagnitudes[size_t(i + zeros)] == 0) zeros++;
    // The longest run the zeros fill (a run may end at the last coefficient).
    int run = -1;
    for (int r = 15; r >= 0 && run < 0; r--) {
      if (std::min(kRunGroups[r] * 8, mN - i) <= zeros) run = r;
    }
    if (run >= 0 && zeros >= 16) {
      w.Put(1, 1);
      w.Put(uint32_t(run), 4);
      w.Put(0, 4);
      i = std::min(i + kRunGroups[run] * 8, mN);
      continue;
    }
    int end = std::min(i + 8, mN);
    int peak = 0;
    for (int k = i; k < end; k++) peak = std::max(peak, mMagnitudes[size_t(k)]);
    int width = BitsFor(peak);
    w.Put(0, 1);
    w.Put(uint32_t(width), 4);
    if (width) {
      for (int k = i; k < end; k++) {
        int m = mMagnitudes[size_t(k)];
        w.Put(uint32_t(m), width);
        if (m) w.Put(mCoefs[size_t(k)] < 0 ? 1 : 0, 1);
      }
    }
    i = end;
  }
  w.PadToWord();
}

// VocalInterpreter: the down-sampling filter, the frame's preparation and the fixed-point FFT.
//
// The FFT keeps every value in 16 bits: each butterfly stage halves its outputs, so magnitudes
// never grow past the input's and the 32-bit products (twiddles scaled by 16384) cannot overflow;
// the result is the transform divided by the size.
#include "audio/vocal/VocalInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;
// This is 2 to the 14th, so the shift by 15 in Radix2FFT removes this scale and one factor of two
// more; the two must change together.
constexpr int kTwiddleOne = 16384;
constexpr float kPreemphasis = 0.95f;
constexpr int kRamp = 12;  // samples of the window's linear ramp at each end
}  // namespace

VocalInterpreter::VocalInterpreter(int inputRate, int analysisRate)
    : mInputRate(inputRate), mAnalysisRate(analysisRate) {
  Radix2Twiddles(mTwiddles, kFrameSize);
  // The cutoff is half the analysis rate, the highest frequency that rate can carry, so higher
  // content is damped before DownSampleInto drops samples.
  MakeLowpassFIRFilter(analysisRate / 2, inputRate, mTaps, kTaps, kTapShift);
}

bool VocalInterpreter::AnalyzeFrame(const short* samples, int count) {
  DownSampleInto(samples, count, mFrame, kFrameSize);
  // Saved before pre-emphasis and windowing, because DownSampleInto fills the start of the next
  // frame from this copy when a block is short. Saved later, those samples would be processed
  // twice.
  std::memcpy(mPrevFrame, mFrame, sizeof mFrame);
  PreemphasizeBuffer(mFrame, kFrameSize);
  WindowBuffer(mFrame, kFrameSize);
  return true;
}

// Needs a frame prepared by AnalyzeFrame, and room for kFrameSize values in out. The frame itself
// is left unchanged.
bool VocalInterpreter::CalculateFrameFFT(ComplexSample* out) {
  ComplexSample data[kFrameSize];
  ComplexFromReal(mFrame, kFrameSize, data, kFrameSize);
  Radix2FFT(data, mTwiddles, kFrameSize);
  std::memcpy(out, data, sizeof data);
  return true;
}

void VocalInterpreter::MakeLowpassFIRFilter(int fc, int fs, int16_t* taps, int count, int shift) {
  for (int i = 0; i < count; i++) {
    // The half offset keeps t away from zero, so the division below is always defined.
    double t = i - count / 2 + 0.5;
    // A sinc whose taps add up to roughly 1 << shift; the right shift in DownSampleInto takes that
    // gain out again.
    double v = std::sin(2 * kPi * fc * t / fs) / (kPi * t) * double(1 << shift);
    taps[i] = int16_t(int32_t(v));
  }
}

// The step is a whole number: rates of 48000 and 11025 give 4, so the frame's real rate is then
// 12000.
void VocalInterpreter::DownSampleInto(const short* samples, int count, int16_t* frame, int size) {
  // A rate pair whose ratio rounds to 0 would never advance: such a frame is taken sample by
  // sample.
  int step = mAnalysisRate > 0 ? mInputRate / mAnalysisRate : 1;
  if (step < 1) step = 1;
  // Each output reads kTaps samples; a block shorter than the filter yields none.
  int positions = std::max(count - kTaps, 0);
  auto output = [&](int s) {
    int32_t sum = 0;
    for (int k = 0; k < kTaps; k++) sum += int32_t(mTaps[k]) * samples[s + k];
    return int16_t(sum >> kTapShift);
  };
  int w = 0;
  int s = 0;
  if (positions / step < size) {
    // Too few new outputs for a whole frame: the newest samples of the previous frame move to the
    // front. With size 256, 400 positions and step 4, 100 are new and 156 are kept.
    int keep = size - positions / step;
    std::memcpy(frame, mPrevFrame + (size - keep), size_t(keep) * sizeof(int16_t));
    w = keep;
  } else {
    // More than enough input: start late, so that the frame ends with the block's newest samples.
    s = positions - size * step;
  }
  // An output past the end of the frame is dropped.
  for (; s < positions && w < size; s += step) frame[w++] = output(s);
}

void VocalInterpreter::PreemphasizeBuffer(int16_t* frame, int size) {
  // Works in place going upwards, so frame[i + 1] is still the unprocessed sample. A 10 followed
  // by 20 becomes 20 - 9 = 11.
  for (int i = 1; i < size - 1; i++) frame[i] = int16_t(frame[i + 1] - int32_t(kPreemphasis * frame[i]));
  frame[size - 1] = 0;
}

void VocalInterpreter::WindowBuffer(int16_t* frame, int size) {
  for (int i = 0; i < kRamp && i < size; i++) {
    // Sample 0 becomes 0, sample 6 is halved, and from sample 12 on the frame is untouched; the
    // far end mirrors this.
    frame[i] = int16_t(int32_t(frame[i]) * i / kRamp);
    frame[size - 1 - i] = int16_t(int32_t(frame[size - 1 - i]) * i / kRamp);
  }
}

void VocalInterpreter::ComplexFromReal(const short* in, int count, ComplexSample* out, int size) {
  for (int i = 0; i < size; i++) out[i] = {i < count ? int16_t(in[i]) : int16_t(0), 0};
}

// Stores the stages one after another, 1 + 2 + 4 and so on, which makes size - 1 factors plus the
// closing zero: the table needs size entries.
void VocalInterpreter::Radix2Twiddles(ComplexSample* table, int size) {
  int e = 0;
  for (int s = 2; s <= size; s *= 2) {
    for (int k = 0; k < s / 2; k++) {
      double a = 2 * kPi * k / s;
      table[e++] = {int16_t(int32_t(kTwiddleOne * std::cos(a))), int16_t(int32_t(-kTwiddleOne * std::sin(a)))};
    }
  }
  table[e] = {0, 0};
}

void VocalInterpreter::Radix2BitReverse(ComplexSample* data, int size) {
  for (int i = 1, j = 0; i < size; i++) {
    int bit = size >> 1;
    // Adds one to j with the carry running from the top bit down; for size 256, j goes 128, 64,
    // 192.
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    // Swaps each pair once; without the test the second visit would undo the first.
    if (i < j) std::swap(data[i], data[j]);
  }
}

// In place; size must be a power of two and match the table.
void VocalInterpreter::Radix2FFT(ComplexSample* data, const ComplexSample* twiddles, int size) {
  Radix2BitReverse(data, size);
  for (int g = 2; g <= size; g *= 2) {
    int h = g / 2;
    // The stages before this one used 1 + 2 + ... + h / 2 = h - 1 entries.
    const ComplexSample* w = twiddles + (h - 1);
    for (int group = 0; group < size; group += g) {
      for (int k = 0; k < h; k++) {
        ComplexSample& x = data[group + k];
        ComplexSample& y = data[group + k + h];
        int32_t m = int32_t(w[k].mRe) * y.mRe - int32_t(w[k].mIm) * y.mIm;
        int32_t o = int32_t(w[k].mRe) * y.mIm + int32_t(w[k].mIm) * y.mRe;
        int32_t xr = int32_t(x.mRe) * kTwiddleOne, xi = int32_t(x.mIm) * kTwiddleOne;
        // With a factor of one, x = 1000 and y = 600 become 800 and 200, half the sum and half the
        // difference.
        y.mRe = int16_t((xr - m) >> 15);
        y.mIm = int16_t((xi - o) >> 15);
        x.mRe = int16_t((xr + m) >> 15);
        x.mIm = int16_t((xi + o) >> 15);
      }
    }
  }
}

uint16_t VocalInterpreter::ComplexMagnitude(const ComplexSample& c) {
  return uint16_t(std::sqrt(double(ComplexSqrMagnitude(c))));
}

uint32_t VocalInterpreter::ComplexSqrMagnitude(const ComplexSample& c) {
  // Up to 2·32768², which fits unsigned.
  return uint32_t(int32_t(c.mRe) * c.mRe) + uint32_t(int32_t(c.mIm) * c.mIm);
}

ComplexSample VocalInterpreter::ComplexDiff(const ComplexSample& a, const ComplexSample& b) {
  return {int16_t(a.mRe - b.mRe), int16_t(a.mIm - b.mIm)};
}

// Keeps the strongest bin of each group, the lower one on a tie; bins left over after the last
// whole group are ignored.
void VocalInterpreter::MaximaDownSample(const ComplexSample* in, int bins, int group, ComplexSample* out) {
  if (group < 1) group = 1;
  for (int i = 0, o = 0; i + group <= bins; i += group, o++) {
    int best = i;
    for (int j = i + 1; j < i + group; j++) {
      if (ComplexSqrMagnitude(in[j]) > ComplexSqrMagnitude(in[best])) best = j;
    }
    out[o] = in[best];
  }
}

void VocalInterpreter::ConvertFFTToPeakMagnitude(const ComplexSample* fft, int bins, unsigned char* out, int count) {
  count = std::clamp(count, 0, kFrameSize);
  if (count == 0) return;
  ComplexSample peaks[kFrameSize] = {};
  MaximaDownSample(fft, bins, bins / count, peaks);
  uint16_t mag[kFrameSize];
  uint32_t largest = 0;
  for (int i = 0; i < count; i++) {
    mag[i] = ComplexMagnitude(peaks[i]);
    largest = std::max<uint32_t>(largest, mag[i]);
  }
  // Scaled to the frame's own largest peak, which becomes 255: 50 beside a largest of 200 gives
  // 63. A silent frame gives zeros.
  for (int i = 0; i < count; i++) out[i] = largest ? (unsigned char)(255 * mag[i] / largest) : 0;
}

// Needs at least two bins. For an all-zero spectrum change is 0 / 0, not a number, which the
// evaluator's ToByte turns into 0.
void VocalInterpreter::CalculateSequentialError(const ComplexSample* fft, int bins, float& change, float& energy) {
  float diffs = 0;
  for (int i = 1; i < bins; i++) diffs += ComplexMagnitude(ComplexDiff(fft[i], fft[i - 1]));
  float sum = 0;
  for (int i = 0; i < bins; i++) sum += float(ComplexSqrMagnitude(fft[i]));
  change = diffs / float(bins - 1);
  energy = sum / float(bins);
  change = change / energy;
}

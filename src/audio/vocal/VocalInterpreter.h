// VocalInterpreter: one frame of voice down-sampled to the analysis rate, pre-emphasised,
// windowed and transformed by a 256-point radix-2 FFT in 16-bit fixed point, and the spectral
// measures taken from the transform.
#pragma once

#include <cstdint>

// A complex value in 16-bit fixed point.
struct ComplexSample {
  int16_t mRe;
  int16_t mIm;
};

class VocalInterpreter {
 public:
  static constexpr int kFrameSize = 256;
  static constexpr int kTaps = 12;
  static constexpr int kTapShift = 12;  // taps are scaled by 4096

  VocalInterpreter(int inputRate, int analysisRate);

  // Down-samples the block into the working frame (the tail of the previous frame first when
  // the block is short), keeps a copy as the previous frame, then pre-emphasises and windows it.
  bool AnalyzeFrame(const short* samples, int count);
  // The 256-point transform of the working frame, divided by 256.
  bool CalculateFrameFFT(ComplexSample* out);

  // The first `bins` bins reduced to `count` peak magnitudes, 255 for the largest.
  static void ConvertFFTToPeakMagnitude(const ComplexSample* fft, int bins, unsigned char* out, int count);
  // change: the mean magnitude of the difference between neighbouring bins over the mean
  // energy; energy: the mean squared magnitude of the bins.
  static void CalculateSequentialError(const ComplexSample* fft, int bins, float& change, float& energy);
  // Per run of `group` bins, the bin of the largest magnitude (the first on a tie).
  static void MaximaDownSample(const ComplexSample* in, int bins, int group, ComplexSample* out);
  static uint16_t ComplexMagnitude(const ComplexSample& c);
  static uint32_t ComplexSqrMagnitude(const ComplexSample& c);
  static ComplexSample ComplexDiff(const ComplexSample& a, const ComplexSample& b);
  // Real samples as complex values; entries from count to size are zero.
  static void ComplexFromReal(const short* in, int count, ComplexSample* out, int size);
  static void Radix2FFT(ComplexSample* data, const ComplexSample* twiddles, int size);
  // size - 1 twiddles, stage by stage (the stage of half-size h from entry h - 1), then (0, 0).
  static void Radix2Twiddles(ComplexSample* table, int size);
  static void Radix2BitReverse(ComplexSample* data, int size);
  // taps[i] = sin(2π·fc·t / fs) / (π·t) scaled by 2^shift, t = i - count/2 + 0.5.
  static void MakeLowpassFIRFilter(int fc, int fs, int16_t* taps, int count, int shift);

  int FrameSize() const { return mFrameSize; }
  int InputRate() const { return mInputRate; }
  int AnalysisRate() const { return mAnalysisRate; }
  const int16_t* Taps() const { return mTaps; }
  const ComplexSample* Twiddles() const { return mTwiddles; }
  const int16_t* Frame() const { return mFrame; }
  const int16_t* PrevFrame() const { return mPrevFrame; }

 private:
  void DownSampleInto(const short* samples, int count, int16_t* frame, int size);
  void PreemphasizeBuffer(int16_t* frame, int size);
  void WindowBuffer(int16_t* frame, int size);

  int mInputRate;
  int mAnalysisRate;
  int16_t mTaps[kTaps];
  int mFrameSize = kFrameSize;
  ComplexSample mTwiddles[kFrameSize];
  int16_t mFrame[kFrameSize] = {};
  int16_t mPrevFrame[kFrameSize] = {};
};

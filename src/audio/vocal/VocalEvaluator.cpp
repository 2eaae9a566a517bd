// VocalEvaluator: the spectrum's peaks, its change and its loudness, as bytes.
#include "audio/vocal/VocalEvaluator.h"

#include <cmath>

#include "audio/vocal/VocalInterpreter.h"

namespace {
constexpr int kBins = 128;  // the lower half of the 256-point transform
constexpr double kLoudnessStep = 1.0847;  // loudness rises one step per this ratio of energy

// A value as a byte: clamped, truncated, and 0 when it is not a number (a silent frame's 0 / 0).
unsigned char ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return (unsigned char)v;
}
}  // namespace

bool VocalEvaluator::EvaluateFrame(VocalInterpreter* vi, const short* samples, int count, SpeechAnalysis& out,
                                   float& energy) {
  vi->AnalyzeFrame(samples, count);
  ComplexSample fft[VocalInterpreter::kFrameSize];
  vi->CalculateFrameFFT(fft);
  VocalInterpreter::ConvertFFTToPeakMagnitude(fft, kBins, out.mPeaks, SpeechAnalysis::kPeaks);
  float change = 0;
  VocalInterpreter::CalculateSequentialError(fft, kBins, change, energy);
  out.mChange = ToByte(100.0 * change);
  out.mLoudness = energy > 0 ? ToByte(std::log(double(energy)) / std::log(kLoudnessStep)) : 0;
  return true;
}

// Tones: sums of harmonics scaled to their peak, noise added after scaling.
#include "support/Tones.h"

#include <algorithm>
#include <cmath>

#include "math/Rand.h"

namespace {
constexpr double kTonesPi = 3.14159265358979323846;

// The peak is 1 at the centre and falls to a half one width away: centre 700 and width 130 give
// 0.5 at 830 Hz.
double Resonance(double f, double centre, double width) {
  double x = (f - centre) / width;
  return 1 / (1 + x * x);
}

double HarmonicGain(Timbre timbre, int k, double f) {
  switch (timbre) {
    case Timbre::kSine: return k == 1 ? 1 : 0;
    case Timbre::kBright: return 1.0 / k;
    // On a 220 Hz note the third harmonic, near the 700 Hz peak, gets about 0.64 against 0.23 for
    // the fundamental.
    case Timbre::kVowel: return (0.15 + Resonance(f, 700, 130) + 0.6 * Resonance(f, 1200, 150)) / std::sqrt(double(k));
  }
  return 0;
}
}  // namespace

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

std::vector<short> MakeTone(const Tone& tone, int rate, int count) {
  Rand rand(tone.mSeed);
  double f0 = NoteHz(tone.mNote);
  std::vector<double> wave(size_t(count), 0.0);
  // At 48000 samples a second an 880 Hz note stops at harmonic 24, since the 25th (22000 Hz)
  // passes 21600.
  for (int k = 1; k <= 40 && k * f0 < 0.45 * rate; k++) {
    double gain = HarmonicGain(tone.mTimbre, k, k * f0);
    if (gain == 0) continue;
    double phase = 2 * kTonesPi * rand.Float();
    double step = 2 * kTonesPi * k * f0 / rate;
    for (int i = 0; i < count; i++) wave[size_t(i)] += gain * std::sin(phase + step * i);
  }
  double peak = 0, power = 0;
  for (double v : wave) {
    peak = std::max(peak, std::fabs(v));
    power += v * v;
  }
  // The peak stays 0 when no harmonic fits under the limit or count is 0; the scale is then 0
  // rather than a division by zero.
  double scale = peak > 0 ? tone.mPeak / peak : 0;
  double noise = 0;
  // The noise is set against the scaled tone's RMS, not its peak: 20 dB makes it a tenth of that.
  if (tone.mSnrDb != 0 && count > 0) noise = scale * std::sqrt(power / count) * std::pow(10.0, -tone.mSnrDb / 20);
  std::vector<short> out(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    double v = wave[size_t(i)] * scale + (noise ? noise * rand.Gaussian() : 0);
    // Noise can carry a sample past mPeak, so it is clamped before narrowing to avoid wrapping.
    out[size_t(i)] = short(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return out;
}

/*
 * Checks the fixed-point spectrum analysis of voice samples from the bottom up: the static array
 * helpers first, then whole blocks pushed through AnalyzeFrame and EvaluateFrame. The transform is
 * judged against a plain floating-point DFT, bin by bin. The block tests depend on a
 * VocalInterpreter keeping its filtered frame from one call to the next, so the order of the
 * blocks fed to one object matters. Expected numbers follow the integer formats the tests show,
 * 16384 for one in the twiddles and 4096 for one in the filter taps, with truncation as part of
 * the result.
 */
#include "audio/vocal/VocalInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "audio/vocal/VocalEvaluator.h"
#include "math/Rand.h"

namespace {
constexpr double kVocalInterpreterPi = 3.14159265358979323846;
// The tests below count on 256: entry 255 is the last, and the bit reversal runs over eight bits.
constexpr int kSize = VocalInterpreter::kFrameSize;

// Starts at phase zero and rounds to the nearest integer. The amplitude has to fit in 16 bits, as
// the cast to short does not clamp.
std::vector<short> VocalInterpreterSine(double hz, double amplitude, int rate, int count) {
  std::vector<short> s(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) s[size_t(i)] = short(std::lround(amplitude * std::sin(2 * kVocalInterpreterPi * hz * i / rate)));
  return s;
}

// The DFT of the samples divided by the size, as the fixed-point transform gives it.
std::vector<std::complex<double>> ScaledDft(const std::vector<short>& x) {
  size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; k++) {
    std::complex<double> sum = 0;
    // Reducing k * j modulo n first keeps the angle within one turn, so large products cost no
    // precision: for k = j = 255, 65025 % 256 is 1.
    for (size_t j = 0; j < n; j++) sum += double(x[j]) * std::polar(1.0, -2 * kVocalInterpreterPi * double(k * j % n) / double(n));
    out[k] = sum / double(n);
  }
  return out;
}

// Runs the three steps in the order they depend on each other: the table, the samples as complex
// values, then the transform in place. Samples go in in natural order, and the bins are compared
// in natural order too.
std::vector<ComplexSample> FixedFft(const std::vector<short>& x) {
  std::vector<ComplexSample> twiddles(kSize), data(kSize);
  VocalInterpreter::Radix2Twiddles(twiddles.data(), kSize);
  VocalInterpreter::ComplexFromReal(x.data(), int(x.size()), data.data(), kSize);
  VocalInterpreter::Radix2FFT(data.data(), twiddles.data(), kSize);
  return data;
}
}  // namespace

// The stages take 1 + 2 + ... + 128 = 255 entries, 0 to 254, which leaves entry 255 for the zero.
TEST(VocalInterpreter, TwiddleTableHoldsEachStageThenAZeroEntry) {
  ComplexSample t[kSize];
  VocalInterpreter::Radix2Twiddles(t, kSize);
  EXPECT_EQ(t[0].mRe, 16384);
  EXPECT_EQ(t[0].mIm, 0);
  EXPECT_EQ(t[255].mRe, 0);
  EXPECT_EQ(t[255].mIm, 0);
  // The stage of half-size h starts at entry h - 1 with 1 and reaches -i at its middle.
  for (int h = 1; h <= 128; h *= 2) {
    EXPECT_EQ(t[h - 1].mRe, 16384) << h;
    EXPECT_EQ(t[h - 1].mIm, 0) << h;
    if (h >= 2) {
      // Half way through a stage the angle is -π/2. For h = 8 the stage fills entries 7 to 14 and
      // this is entry 11.
      EXPECT_EQ(t[h - 1 + h / 2].mRe, 0) << h;
      EXPECT_EQ(t[h - 1 + h / 2].mIm, -16384) << h;
    }
  }
  // Entry 32 of the 128 in the last stage, a quarter of the way through its half turn: 16384 ×
  // 0.70711 = 11585.2.
  EXPECT_EQ(t[127 + 32].mRe, 11585);  // cos(π/4), truncated
  EXPECT_EQ(t[127 + 32].mIm, -11585);
  VocalInterpreter vi(11025, 8000);
  EXPECT_EQ(vi.FrameSize(), kSize);
  for (int i = 0; i < kSize; i++) {
    EXPECT_EQ(vi.Twiddles()[i].mRe, t[i].mRe);
    EXPECT_EQ(vi.Twiddles()[i].mIm, t[i].mIm);
  }
}

TEST(VocalInterpreter, BitReversalPermutes) {
  ComplexSample d[kSize];
  for (int i = 0; i < kSize; i++) d[i] = {int16_t(i), 0};
  VocalInterpreter::Radix2BitReverse(d, kSize);
  for (int i = 0; i < kSize; i++) {
    int r = 0;
    // Bit b moves to bit 7 - b, so 1 becomes 128 and 6 becomes 96.
    for (int b = 0; b < 8; b++) r |= ((i >> b) & 1) << (7 - b);
    ASSERT_EQ(d[i].mRe, r) << i;
  }
  ComplexSample e[8];
  // The imaginary part mirrors the index with its sign turned, so a swap that moved only the real
  // part would show. With eight entries just three bits are reversed: 1 goes to 4.
  for (int i = 0; i < 8; i++) e[i] = {int16_t(i), int16_t(-i)};
  VocalInterpreter::Radix2BitReverse(e, 8);
  const int expect[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; i++) EXPECT_EQ(e[i].mIm, -expect[i]);
}

// The fixed-point transform is the DFT divided by 256, within the rounding of its eight stages.
TEST(VocalInterpreter, FixedPointFftMatchesTheScaledDft) {
  Rand rand(5);
  std::vector<std::vector<short>> inputs;
  inputs.push_back(std::vector<short>(kSize, 0));
  inputs.back()[0] = 25600;  // an impulse: flat spectrum of 100
  inputs.push_back(std::vector<short>(kSize, 12800));  // DC: bin 0 only
  std::vector<short> noise(kSize);
  for (short& s : noise) s = short(rand.Int(-30000, 30000));
  inputs.push_back(noise);
  std::vector<short> tones = VocalInterpreterSine(1000, 9000, 8000, kSize);
  std::vector<short> second = VocalInterpreterSine(2437, 7000, 8000, kSize);
  // The peaks add up to at most 16000, so the sum stays within a short.
  for (int i = 0; i < kSize; i++) tones[size_t(i)] = short(tones[size_t(i)] + second[size_t(i)]);
  inputs.push_back(tones);
  // The most negative constant: its 256 samples add up far beyond 16 bits, and only the halving in
  // each stage brings bin 0 back to -32768.
  inputs.push_back(std::vector<short>(kSize, -32768));
  for (size_t n = 0; n < inputs.size(); n++) {
    std::vector<std::complex<double>> want = ScaledDft(inputs[n]);
    std::vector<ComplexSample> got = FixedFft(inputs[n]);
    double worst = 0;
    for (int k = 0; k < kSize; k++) {
      worst = std::max(worst, std::abs(want[size_t(k)] - std::complex<double>(got[size_t(k)].mRe, got[size_t(k)].mIm)));
    }
    // Each stage floors its halving: the errors add up to a few units.
    EXPECT_LE(worst, 8.0) << "input " << n;
  }
  // Relies on the impulse being the first input. 25600 halves eight times to 100 without a
  // remainder, so flooring loses nothing and the match can be exact.
  std::vector<ComplexSample> impulse = FixedFft(inputs[0]);
  for (const ComplexSample& c : impulse) {
    EXPECT_EQ(c.mRe, 100);
    EXPECT_EQ(c.mIm, 0);
  }
}

TEST(VocalInterpreter, ComplexHelpers) {
  ComplexSample a{3, -4}, b{-32768, -32768}, c{-2, 6};
  EXPECT_EQ(VocalInterpreter::ComplexMagnitude(a), 5);
  EXPECT_EQ(VocalInterpreter::ComplexSqrMagnitude(a), 25u);
  // 2 × 32768² is 2^31, one more than a signed 32-bit integer holds, hence the unsigned result.
  // Its root, 46340.95, is truncated below and does not fit in 16 bits either.
  EXPECT_EQ(VocalInterpreter::ComplexSqrMagnitude(b), 2147483648u);
  EXPECT_EQ(VocalInterpreter::ComplexMagnitude(b), 46340);
  ComplexSample d = VocalInterpreter::ComplexDiff(a, c);
  EXPECT_EQ(d.mRe, 5);
  EXPECT_EQ(d.mIm, -10);

  // Per group of four, the largest bin, the first one on a tie.
  ComplexSample in[8] = {{1, 1}, {3, 4}, {4, 3}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {-7, 0}};
  ComplexSample out[2];
  VocalInterpreter::MaximaDownSample(in, 8, 4, out);
  EXPECT_EQ(out[0].mRe, 3);
  EXPECT_EQ(out[0].mIm, 4);
  // The sample itself is handed on with its sign, not its magnitude.
  EXPECT_EQ(out[1].mRe, -7);

  short real[3] = {5, -6, 7};
  ComplexSample cs[5];
  VocalInterpreter::ComplexFromReal(real, 3, cs, 5);
  EXPECT_EQ(cs[1].mRe, -6);
  EXPECT_EQ(cs[2].mIm, 0);
  EXPECT_EQ(cs[4].mRe, 0);
}

TEST(VocalInterpreter, PeakBytesAndSequentialError) {
  // Each byte covers 128 / 32 = 4 bins, so bin 5 falls in byte 1 and bin 64 in byte 16. The
  // largest magnitude, 40, becomes 255, and 10 becomes 63.75, cut to 63.
  std::vector<ComplexSample> fft(128, ComplexSample{10, 0});
  fft[5] = {20, 0};
  fft[64] = {0, 40};
  unsigned char peaks[32];
  VocalInterpreter::ConvertFFTToPeakMagnitude(fft.data(), 128, peaks, 32);
  EXPECT_EQ(peaks[16], 255);
  EXPECT_EQ(peaks[1], 127);  // 255 × 20 / 40
  EXPECT_EQ(peaks[0], 63);
  float change = 0, energy = 0;
  VocalInterpreter::CalculateSequentialError(fft.data(), 128, change, energy);
  // Only the steps into and out of the two odd bins differ from zero, two for each of them.
  float diffs = 10 + 10 + 41 + 41;  // magnitudes are truncated: √1700 counts 41
  float e = (126 * 100.f + 400 + 1600) / 128;
  EXPECT_FLOAT_EQ(energy, e);
  EXPECT_NEAR(change, diffs / 127 / e, 1e-6);

  // With no largest magnitude to scale by, the bytes must still come out as zeros.
  std::vector<ComplexSample> zero(128, ComplexSample{0, 0});
  VocalInterpreter::ConvertFFTToPeakMagnitude(zero.data(), 128, peaks, 32);
  for (unsigned char p : peaks) EXPECT_EQ(p, 0);
}

TEST(VocalInterpreter, LowpassTapsAreSymmetricWithUnitGain) {
  for (int rate : {11025, 16000}) {
    VocalInterpreter vi(rate, 8000);
    int sum = 0;
    for (int i = 0; i < VocalInterpreter::kTaps; i++) {
      EXPECT_EQ(vi.Taps()[i], vi.Taps()[VocalInterpreter::kTaps - 1 - i]) << i;
      sum += vi.Taps()[i];
    }
    EXPECT_NEAR(sum, 4096, 4096 * 0.1) << rate;
  }
  int16_t taps[12];
  VocalInterpreter::MakeLowpassFIRFilter(4000, 16000, taps, 12, 12);
  // Tap 5 lies half a sample from the centre at 5.5, which gives the angle π/4 and 0.45016 × 4096
  // = 1843 after truncation.
  EXPECT_EQ(taps[5], int16_t(std::sin(kVocalInterpreterPi / 4) / (kVocalInterpreterPi * 0.5) * 4096));
}

// A block shorter than a frame continues the previous frame's tail; longer blocks give only
// their newest outputs; one shorter than the filter leaves the frame as it was.
TEST(VocalInterpreter, DownSamplingKeepsThePreviousFrameTail) {
  struct Case {
    int mRate;
    int mStep;
  } cases[] = {{11025, 1}, {16000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mRate);
    VocalInterpreter vi(c.mRate, 8000);
    Rand rand(9);
    // Long enough to renew the whole frame at either step: 588 outputs at step 1 and 294 at step
    // 2.
    std::vector<short> first(600);
    for (short& s : first) s = short(rand.Int(-8000, 8000));
    vi.AnalyzeFrame(first.data(), int(first.size()));
    std::vector<int16_t> before(vi.PrevFrame(), vi.PrevFrame() + kSize);

    std::vector<short> dc(112, 1000);
    vi.AnalyzeFrame(dc.data(), int(dc.size()));
    int fresh = (112 - 12 + c.mStep - 1) / c.mStep;  // outputs at 0, step, ... below 100
    // At step 1 156 old samples stay and 100 are new; at step 2 it is 206 and 50.
    int kept = kSize - 100 / c.mStep;
    for (int i = 0; i < kept; i++) ASSERT_EQ(vi.PrevFrame()[i], before[size_t(kSize - kept + i)]) << i;
    int tapSum = 0;
    for (int k = 0; k < 12; k++) tapSum += vi.Taps()[k];
    for (int i = kept; i < kSize; i++) ASSERT_EQ(vi.PrevFrame()[i], (tapSum * 1000) >> 12) << i;
    EXPECT_GE(kept + fresh, kSize);

    std::vector<int16_t> held(vi.PrevFrame(), vi.PrevFrame() + kSize);
    // Loud and alternating, so that any trace of it in the frame would show.
    short tiny[5] = {30000, -30000, 30000, -30000, 30000};
    vi.AnalyzeFrame(tiny, 5);
    for (int i = 0; i < kSize; i++) ASSERT_EQ(vi.PrevFrame()[i], held[size_t(i)]) << i;
  }
}

// Pre-emphasis takes each sample from the next one less 0.95 of itself; the window ramps the
// first and last 12 samples linearly from 0.
TEST(VocalInterpreter, PreEmphasisAndWindowOfAConstantFrame) {
  VocalInterpreter vi(11025, 8000);
  std::vector<short> dc(400, 2000);
  vi.AnalyzeFrame(dc.data(), int(dc.size()));
  int16_t c = vi.PrevFrame()[100];
  for (int i = 0; i < kSize; i++) ASSERT_EQ(vi.PrevFrame()[i], c);
  // The product is truncated before the subtraction, and the order matters for the exact
  // comparisons below.
  int16_t e = int16_t(c - int(0.95f * c));
  const int16_t* f = vi.Frame();
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], e * 1 / 12);
  EXPECT_EQ(f[11], e * 11 / 12);
  EXPECT_EQ(f[12], e);
  EXPECT_EQ(f[200], e);
  EXPECT_EQ(f[243], e);
  EXPECT_EQ(f[244], e * 11 / 12);
  EXPECT_EQ(f[254], e * 1 / 12);
  EXPECT_EQ(f[255], 0);
}

TEST(VocalEvaluator, SilenceGivesZeroBytes) {
  for (int rate : {11025, 16000}) {
    VocalInterpreter vi(rate, 8000);
    std::vector<short> zeros(rate / 60, 0);
    SpeechAnalysis a;
    // A nonzero fill, like the -1 in energy, shows up any byte that the call leaves unwritten.
    std::memset(&a, 0x55, sizeof a);
    float energy = -1;
    EXPECT_TRUE(VocalEvaluator::EvaluateFrame(&vi, zeros.data(), int(zeros.size()), a, energy));
    EXPECT_EQ(energy, 0);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a);
    for (size_t i = 0; i < sizeof a; i++) EXPECT_EQ(b[i], 0) << "byte " << i;
  }
}

// A tone at the centre of bin k peaks at byte 1 + k / 4; louder frames have more loudness.
TEST(VocalEvaluator, TonesPeakInTheirBinAndLoudnessRisesWithEnergy) {
  struct Case {
    int mRate;
    int mBin;
  } cases[] = {{11025, 12}, {11025, 41}, {11025, 70}, {16000, 20}, {16000, 57}, {16000, 90}};
  for (const Case& c : cases) {
    // Whole-number decimation: 16000 Hz gives 8000, but 11025 Hz is divided by 1 and stays 11025.
    // Bin 12 is then 12 × 11025 / 256, about 517 Hz.
    int frameRate = c.mRate / (c.mRate / 8000);
    double hz = double(c.mBin) * frameRate / kSize;
    VocalInterpreter vi(c.mRate, 8000);
    std::vector<short> tone = VocalInterpreterSine(hz, 8000, c.mRate, c.mRate / 20);
    SpeechAnalysis a;
    float energy = 0;
    VocalEvaluator::EvaluateFrame(&vi, tone.data(), int(tone.size()), a, energy);
    int top = 0;
    for (int i = 0; i < SpeechAnalysis::kPeaks; i++) {
      if (a.mPeaks[i] > a.mPeaks[top]) top = i;
    }
    EXPECT_EQ(a.mPeaks[top], 255);
    EXPECT_EQ(top, c.mBin / 4) << c.mRate << " Hz, bin " << c.mBin;
    EXPECT_GT(energy, 0);
  }

  VocalInterpreter vi(11025, 8000);
  // Starting at -1 lets the quietest tone have loudness 0, while its energy must already be above
  // 0.
  int lastLoudness = -1;
  float lastEnergy = 0;
  for (double amplitude : {30.0, 300.0, 3000.0, 30000.0}) {
    // 600 samples replace the whole frame, so nothing of the quieter tone before is left in the
    // shared object.
    std::vector<short> tone = VocalInterpreterSine(440, amplitude, 11025, 600);
    SpeechAnalysis a;
    float energy = 0;
    VocalEvaluator::EvaluateFrame(&vi, tone.data(), int(tone.size()), a, energy);
    EXPECT_GT(a.mLoudness, lastLoudness) << amplitude;
    EXPECT_GT(energy, lastEnergy) << amplitude;
    // Well above the transform's rounding, energy goes with the square of the amplitude.
    if (amplitude == 30000.0) { EXPECT_NEAR(energy / lastEnergy, 100, 10); }
    lastLoudness = a.mLoudness;
    lastEnergy = energy;
  }
}

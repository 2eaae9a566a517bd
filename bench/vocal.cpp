// Vocal analysis: PitchDetector::AnalyzeBlock on 256-sample blocks at 11025 Hz, side by side with
// aubio's YIN detector on the same tones (notes 36 to 83, clean and at 20 dB SNR), each with its
// accuracy in cents as counters; and the speech analysis of one frame.
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "audio/vocal/VocalEvaluator.h"
#include "audio/vocal/VocalInterpreter.h"
#include "support/Tones.h"

namespace {
constexpr int kRate = 11025;
constexpr int kBlock = 256;
constexpr int kLowNote = 36, kHighNote = 83;
constexpr int kBlocksPerNote = 22;  // about half a second
constexpr int kSettleBlocks = 3;    // until either detector's window holds only the note
constexpr int kYinWindow = 512;     // the smallest power of two whose half covers 65 Hz

struct Sweep {
  std::vector<short> mSamples;
  std::vector<int> mNotes;  // per block
  int Blocks() const { return int(mNotes.size()); }
  const short* Block(int i) const { return mSamples.data() + size_t(i) * kBlock; }
};

const Sweep& Tones(bool noisy) {
  static Sweep sweeps[2];
  Sweep& s = sweeps[noisy];
  if (s.mNotes.empty()) {
    for (int note = kLowNote; note <= kHighNote; note++) {
      std::vector<short> t = MakeTone({double(note), Timbre::kBright, 8000, noisy ? 20.0 : 0.0, note}, kRate,
                                      kBlocksPerNote * kBlock);
      s.mSamples.insert(s.mSamples.end(), t.begin(), t.end());
      for (int b = 0; b < kBlocksPerNote; b++) s.mNotes.push_back(note);
    }
  }
  return s;
}

// A detector as a function from one block to its pitch (a note number, 0 for none).
typedef std::function<float(const short*)> Detector;

struct Accuracy {
  double mMeanCents = 0;
  double mWorstCents = 0;
  int mUnvoiced = 0;
};

// Runs the detector over the sweep from its start; blocks whose window may still hold the
// previous note are not judged.
Accuracy Measure(const Sweep& s, const Detector& detect) {
  Accuracy a;
  double sum = 0;
  int judged = 0;
  for (int i = 0; i < s.Blocks(); i++) {
    float pitch = detect(s.Block(i));
    if (i % kBlocksPerNote < kSettleBlocks) continue;
    if (pitch == 0) {
      a.mUnvoiced++;
      continue;
    }
    double cents = std::fabs(100.0 * (pitch - s.mNotes[size_t(i)]));
    sum += cents;
    a.mWorstCents = std::max(a.mWorstCents, cents);
    judged++;
  }
  a.mMeanCents = judged ? sum / judged : 0;
  return a;
}

void Report(benchmark::State& state, const Accuracy& clean, const Accuracy& noisy) {
  state.counters["clean_mean_c"] = clean.mMeanCents;
  state.counters["clean_worst_c"] = clean.mWorstCents;
  state.counters["clean_unvoiced"] = clean.mUnvoiced;
  state.counters["snr20_mean_c"] = noisy.mMeanCents;
  state.counters["snr20_worst_c"] = noisy.mWorstCents;
  state.counters["snr20_unvoiced"] = noisy.mUnvoiced;
}

// Times the detector over the clean sweep, block after block.
void TimeBlocks(benchmark::State& state, const Detector& detect) {
  const Sweep& s = Tones(false);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect(s.Block(i)));
    if (++i == s.Blocks()) i = 0;
  }
}

Detector Ours(PitchDetector& d) {
  return [&d](const short* block) {
    float pitch = 0, level = 0;
    d.AnalyzeBlock(block, kBlock, pitch, level);
    return pitch;
  };
}

void BM_AnalyzeBlock(benchmark::State& state) {
  Accuracy acc[2];
  for (int noisy = 0; noisy < 2; noisy++) {
    PitchDetector fresh(kRate);
    acc[noisy] = Measure(Tones(noisy), Ours(fresh));
  }
  PitchDetector d(kRate);
  TimeBlocks(state, Ours(d));
  Report(state, acc[0], acc[1]);
}
BENCHMARK(BM_AnalyzeBlock);

// aubio's YIN with its default tolerance, hop of one block, answering in MIDI note numbers.
class Yin {
 public:
  Yin() : mPitch(new_aubio_pitch("yin", kYinWindow, kBlock, kRate)), mIn(new_fvec(kBlock)), mOut(new_fvec(1)) {
    aubio_pitch_set_unit(mPitch, "midi");
  }
  ~Yin() {
    del_fvec(mOut);
    del_fvec(mIn);
    del_aubio_pitch(mPitch);
  }
  Yin(const Yin&) = delete;
  Yin& operator=(const Yin&) = delete;

  Detector AsDetector() {
    return [this](const short* block) {
      for (int i = 0; i < kBlock; i++) mIn->data[i] = smpl_t(block[i]) / 32768;
      aubio_pitch_do(mPitch, mIn, mOut);
      return float(mOut->data[0]);
    };
  }

 private:
  aubio_pitch_t* mPitch;
  fvec_t* mIn;
  fvec_t* mOut;
};

void BM_AubioYin(benchmark::State& state) {
  Accuracy acc[2];
  for (int noisy = 0; noisy < 2; noisy++) {
    Yin fresh;
    acc[noisy] = Measure(Tones(noisy), fresh.AsDetector());
  }
  Yin yin;
  TimeBlocks(state, yin.AsDetector());
  Report(state, acc[0], acc[1]);
}
BENCHMARK(BM_AubioYin);

void BM_EvaluateFrame(benchmark::State& state) {
  const Sweep& s = Tones(true);
  VocalInterpreter vi(kRate, 8000);
  int i = 0;
  for (auto _ : state) {
    SpeechAnalysis a;
    float energy = 0;
    VocalEvaluator::EvaluateFrame(&vi, s.Block(i), kBlock, a, energy);
    benchmark::DoNotOptimize(a);
    if (++i == s.Blocks()) i = 0;
  }
}
BENCHMARK(BM_EvaluateFrame);
}  // namespace

// pitchscan: runs the vocal pitch detector over a WAV file, block by block as a microphone would
// deliver it, and prints one line per analysis block:
//
//   START_MS PITCH LEVEL [SPEECH...]
//
// PITCH is a MIDI note number (69 is 440 Hz), 0 when there is no voice. With -speech each line
// also holds the 34 bytes of the block's speech analysis (loudness, 32 spectral peaks, spectral
// change), from an interpreter at the analysis rate of 8000.
//
//   pitchscan [-block SAMPLES] [-speech] FILE.wav
//
// The file must be 16-bit PCM; channels are mixed to mono. Blocks default to a 60th of a second.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "audio/vocal/VocalEvaluator.h"
#include "audio/vocal/VocalInterpreter.h"
#include "platform/Debug.h"
#include "platform/ThreadCall.h"
#include "util/BufStream.h"
#include "util/Symbol.h"
#include "util/WaveFile.h"

namespace {
constexpr int kAnalysisRate = 8000;
constexpr int kMaxBlock = 1 << 20;

void PrintNotice(bool& fail, char* msg, bool wait) { std::fprintf(stderr, "pitchscan: %s\n", msg ? msg : ""); }

int Usage() {
  std::fprintf(stderr, "usage: pitchscan [-block SAMPLES] [-speech] FILE.wav\n");
  return 2;
}

int Refuse(const char* file, const char* why) {
  std::fprintf(stderr, "pitchscan: %s: %s\n", file, why);
  return 1;
}

// The file's samples mixed to mono, or an error text.
const char* ReadMono(const char* file, int& rate, std::vector<short>& mono) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read the file";
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > 0x7fffffffu) return "the file is too large";
  BufStream s(bytes.data(), int(bytes.size()), true);
  WaveFile wav(s);
  if (!wav.Valid()) return "not a WAV file";
  if (wav.mFormat != 1 || wav.mBitsPerSample != 16) return "only 16-bit PCM is read";
  if (wav.mNumChannels < 1 || wav.mBlockAlign != wav.mNumChannels * 2) return "the channel layout is damaged";
  rate = wav.mSampleRate;
  WaveFileData data(wav);
  if (data.Fail()) return "no sample data";
  int channels = wav.mNumChannels;
  mono.resize(size_t(wav.mNumSamples));
  for (short& m : mono) {
    int sum = 0;
    for (int c = 0; c < channels; c++) {
      int16_t v = 0;
      data >> v;
      sum += v;
    }
    m = short(sum / channels);
  }
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  int block = 0;
  bool speech = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-block") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 1 || n > kMaxBlock) return Usage();
      block = int(n);
    } else if (std::strcmp(argv[i], "-speech") == 0) {
      speech = true;
    } else if (argv[i][0] == '-' || file) {
      return Usage();
    } else {
      file = argv[i];
    }
  }
  if (!file) return Usage();

  // The detector's tuning lives in global script variables.
  ThreadCallPreInit();
  Symbol::PreInit(4096, 256);
  Symbol::Init();
  TheDebug.SetModalCallback(PrintNotice);

  int rate = 0;
  std::vector<short> samples;
  if (const char* why = ReadMono(file, rate, samples)) return Refuse(file, why);
  if (rate < PitchDetector::kMinRate) return Refuse(file, "the sample rate is too low for pitch analysis");
  if (block == 0) block = rate / 60;

  PitchDetector detector(rate);
  VocalInterpreter interpreter(rate, kAnalysisRate);
  int total = int(samples.size());
  for (int start = 0; start < total; start += block) {
    int count = std::min(block, total - start);
    float pitch = 0, level = 0;
    detector.AnalyzeBlock(samples.data() + start, count, pitch, level);
    std::printf("%.2f %.3f %.1f", 1000.0 * start / rate, pitch, level);
    if (speech) {
      SpeechAnalysis a;
      float energy = 0;
      VocalEvaluator::EvaluateFrame(&interpreter, samples.data() + start, count, a, energy);
      const unsigned char* b = reinterpret_cast<const unsigned char*>(&a);
      for (size_t i = 0; i < sizeof a; i++) std::printf(" %u", unsigned(b[i]));
    }
    std::printf("\n");
  }
  return 0;
}

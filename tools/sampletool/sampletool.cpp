// sampletool: makes a sound sample from a description in script text: its source (FILE, a
// 16-bit mono WAV) and the platform-converted file the game reads (gen/FILE_wii, the sample data
// in its big-endian stored form, written by the engine's own save code and read back before the
// tool succeeds).
//
//   sampletool DESCRIPTION ROOT FILE
//
// FILE is the WAV's path in the data root ROOT ("sfx/click.wav" also gives "sfx/gen/click.wav_wii").
// The description sums parts over a length:
//
//   (rate 32000)                  ; samples a second
//   (length_ms 300)
//   (tone (wave sine) (hz 880) (glide_hz 660) (level -6) (start_ms 0) (length_ms 120)
//         (attack_ms 2) (decay_ms 60) (release_ms 10))
//   (noise (level -18) (lowpass_hz 2500) (highpass_hz 300) ...)   ; the same timing keys
//
// Waves: sine, triangle, square and saw (the last three built from their harmonics below half
// the rate). decay_ms is the time in which a part falls by 8.7 dB (1/e); without it the part holds
// its level. Each part fades in over attack_ms and out over release_ms (5 ms unless given), so no
// part starts or ends with a click. The sum is cut at full scale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/DescriptionTool.h"
#include "audio/SampleData.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "sdk/dvd/DVD.h"
#include "util/BufStream.h"
#include "util/FilePath.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/WaveFile.h"

namespace {
float Get(DataArray* a, const char* key, float fallback) {
  float v = fallback;
  if (a) a->FindData(key, v, false);
  return v;
}

// One part's level (linear) at time t ms from its start, of a part lasting len ms.
double Envelope(DataArray* part, double t, double len) {
  double attack = Get(part, "attack_ms", 1.0f), release = Get(part, "release_ms", 5.0f);
  double decay = Get(part, "decay_ms", 0.0f);
  double g = std::pow(10.0, Get(part, "level", 0.0f) / 20.0);
  if (attack > 0 && t < attack) g *= t / attack;
  if (release > 0 && len - t < release) g *= std::max(0.0, len - t) / release;
  if (decay > 0) g *= std::exp(-t / decay);
  return g;
}

// One period of the wave at phase p (0 to 1), built from harmonics below maxHarmonic.
double Wave(const char* wave, double p, int maxHarmonic) {
  const double tau = 2 * M_PI;
  std::string w(wave);
  if (w == "sine") return std::sin(tau * p);
  double sum = 0;
  for (int k = 1; k <= maxHarmonic; k++) {
    if (w == "saw") {
      sum += std::sin(tau * k * p) / k * (2 / M_PI) * (k % 2 ? 1 : -1);
    } else if (k % 2 == 1) {
      if (w == "square") sum += std::sin(tau * k * p) / k * (4 / M_PI);
      if (w == "triangle") sum += std::sin(tau * k * p) / (k * k) * (8 / (M_PI * M_PI)) * ((k / 2) % 2 ? -1 : 1);
    }
  }
  return sum;
}

// Adds one part into out.
void AddPart(DataArray* part, int rate, std::vector<double>& out) {
  bool tone = part->Sym(0) == Symbol("tone");
  double startMs = Get(part, "start_ms", 0.0f);
  double lenMs = Get(part, "length_ms", float(1000.0 * double(out.size()) / rate - startMs));
  int first = int(startMs * rate / 1000), count = int(lenMs * rate / 1000);
  double hz = Get(part, "hz", 440.0f), glide = Get(part, "glide_hz", float(hz));
  const char* wave = "sine";
  if (DataArray* w = part->FindArray("wave", false)) wave = w->Str(1);
  double lowpass = Get(part, "lowpass_hz", 0.0f), highpass = Get(part, "highpass_hz", 0.0f);
  double lpA = lowpass > 0 ? 1 - std::exp(-2 * M_PI * lowpass / rate) : 1.0;
  double hpA = highpass > 0 ? std::exp(-2 * M_PI * highpass / rate) : 0.0;
  uint32_t seed = 0x2545F491u ^ uint32_t(first + 7919 * count);
  double phase = 0, lp = 0, hpIn = 0, hpOut = 0;
  for (int i = 0; i < count && first + i < int(out.size()); i++) {
    double t = 1000.0 * i / rate;
    double f = hz + (glide - hz) * (count > 1 ? double(i) / (count - 1) : 0);
    double x;
    if (tone) {
      x = Wave(wave, phase, std::max(1, int(rate / 2 / f)));
      phase += f / rate;
      phase -= std::floor(phase);
    } else {
      seed = seed * 1664525u + 1013904223u;
      double white = double(int32_t(seed)) / 2147483648.0;
      lp += lpA * (white - lp);
      x = lp;
      if (highpass > 0) {
        hpOut = hpA * (hpOut + x - hpIn);
        hpIn = x;
        x = hpOut;
      }
    }
    out[size_t(first + i)] += x * Envelope(part, t, lenMs);
  }
}

int Usage() {
  std::fprintf(stderr, "usage: sampletool DESCRIPTION ROOT FILE\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const char* input = argv[1];
  const char* root = argv[2];
  const char* file = argv[3];

  ToolStart("sampletool");
  DataArray* desc = ToolReadDescription(input);
  if (!desc) return 1;
  int rate = int(Get(desc, "rate", 32000.0f));
  double lengthMs = Get(desc, "length_ms", 0.0f);
  if (rate < SampleData::kMinRate || rate > SampleData::kMaxRate || lengthMs <= 0) {
    std::fprintf(stderr, "sampletool: %s needs a rate (%d to %d) and a length\n", input, SampleData::kMinRate,
                 SampleData::kMaxRate);
    desc->Release();
    return 1;
  }
  std::vector<double> mix(size_t(lengthMs * rate / 1000));
  for (int i = 0; i < desc->Size(); i++) {
    DataArray* part = desc->Array(i);
    if (part && part->Size() > 0 && part->Type(0) == kDataSymbol &&
        (part->Sym(0) == Symbol("tone") || part->Sym(0) == Symbol("noise"))) {
      AddPart(part, rate, mix);
    }
  }
  desc->Release();

  std::vector<int16_t> pcm(mix.size());
  for (size_t i = 0; i < mix.size(); i++) pcm[i] = int16_t(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767));

  DVDSetRoot(root);
  std::error_code ec;
  String cached(MakeString("%s/gen/%s.%s_wii", FileGetPath(file), FileGetBase(file), FileGetExt(file)));
  std::filesystem::create_directories(std::filesystem::path(root) / FileGetPath(cached.c_str()), ec);
  std::filesystem::create_directories(std::filesystem::path(root) / FileGetPath(file), ec);
  WriteWav(file, rate, pcm.data(), int(pcm.size() * 2));

  SampleData data;
  data.mFormat = SampleData::kFormatPCM16;
  data.mNumSamples = int(pcm.size());
  data.mSampleRate = rate;
  data.mSizeBytes = int(pcm.size() * 2);
  data.mData = MemAlloc(data.mSizeBytes);
  std::copy(pcm.begin(), pcm.end(), static_cast<int16_t*>(data.mData));
  {
    FileStream out(cached.c_str(), FileStream::kWrite, false);
    if (out.Fail()) {
      std::fprintf(stderr, "sampletool: cannot write %s\n", cached.c_str());
      return 1;
    }
    data.Save(out);
  }

  // Read back as the game reads it.
  File* f = NewFile(cached.c_str(), kFileRead);
  bool ok = f != nullptr;
  if (f) {
    std::vector<char> bytes(size_t(f->Size()));
    ok = f->Read(bytes.data(), int(bytes.size())) == int(bytes.size());
    delete f;
    BufStream s(bytes.data(), int(bytes.size()), false);
    SampleData back;
    back.Load(s, FilePath(cached.c_str()));
    ok = ok && back.mData && back.mNumSamples == data.mNumSamples &&
         std::equal(pcm.begin(), pcm.end(), static_cast<const int16_t*>(back.mData));
  }
  if (!ok || gToolNotices > 0) {
    std::fprintf(stderr, "sampletool: %s is not made\n", cached.c_str());
    return 1;
  }
  return 0;
}

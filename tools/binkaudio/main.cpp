// binkaudio: writes an audio-only Bink file from WAV stems (16-bit PCM, mono, one rate), one
// track per stem in the order given, then decodes it through the video kit and prints how
// close each track came to its stem.
//
//   binkaudio [-q QUALITY] [-f FPS[/DIV]] [--min-snr DB] [--no-check] -o OUT.bik STEM.wav...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: binkaudio [-q QUALITY] [-f FPS[/DIV]] [--min-snr DB] [--no-check] -o OUT.bik STEM.wav...\n"
               "  -q          the least quantiser index, 0 (finest) to 95 (default 24)\n"
               "  -f          frames a second (default 30)\n"
               "  --min-snr   fail when a track decodes below this signal to noise\n"
               "  --no-check  write without decoding the file again\n");
  return 2;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
  return v;
}

// A mono 16-bit PCM WAV file's samples and rate.
bool ReadStem(const char* path, std::vector<int16_t>& samples, int& rate, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (size > b.size() - body) size = uint32_t(b.size() - body);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
      uint32_t format = Le(b, body, 2), channels = Le(b, body + 2, 2), bits = Le(b, body + 14, 2);
      rate = int(Le(b, body + 4, 4));
      if (format != 1 || bits != 16) {
        error = "is not 16-bit PCM";
        return false;
      }
      if (channels != 1) {
        error = "is not mono (one track per stem)";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0 && haveFormat) {
      samples.resize(size / 2);
      for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(Le(b, body + 2 * i, 2));
      return true;
    }
    at = body + size + (size & 1);
  }
  error = haveFormat ? "has no data" : "has no format";
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  BinkAudioOptions options;
  const char* outPath = nullptr;
  bool check = true;
  double minSnr = -1e9;
  std::vector<const char*> stemPaths;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-o" && more) {
      outPath = argv[++i];
    } else if (a == "-q" && more) {
      options.mQuality = std::atoi(argv[++i]);
    } else if (a == "-f" && more) {
      const char* f = argv[++i];
      options.mFpsNumerator = uint32_t(std::strtoul(f, nullptr, 10));
      const char* slash = std::strchr(f, '/');
      options.mFpsDenominator = slash ? uint32_t(std::strtoul(slash + 1, nullptr, 10)) : 1;
    } else if (a == "--min-snr" && more) {
      minSnr = std::atof(argv[++i]);
    } else if (a == "--no-check") {
      check = false;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      stemPaths.push_back(argv[i]);
    }
  }
  if (!outPath || stemPaths.empty()) return Usage();

  std::vector<std::vector<int16_t>> stems(stemPaths.size());
  for (size_t i = 0; i < stemPaths.size(); i++) {
    std::string error;
    int rate = 0;
    if (!ReadStem(stemPaths[i], stems[i], rate, error)) {
      std::fprintf(stderr, "binkaudio: %s %s\n", stemPaths[i], error.c_str());
      return 1;
    }
    if (i == 0) options.mRate = rate;
    if (rate != options.mRate) {
      std::fprintf(stderr, "binkaudio: %s is at %d Hz, the first stem at %d Hz\n", stemPaths[i], rate, options.mRate);
      return 1;
    }
  }

  std::vector<uint8_t> file;
  std::string error;
  if (!BinkAudioWrite(stems, options, file, error)) {
    std::fprintf(stderr, "binkaudio: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "binkaudio: %s cannot be written\n", outPath);
    return 1;
  }
  if (!check) return 0;

  std::vector<std::vector<int16_t>> decoded;
  if (!BinkAudioDecode(file, decoded, error)) {
    std::fprintf(stderr, "binkaudio: %s does not decode: %s\n", outPath, error.c_str());
    return 1;
  }
  bool ok = true;
  for (size_t t = 0; t < stems.size(); t++) {
    bool silent = true;
    for (int16_t s : stems[t]) silent = silent && s == 0;
    if (silent) {
      std::printf("track %zu: %s: silent\n", t, stemPaths[t]);
      continue;
    }
    double snr = BinkAudioSnr(stems[t].data(), decoded[t].data(), stems[t].size());
    std::printf("track %zu: %s: %.1f dB\n", t, stemPaths[t], snr);
    ok = ok && snr >= minSnr;
  }
  double seconds = double(decoded.empty() ? 0 : decoded[0].size()) / options.mRate;
  std::printf("%s: %zu bytes, %.2f s, %.0f kb/s a track\n", outPath, file.size(), seconds,
              seconds > 0 && !stems.empty() ? file.size() * 8 / seconds / 1000 / double(stems.size()) : 0.0);
  return ok ? 0 : 1;
}

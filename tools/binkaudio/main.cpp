// binkaudio: writes an audio-only Bink file from WAV stems (16-bit PCM, mono, one rate), one
// track per stem in the order given, then decodes it through the video kit and prints how
// close each track came to its stem. With --test-card it writes a movie of the test card
// (BinkTestCard.h) instead, with the card's beeps as its sound (or the stems, when given), and
// checks that every picture decodes to the card's own.
//
//   binkaudio [-q QUALITY] [-f FPS[/DIV]] [--min-snr DB] [--no-check] -o OUT.bik STEM.wav...
//   binkaudio --test-card WxH FRAMES [--gray | --alpha] [--rate HZ] [-f FPS[/DIV]] -o OUT.bik [STEM.wav...]
#include <algorithm>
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
#include "binkaudio/BinkTestCard.h"

namespace {
// Turns the command line into one Bink file and then tests it. Stems are read, or a card is drawn
// with beeps when no stems are given; the file is built in memory, written out, and that same
// memory is decoded and compared with the input. The input therefore stays loaded to the end. The
// exit code is 2 for wrong usage, 1 for a failure or a poor result, and 0 otherwise.
int Usage() {
  std::fprintf(stderr,
               "usage: binkaudio [-q QUALITY] [-f FPS[/DIV]] [--min-snr DB] [--no-check] -o OUT.bik STEM.wav...\n"
               "       binkaudio --test-card WxH FRAMES [--gray | --alpha] [--rate HZ] [options] -o OUT.bik [STEM.wav...]\n"
               "  -q           the least quantiser index, 0 (finest) to 95 (default 24)\n"
               "  -f           frames a second (default 30)\n"
               "  --min-snr    fail when a track decodes below this signal to noise\n"
               "  --no-check   write without decoding the file again\n"
               "  --test-card  a movie of the test card, WxH pixels, FRAMES frames\n"
               "  --gray       the card in luma only; --alpha: with an alpha plane\n"
               "  --rate       the card's sound's rate (default 32000)\n");
  return 2;
}

// Reads up to four little-endian bytes; the caller must make sure they are in range.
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
  // The length test comes first so that neither comparison reads past a short file.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  // Walks the chunks, each an 8-byte head and a body, until the first data chunk that follows a
  // format; unknown chunks are passed over.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated
    // recording still gives its samples and the reads below stay in bounds.
    if (size > b.size() - body) size = uint32_t(b.size() - body);
    // The fields read here end at byte 16 of the body, hence the least size.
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
      // An odd last byte is dropped.
      samples.resize(size / 2);
      for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(Le(b, body + 2 * i, 2));
      return true;
    }
    // Bodies are padded to an even length: a chunk of 5 bytes takes 8 + 6 = 14 in all.
    at = body + size + (size & 1);
  }
  // A data chunk that came before the format was skipped, so that file reports no data.
  error = haveFormat ? "has no data" : "has no format";
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  BinkAudioOptions options;
  const char* outPath = nullptr;
  bool check = true;
  // Low enough that no ordinary ratio fails unless --min-snr is given.
  double minSnr = -1e9;
  std::vector<const char*> stemPaths;
  BinkMovieVideo movie;
  bool card = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    // Takes two values. With fewer left, the option falls through to the unknown-option case and
    // prints the usage, as do the others when their value is missing.
    if (a == "--test-card" && i + 2 < argc) {
      card = std::sscanf(argv[i + 1], "%ux%u", &movie.mWidth, &movie.mHeight) == 2;
      // Text that is not a number gives 0 frames, which is refused before drawing.
      movie.mFrames.resize(std::strtoul(argv[i + 2], nullptr, 10));
      i += 2;
      if (!card) return Usage();
    } else if (a == "--gray") {
      movie.mFlags |= 0x00020000;
    } else if (a == "--alpha") {
      movie.mFlags |= 0x00100000;
    } else if (a == "--rate" && more) {
      options.mRate = std::atoi(argv[++i]);
    } else if (a == "-o" && more) {
      outPath = argv[++i];
    } else if (a == "-q" && more) {
      options.mQuality = std::atoi(argv[++i]);
    } else if (a == "-f" && more) {
      const char* f = argv[++i];
      // The conversion stops at the slash, so 30000/1001 gives 30000 here and 1001 below; without
      // a slash the denominator is 1.
      options.mFpsNumerator = uint32_t(std::strtoul(f, nullptr, 10));
      const char* slash = std::strchr(f, '/');
      options.mFpsDenominator = slash ? uint32_t(std::strtoul(slash + 1, nullptr, 10)) : 1;
    } else if (a == "--min-snr" && more) {
      minSnr = std::atof(argv[++i]);
    } else if (a == "--no-check") {
      check = false;
    } else if (!a.empty() && a[0] == '-') {
      // A stem whose path begins with a dash ends up here too.
      return Usage();
    } else {
      stemPaths.push_back(argv[i]);
    }
  }
  if (!outPath || (stemPaths.empty() && !card)) return Usage();

  std::vector<std::vector<int16_t>> stems(stemPaths.size());
  for (size_t i = 0; i < stemPaths.size(); i++) {
    std::string error;
    int rate = 0;
    if (!ReadStem(stemPaths[i], stems[i], rate, error)) {
      std::fprintf(stderr, "binkaudio: %s %s\n", stemPaths[i], error.c_str());
      return 1;
    }
    // The first stem sets the rate, overriding --rate, and the others must match it; --rate counts
    // only when the card makes its own sound.
    if (i == 0) options.mRate = rate;
    if (rate != options.mRate) {
      std::fprintf(stderr, "binkaudio: %s is at %d Hz, the first stem at %d Hz\n", stemPaths[i], rate, options.mRate);
      return 1;
    }
  }

  // A zero denominator is replaced only for this division. The options keep the zero, and the
  // writer refuses it.
  double fps = double(options.mFpsNumerator) / (options.mFpsDenominator ? options.mFpsDenominator : 1);
  if (card) {
    // The card is drawn before the writer checks anything, so an empty size or a rate below 1 must
    // be stopped here.
    if (movie.mWidth < 1 || movie.mHeight < 1 || movie.mFrames.empty() || fps < 1) return Usage();
    uint32_t frames = uint32_t(movie.mFrames.size());
    for (uint32_t n = 0; n < frames; n++) {
      // All the pictures are kept, since the decoded ones are compared with them later.
      movie.mFrames[n] = BinkTestCard(movie.mWidth, movie.mHeight, movie.mFlags, n, fps);
    }
    if (stems.empty()) {
      stems.push_back(BinkTestCardSound(options.mRate, frames, fps));
      // stemPaths must stay as long as stems, because the report uses one index for both.
      stemPaths.push_back("the test card's beeps");
    }
  }

  std::vector<uint8_t> file;
  std::string error;
  bool written = card ? BinkMovieWrite(movie, stems, options, file, error) : BinkAudioWrite(stems, options, file, error);
  if (!written) {
    std::fprintf(stderr, "binkaudio: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // The flush also shows a failed open or write, as the stream keeps its error state.
  if (!out.flush()) {
    std::fprintf(stderr, "binkaudio: %s cannot be written\n", outPath);
    return 1;
  }
  if (!check) return 0;

  std::vector<std::vector<int16_t>> decoded;
  // Decodes the bytes in memory rather than reading the file back from disk.
  if (!BinkAudioDecode(file, decoded, error)) {
    std::fprintf(stderr, "binkaudio: %s does not decode: %s\n", outPath, error.c_str());
    return 1;
  }
  bool ok = true;
  if (card) {
    std::vector<BinkVideoFrame> pictures;
    if (!BinkMovieDecode(file, pictures, error)) {
      std::fprintf(stderr, "binkaudio: %s's pictures do not decode: %s\n", outPath, error.c_str());
      return 1;
    }
    bool gray = movie.mFlags & 0x00020000;
    for (size_t n = 0; n < pictures.size(); n++) {
      const BinkVideoFrame& a = pictures[n];
      const BinkVideoFrame& b = movie.mFrames[n];
      // Pictures must match exactly, as solid and raw blocks lose nothing. Chroma is left out for
      // a grey movie, whose frames do not carry it.
      if (a.mY != b.mY || a.mA != b.mA || (!gray && (a.mCr != b.mCr || a.mCb != b.mCb))) {
        std::fprintf(stderr, "binkaudio: %s: picture %zu decodes other than it was written\n", outPath, n);
        // The loop goes on after a mismatch, so every differing picture is listed.
        ok = false;
      }
    }
    std::printf("%s: %zu pictures of %ux%u, each decoded as written\n", outPath, pictures.size(), movie.mWidth,
                movie.mHeight);
  }
  for (size_t t = 0; t < stems.size(); t++) {
    // A stem of zeros, or an empty one, has no signal to measure noise against, so it is reported
    // and cannot fail the run.
    bool silent = true;
    for (int16_t s : stems[t]) silent = silent && s == 0;
    if (silent) {
      std::printf("track %zu: %s: silent\n", t, stemPaths[t]);
      continue;
    }
    // A movie's stems may run past its last frame, where they were cut.
    double snr = BinkAudioSnr(stems[t].data(), decoded[t].data(), std::min(stems[t].size(), decoded[t].size()));
    std::printf("track %zu: %s: %.1f dB\n", t, stemPaths[t], snr);
    // One track below the limit fails the run, but the remaining tracks are still measured and the
    // file stays written.
    ok = ok && snr >= minSnr;
  }
  double seconds = double(decoded.empty() ? 0 : decoded[0].size()) / options.mRate;
  // The rate shares the whole file, pictures and headers included, among the tracks: 100000 bytes
  // over 10 s with two tracks is 40 kb/s each. The condition avoids dividing by zero when there is
  // no audio.
  std::printf("%s: %zu bytes, %.2f s, %.0f kb/s a track\n", outPath, file.size(), seconds,
              seconds > 0 && !stems.empty() ? file.size() * 8 / seconds / 1000 / double(stems.size()) : 0.0);
  return ok ? 0 : 1;
}

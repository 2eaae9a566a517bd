// SungWav: WAV files made in code for the tests that sing into the game's microphones: the
// demo's lead verse in a voice, at the right times and pitches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/Tones.h"

// A 16-bit PCM WAV file of `channels` channels.
inline void SungWriteWav(const std::string& path, int rate, const std::vector<short>& samples, int channels = 1) {
  auto word = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += char(v >> (8 * i));
  };
  std::string w = "RIFF";
  word(w, uint32_t(36 + samples.size() * 2), 4);
  w += "WAVEfmt ";
  word(w, 16, 4);
  word(w, 1, 2);
  word(w, uint32_t(channels), 2);
  word(w, uint32_t(rate), 4);
  word(w, uint32_t(rate * 2 * channels), 4);
  word(w, uint32_t(2 * channels), 2);
  word(w, 16, 2);
  w += "data";
  word(w, uint32_t(samples.size() * 2), 4);
  for (short s : samples) word(w, uint16_t(s), 2);
  std::ofstream(path, std::ios::binary) << w;
}

// The demo at 120 beats a minute, 480 ticks a beat.
constexpr double SungMs(int tick) { return tick * 500.0 / 480.0; }

// The lead part's verse (data/songs/demo/demo.chart, "PART VOCALS"): two phrases, the whole
// verse sung twice.
struct SungNote {
  int tick, ticks, pitch;
};
constexpr SungNote kSungVerse[] = {{7680, 420, 60},  {8160, 420, 62},  {8640, 420, 64},  {9120, 900, 67},
                                   {10080, 420, 64}, {11520, 420, 60}, {12000, 420, 60}, {12480, 900, 62},
                                   {13440, 900, 60}, {14400, 420, 55}};
constexpr int kSungVerseRepeat = 7680;

// The verse's notes in a voice, silence around them: the chorus is left to others.
inline std::vector<short> SungVerses(int rate) {
  std::vector<short> wav(size_t(rate * 25), 0);
  for (int repeat = 0; repeat < 2; repeat++) {
    for (const SungNote& n : kSungVerse) {
      int tick = n.tick + repeat * kSungVerseRepeat;
      size_t from = size_t(SungMs(tick) * rate / 1000), to = size_t(SungMs(tick + n.ticks) * rate / 1000);
      std::vector<short> tone = MakeTone({double(n.pitch), Timbre::kVowel, 8000}, rate, int(to - from));
      std::copy(tone.begin(), tone.end(), wav.begin() + long(from));
    }
  }
  return wav;
}


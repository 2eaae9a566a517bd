#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "support/TempDisc.h"
#include "support/Tones.h"
#include "util/WaveFile.h"

namespace {
struct Line {
  double mStartMs;
  double mPitch;
  double mLevel;
  std::vector<int> mSpeech;
};

// Runs pitchscan and reads its lines; the exit status goes to status.
std::vector<Line> Scan(const std::string& args, int* status = nullptr) {
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/pitchscan " + args + " 2>/dev/null";
  std::vector<Line> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, p)) {
    std::istringstream in(buf);
    Line l;
    in >> l.mStartMs >> l.mPitch >> l.mLevel;
    for (int b; in >> b;) l.mSpeech.push_back(b);
    lines.push_back(l);
  }
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return lines;
}

// Writes the samples to the disc's root through the engine's WAV writer; the file's host path.
std::string WriteSamples(const TempDisc& disc, const char* name, int rate, const std::vector<short>& s) {
  WriteWav(name, rate, s.data(), int(s.size() * 2));
  return disc.File(name);
}

constexpr int kLowNote = 36, kHighNote = 83;

struct Sweep {
  int mRate;
  Timbre mTimbre;
  double mSnrDb;
};

std::string Name(const Sweep& s) {
  const char* timbre = s.mTimbre == Timbre::kBright ? "bright" : "vowel";
  return std::to_string(s.mRate) + " Hz " + timbre + (s.mSnrDb ? " at 20 dB SNR" : " clean");
}
}  // namespace

// Every note of the singing range, half a second each, through the tool with its default blocks:
// once a block's history holds only the note, its pitch is within 30 cents, and the clean tones
// average within 5 cents.
TEST(Pitchscan, NotesOfTheSingingRangeAreFoundWithinCents) {
  TempDisc disc;
  const Sweep sweeps[] = {
      {11025, Timbre::kBright, 0}, {11025, Timbre::kVowel, 0}, {11025, Timbre::kBright, 20},
      {11025, Timbre::kVowel, 20}, {16000, Timbre::kBright, 0}, {16000, Timbre::kVowel, 0},
      {16000, Timbre::kBright, 20}, {16000, Timbre::kVowel, 20},
  };
  for (const Sweep& sw : sweeps) {
    SCOPED_TRACE(Name(sw));
    int noteLen = sw.mRate / 2;
    std::vector<short> wav;
    for (int note = kLowNote; note <= kHighNote; note++) {
      std::vector<short> t = MakeTone({double(note), sw.mTimbre, 8000, sw.mSnrDb, note}, sw.mRate, noteLen);
      wav.insert(wav.end(), t.begin(), t.end());
    }
    std::vector<Line> lines = Scan(WriteSamples(disc, "sweep.wav", sw.mRate, wav));
    int block = sw.mRate / 60;
    ASSERT_EQ(lines.size(), (wav.size() + size_t(block) - 1) / size_t(block));

    PitchDetector probe(sw.mRate);
    int history = probe.BufferLength() * probe.Decimation();
    double sum = 0, worst = 0;
    int judged = 0;
    for (size_t i = 0; i < lines.size(); i++) {
      int start = int(i) * block;
      int end = std::min(start + block, int(wav.size()));
      int note = kLowNote + start / noteLen;
      // Judged once the history and the filters have left the previous note.
      if (end - history - 32 < (note - kLowNote) * noteLen || end > (note - kLowNote + 1) * noteLen) continue;
      double cents = 100 * (lines[i].mPitch - note);
      EXPECT_LE(std::fabs(cents), 30) << "note " << note << " at " << lines[i].mStartMs << " ms: " << lines[i].mPitch;
      sum += std::fabs(cents);
      worst = std::max(worst, std::fabs(cents));
      judged++;
    }
    ASSERT_GT(judged, 20 * (kHighNote - kLowNote + 1));
    double mean = sum / judged;
    std::printf("%s: mean %.2f c, worst %.2f c over %d blocks\n", Name(sw).c_str(), mean, worst, judged);
    if (sw.mSnrDb == 0) EXPECT_LE(mean, 5);
  }
}

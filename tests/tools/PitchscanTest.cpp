#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "audio/vocal/VocalEvaluator.h"
#include "audio/vocal/VocalInterpreter.h"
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

// A RIFF "WAVE" file of any PCM layout, for the layouts the engine's writer does not make.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; i++) s += char(v >> (8 * i));
  return s;
}
std::string Wave(int channels, int bits, int rate, const std::string& data, int format = 1) {
  int align = channels * bits / 8;
  std::string fmt = Le(uint32_t(format), 2) + Le(uint32_t(channels), 2) + Le(uint32_t(rate), 4) +
                    Le(uint32_t(rate * align), 4) + Le(uint32_t(align), 2) + Le(uint32_t(bits), 2);
  std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
  return "RIFF" + Le(uint32_t(body.size()), 4) + body;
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
    if (sw.mSnrDb == 0) { EXPECT_LE(mean, 5) << "worst " << worst << " cents over " << judged << " blocks"; }
  }
}

// Lines start at each block's time; -block sets the block; the last block may be short.
TEST(Pitchscan, OneLinePerBlockWithItsStartPitchAndLevel) {
  TempDisc disc;
  std::vector<short> wav(11025, 0);
  std::vector<short> tone = MakeTone({57, Timbre::kSine, 10000}, 11025, 5000);
  std::copy(tone.begin(), tone.end(), wav.begin() + 6025);
  std::string file = WriteSamples(disc, "a.wav", 11025, wav);
  int status = -1;
  std::vector<Line> lines = Scan(file, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 61u);  // blocks of 183 samples, the last one of 45
  EXPECT_EQ(lines[0].mStartMs, 0);
  EXPECT_NEAR(lines[1].mStartMs, 183000.0 / 11025, 0.01);
  EXPECT_NEAR(lines[60].mStartMs, 60 * 183000.0 / 11025, 0.01);
  EXPECT_EQ(lines[10].mPitch, 0);
  EXPECT_EQ(lines[10].mLevel, 0);
  EXPECT_NEAR(lines[50].mPitch, 57, 0.02);
  EXPECT_GT(lines[50].mLevel, 100);
  EXPECT_TRUE(lines[50].mSpeech.empty());

  std::vector<Line> big = Scan("-block 1000 " + file);
  ASSERT_EQ(big.size(), 12u);
  EXPECT_NEAR(big[11].mStartMs, 11000 * 1000.0 / 11025, 0.01);
  // Blocks longer than the history skip samples past the filter, which then settles again.
  EXPECT_NEAR(big[10].mPitch, 57, 0.1);
}

// With -speech every line carries the block's 34 bytes, as the engine's evaluator makes them.
TEST(Pitchscan, SpeechBytesFollowTheLevel) {
  TempDisc disc;
  std::vector<short> wav(4000, 0);
  std::vector<short> voice = MakeTone({62, Timbre::kVowel, 9000, 20, 4}, 16000, 2000);
  std::copy(voice.begin(), voice.end(), wav.begin() + 2000);
  std::vector<Line> lines = Scan("-speech " + WriteSamples(disc, "s.wav", 16000, wav));
  ASSERT_EQ(lines.size(), 16u);  // 4000 samples in blocks of 266
  VocalInterpreter vi(16000, 8000);
  for (size_t i = 0; i < lines.size(); i++) {
    ASSERT_EQ(lines[i].mSpeech.size(), sizeof(SpeechAnalysis)) << i;
    int start = int(i) * 266;
    SpeechAnalysis a;
    float energy = 0;
    VocalEvaluator::EvaluateFrame(&vi, wav.data() + start, std::min(266, 4000 - start), a, energy);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a);
    for (size_t j = 0; j < sizeof a; j++) ASSERT_EQ(lines[i].mSpeech[j], b[j]) << "block " << i << " byte " << j;
  }
  for (int b : lines[2].mSpeech) EXPECT_EQ(b, 0);  // silence
  EXPECT_GT(lines[12].mSpeech[0], 100);
}

// Channels are mixed to mono: a tone in one channel of two is found at half its level.
TEST(Pitchscan, StereoFilesAreMixedToMono) {
  TempDisc disc;
  std::vector<short> tone = MakeTone({64, Timbre::kBright, 12000}, 11025, 4000);
  std::string stereo, mono;
  for (short s : tone) {
    stereo += Le(uint16_t(s), 2) + Le(0, 2);
    mono += Le(uint16_t(s / 2), 2);
  }
  disc.Write("stereo.wav", Wave(2, 16, 11025, stereo));
  disc.Write("mono.wav", Wave(1, 16, 11025, mono));
  std::vector<Line> a = Scan(disc.File("stereo.wav")), b = Scan(disc.File("mono.wav"));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].mPitch, b[i].mPitch) << i;
    EXPECT_EQ(a[i].mLevel, b[i].mLevel) << i;
  }
  EXPECT_NEAR(a.back().mPitch, 64, 0.05);
}

TEST(Pitchscan, RefusesWhatItCannotRead) {
  TempDisc disc;
  std::string data(2000, '\1');
  disc.Write("8bit.wav", Wave(1, 8, 11025, data));
  disc.Write("float.wav", Wave(1, 32, 11025, data, 3));
  disc.Write("slow.wav", Wave(1, 16, 4000, data));
  disc.Write("liar.wav", Wave(3, 16, 11025, data).replace(32, 2, Le(2, 2)));  // block align of one channel
  disc.Write("text.wav", "not a wave file at all");
  disc.Write("cut.wav", Wave(1, 16, 11025, data).substr(0, 30));
  struct Case {
    std::string mArgs;
    int mStatus;
  } cases[] = {
      {disc.File("8bit.wav"), 1}, {disc.File("float.wav"), 1}, {disc.File("slow.wav"), 1},
      {disc.File("liar.wav"), 1}, {disc.File("text.wav"), 1},  {disc.File("cut.wav"), 1},
      {disc.File("missing.wav"), 1}, {"", 2}, {"-block 0 " + disc.File("slow.wav"), 2},
      {"-block x " + disc.File("slow.wav"), 2}, {"-loud " + disc.File("slow.wav"), 2},
  };
  for (const Case& c : cases) {
    int status = -1;
    EXPECT_TRUE(Scan(c.mArgs, &status).empty()) << c.mArgs;
    EXPECT_EQ(status, c.mStatus) << c.mArgs;
  }
}

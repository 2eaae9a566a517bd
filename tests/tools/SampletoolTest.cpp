/*
 * Runs the built sampletool on small tone descriptions and checks the two files it makes: a WAV
 * under the given root, and a converted sample in the gen directory beside it. The WAV is measured
 * for length, pitch, level and fades, and the converted sample is loaded through SampleData and
 * compared with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/SampleData.h"
#include "support/PumpedAudio.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/FilePath.h"

namespace {
int RunSampletool(const std::string& args) {
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/sampletool " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

// The samples of a 16-bit mono WAV as the tool writes it (a 44-byte header).
std::vector<float> WavSamples(const std::string& wav) {
  std::vector<float> out;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    // Joins two bytes, low one first; the uint8_t casts stop a negative char from spreading its
    // sign over the high byte. Bytes 00 C0 make -16384, which is -0.5.
    out.push_back(float(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8)) / 32768.0f);
  }
  return out;
}
}  // namespace

TEST(Sampletool, MakesTheSourceAndTheConvertedSampleOfADescription) {
  TempDir root;
  root.Write("desc/beep.tone",
             "; a beep an octave above a quieter one\n"
             "(rate 22050)\n"
             "(length_ms 500)\n"
             "(tone (wave sine) (hz 1000) (level -6) (attack_ms 5) (release_ms 5))\n"
             "(tone (wave square) (hz 250) (level -30) (start_ms 250) (length_ms 100))\n");
  ASSERT_EQ(RunSampletool(root.File("desc/beep.tone") + " " + root.Path() + " sfx/beep.wav"), 0);
  std::vector<float> wav = WavSamples(root.Read("sfx/beep.wav"));
  // 500 ms at 22050 samples a second.
  ASSERT_EQ(wav.size(), 11025u);
  // Before the second part starts: the first alone, at its level.
  std::vector<float> first(wav.begin() + 1000, wav.begin() + 5000);
  // Samples 1000 to 5000 lie after the 5 ms attack (about 110 samples) and before the square wave
  // enters at 250 ms (about 5512).
  EXPECT_NEAR(ToneFrequency(first, 22050), 1000.0, 1.0);
  // A sine's peak is its RMS times the square root of 2, so the level of -6 dB is that of the
  // peak.
  EXPECT_NEAR(Db(Rms(first) * std::sqrt(2.0)), -6.0, 0.05);
  EXPECT_LT(std::fabs(wav.front()), 0.01f) << "faded in";
  EXPECT_LT(std::fabs(wav.back()), 0.01f) << "faded out";

  std::string converted = root.Read("sfx/gen/beep.wav_wii");
  BufStream s(converted.data(), int(converted.size()), false);
  SampleData d;
  d.Load(s, FilePath("sfx/gen/beep.wav_wii"));
  ASSERT_NE(d.mData, nullptr);
  EXPECT_EQ(d.mFormat, SampleData::kFormatPCM16);
  EXPECT_EQ(d.mSampleRate, 22050);
  EXPECT_EQ(d.mNumSamples, 11025);
  // WavSamples divided by 32768, so multiplying restores the 16-bit value.
  EXPECT_EQ(static_cast<const int16_t*>(d.mData)[2000], int16_t(std::lround(wav[2000] * 32768)));
}

TEST(Sampletool, ADescriptionWithFaultsMakesNoSample) {
  TempDir root;
  root.Write("unclosed.tone", "(rate 32000) (length_ms 10");
  root.Write("no_length.tone", "(rate 32000) (tone (hz 440))");
  root.Write("bad_rate.tone", "(rate 10) (length_ms 100)");
  // No description is written for "missing", which covers a source that does not exist.
  for (const char* name : {"unclosed", "no_length", "bad_rate", "missing"}) {
    EXPECT_NE(RunSampletool(root.File(std::string(name) + ".tone") + " " + root.Path() + " " + name + ".wav"), 0)
        << name;
    EXPECT_FALSE(root.Exists(std::string("gen/") + name + ".wav_wii")) << name;
  }
  EXPECT_NE(RunSampletool(""), 0);
}

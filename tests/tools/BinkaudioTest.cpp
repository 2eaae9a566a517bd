#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkTestCard.h"
#include "support/PumpedAudio.h"
#include "support/TempDisc.h"
#include "util/WaveFile.h"

namespace {
// Runs the tool in the disc's root; its exit status, and what it printed in `out`.
int RunTool(const TempDisc& disc, const std::string& args, std::string* out = nullptr) {
  std::string cmd = "cd " + disc.Path() + " && " + std::string(ZORA_BUILD_DIR) + "/tools/binkaudio " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  std::string text;
  while (std::fgets(buf, sizeof buf, p)) text += buf;
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void Stem(const char* name, int rate, const std::vector<int16_t>& s) { WriteWav(name, rate, s.data(), int(s.size() * 2)); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// Stems in, one track each in their order, checked by decoding through the kit.
TEST(Binkaudio, WritesOneTrackPerStemAndReportsEachTracksQuality) {
  TempDisc disc;
  std::vector<int16_t> low = Sine(220, 32000, 40000, 0.4), high = Sine(2500, 32000, 64000, 0.2);
  Stem("low.wav", 32000, low);
  Stem("high.wav", 32000, high);
  Stem("quiet.wav", 32000, std::vector<int16_t>(1000, 0));
  std::string out;
  ASSERT_EQ(RunTool(disc, "-q 16 --min-snr 30 -o song.bik low.wav high.wav quiet.wav", &out), 0) << out;
  EXPECT_NE(out.find("track 0: low.wav:"), std::string::npos) << out;
  EXPECT_NE(out.find("track 2: quiet.wav: silent"), std::string::npos) << out;

  std::vector<std::vector<int16_t>> tracks;
  std::string error;
  ASSERT_TRUE(BinkAudioDecode(ReadBytes(disc.File("song.bik")), tracks, error)) << error;
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_GE(BinkAudioSnr(low.data(), tracks[0].data(), low.size()), 60);
  EXPECT_GE(BinkAudioSnr(high.data(), tracks[1].data(), high.size()), 60);
  EXPECT_GE(tracks[0].size(), high.size());  // the shorter stem runs on in silence
}

TEST(Binkaudio, RefusesStemsItCannotTrack) {
  TempDisc disc;
  Stem("a.wav", 32000, Sine(440, 32000, 1000));
  Stem("b.wav", 48000, Sine(440, 48000, 1000));
  std::ofstream(disc.File("stereo.wav"), std::ios::binary)
      << std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x00\x7d\0\0\x00\xf4\x01\0\x04\0\x10\0data\0\0\0\0", 44);
  std::string out;
  EXPECT_EQ(RunTool(disc, "-o x.bik a.wav stereo.wav", &out), 1);
  EXPECT_NE(out.find("not mono"), std::string::npos) << out;
  EXPECT_EQ(RunTool(disc, "-o x.bik a.wav b.wav", &out), 1);
  EXPECT_NE(out.find("48000 Hz"), std::string::npos) << out;
  EXPECT_EQ(RunTool(disc, "-o x.bik none.wav", &out), 1);
  EXPECT_EQ(RunTool(disc, "-q 200 -o x.bik a.wav", &out), 1);
  EXPECT_EQ(RunTool(disc, "a.wav", &out), 2);
  // Coarse on purpose, then held to a floor it cannot reach.
  EXPECT_EQ(RunTool(disc, "-q 95 --min-snr 30 -o x.bik a.wav", &out), 1) << out;
}

// The test card's movie: every picture checked against the card by decoding it again, its beeps
// as the sound unless stems are given (which are cut where the pictures end).
TEST(Binkaudio, WritesTheTestCardAsAMovie) {
  TempDisc disc;
  std::string out;
  ASSERT_EQ(RunTool(disc, "--test-card 48x32 20 --alpha -f 25 -o card.bik", &out), 0) << out;
  EXPECT_NE(out.find("20 pictures of 48x32, each decoded as written"), std::string::npos) << out;
  EXPECT_NE(out.find("track 0: the test card's beeps"), std::string::npos) << out;
  std::vector<uint8_t> file = ReadBytes(disc.File("card.bik"));
  std::vector<BinkVideoFrame> pictures;
  std::string error;
  ASSERT_TRUE(BinkMovieDecode(file, pictures, error)) << error;
  ASSERT_EQ(pictures.size(), 20u);
  EXPECT_EQ(BinkTestCardNumber(pictures[13].mY.data(), 48, 48, 32), 13);

  Stem("long.wav", 32000, Sine(440, 32000, 96000));
  ASSERT_EQ(RunTool(disc, "--test-card 16x16 10 --gray -o gray.bik long.wav", &out), 0) << out;
  EXPECT_NE(out.find("track 0: long.wav"), std::string::npos) << out;
  EXPECT_EQ(RunTool(disc, "--test-card 0x16 10 -o bad.bik", &out), 2);
  EXPECT_EQ(RunTool(disc, "--test-card 16x16 10 --alpha --gray -f 25 -o both.bik", &out), 0) << out;
}

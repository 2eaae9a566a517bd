// songstems: the data root's demo songs get one stem per channel of their audio description,
// each part sounding where its chart plays and silent where it does not; and a song that the
// song list does not hold makes no stream; a preview is the song's mix over its window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"

namespace {
constexpr int kRate = 32000;

std::vector<std::vector<int16_t>> Decoded(const std::string& song) {
  std::ifstream in(std::string(ZORA_BUILD_DIR) + "/data/songs/" + song + "/" + song + ".bik", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<int16_t>> tracks;
  std::string error;
  // The first nine seconds (30 frames a second) hold every window the tests look at, and fit
  // the game's heaps.
  EXPECT_TRUE(BinkAudioDecode(file, tracks, error, 270)) << song << ": " << error;
  return tracks;
}

// The RMS (full scale 1) of the stem between two song times.
double Rms(const std::vector<int16_t>& stem, double fromMs, double toMs) {
  size_t a = size_t(fromMs * kRate / 1000), b = std::min(stem.size(), size_t(toMs * kRate / 1000));
  double sum = 0;
  for (size_t i = a; i < b; i++) sum += double(stem[i]) * stem[i];
  return b > a ? std::sqrt(sum / double(b - a)) / 32768.0 : 0.0;
}
}  // namespace

TEST(Songstems, EachPartSoundsOnItsChannelsWhereTheChartPlaysIt) {
  struct Case {
    const char* song;
    int channel;
    double fromMs, toMs;
    bool sounds;
    const char* what;
  };
  // The demo: 120 beats a minute, the verse at 8 s; the bass, the kick and the vocals start there,
  // the hi-hat counts in from 0. Rumble: 140 beats a minute, the riff at about 3.4 s.
  const Case cases[] = {
      {"demo", 0, 100, 1500, true, "the guitar's intro chord"},
      {"demo", 2, 1000, 7900, false, "no bass before the verse"},
      {"demo", 2, 8000, 8400, true, "the bass's first note"},
      {"demo", 3, 1000, 7900, false, "no kick in the count-in"},
      {"demo", 3, 8000, 8100, true, "the verse's kick"},
      {"demo", 4, 0, 1900, true, "the hi-hat's count-in on the second drum channel"},
      {"demo", 5, 1000, 7900, false, "no singing before the verse"},
      {"demo", 5, 8100, 8300, true, "the first sung note"},
      {"demo", 6, 0, 8000, true, "the backing"},
      {"demo", 8, 0, 8000, true, "the crowd"},
      {"rumble", 1, 500, 3300, false, "no bass in the intro"},
      {"rumble", 1, 3500, 3700, true, "the riff's bass"},
      {"rumble", 3, 1800, 3300, true, "the count-in on the second drum channel"},
      {"rumble", 4, 3500, 6500, false, "the vocals wait for the third phrase"},
  };
  std::vector<std::vector<int16_t>> demo = Decoded("demo"), rumble = Decoded("rumble");
  ASSERT_EQ(demo.size(), 9u) << "one stem per channel of the song list's entry";
  ASSERT_EQ(rumble.size(), 7u);
  for (const Case& c : cases) {
    const std::vector<int16_t>& stem = (std::string(c.song) == "demo" ? demo : rumble)[size_t(c.channel)];
    double rms = Rms(stem, c.fromMs, c.toMs);
    if (c.sounds) EXPECT_GT(rms, 0.005) << c.song << ": " << c.what;
    else EXPECT_LT(rms, 0.001) << c.song << ": " << c.what;
  }
}

TEST(Songstems, ASongTheListDoesNotHoldMakesNoStream) {
  std::string tool = std::string(ZORA_BUILD_DIR) + "/tools/songstems";
  std::string mid = std::string(ZORA_BUILD_DIR) + "/data/songs/demo/demo.mid";
  std::string list = std::string(ZORA_SOURCE_DIR) + "/data/songs/songs.dta";
  std::string out = testing::TempDir() + "nosuch.bik";
  EXPECT_NE(std::system((tool + " " + mid + " " + list + " nosuch " + out + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + " " + mid + " 2>/dev/null").c_str()), 0) << "usage";
  std::ifstream in(out);
  EXPECT_FALSE(in.good());
}

TEST(Songstems, APreviewIsTheSongsMixInTwoChannelsFadedInAndOut) {
  std::ifstream in(std::string(ZORA_BUILD_DIR) + "/data/store/previews/copper_sky.bik", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<int16_t>> tracks;
  std::string error;
  ASSERT_TRUE(BinkAudioDecode(file, tracks, error)) << error;
  ASSERT_EQ(tracks.size(), 2u) << "left and right";
  // Eight seconds, within a frame of the encoder's.
  EXPECT_NEAR(double(tracks[0].size()) / kRate, 8.0, 0.05);
  for (const std::vector<int16_t>& t : tracks) {
    EXPECT_LT(Rms(t, 0, 5), 0.002) << "it fades in";
    EXPECT_GT(Rms(t, 1000, 7000), 0.02) << "the song sounds";
    EXPECT_LT(Rms(t, 7995, 8000), 0.01) << "it fades out";
  }
  // The song's guitar is panned right of its bass: the channels differ.
  EXPECT_NE(tracks[0], tracks[1]);
  // A preview past the song's end, or one too short, is refused.
  std::string tool = std::string(ZORA_BUILD_DIR) + "/tools/songstems";
  std::string mid = std::string(ZORA_BUILD_DIR) + "/data/store_songs/copper_sky.mid";
  std::string list = std::string(ZORA_SOURCE_DIR) + "/data/store/shop/sold/copper_sky/list/content/songs/songs.dta";
  std::string out = testing::TempDir() + "preview.bik";
  for (const char* window : {"12000 8000", "0 100"}) {
    EXPECT_NE(std::system((tool + " " + mid + " " + list + " copper_sky " + out + " --preview " + window + " 2>/dev/null").c_str()), 0)
        << window;
  }
}

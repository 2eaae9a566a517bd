// The vocal guide pitch: the key it holds through the guided part's notes (held across notes of
// one pitch, let go in rests and spoken notes, moved by a slide), the song's tuning, switching
// the part, transposing; and the shipped guide keyboard heard through the console synth, an
// octave below the demo song's melody.
#include "gameplay/VocalGuidePitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/MidiInstrument.h"
#include "audio/Synth.h"
#include "gameplay/PumpedConsole.h"
#include "gameplay/VocalTestUtil.h"
#include "sdk/ai/AI.h"
#include "sdk/dvd/DVD.h"
#include "support/NoticeCatcher.h"
#include "support/PumpedAudio.h"
#include "support/SourceData.h"
#include "support/Tones.h"

namespace {
// 60 and 60 without a gap, a rest, 60 again, another after a rest, a slide from it to 64 over
// 250 ms and the 64, a spoken note, a 62; the song tuned up 20 hundredths from 4000 ms.
void WriteMelody(VocalSong& song) {
  VocalChartTrack t = song.Track("PART VOCALS");
  t.Phrase(1000, 5000).Sing(1000, 500, 60).Sing(1500, 500, 60).Sing(2500, 500, 60);
  t.Sing(3500, 250, 60).Sing(4000, 500, 64, "+").Sing(4600, 300, 55, "hey#").Sing(5000, 500, 62);
  t.PitchOffset(4000, 20);
}
}  // namespace

TEST(VocalGuidePitch, TheKeyFollowsTheNotesHeldAcrossEqualPitchesAndLetGoInRests) {
  ScopedConfig config(VocalTestConfig().c_str());
  VocalSong song;
  WriteMelody(song);
  song.Load(7000);
  VocalGuidePitch guide;
  guide.Init();  // no synth: the guide keeps its keys without a sound
  EXPECT_EQ(guide.GetGuideTrack(), -1);
  EXPECT_EQ(guide.Transpose(), -12);
  guide.Poll(1100);
  EXPECT_EQ(guide.HeldKey(), 0);  // no part guided
  guide.EnableGuideTrack(0);
  struct Step {
    float ms;
    int key;
  } steps[] = {{1100, 60}, {1600, 60}, {2200, 0}, {2600, 60}, {3600, 60}, {3800, 64}, {4200, 64}, {4700, 0},
               {5200, 62}, {5600, 0}};
  for (const Step& s : steps) {
    guide.Poll(s.ms);
    EXPECT_EQ(guide.HeldKey(), s.key) << s.ms;
  }
  // The song's pitch offset (20 hundredths from 4000 ms) tunes the guide from then on.
  EXPECT_EQ(guide.FineTune(), 20.0f);
  // The part already guided changes nothing; another lets the key go; -1 switches it off.
  guide.Poll(2600);
  guide.EnableGuideTrack(0);
  EXPECT_EQ(guide.HeldKey(), 60);
  guide.EnableGuideTrack(1);
  EXPECT_EQ(guide.HeldKey(), 0);
  guide.Poll(2700);  // the song has no second part: nothing
  EXPECT_EQ(guide.HeldKey(), 0);
  guide.EnableGuideTrack(0);
  guide.Poll(2700);
  guide.ModifyPitch(3);
  EXPECT_EQ(guide.HeldKey(), 0);
  EXPECT_EQ(guide.Transpose(), -9);
  // Paused, the guide presses nothing.
  guide.Pause(true);
  guide.Poll(3600);
  EXPECT_EQ(guide.HeldKey(), 0);
  guide.Pause(false);
  guide.Poll(3600);
  EXPECT_EQ(guide.HeldKey(), 60);
}

TEST(VocalGuidePitch, WithoutItsSceneInTheConfigurationTheGuideStaysSilent) {
  ScopedConfig config(VocalTestConfig().c_str());
  NoticeCatcher notices;
  VocalGuidePitch guide;
  guide.Load();
  EXPECT_TRUE(notices.Saw("the required key (sound) is missing"));
  EXPECT_TRUE(guide.IsLoaded());
  guide.FinishLoad();
  EXPECT_EQ(guide.InstrumentDir(), nullptr);
  guide.Unload();
}

namespace {
class GuideSoundTest : public testing::Test {
 protected:
  GuideSoundTest() { DVDSetRoot((std::string(ZORA_BUILD_DIR) + "/data").c_str()); }
  ~GuideSoundTest() override { DVDSetRoot(mOldRoot.c_str()); }
  // A frame of the mix, its left side.
  std::vector<float> Frame() {
    std::vector<float> mix(size_t(2 * AI_HOST_RATE / 60));
    PumpedConsole::Frame(mix.data());
    return Channel(mix, 0);
  }

  ScopedConfig mConfig{(ShippedScoringConfig() + SourceDataText("config/tqgame.dta")).c_str()};
  PumpedConsole mConsole;
  std::string mOldRoot = DVDRoot();
};
}  // namespace

TEST_F(GuideSoundTest, TheShippedKeyboardPlaysThePartAnOctaveDown) {
  VocalSong song;
  WriteMelody(song);
  song.Load(7000);
  VocalGuidePitch guide;
  guide.Load();
  guide.FinishLoad();
  ASSERT_NE(guide.InstrumentDir(), nullptr);
  guide.Init();
  ASSERT_NE(guide.Instrument(), nullptr);
  EXPECT_STREQ(guide.Instrument()->Name(), "GuideKeys.inst");
  guide.EnableGuideTrack(0);
  // The heard pitch at each frame, from 1000 ms to 5000 ms.
  std::vector<double> heard;
  std::vector<float> times;
  for (float ms = 900; ms < 5600; ms += 1000.0f / 60) {
    guide.Poll(ms);
    std::vector<float> left = Frame();
    heard.push_back(Rms(left) > 0.002 ? ToneFrequency(left, AI_HOST_RATE) : 0.0);
    times.push_back(ms);
  }
  auto at = [&](float ms) {
    for (size_t i = 0; i < times.size(); i++) {
      if (times[i] >= ms) return heard[i];
    }
    return 0.0;
  };
  // Middle C written sounds an octave down (the sample two cents flat); the slide's end, E.
  EXPECT_NEAR(at(1200) / NoteHz(48), 1.0, 0.01);
  EXPECT_NEAR(at(1800) / NoteHz(48), 1.0, 0.01);
  EXPECT_NEAR(at(2800) / NoteHz(48), 1.0, 0.01);
  EXPECT_NEAR(at(3650) / NoteHz(48), 1.0, 0.01);
  EXPECT_NEAR(at(4300) / NoteHz(52), 1.0, 0.01);
  // The song's tuning sounds from the next key pressed on.
  EXPECT_NEAR(at(5200) / NoteHz(50.2), 1.0, 0.005);
  // Halfway through the slide, between the two.
  EXPECT_GT(at(3880), NoteHz(49.0));
  EXPECT_LT(at(3880), NoteHz(51.0));
  // Let go in the rest: silent once the release has played out.
  EXPECT_EQ(at(2400), 0.0);
  guide.Terminate();
  guide.Unload();
}

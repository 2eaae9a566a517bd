// The instrument track: replays of a guitar and a drum chart against golden traces, the visible
// window, sustain tails and their shared geometry, the now bar's reactions, lane masks from a
// damaged chart, lanes disabled and enabled again, and scenes that lack what the track needs.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "gameplay/BandFixture.h"
#include "gameplay/GameplayOptions.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "track/GemReplay.h"
#include "track/TrackTestUtil.h"

namespace {

// 120 beats a minute: 480 ticks are 500 ms.
int GemTick(float ms) { return int(ms * 480 / 500); }

// The notes of expert gems, forced hammer-ons, solos, fills and toms.
constexpr int kExpertGem = 96, kExpertHopo = 101, kSoloNote = 103, kFillNote = 120, kTomNote = 108;

// The directory of a replay: it also notes the kick, pass and fill reactions the track asks of it.
class ReplayGemTrackDir : public GemTrackDir {
 public:
  void SeeKick() override { GemSmashLog().push_back("track see_kick"); }
  void KickHit() override { GemSmashLog().push_back("track kick_hit"); }
  void GemPass(int gem, int lanes) override { GemSmashLog().push_back(MakeString("track pass %d lanes %d", gem, lanes)); }
  void ResetDrumFill() override { GemSmashLog().push_back("track reset_drum_fill"); }
  void ResetCoda() override { GemSmashLog().push_back("track reset_coda"); }
};

class GemTrackTest : public BandFixture {
 protected:
  GemTrackTest()
      : mTrackConfig((std::string(kBandMacros) + ShippedModesConfig() + Scoring() + kGemReplayConfig).c_str()) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TrackInit();
    GemSmashLog().clear();
  }
  ~GemTrackTest() override {
    delete mTrack;
    mScene.reset();
  }

  // The band's rules with the fills drawn as a marker (not as freestyle lanes).
  static std::string Scoring() {
    std::string s = kBandScoring;
    s.insert(s.find("(star_power") + std::string("(star_power").size(), " (fills 0) (downbeat_fills 0)");
    return s;
  }

  // A gem of lanes at ms, sustained for length ms (none when 0), in the track.
  static void Gem(MidiTrackWriter& t, float ms, std::vector<int> lanes, float length = 0) {
    for (int lane : lanes) t.Note(GemTick(ms), length > 0 ? GemTick(length) : 60, 0, kExpertGem + lane);
  }
  static void Span(MidiTrackWriter& t, int note, float from, float to) {
    t.Note(GemTick(from), GemTick(to) - GemTick(from), 0, note);
  }

  // The user seated on the instrument, the song loaded, and its track on the scene built in code.
  GemTrack* Play(TrackType type, const char* tracks, const std::vector<std::string>& events = {},
                 const char* skip = "") {
    BandUser* u = Seat(0, type);
    LoadSong(events, tracks);
    mScene = std::make_unique<GemReplayScene>();
    mTrack = new GemTrack(u);
    mTrack->SetDir(mScene->Build<ReplayGemTrackDir>(skip));
    return mTrack;
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }

  ScopedConfig mTrackConfig;
  TrackNullRnd mRnd;
  std::unique_ptr<GemReplayScene> mScene;
  GemTrack* mTrack = nullptr;
};

TEST_F(GemTrackTest, AGuitarChartReplaysAsTheGoldenTrace) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Gem(g, 1000, {0, 1});                   // 0: a chord
  Span(g, kExpertHopo, 1400, 1900);       // 1 and 2 are hammer-ons
  Gem(g, 1500, {0});                      // 1: lane 0 has a HOPO look
  Gem(g, 1800, {1});                      // 2: lane 1 falls back to its plain look
  Gem(g, 2000, {2}, 1000);                // 3: a sustain held to its end
  Span(g, kSoloNote, 2000, 3000);         // one solo
  Gem(g, 3500, {0, 1}, 1000);             // 4: a chord sustain, released by the next hit
  Gem(g, 4000, {3});                      // 5
  Gem(g, 4500, {4}, 500);                 // 6: released halfway
  Gem(g, 5000, {2});                      // 7: passed
  GemTrack* track = Play(kTrackGuitar, "(guitar)", {"12 coda", "16 end"});
  ASSERT_NE(track->GetGemManager(), nullptr);
  ASSERT_EQ(track->GetGemManager()->NumGems(), 8);
  GemReplay replay(track, mScene.get());
  replay.Run(0, 5500, 100,
             {{1000, "hit", 0, 0},
              {1500, "hit", 1, 0},
              {1800, "hit", 2, 0},
              {2000, "hit", 3, 0},
              {2200, "whammy", 0, 80},
              {2600, "whammy", 0, 0},
              {3500, "hit", 4, 0},
              {4000, "hit", 5, 0},
              {4500, "hit", 6, 0},
              {4700, "release", 6, 0},
              {5000, "pass", 7, 0},
              {5100, "glow", 0, 1},
              {5200, "miss", -1, 3}});
  replay.Run(1800, 2400, 100, {{1800, "jump", 0, 1800}});
  const std::string& trace = replay.Trace();
  EXPECT_TRUE(MatchesGoldenTrace("guitar_replay", trace));
  // Pinned beside the golden text: the sustain held to its end stops burning once, the new hit
  // stops the chord's burn, and the solo and the coda are marked once each.
  EXPECT_EQ(Count(trace, "gem_smasher2 burn\n"), 1);
  EXPECT_EQ(Count(trace, "gem_smasher0 stop_burn"), 3);
  EXPECT_EQ(Count(trace, "gem_smasher3 miss") + Count(trace, "gem_smasher1 miss"), 2);
  EXPECT_NE(trace.find("g0_hopo.wid: 0@15.00"), std::string::npos) << "lane 0's hammer-on look";
  EXPECT_NE(trace.find("g1.wid: 1@18.00"), std::string::npos) << "lane 1's plain look for a hammer-on";
}

TEST_F(GemTrackTest, TheWindowHoldsTheGemsBetweenTheBottomAndTheTopOfTheView) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (float ms : {4600.0f, 4800.0f, 5900.0f, 6000.0f}) Gem(g, ms, {0});
  GemTrack* track = Play(kTrackGuitar, "(guitar)");
  GemManager* gm = track->GetGemManager();
  ASSERT_NE(gm, nullptr);
  ASSERT_FLOAT_EQ(mScene->mDir->TopSeconds(), 1.0f);
  ASSERT_FLOAT_EQ(mScene->mDir->BottomSeconds(), -0.3f);
  TheTaskMgr.SetSecondsAndBeat(5, 10, true);
  track->Poll(5000);
  EXPECT_EQ(gm->WindowBegin(), 1);
  EXPECT_EQ(gm->WindowEnd(), 3);
}

TEST_F(GemTrackTest, ASustainKeepsItselfAndLaterGemsInTheWindowUntilItsEndPasses) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Gem(g, 1000, {0}, 2000);
  Gem(g, 1200, {1});
  GemTrack* track = Play(kTrackGuitar, "(guitar)");
  GemManager* gm = track->GetGemManager();
  for (float ms : {2500.0f, 3200.0f, 3400.0f}) {
    TheTaskMgr.SetSecondsAndBeat(ms / 1000, ms / 500, false);
    track->Poll(ms);
  }
  EXPECT_EQ(gm->WindowBegin(), 2);
  TheTaskMgr.SetSecondsAndBeat(3.2f, 6.4f, true);
  GemManager fresh(track->GetConfig(), mScene->mDir);
  fresh.Poll(3200, PlayerState());
  EXPECT_EQ(fresh.WindowBegin(), 0) << "the sustain ends at 3.0 s, above the bottom at 2.9 s";
  EXPECT_EQ(fresh.WindowEnd(), 2);
}

TEST_F(GemTrackTest, ADrumChartReplaysAsTheGoldenTrace) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  Gem(d, 1000, {0});                      // 0: the kick
  Gem(d, 1500, {1});                      // 1: the snare, a drum
  Gem(d, 1800, {2});                      // 2: a cymbal
  Span(d, kTomNote + 3, 1900, 2100);
  Gem(d, 2000, {3});                      // 3: a tom
  for (int lane = 0; lane < 5; lane++) Span(d, kFillNote + lane, 2500, 3500);  // a fill
  Gem(d, 3000, {1});                      // 4: inside the fill
  Gem(d, 3500, {4});                      // 5: the crash that completes it
  for (int lane = 0; lane < 5; lane++) Span(d, kFillNote + lane, 4500, 5500);  // the coda's fill
  Gem(d, 5000, {2});                      // 6: hidden in the coda's fill
  GemTrack* track = Play(kTrackDrum, "(drum)", {"9 coda", "14 end"});
  ASSERT_NE(track->GetGemManager(), nullptr);
  ASSERT_EQ(track->GetGemManager()->NumGems(), 7);
  mUsers.GetLocalBandUsers()[0]->GetGameplayOptions()->SetLefty(true);
  GemReplay replay(track, mScene.get());
  replay.Run(0, 5000, 100,
             {{800, "see", 0, 0},
              {900, "see", 1, 0},
              {1000, "hit", 0, 0},
              {1500, "hit", 1, 0},
              {1800, "hit", 2, 0},
              {2000, "hit", 3, 0},
              {2900, "lefty", 0, 0},
              {3500, "hit", 5, 0}});
  const std::string& trace = replay.Trace();
  EXPECT_TRUE(MatchesGoldenTrace("drum_replay", trace));
  EXPECT_EQ(Count(trace, "track see_kick"), 1);
  EXPECT_EQ(Count(trace, "track kick_hit"), 1);
  EXPECT_EQ(Count(trace, "gem_smasher1 hit_drum"), 1);
  EXPECT_EQ(Count(trace, "gem_smasher2 hit_cymbal"), 1);
  EXPECT_EQ(Count(trace, "gem_smasher3 hit_drum"), 1);
  EXPECT_EQ(track->GetGemManager()->GetSlotsForGem(6), 0) << "the coda's fill replaces its gems";
  EXPECT_TRUE(track->Lefty());
}

}  // namespace

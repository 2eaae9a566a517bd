// The instrument track: replays of a guitar and a drum chart against golden traces, the visible
// window, sustain tails and their shared geometry, the now bar's reactions, lane masks from a
// damaged chart, lanes disabled and enabled again, and scenes that lack what the track needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gameplay/BandFixture.h"
#include "gameplay/GameplayOptions.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/ScopedUnseen.h"
#include "support/TestEnv.h"
#include "track/GemReplay.h"
#include "track/TraceGolden.h"
#include "track/TrackTestUtil.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "support/Golden.h"
#include "math/Vec.h"

namespace {

// 120 beats a minute: 480 ticks are 500 ms.
int GemTick(float ms) { return int(ms * 480 / 500); }

// The notes of expert gems, forced hammer-ons, solos, fills, toms and common phrases.
constexpr int kExpertGem = 96, kExpertHopo = 101, kSoloNote = 103, kFillNote = 120, kTomNote = 108,
              kCommonNote = 116;

// The directory of a replay: it also notes the kick, pass and fill reactions the track asks of it.
class ReplayGemTrackDir : public GemTrackDir {
 public:
  void SeeKick() override { GemSmashLog().push_back("track see_kick"); }
  void KickHit() override { GemSmashLog().push_back("track kick_hit"); }
  void GemPass(int gem, int lanes) override {
    GemSmashLog().push_back(MakeString("track pass %d lanes %d", gem, lanes));
  }
  void ResetDrumFill() override { GemSmashLog().push_back("track reset_drum_fill"); }
  void ResetCoda() override { GemSmashLog().push_back("track reset_coda"); }
};

class GemTrackTest : public BandFixture {
 protected:
  // Without nullRnd the test brings its own renderer and configuration of it.
  explicit GemTrackTest(bool nullRnd = true, const char* more = "")
      : mTrackConfig((std::string(kBandMacros) + ShippedModesConfig() + Scoring() + kGemReplayConfig + more).c_str()),
        mRnd(nullRnd ? std::make_unique<ScopedNullRnd>() : nullptr) {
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

  GemTrack* PlayDrumChart();

  ScopedConfig mTrackConfig;
  std::unique_ptr<ScopedNullRnd> mRnd;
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

// A drum chart with a kick, a snare, a cymbal and a tom, a fill completed by its crash, and the
// coda's fill over a gem, played on the drummer's track.
GemTrack* GemTrackTest::PlayDrumChart() {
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
  return Play(kTrackDrum, "(drum)", {"9 coda", "14 end"});
}

const std::vector<GemReplayCall> kDrumChartCalls = {
    {800, "see", 0, 0},  {900, "see", 1, 0},  {1000, "hit", 0, 0},  {1500, "hit", 1, 0},
    {1800, "hit", 2, 0}, {2000, "hit", 3, 0}, {2900, "lefty", 0, 0}, {3500, "hit", 5, 0}};

TEST_F(GemTrackTest, ADrumChartReplaysAsTheGoldenTrace) {
  GemTrack* track = PlayDrumChart();
  ASSERT_NE(track->GetGemManager(), nullptr);
  ASSERT_EQ(track->GetGemManager()->NumGems(), 7);
  mUsers.GetLocalBandUsers()[0]->GetGameplayOptions()->SetLefty(true);
  GemReplay replay(track, mScene.get());
  replay.Run(0, 5000, 100, kDrumChartCalls);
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

// The moments of a trace at which the track's reactions came, each with them; its looks left out.
std::vector<std::string> TraceEvents(const std::string& trace) {
  std::vector<std::string> out;
  std::string moment;
  size_t from = 0;
  for (size_t nl = trace.find('\n'); nl != std::string::npos; from = nl + 1, nl = trace.find('\n', from)) {
    const std::string line = trace.substr(from, nl - from);
    if (line.rfind("  ", 0) != 0) moment = line;
    if (line.rfind("  ! ", 0) == 0) out.push_back(moment + line);
  }
  return out;
}

// Where nobody sees the board, the fills are laid on no lanes, but their resets still reach the
// track's directory, with every other reaction, when they come in a run that may be watched.
TEST_F(GemTrackTest, WhatNobodySeesOfADrumChartStillReactsAsItsGoldenTrace) {
  std::ifstream in(std::string(TestDataDir()) + "/track/drum_replay.trace", std::ios::binary);
  const std::vector<std::string> watched = TraceEvents(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_NE(std::find(watched.begin(), watched.end(), "1500 ms  ! track reset_drum_fill"), watched.end());
  ScopedUnseen seeing(true);
  ASSERT_TRUE(SystemHostUnseen());
  GemTrack* track = PlayDrumChart();
  mUsers.GetLocalBandUsers()[0]->GetGameplayOptions()->SetLefty(true);
  GemReplay replay(track, mScene.get());
  replay.Run(0, 5000, 100, kDrumChartCalls);
  EXPECT_EQ(TraceEvents(replay.Trace()), watched);
}

TEST_F(GemTrackTest, AStarPhraseDrawsItsGemsStarredAndEndsInACombo) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Span(g, kCommonNote, 900, 1600);  // a phrase of this track alone
  Gem(g, 1000, {0});
  Gem(g, 1500, {1});
  Gem(g, 2000, {2});
  GemTrack* track = Play(kTrackGuitar, "(guitar)");
  TheTaskMgr.SetSecondsAndBeat(1.1f, 2.2f, true);
  track->Poll(1100);
  TrackWidget* star = mScene->mDir->Find<TrackWidget>("star.wid", false);
  EXPECT_EQ(star->Instances().size(), 2u);
  EXPECT_EQ(mScene->mDir->Find<TrackWidget>("g2.wid", false)->Instances().size(), 1u);
  GemSmashLog().clear();
  track->Hit(1000, 0, 0);
  track->Hit(1500, 1, 0);
  track->Hit(2000, 2, 0);
  EXPECT_EQ(GemSmashLog(),
            (std::vector<std::string>{"gem_smasher0 hit_bonus", "gem_smasher1 combo", "gem_smasher2 hit"}));
  // A band phrase the player missed draws its gems plain.
  track->Jump(0);
  track->Handle(Message(Symbol("on_miss_phrase"), 0), true);
  TheTaskMgr.SetSecondsAndBeat(1.1f, 2.2f, true);
  track->Poll(1100);
  EXPECT_TRUE(star->Instances().empty());
  EXPECT_EQ(mScene->mDir->Find<TrackWidget>("g0.wid", false)->Instances().size(), 1u);
}

// ---- Tails -------------------------------------------------------------------------------------

class GemTailTest : public GemTrackTest {
 protected:
  GemTailTest() : mUserConfig(nullptr) {
    mScene = std::make_unique<GemReplayScene>();
    mScene->Build();
    mTemplate = std::make_unique<GemRepTemplate>(mUserConfig);
    mTemplate->Init(mScene->mArt);
    mGroup = new RndGroup;
  }
  ~GemTailTest() override {
    for (Tail* t : mTails) delete t;
    mTemplate.reset();
    delete mGroup;
  }
  Tail* NewTail(int lane, bool duration, Tail* leader = nullptr, const char* type = "normal") {
    Tail* t = new Tail(*mTemplate);
    mTails.push_back(t);
    t->Init(lane, float(lane + 1), 0, duration, false, Symbol(type), mGroup, leader);
    return t;
  }
  // The y of the body's first and last rows.
  static std::pair<float, float> Body(const Tail* t) {
    const RndMesh::VertVector& v = t->TailMesh()->Verts();
    const int w = v.size() / (GemRepTemplate::kSegments + 1);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < v.size(); i++) {
      if (i / w >= 91) break;
      lo = std::min(lo, v[i].pos.y);
      hi = std::max(hi, v[i].pos.y);
    }
    return {lo, hi};
  }

  TrackConfig mUserConfig;
  std::unique_ptr<GemRepTemplate> mTemplate;
  RndGroup* mGroup;
  std::vector<Tail*> mTails;
};

TEST_F(GemTailTest, ATailWithoutADurationHasNoBody) {
  Tail* t = NewTail(0, false);
  EXPECT_EQ(t->TailMesh(), nullptr);
  EXPECT_EQ(t->MirrorMesh(), nullptr);
  EXPECT_EQ(t->LowerEnd(), 0);
  EXPECT_EQ(t->UpperEnd(), 0);
  t->Hit();
  t->Poll(1000, -1, 0);  // every step passes over the missing body
  EXPECT_EQ(t->State(), Tail::kHeld);
}

TEST_F(GemTailTest, AChordSharesOnePooledBodyAndGivesExactlyOneBack) {
  Tail* lead = NewTail(0, true);
  Tail* second = NewTail(1, true, lead);
  Tail* third = NewTail(2, true, lead);
  EXPECT_TRUE(lead->TailMesh()->OwnsGeometry());
  EXPECT_EQ(second->TailMesh()->GeomOwner(), lead->TailMesh());
  EXPECT_EQ(third->TailMesh()->GeomOwner(), lead->TailMesh());
  EXPECT_EQ(lead->MirrorMesh()->GeomOwner(), lead->TailMesh());
  EXPECT_EQ(lead->TailMesh()->Verts().size(), 91 * 3);
  EXPECT_EQ(int(lead->TailMesh()->Faces().size()), 90 * 2 * 2);
  EXPECT_EQ(lead->MirrorMesh()->LocalXfm().m.x.x, -1);
  RndMesh* body = lead->TailMesh();
  for (Tail* t : {third, second, lead}) t->Done();
  EXPECT_EQ(mTemplate->PoolSize(), 1);
  EXPECT_EQ(mTemplate->GetTail(), body) << "the pooled body is reused";
  mTemplate->ReturnTail(body);
}

TEST_F(GemTailTest, TheBodySpansTheVisibleTailOneSegmentShortOfItsTop) {
  const float seg = GemRepTemplate::kSegmentLength;
  struct Case {
    float length, lo, hi;
  } cases[] = {{100, 0, 100 - seg}, {500, seg, 400}, {seg * 2, 0, seg}};
  for (const Case& c : cases) {
    Tail* t = NewTail(0, true);
    t->SetDuration(0, c.length);
    t->Hit();
    t->Poll(0, 0, 0);
    auto [lo, hi] = Body(t);
    EXPECT_NEAR(lo, c.lo, 1e-3) << c.length;
    EXPECT_NEAR(hi, c.hi, 1e-3) << c.length;
    t->Done();
  }
}

TEST_F(GemTailTest, ATailNotYetPlayedIsNotRebuiltEachFrame) {
  Tail* t = NewTail(0, true);
  t->SetDuration(0, 100);
  RndMesh::Vert& v = t->TailMesh()->Verts()[3 * 90];
  v.pos.y = -7;
  t->Poll(0, 0, 0);
  EXPECT_EQ(v.pos.y, -7);
  t->Hit();
  t->Poll(0, 0, 0);
  EXPECT_NE(v.pos.y, -7);
}

TEST_F(GemTailTest, LooksFollowTheTypeAndTheState) {
  Tail* t = NewTail(1, true, nullptr, "invisible");
  EXPECT_FALSE(t->TailMesh()->Showing());
  EXPECT_FALSE(t->GlowLine()->Showing());
  t->SetType(Symbol("unison"));
  EXPECT_EQ(t->Type(), Symbol("star"));
  EXPECT_TRUE(t->TailMesh()->Showing());
  EXPECT_EQ(t->TailMesh()->Mat(), mTemplate->mBonusMat);
  EXPECT_EQ(t->GlowLine()->GetMat(), mTemplate->mGlowTightMat);
  t->Hit();
  EXPECT_TRUE(t->GlowLine()->Showing());
  EXPECT_TRUE(t->MirrorMesh()->Showing());
  EXPECT_EQ(t->GlowLine()->GetMat(), mTemplate->mGlowStarMat);
  t->SetType(Symbol("normal"));  // still held: the held look comes back
  EXPECT_EQ(t->TailMesh()->Mat(), mTemplate->TailMat(1));
  EXPECT_TRUE(t->GlowLine()->Showing());
  t->Release();
  EXPECT_EQ(t->TailMesh()->Mat(), mTemplate->mMissMat);
  EXPECT_FALSE(t->GlowLine()->Showing());
}

TEST_F(GemTailTest, AReleasedTailFlattensAsZerosTravelDownIt) {
  Tail* t = NewTail(0, true);
  t->SetDuration(0, 50);
  t->Hit();
  for (int frame = 1; frame <= 30; frame++) {
    TheTaskMgr.SetSecondsAndBeat(frame / 60.0f, frame / 30.0f, false);
    t->Poll(frame * 1000 / 60.0f, -1, 0);
  }
  EXPECT_NE(t->RingSample(t->RingIndex()), 0);
  t->Release();
  for (int frame = 31; frame <= 400; frame++) {
    TheTaskMgr.SetSecondsAndBeat(frame / 60.0f, frame / 30.0f, false);
    t->Poll(frame * 1000 / 60.0f, -1, 0);
  }
  for (int i = 0; i < Tail::kRingSize; i++) ASSERT_EQ(t->RingSample(i), 0) << i;
  EXPECT_FALSE(t->GlowLine()->Showing());
}

// ---- The now bar and the manager's rules --------------------------------------------------------

// Replaces the chart gem of the track with one of these lanes.
void SetGemLanes(int track, int gem, int lanes) {
  GameGem& g = TheSongDB->GetGemList(track)->GetGems()[size_t(gem)];
  MultiGemInfo info;
  info.mSlots = lanes;
  info.mMs = g.GetMs();
  info.mTick = g.GetTick();
  info.mIgnoreDuration = true;
  g = GameGem(info);
}

// Each pad of a drum chord reacts as its own kind: a kick a plain hit, the snare and a marked tom a
// drum, another pad a cymbal, whatever the chord's other pads are.
TEST_F(GemTrackTest, EachPadOfADrumChordReactsAsItsOwnKind) {
  struct Case {
    int lanes;
    std::vector<std::string> log;
  };
  const Case kCases[] = {
      {0x0A, {"gem_smasher1 hit_drum", "gem_smasher3 hit_cymbal"}},  // the snare and a cymbal
      {0x09, {"gem_smasher0 hit", "gem_smasher3 hit_drum"}},         // the kick and a tom
      {0x05, {"gem_smasher0 hit", "gem_smasher2 hit_cymbal"}},       // the kick and a cymbal
      {0x01, {"gem_smasher0 hit"}},                                  // the kick alone
  };
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int i = 0; i < 4; i++) Gem(d, 1000 + 1000 * i, {1});
  Span(d, kTomNote + 3, 1900, 2100);  // lane 3 is a tom at the second chord
  BandUser* u = Seat(0, kTrackDrum);
  LoadSong({}, "(drum)");
  for (int i = 0; i < 4; i++) SetGemLanes(0, i, kCases[i].lanes);
  mScene = std::make_unique<GemReplayScene>();
  mTrack = new GemTrack(u);
  mTrack->SetDir(mScene->Build());
  for (int i = 0; i < 4; i++) {
    GemSmashLog().clear();
    mTrack->Hit(1000.0f + 1000 * i, i, 0);
    EXPECT_EQ(GemSmashLog(), kCases[i].log) << "lanes " << kCases[i].lanes;
  }
  GemSmashLog().clear();
  mTrack->PopSmasher(-1);
  mTrack->SetSmasherGlowing(-1, true);
  EXPECT_EQ(GemSmashLog().size(), 10u) << "every lane is popped and glows";
  GemSmashLog().clear();
  mTrack->Miss(4100, -1, 2);
  EXPECT_EQ(GemSmashLog().size(), 5u) << "the lane missed and every glowing one";
  GemSmashLog().clear();
  mTrack->Miss(4100, -1, -1);
  EXPECT_TRUE(GemSmashLog().empty());
}

TEST_F(GemTrackTest, LanesAboveTheFifthOfADamagedChartAreMaskedAway) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Gem(g, 1000, {1}, 500);
  BandUser* u = Seat(0, kTrackGuitar);
  LoadSong({}, "(guitar)");
  SetGemLanes(0, 0, 0xE2);  // lane 1 and three lanes that do not exist
  mScene = std::make_unique<GemReplayScene>();
  mTrack = new GemTrack(u);
  mTrack->SetDir(mScene->Build());
  EXPECT_EQ(mTrack->GetGemManager()->GetSlotsForGem(0), 0x02);
  GemSmashLog().clear();
  mTrack->Poll(500);
  mTrack->Hit(1000, 0, 0);
  mTrack->Poll(1000);
  EXPECT_EQ(GemSmashLog(), (std::vector<std::string>{"gem_smasher1 hit"}));
}

TEST_F(GemTrackTest, DisablingALaneMarksOnlyTheGemsBeyondTheViewAndEnablingRestoresTheirPlayers) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (float ms : {500.0f, 3000.0f, 4000.0f}) Gem(g, ms, {2});
  Gem(g, 5000, {3});
  GemTrack* track = Play(kTrackGuitar, "(guitar)");
  std::vector<GameGem>& gems = TheSongDB->GetGemList(0)->GetGems();
  gems[2].SetPlayers(0x02);  // the song's own part for one player
  Message disable(Symbol("disable_slot"), 2), enable(Symbol("enable_slot"), 2);
  track->Handle(disable, true);
  EXPECT_EQ(gems[0].GetPlayers(), 0) << "in view: still playable";
  EXPECT_EQ(gems[1].GetPlayers(), 0x80);
  EXPECT_EQ(gems[2].GetPlayers(), 0x80);
  EXPECT_EQ(gems[3].GetPlayers(), 0) << "another lane";
  EXPECT_FALSE(track->GetGemManager()->SlotEnabled(2));
  track->Handle(disable, true);
  track->Handle(enable, true);
  EXPECT_EQ(gems[1].GetPlayers(), 0);
  EXPECT_EQ(gems[2].GetPlayers(), 0x02) << "the song's mask comes back";
  EXPECT_TRUE(track->GetGemManager()->SlotEnabled(2));
}

TEST_F(GemTrackTest, ASceneWithoutWhatTheTrackNeedsIsNamedAndRefused) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Gem(g, 1000, {2});
  BandUser* u = Seat(0, kTrackGuitar);
  LoadSong({}, "(guitar)");
  for (const char* missing : {"tails.grp", "gem_tail", "smasher_plate_guitar", "gem_smasher3", "g2.wid"}) {
    NoticeCatcher notices;
    GemReplayScene scene;
    GemTrack track(u);
    track.SetDir(scene.Build(missing));
    EXPECT_TRUE(notices.Saw(std::string("the gem track needs ") + missing)) << missing;
    EXPECT_EQ(track.GetGemManager(), nullptr) << missing;
    EXPECT_EQ(track.GetDir(), nullptr) << missing;
    // Neither drawn nor forwarded.
    track.Poll(1000);
    track.Hit(1000, 0, 0);
    track.Pass(0);
    EXPECT_TRUE(scene.mWidgets.empty() || scene.mWidgets.front()->Instances().empty()) << missing;
  }
}

TEST_F(GemTrackTest, TheNextKickIsAskedOfDrumsOnly) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  Gem(d, 1000, {1});
  Gem(d, 1500, {0});
  GemTrack* track = Play(kTrackDrum, "(drum)");
  TheTaskMgr.SetSecondsAndBeat(1.2f, 2.4f, true);
  EXPECT_NEAR(track->NextKickNoteMs(), 300, 0.5f);
  Message next(Symbol("next_kick_ms")), lefty(Symbol("lefty"));
  EXPECT_NEAR(track->Handle(next, true).Float(), 300, 0.5f);
  EXPECT_EQ(track->Handle(lefty, true).Int(), 0);
  GemTrack guitar(nullptr);
  EXPECT_EQ(guitar.NextKickNoteMs(), FLT_MAX);
}

// ---- Pictures ----------------------------------------------------------------------------------

// The console renderer on the software rasteriser, set up and torn down by the test around it.
class GemPixelRig : public RndPixelTest {
 public:
  using RndPixelTest::Efb;
  using RndPixelTest::SetUp;
  using RndPixelTest::SetUpTestSuite;
  using RndPixelTest::TearDown;
  void TestBody() override {}
};

class GemTrackPixels : public GemTrackTest {
 protected:
  GemTrackPixels() : GemTrackTest(false), mFull(FullConfig().c_str()) {}
  static void SetUpTestSuite() { GemPixelRig::SetUpTestSuite(); }
  void SetUp() override {
    mRig.SetUp();
    mUp = true;
  }
  void TearDown() override {
    delete mTrack;
    mTrack = nullptr;
    mScene.reset();
    if (mUp) mRig.TearDown();
  }
  static std::string FullConfig() {
    return std::string(kBandMacros) + ShippedModesConfig() + Scoring() + kGemReplayConfig;
  }

  // A flat quad on the track plane, w across and l along from its near edge, at x0 across.
  static RndMesh* Quad(ObjectDir* dir, const char* name, float w, float l, const Cvn::Color& color, float z = 0,
                       float x0 = 0) {
    auto* m = new WiiMesh;
    m->SetName(name, dir);
    m->Verts().resize(4, true);
    const float corners[4][2] = {{-0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {-0.5f, 1}};
    for (int i = 0; i < 4; i++) {
      m->Verts()[i].pos.Set(x0 + w * corners[i][0], l * corners[i][1], z);
      m->Verts()[i].norm.Set(0, 0, 1);
    }
    m->Faces().resize(2);
    m->Faces()[0].Set(0, 1, 2);
    m->Faces()[1].Set(0, 2, 3);
    m->SetMat(Mat(dir, MakeString("%s.mat", name), color));
    m->Sync(RndMesh::kSyncAll);
    return m;
  }
  static RndMat* Mat(ObjectDir* dir, const char* name, const Cvn::Color& color) {
    RndMat* mat = dir->Find<RndMat>(name, false);
    if (!mat) {
      mat = new WiiMat;
      mat->SetName(name, dir);
    }
    mat->SetProperty(Symbol("use_environ"), DataNode(0));
    mat->SetProperty(Symbol("cull"), DataNode(0));
    mat->SetColor(color);
    return mat;
  }

  // The scene dressed to be seen: the surface, a look for every widget, the tails' colours, all
  // in the draw group, and a camera behind the now line looking down the track.
  void Dress() {
    TrackDir* t = mScene->mDir;
    auto* draw = new RndGroup;
    draw->SetName("draw.grp", t);
    t->SetDrawGroup(draw);
    draw->AddObject(Quad(t, "surface", 5.6f, 60, Cvn::Color(0.12f, 0.11f, 0.16f), -0.02f, 3));
    const Cvn::Color lane[5] = {{0.1f, 0.8f, 0.2f}, {0.9f, 0.1f, 0.1f}, {0.95f, 0.85f, 0.1f},
                                {0.15f, 0.35f, 0.95f}, {0.95f, 0.5f, 0.1f}};
    struct Look {
      const char* widget;
      float w, l, z, x0;
      Cvn::Color color;
    } looks[] = {
        {"g0.wid", 0.8f, 0.3f, 0.02f, 0, lane[0]},      {"g0_hopo.wid", 0.5f, 0.2f, 0.02f, 0, lane[0]},
        {"g1.wid", 0.8f, 0.3f, 0.02f, 0, lane[1]},      {"g2.wid", 0.8f, 0.3f, 0.02f, 0, lane[2]},
        {"g3.wid", 0.8f, 0.3f, 0.02f, 0, lane[3]},      {"g4.wid", 0.8f, 0.3f, 0.02f, 0, lane[4]},
        {"d1.wid", 0.8f, 0.3f, 0.02f, 0, lane[1]},      {"d2.wid", 0.8f, 0.3f, 0.02f, 0, lane[2]},
        {"d3.wid", 0.8f, 0.3f, 0.02f, 0, lane[3]},      {"d4.wid", 0.8f, 0.3f, 0.02f, 0, lane[0]},
        {"tom.wid", 0.6f, 0.4f, 0.02f, 0, {0.7f, 0.7f, 0.75f}},
        {"kick.wid", 4.8f, 0.12f, 0.01f, 2, {0.8f, 0.45f, 0.95f}},
        {"miss.wid", 0.8f, 0.3f, 0.02f, 0, {0.35f, 0.35f, 0.35f}},
        {"star.wid", 0.8f, 0.3f, 0.02f, 0, {0.85f, 0.95f, 1}},
        {"crash.wid", 1.0f, 0.5f, 0.03f, 0, {1, 1, 1}},
        {"beard.wid", 0.3f, 1.0f, 0.0f, 0, {0.85f, 0.75f, 0.3f}},
        {"bar_measure.wid", 5.4f, 0.1f, -0.01f, 3, {0.8f, 0.8f, 0.8f}},
        {"bar_beat.wid", 5.4f, 0.06f, -0.01f, 3, {0.45f, 0.45f, 0.5f}},
        {"bar_half_beat.wid", 5.4f, 0.03f, -0.01f, 3, {0.3f, 0.3f, 0.35f}},
        {"guitar_solo_mask.wid", 5.6f, 1.0f, -0.015f, 3, {0.1f, 0.2f, 0.35f}},
        {"finish_line.wid", 5.6f, 0.2f, 0.0f, 3, {1, 1, 1}},
    };
    for (const Look& k : looks) {
      auto* w = t->Find<TrackWidget>(k.widget, false);
      if (!w) continue;
      w->Meshes().push_back(Quad(t, MakeString("%s.mesh", k.widget), k.w, k.l, k.color, k.z, k.x0));
      draw->AddObject(w);
    }
    // The tails, their glow lines and the lanes' materials: the lane's colour, darker; missed grey.
    ObjectDir* art = mScene->mArt;
    const char* colors[5] = {"green", "red", "yellow", "blue", "orange"};
    for (int i = 0; i < 5; i++) {
      Cvn::Color dark(lane[i].r * 0.7f, lane[i].g * 0.7f, lane[i].b * 0.7f);
      Mat(art, MakeString("tail_%s.mat", colors[i]), dark);
      Mat(art, MakeString("glow_%s.mat", colors[i]), Cvn::Color(1, 1, 0.85f));
    }
    Mat(art, "tail_miss.mat", Cvn::Color(0.3f, 0.3f, 0.3f));
    draw->AddObject(t->Find<RndGroup>("tails.grp", false));
    // The tail strip: 0.24 across.
    RndMesh* strip = art->Find<RndMesh>("tail02.mesh", false);
    for (int i = 0; i < strip->Verts().size(); i++) strip->Verts()[i].pos.x *= 1.2f;
    auto* cam = new WiiCam;
    cam->SetName("track.cam", t);
    mCam = cam;
    t->SetCam(cam);
  }

  // The camera behind and above the now line at ms, down the track.
  void Look(float ms) {
    const float y = mScene->mDir->SecondsToY(ms / 1000);
    Vector3 eye(3, y - 5, 4.2f), at(3, y + 7, 0), forward, side, up;
    Normalize(at - eye, forward);
    Normalize(Cross(forward, Vector3(0, 0, 1)), side);
    up = Cross(side, forward);
    mCam->SetLocalXfm(Transform{Cvn::Matrix3(side, forward, up), eye});
    mCam->SetFrustum(0.5f, 100, 0.9f);
  }

  GXHostImage Draw(float ms) {
    Look(ms);
    TheWiiRnd.BeginDrawing();
    mScene->mDir->DrawShowing();
    GXHostImage frame = GemPixelRig::Efb();
    TheWiiRnd.EndDrawing();
    return frame;
  }

  GemPixelRig mRig;
  ScopedConfig mFull;
  WiiCam* mCam = nullptr;
  bool mUp = false;
};

TEST_F(GemTrackPixels, AGuitarTrackWithAChordAHeldSustainAndAHammerOn) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  Span(g, kSoloNote, 900, 2000);
  Gem(g, 1000, {2, 4}, 1200);  // a chord sustain, held
  Span(g, kExpertHopo, 1400, 1800);
  Gem(g, 1500, {1});           // a hammer-on falling back to its plain look
  Gem(g, 1650, {0});           // and one with its own
  Gem(g, 1900, {0, 3});        // a chord
  Gem(g, 2300, {1});
  Play(kTrackGuitar, "(guitar)");
  Dress();
  GemReplay replay(mTrack, mScene.get());
  replay.Run(0, 1300, 50, {{1000, "hit", 0, 0}, {1100, "whammy", 0, 90}});
  EXPECT_EQ(mTrack->GetGemManager()->GetGem(0).Tails().size(), 2u);
  EXPECT_EQ(mTrack->GetGemManager()->GetGem(0).Tails()[0]->State(), Tail::kHeld);
  GXHostImage frame = Draw(1300);
  // The held tail glows from the now line: its lane's colour reaches below the next gems.
  EXPECT_TRUE(MatchesGolden("gem_track_guitar", frame));
}

TEST_F(GemTrackPixels, ADrumTrackWithAFill) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  Gem(d, 1150, {0});  // the kick, across the track
  Gem(d, 1250, {1});  // the snare
  Span(d, kTomNote + 3, 1300, 1400);
  Gem(d, 1350, {3});  // a tom
  Gem(d, 1450, {2});  // a cymbal
  for (int lane = 0; lane < 5; lane++) Span(d, kFillNote + lane, 1600, 2200);
  Gem(d, 1800, {1});  // inside the fill
  Gem(d, 2200, {4});  // the crash that ends it
  Play(kTrackDrum, "(drum)");
  Dress();
  GemReplay replay(mTrack, mScene.get());
  replay.Run(0, 1100, 50, {});
  EXPECT_FALSE(mScene->mDir->Find<TrackWidget>("beard.wid", false)->Instances().empty());
  EXPECT_FALSE(mScene->mDir->Find<TrackWidget>("crash.wid", false)->Instances().empty());
  GXHostImage frame = Draw(1100);
  EXPECT_TRUE(MatchesGolden("gem_track_drums", frame));
}

}  // namespace

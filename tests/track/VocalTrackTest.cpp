// The vocal track played headless: a three-part chart (slides, a spoken note, lyrics with "-" and
// "=", a range shift, a freestyle gap) sung by automatic singers, in the scrolling and the static
// style, traced frame by frame against a golden trace: the fifteen tube pools' vertices and faces,
// the lyric plates' texts and line states, the arrows' height, score and volume, and the queued
// lyric shifts. Beside it, the tube shapes, the range spans and the rebuild threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "bandobjects/NoteTube.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/VocalTrackDir.h"
#include "gameplay/VocalTestUtil.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "support/TestEnv.h"
#include "track/Lyric.h"
#include "track/VocalTrack.h"
#include "track/VocalStage.h"
#include "ui/LabelTestUtil.h"

namespace {

// One frame of the picture, as text.
std::string VocalTrace(VocalTrack& t, VocalTrackDir* d, float ms) {
  std::ostringstream out;
  out << MakeString("ms %d range %.2f %.2f\n tubes", int(ms), d->BottomPitch(), d->TopPitch());
  for (int i = 0; i < VocalTrack::kNumTubePools; i++) {
    int verts = 0, faces = 0, baked = 0;
    for (TubePlate* p : t.TubePool(i)) {
      verts += p->numVerts;
      faces += p->numFaces;
      baked += p->baked ? 1 : 0;
    }
    out << MakeString(" %d/%d/%d", verts, faces, baked);
  }
  out << "\n";
  for (int row = 0; row < 2; row++) {
    out << (row == 0 ? " lead" : " harmony");
    for (LyricPlate* p : row == 0 ? t.LeadPlates() : t.HarmonyPlates()) {
      if (p->Empty()) break;
      out << " [";
      for (Lyric* l : p->Lyrics()) {
        int state = -1;
        for (int s = 0; s < 4; s++) {
          if (l->mLine >= 0 && l->mColor.r == p->GetColor(l->mPitched, s).r && l->mColor.a == p->GetColor(l->mPitched, s).a) {
            state = s;
          }
        }
        out << "'" << l->mText.c_str() << "'" << state;
      }
      out << "]";
    }
    const std::deque<VocalTrack::LyricShift>& shifts = row == 0 ? t.LeadShifts() : t.HarmonyShifts();
    out << MakeString(" shifts %d", int(shifts.size()));
    if (!shifts.empty()) out << MakeString(" next %.2f@%d", shifts.front().x, int(shifts.front().ms));
    out << "\n";
  }
  out << " arrows";
  for (int i = 0; i < 3; i++) {
    PitchArrow* a = d->GetPitchArrow(i);
    out << MakeString(" z %.2f score %.2f vol %.2f", a->LocalXfm().v.z, a->Score(), a->Volume());
  }
  out << "\n";
  return out.str();
}

TEST(VocalTrackReplay, AThreePartSongReplaysToItsGoldenTraceInBothStyles) {
  std::string trace;
  for (int style : {kVocalStyleScrolling, kVocalStyleStatic}) {
    VocalStage stage;
    stage.Start(style);
    trace += style == kVocalStyleScrolling ? "== scrolling\n" : "== static\n";
    for (float ms = 0; ms <= 8600; ms += 200) {
      stage.Frame(ms);
      trace += VocalTrace(*stage.mTrack, stage.mDir, ms);
    }
  }
  const std::string path = std::string(TestDataDir()) + "/golden/vocal_track_replay.txt";
  const char* update = std::getenv("ZORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path) << trace;
    return;
  }
  std::ifstream in(path);
  std::stringstream want;
  want << in.rdbuf();
  ASSERT_FALSE(want.str().empty()) << "no trace at " << path;
  std::istringstream got(trace), expected(want.str());
  std::string g, e;
  int line = 0;
  while (std::getline(expected, e)) {
    line++;
    ASSERT_TRUE(std::getline(got, g)) << "the trace ends early at line " << line;
    ASSERT_EQ(g, e) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, g)) << "the trace goes on past line " << line;
}

TEST(VocalTrackLayout, JoinedNotesMakeOneTubeOfAPointMoreAndASpokenNoteIsPulledIn) {
  VocalStage stage;
  VocalChartTrack a = stage.mSong.Track("PART VOCALS");
  // 64 held, sliding to 67 (the chart's joint note fills the gap), 67 held; then a spoken note.
  a.Phrase(1000, 3000).Sing(1000, 500, 64, "one").Sing(1700, 500, 67, "+").Sing(2500, 1500, 60, "hey#");
  stage.mSong.Load(5000);
  stage.Start(kVocalStyleScrolling, false);
  stage.Frame(100);
  stage.Frame(200);
  NoteTube* run = stage.mTrack->GetNoteTube(true, 4, 0, false);
  ASSERT_EQ(run->NumPoints(), 4);
  const float semitone = stage.mDir->PitchWindowHeight() / (stage.mDir->TopPitch() - stage.mDir->BottomPitch());
  EXPECT_FLOAT_EQ(run->Width(), semitone);
  EXPECT_FLOAT_EQ(run->Points()[1].z, 4 * semitone);
  EXPECT_FLOAT_EQ(run->Points()[2].z, 7 * semitone);
  const float unitsPerMs = stage.mTrack->TrackWidth() / stage.mTrack->ScrollSpanMs();
  EXPECT_NEAR(run->Points()[3].x, 1200 * unitsPerMs - semitone, 1e-3);  // less the end cap
  EXPECT_EQ(stage.mTrack->TubePool(0).front()->numVerts, 12);
  NoteTube* spoken = stage.mTrack->GetNoteTube(false, 2, 0, false);
  const float w = stage.mDir->PitchWindowHeight() / 2;
  EXPECT_FLOAT_EQ(spoken->Width(), w);
  EXPECT_FLOAT_EQ(spoken->Points()[0].x, 0.75f * w);
  EXPECT_NEAR(spoken->Points()[1].x, 1500 * unitsPerMs - 0.75f * w, 1e-3);
  EXPECT_EQ(stage.mTrack->TubePool(9).front()->numVerts, 8);
}

TEST(VocalTrackLayout, TheStaticRowSetsTheFreestyleAfterItsLastWordsBehindThemOnce) {
  VocalStage stage;
  VocalChartTrack a = stage.mSong.Track("PART VOCALS");
  a.Phrase(1000, 1000).Sing(1000, 400, 60, "one").Sing(1500, 400, 62, "two");
  stage.mSong.Load(6000);
  stage.Start(kVocalStyleStatic, false);
  stage.Frame(100);
  const std::deque<VocalTrack::LyricShift>& shifts = stage.mTrack->LeadShifts();
  ASSERT_GE(shifts.size(), 2u);
  ASSERT_FALSE(stage.mTrack->LeadPlates().empty());
  const Lyric* last = stage.mTrack->LeadPlates().front()->LatestLyric();
  ASSERT_NE(last, nullptr);
  const float rowEnd = last->mPos.x + last->mWidth;
  // To the zone once the words are sung, then past it once the freestyle ends.
  const VocalTrack::LyricShift& toZone = shifts[shifts.size() - 2];
  EXPECT_FLOAT_EQ(toZone.x, 0.1f - rowEnd - 0.5f);
  EXPECT_FLOAT_EQ(toZone.ms, last->mEndMs);
  const VocalTrack::LyricShift& past = shifts.back();
  EXPECT_FLOAT_EQ(past.x, -(rowEnd + 0.5f + 2.0f - 0.1f));
  EXPECT_GT(past.ms, last->mEndMs);
  int verts = 0;
  for (TubePlate* p : stage.mTrack->TubePool(13)) verts += p->numVerts;
  EXPECT_GT(verts, 0) << "the zone's tube";
  const size_t count = shifts.size();
  stage.Frame(200);
  EXPECT_EQ(shifts.size(), count) << "the zone is laid out once";
}

TEST(VocalTrackMeters, TheStreakMeterHasAPartBarPerPartAndSparksOnlyOnAWellSungPhrase) {
  VocalStage stage;
  stage.mWithBandTrack = true;
  stage.Start(kVocalStyleScrolling);
  ASSERT_EQ(stage.mTrack->GetBandTrack()->GetStreakMeter(), stage.mMeter);
  EXPECT_EQ(stage.mMeter->NumParts(), 3);
  stage.Frame(100);
  for (int p = 0; p < 3; p++) EXPECT_FALSE(stage.mMeter->SparksPending(p)) << "part " << p << " before singing";
  bool sparked[3] = {false, false, false};
  for (float ms = 200; ms <= 3000; ms += 100) {
    stage.Frame(ms);
    for (int p = 0; p < 3; p++) sparked[p] = sparked[p] || stage.mMeter->SparksPending(p);
  }
  for (int p = 0; p < 3; p++) EXPECT_TRUE(sparked[p]) << "part " << p << " sung in tune";
}

namespace {
struct VocalTestDeployTrig : EventTrigger {
  void Trigger() override { fired++; }
  int fired = 0;
};
}  // namespace

TEST(VocalTrackMeters, ARebuildWhileTheSingerDeploysShowsTheDeployAgain) {
  VocalStage stage;
  stage.mWithBandTrack = true;
  stage.Start(kVocalStyleScrolling);
  VocalTestDeployTrig* trig = VocalMake<VocalTestDeployTrig>("deploy.trig", stage.mDir);
  stage.mDir->SetProperty(Symbol("deploy_trig"), DataNode(static_cast<Cvn::Object*>(trig)));
  stage.Frame(100);
  stage.mTrack->RebuildHUD();
  EXPECT_EQ(trig->fired, 0) << "not deploying";
  stage.mTrack->Player()->PerformDeployBandEnergy(0, true);
  stage.mTrack->RebuildHUD();
  EXPECT_EQ(trig->fired, 1);
}

TEST(VocalTrackLayout, EveryRangeShiftHasTheWidestSpanAndOnlyAChangeOverATenthRebuilds) {
  VocalStage stage;
  stage.LoadChart();
  stage.Start(kVocalStyleScrolling, false);
  const std::deque<VocalTrack::RangeShift>& shifts = stage.mTrack->RangeShifts();
  ASSERT_EQ(shifts.size(), 2u);
  // The widest section (the second, 62 to 76, with 3 either side) is above the minimum of 12;
  // the first (60 to 71) is widened to it.
  for (const VocalTrack::RangeShift& s : shifts) {
    EXPECT_FLOAT_EQ(s.toTop - s.toBottom, 20) << s.startMs;
    EXPECT_FLOAT_EQ(s.fromTop - s.fromBottom, 20) << s.startMs;
  }
  for (float ms = 0; ms <= 6000; ms += 500) stage.Frame(ms);
  ASSERT_TRUE(shifts.empty());
  const float bottom = stage.mDir->BottomPitch(), top = stage.mDir->TopPitch();
  struct Case {
    float widen;
    bool rebuilt;
  };
  float ms = 6000;
  for (Case c : {Case{0.05f, false}, Case{0.2f, true}}) {
    ASSERT_FALSE(stage.mTrack->TubePool(0).front()->numVerts == 0);
    ms += 100;
    float b = stage.mDir->BottomPitch(), t = stage.mDir->TopPitch();
    stage.mTrack->QueueRangeShift({ms - 1, b, t, b - c.widen / 2, t + c.widen / 2, 0});
    stage.mTrack->UpdateScrolling(ms);
    // A rebuild resets every plate and builds what is in range again, into fresh plates.
    EXPECT_EQ(stage.mTrack->TubePool(0).front()->numVerts == 0, c.rebuilt) << c.widen;
  }
  // The frame after the rebuild lays the lyrics in range out again, as well as the tubes.
  stage.mTrack->UpdateScrolling(ms);
  EXPECT_GT(stage.mTrack->TubePool(0).front()->numVerts, 0);
  ASSERT_FALSE(stage.mTrack->LeadPlates().empty());
  EXPECT_FALSE(stage.mTrack->LeadPlates().front()->Empty());
  EXPECT_FALSE(stage.mTrack->HarmonyPlates().front()->Empty());
  (void)bottom;
  (void)top;
}

TEST(VocalTrackLayout, ASongWithoutAUsableScrollSpeedKeepsTheDefaultSpanWithANotice) {
  for (float speed : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    VocalStage stage;
    stage.LoadChart();
    NoticeCatcher notices;
    BandUser* user = stage.mWorld.Seat(0);
    stage.mDir = BuildVocalScene();
    stage.mTrack = std::make_unique<VocalTrack>(user);
    stage.mTrack->SetSongScrollSpeed(speed);
    stage.mTrack->SetDir(stage.mDir);
    stage.mTrack->UpdateVocalStyle();
    EXPECT_FLOAT_EQ(stage.mTrack->ScrollSpanMs(), 3000) << speed;
    EXPECT_TRUE(notices.Saw("song_scroll_speed")) << speed;
  }
}

TEST(VocalTrackLayout, APitchWindowWithoutARangeMapsEveryPitchToItsFloor) {
  VocalTrackDir d;
  VocalGiveRangeParts(&d);
  d.mPitchBottom = 2;
  d.mPitchTop = 8;
  d.SetDisplayRange(60, 60);
  EXPECT_FLOAT_EQ(d.PitchToZ(72, true), 2);
  d.SetRange(50, 50, 60);  // an empty range is refused
  EXPECT_FLOAT_EQ(d.TopPitch(), 60);
  d.SetRange(55, 65, 60);  // held to 18 semitones about its centre
  EXPECT_FLOAT_EQ(d.BottomPitch(), 51);
  EXPECT_FLOAT_EQ(d.TopPitch(), 69);
  EXPECT_FLOAT_EQ(d.PitchToZ(60, true), 5);
  EXPECT_FLOAT_EQ(d.PitchToZ(78, false), 5);  // wrapped by whole ranges
  EXPECT_FLOAT_EQ(d.PitchToZ(1e30f, false), d.PitchToZ(1e30f, false));
  EXPECT_FLOAT_EQ(d.PitchToZ(std::nanf(""), false), 2);
}

}  // namespace

namespace {

TEST(VocalTrackLayout, ATrackOutlivingItsDirectoryLetsGoOfItsPlatesSafely) {
  VocalStage stage;
  stage.LoadChart();
  stage.Start(kVocalStyleScrolling, false);
  for (float ms = 0; ms <= 1000; ms += 200) stage.Frame(ms);
  ASSERT_GT(stage.mTrack->TubePool(0).front()->numVerts, 0);
  delete stage.mDir;
  stage.mDir = nullptr;
  EXPECT_EQ(stage.mTrack->GetDir(), nullptr);
  stage.Frame(1200);  // nothing to draw into: the frame does nothing
  stage.mTrack.reset();
}

}  // namespace

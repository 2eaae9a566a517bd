// The vocal track played headless: a three-part chart (slides, a spoken note, lyrics with "-" and
// "=", a range shift, a freestyle gap) sung by automatic singers and by a script of tones fed to
// the singers' microphones, in the scrolling and the static style, traced frame by frame against
// golden traces: the fifteen tube pools' vertices and faces,
// the lyric plates' texts and line states, the arrows' height, score and volume, and the queued
// lyric shifts. Beside it, the tube shapes, the range spans and the rebuild threshold, the debug
// switches (jitter flag, plate dumps, score read-out, timing data read again) and the streak meter.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "bandobjects/NoteTube.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/VocalTrackDir.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/DataFunc.h"
#include "script/Task.h"
#include "support/CompiledScript.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"
#include "track/Lyric.h"
#include "track/TraceGolden.h"
#include "track/VocalTrack.h"
#include "track/VocalStage.h"
#include "ui/LabelTestUtil.h"

namespace {

// What the track shows now, a line a thing: the range, the tube pools in use (vertices, faces,
// plates baked), each lyric plate's syllables with the state of their colour (-1 none, 0 preview,
// 1 coming, 2 now, 3 past), the rows' queued shifts, the singers' parts and pitches and the arrows.
std::string VocalSnapshot(VocalTrack& t, VocalTrackDir* d) {
  std::string out = MakeString("  range %.2f %.2f\n", d->BottomPitch(), d->TopPitch());
  for (int i = 0; i < VocalTrack::kNumTubePools; i++) {
    int verts = 0, faces = 0, baked = 0;
    for (TubePlate* p : t.TubePool(i)) {
      verts += p->numVerts;
      faces += p->numFaces;
      baked += p->baked ? 1 : 0;
    }
    if (verts > 0) out += MakeString("  %s %d/%d/%d\n", VocalTrack::TubePoolName(i), verts, faces, baked);
  }
  for (int row = 0; row < 2; row++) {
    const char* name = row == 0 ? "lead" : "harmony";
    int n = 0;
    for (LyricPlate* p : row == 0 ? t.LeadPlates() : t.HarmonyPlates()) {
      if (p->Empty()) break;
      out += MakeString("  %s %d:", name, n++);
      for (Lyric* l : p->Lyrics()) {
        int state = -1;
        for (int s = 0; s < 4; s++) {
          const Cvn::Color c = p->GetColor(l->mPitched, s);
          if (l->mLine >= 0 && l->mColor.r == c.r && l->mColor.a == c.a) state = s;
        }
        out += MakeString(" '%s'%d", l->mText.c_str(), state);
      }
      out += "\n";
    }
    const std::deque<VocalTrack::LyricShift>& shifts = row == 0 ? t.LeadShifts() : t.HarmonyShifts();
    if (!shifts.empty()) {
      out += MakeString("  %s shifts %d next %.2f@%d\n", name, int(shifts.size()), shifts.front().x,
                        int(shifts.front().ms));
    }
  }
  if (VocalPlayer* player = t.Player()) {
    for (int i = 0; i < player->NumSingers(); i++) {
      Singer* s = player->GetSinger(i);
      out += MakeString("  singer %d part %d pitch %.1f\n", i, s->GetAssignedPart(), s->GetFramePitch());
    }
  }
  for (int i = 0; i < 3; i++) {
    PitchArrow* a = d->GetPitchArrow(i);
    out += MakeString("  arrow %d z %.2f score %.2f vol %.2f\n", i, a->LocalXfm().v.z, a->Score(), a->Volume());
  }
  return out;
}

// What the microphones hear: per microphone, stretches of song time sung at a pitch (sliding when
// it ends at another) and a level of full scale, silence between them.
struct VocalSung {
  int mic;
  float fromMs, toMs;
  float pitch, toPitch;
  float level;
};

// The script sung into the synth's microphones a frame's samples at a time, as a voice comes in,
// so that the singers hear it through their pitch analysis.
class VocalVoices {
 public:
  static constexpr int kRate = 11025;
  explicit VocalVoices(std::vector<VocalSung> script) : mScript(std::move(script)) {}

  // The samples due by song time ms; the stretches begun in them, as trace lines.
  std::string Feed(MicSynth& synth, float ms) {
    const long due = long(double(ms) * kRate / 1000);
    std::string events;
    for (int m = 0; m < 3; m++) {
      std::vector<int16_t>& out = synth.Fed(m)->mPending;
      out.clear();
      for (long n = mFed; n < due; n++) {
        const double t = double(n) * 1000 / kRate;
        const VocalSung* s = At(m, t);
        if (s != mCurrent[m]) {
          mCurrent[m] = s;
          if (!s) {
            events += MakeString("  > mic %d silent\n", m);
          } else if (s->toPitch != s->pitch) {
            events += MakeString("  > mic %d slides %g to %g at %.3f\n", m, s->pitch, s->toPitch, s->level);
          } else {
            events += MakeString("  > mic %d sings %g at %.3f\n", m, s->pitch, s->level);
          }
        }
        if (!s) {
          out.push_back(0);
          continue;
        }
        const double f = (t - s->fromMs) / (s->toMs - s->fromMs);
        const double pitch = s->pitch + (s->toPitch - s->pitch) * f;
        mPhase[m] = std::fmod(mPhase[m] + 2 * M_PI * 440 * std::pow(2.0, (pitch - 69) / 12) / kRate, 2 * M_PI);
        out.push_back(int16_t(std::lround(s->level * 32767 * std::sin(mPhase[m]))));
      }
    }
    mFed = due;
    return events;
  }

 private:
  const VocalSung* At(int mic, double t) const {
    for (const VocalSung& s : mScript) {
      if (s.mic == mic && t >= s.fromMs && t < s.toMs) return &s;
    }
    return nullptr;
  }

  std::vector<VocalSung> mScript;
  long mFed = 0;
  double mPhase[3] = {0, 0, 0};
  const VocalSung* mCurrent[3] = {nullptr, nullptr, nullptr};
};

// The stage's song from 0 to toMs a frame every step ms, in both styles, sung by the voices (by
// the automatic singers without them); each frame that shows something new adds the lines that
// went and came.
std::string VocalReplay(const std::vector<VocalSung>* voices, float step, float toMs) {
  std::string trace;
  for (int style : {kVocalStyleScrolling, kVocalStyleStatic}) {
    VocalStage stage;
    stage.mAutoplay = voices == nullptr;
    stage.Start(style);
    VocalVoices sung(voices ? *voices : std::vector<VocalSung>());
    trace += style == kVocalStyleScrolling ? "== scrolling\n" : "== static\n";
    std::vector<std::string> last;
    for (int f = 0; float(f) * step <= toMs; f++) {
      const float ms = float(f) * step;
      std::string events = voices ? sung.Feed(stage.mSynth, ms) : "";
      stage.Frame(ms);
      std::string changes = TraceChanges(last, VocalSnapshot(*stage.mTrack, stage.mDir));
      if (!events.empty() || !changes.empty()) trace += MakeString("%.0f ms\n", ms) + events + changes;
    }
  }
  return trace;
}

TEST(VocalTrackReplay, AThreePartSongReplaysToItsGoldenTraceInBothStyles) {
  EXPECT_TRUE(MatchesGoldenTrace("vocal_autoplay", VocalReplay(nullptr, 200, 8600)));
}

// Three singers at their microphones, a frame's samples a frame: the lead in tune, a semitone
// flat, sliding with the chart, speaking its spoken syllable, freestyling loud in the gap; the
// first harmony in tune, then quietly, then an octave low; the second harmony silent through the
// first phrase and in tune through the second.
TEST(VocalTrackReplay, ThreeSingersAtTheirMicrophonesReplayToTheGoldenTraceInBothStyles) {
  const std::vector<VocalSung> voices = {
      {0, 950, 1400, 60, 60, 0.3f},    {0, 1400, 1800, 61, 61, 0.3f},   {0, 1800, 2100, 64, 64, 0.3f},
      {0, 2100, 2250, 64, 67, 0.3f},   {0, 2250, 2500, 67, 67, 0.3f},   {0, 2600, 2900, 55, 55, 0.3f},
      {0, 3600, 4600, 70, 70, 0.5f},   {0, 6000, 6500, 62, 62, 0.3f},   {0, 6600, 7100, 64, 64, 0.3f},
      {0, 7200, 7800, 65, 65, 0.3f},   {1, 1000, 1800, 64, 64, 0.3f},   {1, 1900, 2800, 67, 67, 0.3f},
      {1, 6000, 7000, 69, 69, 0.004f}, {1, 7000, 7800, 59, 59, 0.3f},   {2, 6000, 7800, 76, 76, 0.3f},
  };
  EXPECT_TRUE(MatchesGoldenTrace("vocal_sung", VocalReplay(&voices, 1000.0f / 60, 8600)));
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
// A trigger that counts its firings.
struct VocalTestTrig : EventTrigger {
  void Trigger() override { fired++; }
  int fired = 0;
};
}  // namespace

TEST(VocalTrackMeters, ARebuildWhileTheSingerDeploysShowsTheDeployAgain) {
  VocalStage stage;
  stage.mWithBandTrack = true;
  stage.Start(kVocalStyleScrolling);
  VocalTestTrig* trig = VocalMake<VocalTestTrig>("deploy.trig", stage.mDir);
  stage.mDir->SetProperty(Symbol("deploy_trig"), DataNode(static_cast<Cvn::Object*>(trig)));
  stage.Frame(100);
  stage.mTrack->RebuildHUD();
  EXPECT_EQ(trig->fired, 0) << "not deploying";
  stage.mTrack->Player()->PerformDeployBandEnergy(0, true);
  stage.mTrack->RebuildHUD();
  EXPECT_EQ(trig->fired, 1);
}

// A range shift before the first sung note leaves the song's opening section without notes: the
// first shift starts from the first section that has a range, inside the pitch window.
TEST(VocalTrackLayout, TheFirstShiftStartsFromTheFirstSectionThatHasNotes) {
  VocalStage stage;
  VocalChartTrack a = stage.mSong.Track("PART HARM1"), b = stage.mSong.Track("PART HARM2"),
                  c = stage.mSong.Track("PART HARM3");
  for (VocalChartTrack* t : {&a, &b, &c}) t->Phrase(1000, 2000).Phrase(6000, 2000);
  a.RangeShift(500, 0.5f);
  a.Sing(1000, 400, 60, "Hel-").Sing(1400, 400, 62, "lo").Sing(2600, 300, 71, "there");
  a.RangeShift(4500, 1.0f);
  a.Sing(6000, 500, 62, "a-").Sing(6600, 500, 76, "gain");
  b.Sing(1000, 800, 64, "Hel-").Sing(6000, 1000, 69, "a=");
  c.Sing(1050, 1500, 67, "ooh").Sing(6000, 1800, 76, "aah");
  stage.mSong.Load(9000, true);
  stage.Start(kVocalStyleScrolling, false);
  const std::deque<VocalTrack::RangeShift>& shifts = stage.mTrack->RangeShifts();
  ASSERT_EQ(shifts.size(), 2u);
  // 60 to 71 with 3 either side, widened about its middle to the second's 59 to 79.
  EXPECT_FLOAT_EQ(shifts[0].fromBottom, 55.5f);
  EXPECT_FLOAT_EQ(shifts[0].fromTop, 75.5f);
  EXPECT_FLOAT_EQ(shifts[0].toBottom, shifts[0].fromBottom) << "the first shift moves nothing";
  EXPECT_FLOAT_EQ(shifts[1].fromBottom, shifts[0].toBottom);
  stage.Frame(600);
  EXPECT_FLOAT_EQ(stage.mDir->BottomPitch(), 55.5f);
  EXPECT_FLOAT_EQ(stage.mDir->TopPitch(), 75.5f);
}

// The pitch arrow glides after a sung pitch that moves a little, wherever in the window it sits,
// and jumps after one that leaps across most of the window.
TEST(VocalTrackLayout, TheArrowGlidesToANearHeightAnywhereInTheWindowAndJumpsALeap) {
  VocalStage stage;
  stage.Start(kVocalStyleScrolling);
  // Past the range shift, into the lead's held 62 ("a-", 6000 to 6500).
  for (float ms = 0; ms <= 6000; ms += 100) stage.Frame(ms);
  VocalTrackDir* d = stage.mDir;
  PitchArrow* arrow = d->GetPitchArrow(0);
  ASSERT_NE(arrow, nullptr);
  const float span = d->TopPitch() - d->BottomPitch(), s = d->mArrowSmoothing;
  float ms = 6000;
  // 21 heights from the window's floor to its top, 62 a twentieth of the window higher each time.
  for (int k = 0; k <= 20; k++) {
    const float low = 62 - span * float(k) / 20;
    d->SetRange(low, low + span, 60);
    const float before = arrow->LocalXfm().v.z, target = d->PitchToZ(62, true);
    stage.Frame(ms += 16);
    EXPECT_NEAR(arrow->LocalXfm().v.z, target + s * (before - target), 1e-4f) << "height " << k;
  }
  // Settled at the top, then to the floor: a leap.
  for (int i = 0; i < 30; i++) stage.Frame(ms += 4);
  ASSERT_NEAR(arrow->LocalXfm().v.z, d->PitchToZ(62, true), 0.05f);
  d->SetRange(62, 62 + span, 60);
  stage.Frame(ms += 16);
  EXPECT_FLOAT_EQ(arrow->LocalXfm().v.z, d->PitchToZ(62, true));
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

namespace {

// The debug switches a developer reaches from the console: the jitter flag, the plate dumps, the
// score read-out and the timing data read again from their file.
TEST(VocalTrackDebug, TheJitterFlagTogglesAndTheDumpPrintsEveryPool) {
  VocalStage stage;
  stage.Start(kVocalStyleScrolling);
  DataFunc* jitter = DataFindFunc(Symbol("vocal_jitter_debug"));
  ASSERT_NE(jitter, nullptr);
  const bool before = VocalJitterDebug();
  DataArrayPtr call(nullptr);
  EXPECT_EQ(jitter(call.Ptr()).Int(), int(!before));
  EXPECT_EQ(VocalJitterDebug(), !before);
  EXPECT_EQ(jitter(call.Ptr()).Int(), int(before));
  for (float ms = 0; ms <= 1200; ms += 200) stage.Frame(ms);
  struct Case {
    int verbose;
    const char* has;
    bool shown;
  } cases[] = {
      {0, "part 2 phoneme: 4 plates", true},
      {0, "harmony deploy:", true},
      {0, "lead lyrics: 'Hel- '", false},
      {1, "lead lyrics: 'Hel- ' 'lo ' 'wor- ' 'ld '", true},
      {1, "verts, ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(stage.mTrack.get(), {S("set_verbose_plates"), DataNode(c.verbose)}).Int(), c.verbose);
    String out;
    TheDebug.SetReflect(&out);
    EXPECT_EQ(Send(stage.mTrack.get(), {S("dump_plates")}).Int(), 0);
    TheDebug.SetReflect(nullptr);
    EXPECT_EQ(std::string(out.c_str()).find(c.has) != std::string::npos, c.shown) << c.has << "\n" << out.c_str();
  }
}

TEST(VocalTrackDebug, TheScoreReadOutShowsThePhraseAsItGoesAndTheLastPhrasesScore) {
  VocalStage stage;
  stage.Start(kVocalStyleScrolling);
  RndGroup* group = VocalMake<RndGroup>("debug_score.grp", stage.mDir);
  RndText* text = VocalMake<RndText>("debug_score_current.txt", stage.mDir);
  group->SetShowing(false);
  stage.mTrack->ToggleScoreDebug();
  EXPECT_TRUE(stage.mTrack->ScoreDebug());
  EXPECT_TRUE(group->Showing());
  for (float ms = 0; ms <= 1800; ms += 100) stage.Frame(ms);
  const std::string current = text->Text();
  EXPECT_EQ(current, MakeString("current: %i\n", int(stage.mTrack->Player()->PhraseScore())));
  EXPECT_NE(current, "current: 0\n") << "sung in tune since 1000 ms";
  stage.mTrack->OnPhraseComplete(3000, 8000, 742);
  EXPECT_STREQ(text->Text(), "last: 742\n");
  stage.mTrack->ToggleScoreDebug();
  EXPECT_FALSE(group->Showing());
  stage.Frame(1900);
  EXPECT_STREQ(text->Text(), "last: 742\n") << "off: the read-out is left as it was";
  // A scene without the read-out says so when it is turned on, and goes on without it.
  delete group;
  delete text;
  NoticeCatcher notices;
  stage.mTrack->ToggleScoreDebug();
  EXPECT_TRUE(notices.Saw("debug_score.grp"));
  EXPECT_TRUE(notices.Saw("debug_score_current.txt"));
  stage.Frame(2000);
}

TEST(VocalTrackDebug, ResetTimingDataReadsTheFileAgainAndRebuilds) {
  VocalStage stage;
  stage.Start(kVocalStyleStatic);
  TempDisc disc;
  struct Case {
    const char* file;    // null: no file
    float margin;        // the static rows' margin after the reset (where the lyric rows start)
    const char* notice;  // what is said, "" for nothing
  } cases[] = {
      {"(track_graphics (lyric_overlap_ms 100) (lyric_shift_ms 100) (lyric_shift_anticipation_ms 250)"
       " (min_lyric_highlight_ms 100) (phrase_highlight_ms 500)"
       " (static_vocal_parameters (static_deploy_x_size 2.0) (static_deploy_buffer_x 0.5)"
       "  (static_phrase_margin_x 0.7)))",
       0.7f, ""},
      {"(track_graphics (lyric_overlap_ms 100) (static_vocal_parameters (static_phrase_margin_x 0.3)))", 0.3f,
       "has no lyric_shift_ms"},
      {"(track_graphics (static_vocal_parameters (static_phrase_margin_x nan)))", 0.3f, "static_phrase_margin_x"},
      {"(nothing_here)", 0.3f, "has no track_graphics"},
      {nullptr, 0.3f, "cannot be read"},
  };
  for (const Case& c : cases) {
    if (c.file) {
      WriteCompiledScript(disc, "config/track_graphics.dta", c.file);
    } else {
      std::filesystem::remove(disc.File("config/gen/track_graphics.dtb"));
    }
    NoticeCatcher notices;
    const int rebuilds = stage.mTrack->RebuildCount();
    EXPECT_EQ(Send(stage.mTrack.get(), {S("reset_timing_data")}).Int(), 0);
    EXPECT_GT(stage.mTrack->RebuildCount(), rebuilds) << c.margin;
    EXPECT_FLOAT_EQ(stage.mDir->mLeadLyricScroller->LocalXfm().v.x, c.margin) << (c.file ? c.file : "no file");
    if (*c.notice) {
      EXPECT_TRUE(notices.Saw(c.notice)) << c.notice << ": " << notices.Last();
    } else {
      EXPECT_EQ(notices.Count(), 0) << notices.Last();
    }
  }
}

}  // namespace

TEST(VocalTrackMeters, AStreakThatStandsPlaysTheMetersEffectsOnlyWhenItChanges) {
  VocalStage stage;
  stage.mWithBandTrack = true;
  stage.Start(kVocalStyleScrolling);
  // The meter takes the one or the other as the mode plays streak sounds or not.
  auto* started = VocalMake<VocalTestTrig>("new_streak.trig", stage.mMeter);
  auto* silent = VocalMake<VocalTestTrig>("new_streak_silent.trig", stage.mMeter);
  auto* ended = VocalMake<VocalTestTrig>("end_streak.trig", stage.mMeter);
  auto* blue = VocalMake<VocalTestTrig>("show_blue.trig", stage.mMeter);
  stage.mMeter->SyncObjects();
  VocalPlayer* player = stage.mTrack->Player();
  player->SetMultiplierActive(true);
  player->SetStreak(40);
  ASSERT_GT(player->GetIndividualMultiplier(), 1);
  for (float ms = 100; ms <= 1000; ms += 100) stage.Frame(ms);
  EXPECT_EQ(started->fired + silent->fired, 1) << "the multiplier rose once";
  EXPECT_EQ(ended->fired, 0) << "nothing ended";
  EXPECT_LE(blue->fired, 1);
  EXPECT_EQ(stage.mMeter->Property(Symbol("streak_multiplier"), true)->Int(), player->GetIndividualMultiplier());
}

// A singer freestyling (deploying band energy in the gap between the phrases) poses the track's
// "vocal_feedback.anim" at its voice's level each frame; singing its phrases, or in the gap
// without energy deployed, it leaves the animation alone. A track without the animation says so
// once.
TEST(VocalTrackMeters, AFreestylingSingerPosesTheFeedbackAtItsVoicesLevel) {
  VocalStage stage;
  stage.Start(kVocalStyleScrolling);
  RndPropAnim* feedback = VocalMake<RndPropAnim>("vocal_feedback.anim", stage.mDir);
  feedback->SetFrame(-1, 1);
  float ms = 0;
  for (; ms <= 4000; ms += 50) stage.Frame(ms);
  EXPECT_EQ(feedback->GetFrame(), -1) << "posed without a freestyle";
  VocalPlayer* player = stage.mTrack->Player();
  player->SetEnergy(1);
  player->PerformDeployBandEnergy(0, true);
  for (; ms <= 4500; ms += 50) stage.Frame(ms);
  ASSERT_TRUE(player->Freestyling());
  Singer* singer = player->GetSinger(0);
  ASSERT_NE(singer, nullptr);
  EXPECT_FLOAT_EQ(feedback->GetFrame(), singer->GetFrameLevel());
  EXPECT_GE(feedback->GetFrame(), 0);

  delete feedback;
  NoticeCatcher notices;
  for (int i = 0; i < 3; i++) stage.Frame(ms += 50);
  EXPECT_EQ(notices.CountOf("no vocal_feedback.anim"), 1);
}

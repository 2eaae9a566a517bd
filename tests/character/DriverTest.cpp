// Clip playback on a driver: the chain's hand-overs, cross-fades and frame events, looping and
// re-queuing, beat alignment and realignment, beat scale, and how the result is written into
// the bones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "script/DataFunc.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"

namespace {
// These sit at file scope because the script functions registered below capture nothing and can
// reach a test only through globals. Entries keep the order in which events fired, so comparing
// the whole vector checks order as well as count.
std::vector<std::string> gDriverLog;
// The driver that clip_replay plays on. It is null outside a fixture's life, so a replay run at
// such a time does nothing instead of reaching a destroyed driver.
CharDriver* gDriverReplay = nullptr;

// Clips of type "logged" log their events as "clip:event" (a frame event with its instant flag);
// a "kicker" plays "other" on its driver from its "enter".
const char* kDriverClipTypes =
    "(logged (enter {clip_log $this enter}) (exit {clip_log $this exit}) (hit {clip_log $this hit}))"
    " (kicker (enter {clip_log $this enter} {clip_replay}) (exit {clip_log $this exit}))";
// This type goes on the character and not on a clip, so its entry carries the character's name:
// "char:starved".
const char* kDriverCharTypes = "(hungry (starved {clip_log $this starved}))";

// Tests queue clips with Play and move time with Step. Links advance, fade and enter in the
// driver's poll, so a link looked at right after Play has not begun. One bone channel is enough,
// because clips that move different axes can be told apart in the blended result.
class DriverTest : public CharTest {
 protected:
  DriverTest() : CharTest(kDriverClipTypes, kDriverCharTypes), mBones({"a.pos"}) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    // Node 0 of the call is the function's own name, so the object is node 1 and the event node 2.
    // For "hit" the value of clip.instant is added: nonzero gives "loop:hit+", zero gives
    // "loop:hit0".
    DataRegisterFunc(Symbol("clip_log"), [](DataArray* a) {
      std::string s = std::string(a->GetObj(1)->Name()) + ":" + a->Sym(2).Str();
      if (a->Sym(2) == "hit") s += DataVariable(Symbol("clip.instant"))->Int() ? "+" : "0";
      gDriverLog.push_back(s);
      return DataNode(0);
    });
    DataRegisterFunc(Symbol("clip_replay"), [](DataArray*) {
      if (gDriverReplay) gDriverReplay->Play(DataNode(Symbol("other")), 0, CharDriver::kNoBeat, 0);
      return DataNode(0);
    });
    // The log outlives each fixture, so entries from an earlier test must go before this one
    // compares the whole vector.
    gDriverLog.clear();
    mSet = Make<CharClipSet>("clips");
    mDriver = Make<CharDriver>("drv");
    mDriver->SetClips(mSet);
    mDriver->SetBones(&mBones);
    gDriverReplay = mDriver;
  }
  ~DriverTest() override {
    gDriverReplay = nullptr;
    TheTaskMgr.Terminate();
  }

  // A clip over [start, end] whose "a.pos" moves linearly from `from` at its start to `to` at
  // its end.
  CharClipSamples* Clip(const char* name, float start, float end, const Vector3& from, const Vector3& to,
                        int playFlags = 0, float blendWidth = 0, const char* type = "logged") {
    // Two samples, one at each end, make the position a straight line over the beats: a clip over
    // 0 to 8 that ends at x = 8 reads x = 0.5 at beat 0.5.
    CharClipBuilder b(2);
    b.Set(Sym("a.pos"), 0, from);
    b.Set(Sym("a.pos"), 1, to);
    CharClipSamples* c = Make<CharClipSamples>(name, mSet);
    c->SetStart(start);
    c->SetEnd(end);
    // Uncompressed samples keep the floats as given, so the tests can compare blended positions
    // within small tolerances.
    b.Build(*c, CharBones::kCompressionOff);
    c->SetPlayFlags(playFlags);
    c->SetBlendWidth(blendWidth);
    if (type) c->SetType(Symbol(type));
    return c;
  }
  // A clip whose x runs with its beat, from 0 at beat 0 to 8 at beat 8.
  CharClipSamples* RunX(const char* name, int playFlags = 0, float blendWidth = 0) {
    return Clip(name, 0, 8, Vector3(0, 0, 0), Vector3(8, 0, 0), playFlags, blendWidth);
  }
  CharClipSamples* RunY(const char* name, int playFlags = 0, float blendWidth = 0) {
    return Clip(name, 0, 8, Vector3(0, 0, 0), Vector3(0, 8, 0), playFlags, blendWidth);
  }

  // The song moved on by the beats (two a second), then the driver polled.
  void Step(float beats, int times = 1) {
    // Each round is a poll of its own: Step(0.5f, 3) advances the driver three times by half a
    // beat, not once by 1.5. Tests that count messages or hand-overs rely on this.
    for (int i = 0; i < times; i++) {
      mBeat += beats;
      TheTaskMgr.SetSecondsAndBeat(mBeat * 0.5f, mBeat, false);
      mDriver->Poll();
    }
  }
  // Counts from the newest link down through the older ones, including links that are queued and
  // have not begun.
  int ChainLength() const {
    int n = 0;
    for (CharClipDriver* d = mDriver->First(); d; d = d->Next()) n++;
    return n;
  }

  TestBones mBones;
  CharClipSet* mSet;
  CharDriver* mDriver;
  // The song's beat, kept across Step calls. It starts at 0 to agree with the clock set in the
  // constructor; a test that sets the clock itself bypasses it.
  float mBeat = 0;
};

TEST_F(DriverTest, ANewClipFadesInAlongTheEaseAndThenDropsTheOlderOne) {
  RunX("old");
  RunY("new", 0, 2);
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  // The old clip has to begin before the next request, since a request replaces a link that has
  // not begun and there would be nothing to fade from.
  Step(0.5f);
  CharClipDriver* fresh = mDriver->Play(DataNode(Symbol("new")), 0, CharDriver::kNoBeat, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->BlendFrac(), 0) << "it waits for its first advance";
  // Each half-beat step is a quarter of the blend width of 2, and the ease is (1 - cos(pi * t)) /
  // 2: t = 0.25 gives 0.1464466, 0.5 gives 0.5, 0.75 gives 0.8535534.
  const float eased[] = {0.1464466f, 0.5f, 0.8535534f, 1.0f};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(testing::Message() << "evaluation " << i + 1);
    mBones.Zero();
    Step(0.5f);
    EXPECT_NEAR(fresh->Weight(), eased[i], 1e-5f);
    // The old clip is half a beat ahead throughout. On the first pass it is at 1.0 and the new one
    // at 0.5, so x is 0.8535534 and y about 0.0732.
    const float w = eased[i], oldBeat = 0.5f + 0.5f * float(i + 1), newBeat = 0.5f * float(i + 1);
    // The older clip keeps what the newer one leaves.
    ExpectFloats(Channel(mBones, "a.pos"), {(1 - w) * oldBeat, w * newBeat, 0}, 1e-4f);
    // The older link goes in the same poll that brings the newer one to full weight, which is the
    // fourth.
    EXPECT_EQ(ChainLength(), i < 3 ? 2 : 1);
  }
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter", "new:enter", "old:exit"}));
}

TEST_F(DriverTest, ChainWeightsShareTheTotalDownTheChain) {
  RunX("old");
  RunY("new", 0, 2);
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  mDriver->Play(DataNode(Symbol("new")), 0, CharDriver::kNoBeat, 0);
  struct {
    int steps;
    float newer, older;
  } cases[] = {{1, 0.1464466f, 0.8535534f}, {1, 0.5f, 0.5f}};
  // Both rows continue the same fade, so the steps add up: the first row is a quarter of the way
  // through the blend and the second half way.
  for (auto c : cases) {
    Step(0.5f, c.steps);
    TestBones scratch({"a.pos"});
    // With a total of 2 the newer link takes 2 * 0.1464466 = 0.2928932 and passes the remaining
    // 1.7071068 down. The two applied weights therefore add up to the total given.
    mDriver->First()->ScaleAdd(scratch, 2);
    EXPECT_NEAR(mDriver->First()->AppliedWeight(), 2 * c.newer, 1e-5f);
    EXPECT_NEAR(mDriver->First()->Next()->AppliedWeight(), 2 * c.older, 1e-5f);
    EXPECT_NEAR(mDriver->EvaluateFlags(~0), 0, 1e-6f) << "the clips carry no selection flags";
  }
  EXPECT_EQ(mDriver->MostPlaying(), mDriver->First()) << "a tie keeps the newer link";
}

TEST_F(DriverTest, ARequestReplacesOneThatHasNotBegun) {
  RunX("old");
  RunY("a", 0, 2);
  RunY("b", 0, 2);
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  mDriver->Play(DataNode(Symbol("a")), 0, CharDriver::kNoBeat, 0);
  // No poll lies between the two requests, so "a" is still waiting when "b" arrives and gives up
  // its place; "old" has begun and stays below.
  mDriver->Play(DataNode(Symbol("b")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter", "a:exit", "b:enter"}))
      << "the first request exits without ever entering";
  EXPECT_EQ(ChainLength(), 2);
}

TEST_F(DriverTest, ACutDropsTheWholeOlderChainDeepestFirst) {
  RunX("old");
  RunY("mid", 0, 2);
  RunY("cut", 0, 2);
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  mDriver->Play(DataNode(Symbol("mid")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  // Mode 2 acts inside Play, with no poll needed. The exits are logged at once, and the clip's
  // blend width of 2 is passed over, as the link is already at full weight. Its own enter is
  // absent because it has not advanced yet.
  CharClipDriver* cut = mDriver->Play(DataNode(Symbol("cut")), 2, CharDriver::kNoBeat, 0);
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter", "mid:enter", "old:exit", "mid:exit"}));
  EXPECT_EQ(ChainLength(), 1);
  EXPECT_EQ(cut->BlendFrac(), 1);
  EXPECT_EQ(cut->Beat(), 0);
}

TEST_F(DriverTest, AHandOverAtANodeWaitsUntilTheOlderClipHasAdvancedToIt) {
  CharClip* old = RunX("old");
  CharClip* next = RunY("next", 0, 1);
  // The node pairs beat 2 of the old clip with beat 1 of the next one. With the old clip at 0.5
  // the wait is 2 - 0.5 = 1.5 beats, and the new clip is held at 1.
  old->AddNode(next, CharGraphNode{2, 1});
  // With a single node to choose from, modes 3 and 4 must pick the same hand-over.
  for (int mode : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "blend mode " << mode);
    mDriver->Clear();
    gDriverLog.clear();
    mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
    Step(0.5f);
    ASSERT_FLOAT_EQ(mDriver->First()->Beat(), 0.5f);
    CharClipDriver* d = mDriver->Play(DataNode(Symbol("next")), mode, CharDriver::kNoBeat, 0);
    EXPECT_FLOAT_EQ(d->Delay(), 1.5f);
    // Three polls bring the older clip to the node; the new one has not moved meanwhile.
    Step(0.5f, 3);
    EXPECT_FLOAT_EQ(d->Beat(), 1.0f);
    EXPECT_EQ(d->BlendFrac(), 0);
    EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter"}));
    // The fourth poll is the first in which the new clip moves, from 1 to 1.5, and so also the
    // first to log its enter and raise its blend.
    Step(0.5f);
    EXPECT_FLOAT_EQ(d->Beat(), 1.5f) << "it entered at the node's next beat";
    EXPECT_GT(d->BlendFrac(), 0);
    EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter", "next:enter"}));
  }
}

TEST_F(DriverTest, WithoutANodeTheLastHandOverComesHalfTheBlendBeforeTheEnd) {
  RunX("old");
  RunY("next", 0, 2);
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  Step(1);
  // The width that counts is the incoming clip's 2. The old clip's own width is 0, which would put
  // the hand-over at 8 and the delay at 7.
  CharClipDriver* d = mDriver->Play(DataNode(Symbol("next")), 4, CharDriver::kNoBeat, 0);
  EXPECT_FLOAT_EQ(d->Delay(), 6.0f) << "at 8 - 2/2, six beats ahead of the older clip's 1";
}

TEST_F(DriverTest, AWrappingClipStaysWithinItsBeatsAndRestartsItsEvents) {
  CharClip* loop = Clip("loop", 0, 4, Vector3(0, 0, 0), Vector3(4, 0, 0), 0x20);
  loop->AddFrameEvent(Symbol("hit"), 0.5f);
  loop->AddFrameEvent(Symbol("hit"), 3.5f);
  // Forwards, 4.0 + 0.25 passes the end by 0.25 and comes back as 0.25. Backwards, 0.0 - 0.25
  // comes back as 4 - 0.25 = 3.75. The next event is then index 0 with both events ahead, or 2,
  // one past the last, with both behind.
  struct {
    float beat, scale, want;
    int nextEvent;
  } cases[] = {{4.0f, 1, 0.25f, 0}, {0.0f, -1, 3.75f, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.beat << " at scale " << c.scale);
    CharClipDriver* d = mDriver->Play(loop, 0, c.beat, 0);
    d->SetTimeScale(c.scale);
    Step(0.25f);
    EXPECT_FLOAT_EQ(d->Beat(), c.want);
    EXPECT_EQ(d->NextEvent(), c.nextEvent);
  }
  // Past the end both events lay behind the start; after the wrap the first is crossed.
  mDriver->Clear();
  gDriverLog.clear();
  CharClipDriver* d = mDriver->Play(loop, 0, 4.0f, 0);
  Step(0.25f, 2);
  EXPECT_FLOAT_EQ(d->Beat(), 0.5f);
  // The first poll reports both events as already past and wraps to 0.25. The second lands exactly
  // on 0.5, which counts as crossing the first event.
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"loop:enter", "loop:hit0", "loop:hit0", "loop:hit+"}));
}

TEST_F(DriverTest, FrameEventsTellWhetherTheyWereCrossed) {
  CharClip* c = RunX("c");
  c->AddFrameEvent(Symbol("hit"), 0);
  c->AddFrameEvent(Symbol("hit"), 1);
  c->AddFrameEvent(Symbol("hit"), 2);
  mDriver->Play(c, 0, 0.75f, 0);
  // The clip moves from 0.75 to 1.25, so the event at 2 is not reached and must not be logged.
  Step(0.5f);
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"c:enter", "c:hit0", "c:hit+"}))
      << "the event before the start lay in the past; the one at 1 was crossed";
  gDriverLog.clear();
  mDriver->Clear();
  mDriver->Play(c, 0, 2, 0);
  // A poll that moves nothing comes before the small step. An event exactly at the start beat
  // counts as past, not crossed, even once the clip has left it, and no event is reported twice.
  Step(0);
  Step(0.001f);
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"c:enter", "c:hit0", "c:hit0", "c:hit0"}));
}

TEST_F(DriverTest, BeatAlignmentMovesAClipToTheSongsPhaseNeverBeforeItsStart) {
  CharClip* c = RunX("c", kPlayBeatAlign4);
  // The result is a shift in beats. Song beat 10 is 2 beyond a multiple of four, which is 0.9 on
  // from 1.1. Song beat 3 is 2.8 on from 0.2; going back 1.2 would be nearer but would land at -1,
  // before the clip's start.
  struct {
    float beat, song, scale, want;
  } cases[] = {{1.1f, 10.0f, 1, 0.9f}, {0.2f, 3.0f, 1, 2.8f}, {1.1f, 10.0f, 2, 0}};
  for (auto k : cases) {
    CharClipDriver* d = mDriver->Play(c, 0, k.beat, 0);
    d->SetTimeScale(k.scale);
    EXPECT_NEAR(d->AlignToFrame(k.song), k.want, 1e-5f) << "at " << k.beat << " for song beat " << k.song;
  }
}

TEST_F(DriverTest, RealTimeClipsAdvanceBySecondsWhateverTheTempo) {
  CharClip* c = RunX("c", kPlayRealTime);
  c->SetBeatsPerSec(2);
  CharClipDriver* d = mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  mBeat = 0;
  // Setting the clock directly breaks the two beats a second that Step keeps. A quarter second at
  // the clip's 2 beats a second gives 0.5, whatever the song beat of 7 says.
  TheTaskMgr.SetSecondsAndBeat(0.25f, 7.0f, false);
  mDriver->Poll();
  EXPECT_FLOAT_EQ(d->Beat(), 0.5f);
}

TEST_F(DriverTest, StarvedDriversSendTheirMessageAndRequeueByLoopMode) {
  mChar->SetType(Symbol("hungry"));
  mDriver->SetStarved(Symbol("starved"));
  struct {
    // The three polls below each find the clip alone in the chain, so mode 0x20 sends one message
    // per poll, while 0x10 sends none.
    int loop;
    int messages;
  } cases[] = {{0x20, 3}, {0x10, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "loop mode " << c.loop);
    gDriverLog.clear();
    mDriver->Clear();
    mDriver->Play(Clip("lone", 0, 4, Vector3(0, 0, 0), Vector3(1, 0, 0), c.loop), 0, CharDriver::kNoBeat, 0);
    Step(0.5f, 3);
    EXPECT_EQ(std::count(gDriverLog.begin(), gDriverLog.end(), "char:starved"), c.messages);
    // The next case makes a clip of the same name in the same set, so this one has to go first.
    delete mSet->Find<CharClip>("lone", false);
  }
}

TEST_F(DriverTest, LoopMode30QueuesTheClipAgainAtItsEnd) {
  CharClip* c = Clip("again", 0, 4, Vector3(0, 0, 0), Vector3(4, 0, 0), 0x30, 1);
  mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  ASSERT_EQ(ChainLength(), 2);
  EXPECT_EQ(mDriver->First()->GetClip(), c);
  // The end at 4 less half the width of 1 is 3.5, and the playing link stands at 0.5. Both links
  // play the same clip, each with its own beat.
  EXPECT_FLOAT_EQ(mDriver->First()->Delay(), 3.0f) << "half the blend width before the end";
  int exits = 0;
  for (int i = 0; i < 24; i++) {
    Step(0.5f);
    EXPECT_LE(ChainLength(), 2);
    // The fade runs for a beat from the hand-over at 3.5, which would carry the old link to 4.5;
    // it has to stop at the clip's end instead.
    EXPECT_LE(mDriver->Last()->Beat(), 4.0f);
  }
  exits = int(std::count(gDriverLog.begin(), gDriverLog.end(), "again:exit"));
  EXPECT_GE(exits, 2) << "each old link is dropped once the new one is full";
}

TEST_F(DriverTest, LoopMode40PlaysTheClipTheGroupChoseAgain) {
  CharClip* c = Clip("pick", 0, 4, Vector3(0, 0, 0), Vector3(4, 0, 0), 0x40, 1);
  CharClipGroup* g = Make<CharClipGroup>("moves", mSet);
  // With a single member, the group's choice is certain.
  g->AddClip(c);
  mDriver->Play(DataNode(Symbol("moves")), 0, CharDriver::kNoBeat, 0);
  ASSERT_NE(mDriver->First(), nullptr);
  EXPECT_EQ(mDriver->LastNode().GetObj(), static_cast<Cvn::Object*>(c)) << "the chosen clip, not the group";
  Step(0.5f);
  ASSERT_EQ(ChainLength(), 2);
  EXPECT_EQ(mDriver->First()->GetClip(), c);
  // The queued link keeps the clip's 0x40 and has 4 in its low digit, the same number the tests
  // above pass to Play as the mode of the last hand-over.
  EXPECT_EQ(mDriver->First()->PlayFlags() & 0xFF, 0x44);
}

TEST_F(DriverTest, ApplyModesBlendOrAddIntoWhatTheBonesHold) {
  // The same pose at both ends makes the result independent of the beat, leaving only apply mode
  // and weight to vary.
  CharClip* c = Clip("pose", 0, 4, Vector3(1, 2, 3), Vector3(1, 2, 3));
  struct {
    int apply;
    float weight;
    std::vector<float> want;
  } cases[] = {{0, 1, {1, 2, 3}}, {0, 0.5f, {2.5f, 3, 3.5f}}, {1, 1, {5, 6, 7}}, {1, 0.5f, {4.5f, 5, 5.5f}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "apply " << k.apply << " at weight " << k.weight);
    mDriver->SetApply(CharDriver::ApplyMode(k.apply));
    mDriver->SetWeight(k.weight);
    mDriver->Clear();
    mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
    mBones.Set("a.pos", {4, 4, 4});
    Step(0.5f);
    ExpectFloats(Channel(mBones, "a.pos"), k.want);
  }
}

TEST_F(DriverTest, ChangingTheApplyModeBonesOrClipsStopsThePlayingClipsSilently) {
  CharClip* c = RunX("c");
  mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  // Emptied after the clip has entered, so that an exit would be the only entry. The second play
  // below is never polled and logs no enter either.
  gDriverLog.clear();
  mDriver->SetProperty(Symbol("apply"), DataNode(0));
  EXPECT_NE(mDriver->First(), nullptr) << "the same value changes nothing";
  mDriver->SetProperty(Symbol("apply"), DataNode(1));
  EXPECT_EQ(mDriver->First(), nullptr);
  mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  mDriver->SetProperty(Symbol("clips_ptr"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(mDriver->First(), nullptr);
  EXPECT_TRUE(gDriverLog.empty()) << "no exit events";
}

TEST_F(DriverTest, BeatScaleKeepsBeatClipsAtTheirSpeed) {
  CharClip* c = RunX("c", kPlayBeatAlign4);
  CharClipDriver* d = mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  // The scale of 2 is offset by a time scale of 0.5, so half a song beat still moves the clip by
  // 0.5 * 2 * 0.5 = 0.5. The link's beat alignment is dropped as well.
  mDriver->SetBeatScale(2, true);
  EXPECT_EQ(d->TimeScale(), 0.5f);
  EXPECT_EQ(d->PlayFlags() & kPlayBeatAlignMask, 0);
  Step(0.5f);
  EXPECT_FLOAT_EQ(d->Beat(), 1.0f) << "song beats doubled, time halved";
  mDriver->SetProperty(Symbol("beat_scale"), DataNode(4.0f));
  EXPECT_EQ(d->TimeScale(), 0.5f) << "the property changes only the scale";
  mDriver->Enter();
  EXPECT_EQ(mDriver->BeatScale(), 1);
  // A real-time clip keeps its time scale.
  CharClipDriver* r = mDriver->Play(RunX("r", kPlayRealTime), 0, CharDriver::kNoBeat, 0);
  mDriver->SetBeatScale(2, true);
  EXPECT_EQ(r->TimeScale(), 1);
  // The real-time bit lies within the alignment mask, so clearing the whole mask here would turn
  // this into a beat clip.
  EXPECT_EQ(r->PlayFlags() & kPlayBeatAlignMask, kPlayRealTime);
}

TEST_F(DriverTest, RealignAcrossAMeasureRestartsOnlyClipsAlignedLongerThanTheJump) {
  // The jump across the measure is 4 beats. An alignment of 4 is no longer than that and plays on;
  // an alignment of 8 is longer and restarts.
  struct {
    int align;
    bool restarted;
  } cases[] = {{kPlayBeatAlign4, false}, {kPlayBeatAlign8, true}};
  for (auto k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.align);
    mDriver->Enter();
    mDriver->SetRealign(true);
    CharClip* c = RunX(k.align == kPlayBeatAlign4 ? "four" : "eight", k.align, 2);
    mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
    TheTaskMgr.SetSongPos(SongPos(0, 7, 1, 3, 0));
    Step(0.5f);
    // The next measure's first beat: floor 0 against 3 + 1.
    TheTaskMgr.SetSongPos(SongPos(0, 8, 2, 0, 0));
    Step(0.5f);
    EXPECT_EQ(ChainLength(), k.restarted ? 2 : 1);
    // The older link loses its alignment bits when a restart is queued above it, and otherwise
    // keeps them.
    EXPECT_EQ(mDriver->Last()->PlayFlags() & 0xF000, k.restarted ? 0 : k.align);
    if (k.restarted) {
      EXPECT_EQ(mDriver->First()->GetClip(), c);
      EXPECT_EQ(mDriver->First()->PlayFlags() & 0xFF, 0x38);
    }
  }
}

TEST_F(DriverTest, AFrameEventThatPlaysAnotherClipKeepsTheChainSound) {
  RunX("old");
  RunY("other", 0, 2);
  Clip("kick", 0, 8, Vector3(0, 0, 0), Vector3(0, 0, 8), 0, 2, "kicker");
  mDriver->Play(DataNode(Symbol("old")), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  mDriver->Play(DataNode(Symbol("kick")), 0, CharDriver::kNoBeat, 0);
  // The kicker's enter runs while it is still queued; the request it makes drops it.
  Step(0.5f);
  // The "kick" link is removed while its own enter event is still running, so the driver must not
  // go on using it afterwards. "other" has not entered yet: it is only queued by the request.
  EXPECT_EQ(gDriverLog, (std::vector<std::string>{"old:enter", "kick:enter", "kick:exit"}));
  ASSERT_EQ(ChainLength(), 2);
  EXPECT_EQ(mDriver->First()->GetClip(), mSet->Find<CharClip>("other", false));
  // Four half beats cover the blend width of 2, which brings "other" to full weight and drops
  // "old".
  Step(0.5f, 4);
  EXPECT_EQ(ChainLength(), 1);
  EXPECT_EQ(gDriverLog.back(), "old:exit");
}

TEST_F(DriverTest, RequestsWithoutAClipAreRefusedWithOneNotice) {
  NoticeCatcher notices;
  EXPECT_EQ(mDriver->Play(static_cast<CharClip*>(nullptr), 0, CharDriver::kNoBeat, 0), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(mDriver->First(), nullptr);
  DataArrayPtr msg;
  // A message carries its name in node 1 and its arguments from node 2 on.
  msg->Resize(3);
  msg->Node(1) = Symbol("play");
  msg->Node(2) = Symbol("nothing");
  EXPECT_EQ(mDriver->Handle(msg.Ptr(), true).Int(), 0);
  EXPECT_TRUE(notices.Saw("missing \"nothing\""));
}

TEST_F(DriverTest, ScriptQueriesSkipClipsThatHaveNotBegun) {
  CharClip* a = RunX("a");
  a->SetFlags(6);
  // Flags that differ from a's 6 make it visible if a query answers with the queued clip.
  RunY("b", 0, 2)->SetFlags(1);
  DataArrayPtr play;
  play->Resize(3);
  play->Node(1) = Symbol("play");
  play->Node(2) = Symbol("a");
  EXPECT_EQ(mDriver->Handle(play.Ptr(), true).Int(), 1);
  Step(0.5f);
  play->Node(2) = Symbol("b");
  mDriver->Handle(play.Ptr(), true);
  for (const char* q : {"get_first_flags", "get_first_playing_flags"}) {
    DataArrayPtr msg;
    msg->Resize(2);
    msg->Node(1) = Symbol(q);
    EXPECT_EQ(mDriver->Handle(msg.Ptr(), true).Int(), 6) << q;
  }
  EXPECT_EQ(mDriver->FirstPlaying()->GetClip(), a);
  mDriver->ExitUnplaying();
  EXPECT_EQ(ChainLength(), 1);
}

TEST_F(DriverTest, ADeletedClipLeavesTheChainWithoutItsNewestLink) {
  CharClip* c = RunX("c");
  mDriver->Play(c, 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  mDriver->Play(RunY("d", 0, 2), 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  CharDriver copy;
  copy.Transfer(*mDriver);
  // Both chains hold a link to this clip, and neither driver is told by the test; each has to drop
  // its link when the clip goes.
  delete c;
  ASSERT_EQ(ChainLength(), 1);
  EXPECT_EQ(mDriver->First()->GetClip()->Name(), std::string("d"));
  EXPECT_EQ(copy.First()->Next(), nullptr) << "the transferred chain lets go too";
}

TEST_F(DriverTest, ADeletedLastClipIsNotReplayedWhenALoopingChainRunsDry) {
  CharClip* keep = Clip("keep", 0, 4, Vector3(0, 0, 0), Vector3(4, 0, 0), 0x40, 1);
  CharClip* gone = Clip("gone", 0, 4, Vector3(0, 0, 0), Vector3(0, 4, 0), 0x40, 1);
  mDriver->Play(keep, 0, CharDriver::kNoBeat, 0);
  Step(0.5f);
  // The poll before has already queued "keep" again because of its loop mode. That link has not
  // begun, so "gone" takes its place, and deleting "gone" leaves exactly one link.
  mDriver->Play(gone, 0, CharDriver::kNoBeat, 0);
  ASSERT_EQ(mDriver->LastNode().GetObj(), static_cast<Cvn::Object*>(gone));
  delete gone;
  ASSERT_EQ(ChainLength(), 1) << "the looping clip is alone, so the next poll replays the last clip";
  EXPECT_NE(mDriver->LastNode().Type(), kDataObject) << "the last node lets go of the deleted clip";
  NoticeCatcher notices;
  Step(0.5f);
  ASSERT_NE(mDriver->First(), nullptr);
  EXPECT_EQ(mDriver->First()->GetClip(), keep);
}
}  // namespace

// The pitch arrow: how its state moves its animations, its triggers' pairs, the spin, and its
// stored form.
#include "bandobjects/PitchArrow.h"

#include <gtest/gtest.h>

#include "bandobjects/BandObjects.h"
#include "track/TrackTestUtil.h"

namespace {

// A trigger that counts its firings.
class CountingTrigger : public EventTrigger {
 public:
  void Trigger() override { mFired++; }
  int mFired = 0;
};

// Arrow builds the arrow the tests share, with its animations and triggers as children under fixed
// names. Frame and Fired look those children up again by name, so a name changed in one place must
// change in all.
class PitchArrowTest : public TrackSceneTest {
 protected:
  // An arrow with every animation; triggers only when asked.
  PitchArrow* Arrow(bool triggers = true) {
    // The arrow is its own directory, and the children are made inside it before SyncObjects runs,
    // so that it can find them by name.
    PitchArrow* a = new PitchArrow;
    a->SetName("pitch_arrow_1", a);
    mOwned.push_back(a);
    for (const char* n : {"score.anim", "harmony_fx.anim", "volume.anim", "tilt.anim", "color.anim",
                          "color_fade.anim", "split.anim", "ghost_fade.anim", "spin.anim"}) {
      Make<RndPropAnim>(n, a);
    }
    if (triggers) {
      for (const char* n : {"set_pitched.trig", "set_unpitched.trig", "spotlight_start.trig", "spotlight_end.trig",
                            "deploy_start.trig", "deploy_end.trig"}) {
        Make<CountingTrigger>(n, a);
      }
    }
    Make<RndGroup>("arrow_fx.grp", a);
    a->SyncObjects();
    return a;
  }
  static float Frame(PitchArrow* a, const char* anim) { return a->Find<RndPropAnim>(anim, false)->GetFrame(); }
  static int Fired(PitchArrow* a, const char* trig) { return a->Find<CountingTrigger>(trig, false)->mFired; }
};

TEST_F(PitchArrowTest, VolumeFallsByAtMostAFiftiethAndRisesAtOnce) {
  PitchArrow* a = Arrow();
  int calls = 0;
  // From a full volume of 1, twenty calls at 0.05 each reach 0. The limit of 100 ends the loop if
  // the volume ever stops falling.
  while (a->Volume() > 0 && calls < 100) {
    a->SetVolume(0);
    calls++;
  }
  EXPECT_EQ(calls, 20);
  EXPECT_NEAR(Frame(a, "volume.anim"), 0, 1e-5);
  // A target above 1 is clamped, and the rise from 0 takes a single call.
  a->SetVolume(5);
  EXPECT_FLOAT_EQ(a->Volume(), 1);
  // The target is 0.5, yet one call lowers the volume by no more than 0.05, from 1 to 0.95.
  a->SetVolume(0.5f);
  EXPECT_FLOAT_EQ(a->Volume(), 0.95f);
}

TEST_F(PitchArrowTest, AScoreAboveATenthShowsTheColourFadingInATenthAFrame) {
  PitchArrow* a = Arrow();
  a->SetFrameScore(0, kVocalHUDColorNone, 0);
  EXPECT_EQ(a->Color(), kVocalHUDColorWhite);
  EXPECT_FLOAT_EQ(a->ColorFade(), 0.1f);  // towards 1, a tenth a call
  // A score of exactly 0.1 still counts as low, so the fade keeps rising. Twenty calls are more
  // than the rest of the way needs, which also shows that it stops at 1.
  for (int i = 0; i < 20; i++) a->SetFrameScore(0.1f, kVocalHUDColorNone, 0);
  EXPECT_FLOAT_EQ(a->ColorFade(), 1);
  // Just above the threshold the fade turns round, from 1 to 0.9. Blue has index 5, which is the
  // frame expected of the colour animation.
  a->SetFrameScore(0.11f, kVocalHUDColorBlue, 0.25f);
  EXPECT_FLOAT_EQ(a->ColorFade(), 0.9f);
  EXPECT_EQ(a->Color(), kVocalHUDColorBlue);
  EXPECT_FLOAT_EQ(Frame(a, "color.anim"), 5);
  EXPECT_FLOAT_EQ(Frame(a, "score.anim"), 0.11f);
  EXPECT_FLOAT_EQ(Frame(a, "harmony_fx.anim"), 0.25f);
  EXPECT_FLOAT_EQ(a->FxGroup()->GetOrder(), 5);
  EXPECT_TRUE(PitchArrow::NeedSort(a));
  // Only the score differs from the call before. The colour stays blue, so no new sort is asked
  // for.
  a->SetFrameScore(0.2f, kVocalHUDColorBlue, 0.25f);
  EXPECT_FALSE(PitchArrow::NeedSort(a));
}

TEST_F(PitchArrowTest, FlagsChangeOnlyThroughBothTriggersOfTheirPair) {
  PitchArrow* a = Arrow();
  // A new arrow is already pitched, so setting the same value again fires nothing.
  a->SetPitched(true);
  EXPECT_EQ(Fired(a, "set_pitched.trig"), 0);
  a->SetPitched(false);
  EXPECT_FALSE(a->Pitched());
  EXPECT_EQ(Fired(a, "set_unpitched.trig"), 1);
  a->SetSpotlight(true);
  EXPECT_EQ(Fired(a, "spotlight_start.trig"), 1);
  // Without the trigger pairs both setters leave their flags at the starting values, pitched and
  // not deploying.
  PitchArrow* bare = Arrow(false);
  bare->SetPitched(false);
  bare->SetDeploying(true);
  EXPECT_TRUE(bare->Pitched());
  EXPECT_FALSE(bare->Deploying());
}

TEST_F(PitchArrowTest, TiltSplitAndGhostMoveTheirAnimations) {
  PitchArrow* a = Arrow();
  a->SetTiltDegrees(45);
  EXPECT_FLOAT_EQ(Frame(a, "tilt.anim"), 1.5f);
  // Two calls bring the split frame to 0.1, which is 0.05 a call. The three calls back are one
  // more than needed, so the frame must stop at 0 and not go below it.
  a->SetSplit(true);
  a->SetSplit(true);
  EXPECT_FLOAT_EQ(Frame(a, "split.anim"), 0.1f);
  a->SetSplit(false);
  a->SetSplit(false);
  a->SetSplit(false);
  EXPECT_FLOAT_EQ(Frame(a, "split.anim"), 0);
  a->SetGhostFade(0.5f);
  EXPECT_FLOAT_EQ(Frame(a, "ghost_fade.anim"), 5);
}

TEST_F(PitchArrowTest, TheSpinLoopsBetweenItsFramesAndRestsWithoutARange) {
  PitchArrow* a = Arrow();
  a->SetProperty(Symbol("spin_anim"), DataNode(a->Find<RndPropAnim>("spin.anim", false)));
  a->SetProperty(Symbol("spin_speed"), DataNode(3.0f));
  a->SetProperty(Symbol("spin_begin_frame"), DataNode(0.0f));
  a->SetProperty(Symbol("spin_end_frame"), DataNode(10.0f));
  // At speed 3 the polls give 3, 6, 9 and then 12, which is past the end frame.
  for (int i = 0; i < 4; i++) a->Poll();
  EXPECT_FLOAT_EQ(Frame(a, "spin.anim"), 2);  // 12 wraps back by 10
  // With begin and end both at 0 there is no range to loop in, so the next poll goes to the rest
  // frame whatever the speed.
  a->SetProperty(Symbol("spin_end_frame"), DataNode(0.0f));
  a->SetProperty(Symbol("spin_rest_frame"), DataNode(7.0f));
  a->Poll();
  EXPECT_FLOAT_EQ(Frame(a, "spin.anim"), 7);
}

TEST_F(PitchArrowTest, TheStoredFormReadsBackAndARevisionZeroArrowKeepsNoSpin) {
  PitchArrow* a = Arrow();
  a->SetProperty(Symbol("score"), DataNode(0.5f));
  a->SetProperty(Symbol("volume"), DataNode(0.25f));
  a->SetProperty(Symbol("test_color"), DataNode(Symbol("purple")));
  a->SetProperty(Symbol("spin_speed"), DataNode(2.0f));
  a->SetProperty(Symbol("spin_end_frame"), DataNode(8.0f));
  MemStream s;
  a->Save(s);
  // Saving leaves the stream at its end, so it must be rewound before the load.
  s.Seek(0, BinStream::kSeekBegin);
  PitchArrow* back = new PitchArrow;
  back->SetName("back", back);
  mOwned.push_back(back);
  back->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_FLOAT_EQ(back->Score(), 0.5f);
  EXPECT_FLOAT_EQ(back->Volume(), 0.25f);
  EXPECT_EQ(*back->Property(Symbol("test_color"), true), DataNode(Symbol("purple")));
  EXPECT_FLOAT_EQ(back->Property(Symbol("spin_speed"), true)->Float(), 2);
  EXPECT_FLOAT_EQ(back->Property(Symbol("spin_end_frame"), true)->Float(), 8);

  // Revision 0: the same fields but the spin block (20 bytes with no animation named).
  const char* b = s.Buffer();
  // The sum is 37 bytes: a 4-byte revision, three one-byte flags, four floats, the 4-byte length
  // and six letters of "purple", and the fade. Another test colour would change the 6.
  const int fieldsEnd = 4 + 3 + 16 + 4 + 6 + 4;  // revision, flags, values, "purple", fade
  MemStream old;
  old << int32_t(0);
  old.Write(b + 4, fieldsEnd - 4);
  // The skipped 20 bytes are the zero length of the empty animation name and four 4-byte spin
  // values. Everything after them is copied unchanged.
  old.Write(b + fieldsEnd + 20, s.BufferSize() - fieldsEnd - 20);
  old.Seek(0, BinStream::kSeekBegin);
  PitchArrow* zero = new PitchArrow;
  zero->SetName("zero", zero);
  mOwned.push_back(zero);
  zero->Load(old);
  EXPECT_FALSE(old.Fail());
  EXPECT_FLOAT_EQ(zero->Score(), 0.5f);
  EXPECT_FLOAT_EQ(zero->Property(Symbol("spin_speed"), true)->Float(), 0);
  EXPECT_FLOAT_EQ(zero->Property(Symbol("spin_end_frame"), true)->Float(), 0);
}

// The order of the names must match the enum values, since the loop index is the expected colour.
TEST(VocalHUDColorTest, NamesMapToTheirIndexAndAnythingElseToNone) {
  const char* names[] = {"green", "yellow", "orange", "brown", "purple", "blue", "white"};
  for (int i = 0; i < 7; i++) EXPECT_EQ(GetVocalHUDColor(Symbol(names[i])), i);
  EXPECT_EQ(GetVocalHUDColor(Symbol("red")), kVocalHUDColorNone);
}

}  // namespace

namespace {

// BandInit comes before the loop because both classes are then made from nothing but their names.
TEST(BandInitTest, TheArrowAndTheVocalTrackDirectoryAreMadeByTheirSceneNames) {
  BandInit();
  for (const char* name : {"PitchArrowDir", "VocalTrackDir"}) {
    Cvn::Object* o = Cvn::Object::NewObject(Symbol(name));
    ASSERT_NE(o, nullptr) << name;
    EXPECT_EQ(o->ClassName(), Symbol(name));
    delete o;
  }
}

}  // namespace

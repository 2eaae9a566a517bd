// Where characters look: interests' cones, scores and categories, dart rules, the look-at's limit
// box, smoothing and yaw weighting, and the eyes choosing interests by score, refractory time and
// focus priority, blinking over large gaze jumps within their budget, darting and reporting on the
// "eye_status" overlay; and the stored forms of all four.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FaceTestUtil.h"
#include "character/CharEyeDartRuleset.h"
#include "character/CharInterest.h"
#include "character/CharWeightSetter.h"
#include "render/RndOverlay.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {

// Drives the gaze classes directly and checks what they report, most tests pairing a table of
// cases with one loop. The fixture adds two things to the shared face rig: a way to place an
// interest in the scene and a loop that plays the eyes forward in time. Time moves only when a
// test moves it, so each frame advances the song clock first and polls afterwards. Choices draw on
// seeded random generators, so tests check ranges and counts or seed again before comparing.
// Stored forms are checked by saving, loading and saving again, and by streams written by hand in
// the layout of older revisions.
class GazeTest : public FaceTest {
 protected:
  CharInterest* Interest(const char* name, const Vector3& pos, ObjectDir* in = nullptr) {
    CharInterest* i = Make<CharInterest>(name, in);
    i->SetLocalPos(pos);
    return i;
  }
  // The eyes polled for the seconds at 60 frames a second; fn runs after each poll.
  template <class Fn>
  void Run(float seconds, Fn fn) {
    // Adding 0.5 rounds to the nearest frame, because a bare cast would drop a frame whenever the
    // product lands just under a whole number. 1.5 seconds gives 90 polls.
    for (int k = 0, n = int(seconds * 60 + 0.5f); k < n; k++) {
      Step(1 / 60.0f);
      mEyes->Poll();
      fn();
    }
  }
  void Run(float seconds) {
    Run(seconds, [] {});
  }
};

// ---- Interests and dart rules -------------------------------------------------------------------

TEST_F(GazeTest, AnInterestScoresByItsConesDistanceAndCategories) {
  const Vector3 head(0, 0, 0), fwd(0, 1, 0);
  // A score of -1 means not eligible, which differs from a merely bad one: the interest behind the
  // head still gets -0.99, with no random term, so its low and high are the same. Categories must
  // lie wholly inside the filter: 5 against 1 leaves bit 4 over and is refused although bit 1
  // matches. The uncategorised switch matters just for flags of 0, so 5 against 7 passes with it
  // off.
  struct Case {
    const char* why;
    Vector3 pos;
    int flags, filter;
    bool allowUncategorised;
    float low, high;  // the score's range (the random term is ±0.25)
  } cases[] = {
      {"in both cones, near", Vector3(0, 10, 0), 0, 0, true, 1.98f - 0.25f, 1.98f + 0.25f},
      {"in both cones, at the farthest distance", Vector3(0, 100, 0), 0, 0, true, 0.76f, 1.26f},
      {"behind, at the farthest distance", Vector3(0, -100, 0), 0, 0, true, -0.99f, -0.99f},
      {"uncategorised where they are not allowed", Vector3(0, 10, 0), 0, 0, false, -1, -1},
      {"categories 0b101 within filter 0b111", Vector3(0, 10, 0), 5, 7, false, 1.73f, 2.23f},
      {"categories 0b101 outside filter 0b001", Vector3(0, 10, 0), 5, 1, true, -1, -1},
      {"at the head: no cone, full distance term", Vector3(0, 0, 0), 0, 0, true, -0.24f, 0.26f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CharInterest* i = Interest("i", c.pos);
    i->SetCategoryFlags(c.flags);
    // The fourth argument is one over the square of the farthest distance: 1 / 10000 stands for
    // 100 units, the distance used in the two farthest cases.
    const float s = i->ComputeScore(fwd, head, fwd, 1 / 10000.0f, c.filter, c.allowUncategorised);
    EXPECT_GE(s, c.low - 1e-5f);
    EXPECT_LE(s, c.high + 1e-5f);
    // Deleted on each pass, so the next case can make its own interest under the same name.
    delete i;
  }
  CharInterest* i = Interest("i", Vector3(0, 10, 0));
  i->SetPriority(0);
  EXPECT_EQ(i->ComputeScore(fwd, head, fwd, 1 / 10000.0f, 0, true), 0) << "priority 0 scores 0, still eligible";
  // Set through the property rather than the setter, to show that the cached cosine follows: 90°
  // gives a cosine of 0.
  i->SetProperty(Symbol("max_view_angle"), DataNode(90.0f));
  EXPECT_NEAR(i->MaxViewAngleCos(), 0, 1e-6f);
  // With a 90° limit anything in the front half counts. The interest lies along +y, so a view of
  // (0.99, 0.1, 0) meets it with a cosine of about 0.1, just above 0, while a view along -y gives
  // -1.
  EXPECT_TRUE(i->IsWithinViewCone(Vector3(0, 0, 0), Vector3(0.99f, 0.1f, 0)));
  EXPECT_FALSE(i->IsWithinViewCone(Vector3(0, 0, 0), Vector3(0, -1, 0)));
}

TEST_F(GazeTest, CategoryFlagsAreSetAndReadBitByBitOrByMacro) {
  // The macro must be in the configuration before the flags are addressed by name: BIT_ followed
  // by a macro's name selects the mask that macro holds, here 4.
  ScopedConfig config((std::string("#define kInterestCrowd (4)\n") + CharTestConfig()).c_str());
  CharInterest* i = Interest("i", Vector3(0, 0, 0));
  // The number in the path is the mask itself, not a bit's position. Setting mask 1 and then mask
  // 4 gives 5, and clearing mask 1 further down leaves 4.
  i->SetProperty(Path({Symbol("category_flags"), 1}).Ptr(), DataNode(1));
  i->SetProperty(Path({Symbol("category_flags"), Symbol("BIT_kInterestCrowd")}).Ptr(), DataNode(1));
  EXPECT_EQ(i->CategoryFlags(), 5);
  EXPECT_EQ(i->Property(Path({Symbol("category_flags"), Symbol("BIT_kInterestCrowd")}).Ptr(), true)->Int(), 1);
  i->SetProperty(Path({Symbol("category_flags"), 1}).Ptr(), DataNode(0));
  EXPECT_EQ(i->Property(Symbol("category_flags"), true)->Int(), 4);
  i->SetProperty(Path({Symbol("category_flags"), Symbol("BIT_nothing")}).Ptr(), DataNode(1));
  EXPECT_EQ(i->CategoryFlags(), 4) << "a name of no macro is no mask";
  // Mask 2 yields the value 2; were it a bit position the result would be 4.
  mEyes->SetProperty(Path({Symbol("default_interest_categories"), 2}).Ptr(), DataNode(1));
  EXPECT_EQ(mEyes->DefaultCategories(), 2);
}

TEST_F(GazeTest, InterestsAndDartRulesStoreEveryFieldAndReadOlderRevisions) {
  CharEyeDartRuleset* rules = Make<CharEyeDartRuleset>("wide.darts");
  rules->SetProperty(Symbol("max_radius"), DataNode(9.0f));
  rules->SetProperty(Symbol("max_darts_per_sequence"), DataNode(8));
  CharEyeDartRuleset* copy = Make<CharEyeDartRuleset>("copy.darts");
  copy->Copy(rules, Cvn::Object::kCopyFull);
  MemStream copied, source;
  copy->Data().Save(copied);
  rules->Data().Save(source);
  // Comparing the saved bytes covers the fields this test never names, so one left out of the copy
  // shows up once its value differs from the default.
  EXPECT_EQ(Bytes(copied), Bytes(source)) << "a copy holds all eleven fields";
  CharEyeDartRuleset* back = Make<CharEyeDartRuleset>("back.darts");
  LoadPart(back, SavedPart(rules));
  EXPECT_EQ(back->Data().mMaxRadius, 9.0f);
  EXPECT_EQ(back->Data().mMaxDartsPerSequence, 8);

  CharInterest* i = Interest("i", Vector3(1, 2, 3));
  i->SetMaxViewAngle(40);
  i->SetDartRulesetOverride(rules);
  i->SetCategoryFlags(6);
  i->SetMinTargetDistOverride(true, 12);
  CharInterest* j = Interest("j", Vector3(0, 0, 0));
  LoadPart(j, SavedPart(i));
  EXPECT_EQ(j->GetDartRulesetOverride(), rules);
  // The view test works on the cosine, so loading has to bring it into line with the stored angle:
  // 40° gives about 0.766.
  EXPECT_NEAR(j->MaxViewAngleCos(), std::cos(40 * 0.0174532924f), 1e-6f);
  EXPECT_EQ(SavedPart(j), SavedPart(i));

  // Revision 3: a name in place of the rules, the categories, then one byte more.
  MemStream s3;
  s3 << uint32_t(3);
  ObjectPart(s3);
  TransPart(s3);
  // The order of the writes is the layout. The fifth float comes back as the refractory period,
  // and the name has to be consumed, though it yields no rules, or the 9 after it would not be
  // read as the categories.
  s3 << 30.0f << 2.0f << 0.5f << 4.0f << 8.0f << "gone" << int32_t(9) << true;
  CharInterest* old = Interest("old", Vector3(0, 0, 0));
  LoadPart(old, Bytes(s3));
  EXPECT_EQ(old->CategoryFlags(), 9);
  EXPECT_EQ(old->RefractoryPeriod(), 8.0f);
  EXPECT_EQ(old->GetDartRulesetOverride(), nullptr);
  // Revision 4 has no extra byte.
  MemStream s4;
  s4 << uint32_t(4);
  ObjectPart(s4);
  TransPart(s4);
  s4 << 30.0f << 2.0f << 0.5f << 4.0f << 8.0f << "" << int32_t(3);
  // Loaded into the same object, so the categories must go from 9 to 3: a load replaces what was
  // there.
  LoadPart(old, Bytes(s4));
  EXPECT_EQ(old->CategoryFlags(), 3);
}

TEST_F(GazeTest, ADartCountWithoutARangeIsTheMinimum) {
  EyeDartRulesetData d;
  // The default range is half open, 2 up to but not including 5, so a draw gives 2, 3 or 4.
  // Repeating it 50 times gives the ends a fair chance to show.
  for (int k = 0; k < 50; k++) {
    const int n = d.DrawDartCount();
    EXPECT_GE(n, 2);
    EXPECT_LT(n, 5);
  }
  d.mMinDartsPerSequence = 4;
  // An upper bound equal to the minimum, below it or negative leaves no range to draw from, and
  // the count must fall back to 4 instead of going under the minimum.
  for (int hi : {4, 1, -3}) {
    d.mMaxDartsPerSequence = hi;
    EXPECT_EQ(d.DrawDartCount(), 4);
  }
}

// ---- Look-at ------------------------------------------------------------------------------------

TEST_F(GazeTest, TheLookAtTurnsItsPivotWithinTheLimitBox) {
  // In the pivot's parent space y is forward, x carries pitch and z carries yaw. The direction is
  // held component by component in a box and then normalised. With 30° limits x and z stay within
  // ±0.5 and y at 0.866 or more, so (0.577, 0.577, 0.577) becomes (0.5, 0.866, 0.5), or (0.447,
  // 0.775, 0.447) at unit length. A target straight behind has its y raised to the positive
  // minimum, which is why it comes out straight ahead.
  struct Case {
    const char* why;
    float limit;  // every limit, degrees
    Vector3 target;
    Vector3 forward;
    bool clamped;
  } cases[] = {
      {"straight ahead", 80, Vector3(0, 10, 0), Vector3(0, 1, 0), false},
      {"straight behind comes straight ahead", 80, Vector3(0, -10, 0), Vector3(0, 1, 0), true},
      {"pitch within the limits", 30, Vector3(std::sin(0.349066f), std::cos(0.349066f), 0), Vector3(0.342020f, 0.939693f, 0), false},
      {"pitch of 45° held to 30°", 30, Vector3(10, 10, 0), Vector3(0.5f, 0.866025f, 0), true},
      {"yaw of 45° held to 30°", 30, Vector3(0, 10, -10), Vector3(0, 0.866025f, -0.5f), true},
      {"both at 45° held to the corner", 30, Vector3(10, 10, 10), Vector3(0.408248f, 0.707107f, 0.408248f) * 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RndTransformable* pivot = MakeBone("pivot.mesh", Vector3(0, 0, 0), mHead);
    // The pivot starts with the head's own position and axes, so its local forward axis can be
    // compared with the expected direction without converting between spaces.
    pivot->SetWorldXfm(mHead->WorldXfm());
    pivot->SetDirty();
    RndTransformable* target = MakeBone("target.mesh", mHead->WorldXfm().v + c.target);
    CharLookAt* l = Make<CharLookAt>("test.lookat");
    l->SetPivot(pivot);
    l->SetTarget(target);
    l->SetMinYaw(-c.limit), l->SetMaxYaw(c.limit), l->SetMinPitch(-c.limit), l->SetMaxPitch(c.limit);
    l->Enter();
    Step(1 / 60.0f);
    l->Poll();
    Vector3 fwd;
    Normalize(pivot->LocalXfm().m.y, fwd);
    Vector3 want;
    // The table's directions need not have unit length; the corner case is given at about 0.913
    // and is scaled here.
    Normalize(c.forward, want);
    ExpectNear(fwd, want, 1e-4f);
    EXPECT_EQ(l->Clamped(), c.clamped);
    // The look-at goes before the two objects it refers to, and all three go so that the next case
    // can use their names again.
    delete l;
    delete target;
    delete pivot;
  }
  // Limits beyond the bound are stored clamped.
  mLookL->SetMinYaw(-120);
  EXPECT_EQ(mLookL->MinYaw(), -80);
  // The limits are kept in degrees but applied as a box, so the clamped -80 must also reach the
  // box: its lowest y is cos 80°, about 0.174.
  EXPECT_NEAR(mLookL->BoxMin().y, std::cos(80 * 0.0174532924f), 1e-6f);
}

TEST_F(GazeTest, TheLookAtSmoothsFadesToTheSideAndLeavesAZeroWeightAlone) {
  RndTransformable* pivot = MakeBone("pivot.mesh", Vector3(0, 0, 0), mHead);
  RndTransformable* target = MakeBone("target.mesh", Vector3(0, 100, 50));
  CharLookAt* l = Make<CharLookAt>("test.lookat");
  l->SetPivot(pivot);
  l->SetTarget(target);
  l->SetHalfTime(0.1f);
  l->Enter();
  Step(1 / 60.0f);
  // This first poll settles the pivot straight ahead, so the next one measures a single smoothing
  // step from a known start.
  l->Poll();
  target->SetLocalPos(Vector3(100, 100, 50));
  Step(1 / 60.0f);
  l->Poll();
  Vector3 fwd = pivot->LocalXfm().m.y;
  // The share closed in a frame is dt / (dt + half time): 0.0167 / 0.1167, or one seventh. From
  // (0, 1) towards (0.707, 0.707) that gives about (0.101, 0.958) before normalising.
  const float k = (1 / 60.0f) / (1 / 60.0f + 0.1f);
  // Half way round in pitch is (0.707, 0.707): the frame closes k of the way from (0, 1).
  Vector3 want;
  Normalize(Vector3(0, 1, 0) + (Vector3(0.707107f, 0.707107f, 0) - Vector3(0, 1, 0)) * k, want);
  ExpectNear(fwd, want, 1e-3f);

  // Yaw weighting: full to 30°, none past 60°, rising at most 1 a second.
  l->SetHalfTime(0);
  // With the overall weight at 0 the yaw weight is still worked out on every poll, so it can be
  // read here while the pivot is required to stay put.
  l->SetWeight(0);
  l->SetWeightYaw(30, 60, 1);
  pivot->SetLocalXfm(CharAt(0, 0, 0));
  const Transform before = pivot->LocalXfm();
  // The cases run in order and each starts from the yaw weight the last one left. 45° lies midway
  // between 30° and 60° and gives 0.5. Straight ahead asks for 1 but may rise by only 1/60 in a
  // frame. About 84° drops it to 0 at once, so the rate holds back rises and not falls.
  struct Case {
    Vector3 target;
    float yawWeight;
  } cases[] = {{Vector3(100, 100, 50), 0.5f}, {Vector3(0, 100, 50), 0.5f + 1 / 60.0f}, {Vector3(100, 10, 50), 0}};
  for (const Case& c : cases) {
    target->SetLocalPos(c.target);
    Step(1 / 60.0f);
    l->Poll();
    EXPECT_NEAR(l->YawWeight(), c.yawWeight, 1e-4f);
  }
  EXPECT_EQ(pivot->LocalXfm(), before) << "a zero weight never moves the pivot";
}

TEST_F(GazeTest, APivotWithoutAParentTurnsInTheWorldWithANotice) {
  RndTransformable* pivot = MakeBone("lone.mesh", Vector3(0, 0, 0));
  RndTransformable* target = MakeBone("target.mesh", Vector3(0, 0, 10));
  CharLookAt* l = Make<CharLookAt>("lone.lookat");
  l->SetPivot(pivot);
  l->SetTarget(target);
  l->SetMinPitch(-80);
  NoticeCatcher notices;
  for (int k = 0; k < 3; k++) {
    Step(1 / 60.0f);
    l->Poll();
  }
  // Three polls raise one notice, so the problem is reported once and not every frame, and the
  // pivot is still turned.
  EXPECT_EQ(notices.CountOf("has no parent"), 1);
  EXPECT_TRUE(l->Clamped()) << "straight up is past the yaw limit of 80°";
}

TEST_F(GazeTest, ALookAtStoresItsFieldsAndReadsOlderRevisions) {
  mLookL->SetHalfTime(0.25f);
  mLookL->SetMaxPitch(20);
  mLookL->SetWeightYaw(10, 40, 3);
  mLookL->SetAllowRoll(false);
  mLookL->SetJitter(true, 1, 2);
  mLookL->SetSourceRadius(4);
  CharLookAt* back = Make<CharLookAt>("back.lookat");
  LoadPart(back, SavedPart(mLookL));
  EXPECT_EQ(SavedPart(back), SavedPart(mLookL));
  EXPECT_EQ(back->Pivot(), mEyeL);
  EXPECT_EQ(back->BoxMax().x, mLookL->BoxMax().x);

  // Revision 1: no yaw weighting, roll, jitter or radius.
  MemStream s;
  s << uint32_t(1);
  ObjectPart(s);
  s << uint32_t(2) << 1.0f << "" << "" << "bone_eyeR.mesh" << "eyes_target.mesh" << 0.0f << -90.0f << 10.0f << -5.0f << 5.0f;
  LoadPart(back, Bytes(s));
  EXPECT_EQ(back->Pivot(), mEyeR);
  // The stream holds -90, so the limit has to pass through the same clamp as the setter.
  EXPECT_EQ(back->MinYaw(), -80) << "clamped on load";
  // This object took roll off from the earlier load, so reading 1 shows that a field an older
  // revision lacks is set to its default and does not keep its former value.
  EXPECT_EQ(back->Property(Symbol("allow_roll"), true)->Int(), 1);
}

// ---- The eyes -----------------------------------------------------------------------------------

TEST_F(GazeTest, TheFocusKeepsToItsPriority) {
  CharInterest* a = Interest("a", Vector3(0, 80, 50));
  CharInterest* b = Interest("b", Vector3(0, 80, 60));
  // Each row builds on the focus left by the one before. An equal or higher priority replaces the
  // focus and a lower one is refused, and clearing with null follows the same rule: 4 cannot clear
  // a focus set at 5, but 5 can. Once cleared, the priority goes back to -1.
  struct Case {
    CharInterest* interest;
    int priority;
    bool taken;
    CharInterest* focus;
    int focusPriority;
  } cases[] = {
      {a, 5, true, a, 5}, {b, 3, false, a, 5}, {b, 5, true, b, 5}, {nullptr, 4, false, b, 5}, {nullptr, 5, true, nullptr, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mEyes->SetFocusInterest(c.interest, c.priority), c.taken);
    EXPECT_EQ(mEyes->FocusInterest(), c.focus);
    EXPECT_EQ(mEyes->FocusPriority(), c.focusPriority);
  }
}

TEST_F(GazeTest, TheEyesChooseByScoreSkipRefractoryInterestsAndTakeAVisibleFocus) {
  CharInterest* ahead = Interest("ahead", Vector3(0, 80, 50));
  CharInterest* behind = Interest("behind", Vector3(0, -80, 50));
  CharInterest* aside = Interest("aside", Vector3(30, 80, 50));
  for (CharInterest* i : {ahead, behind, aside}) mEyes->AddInterestObject(i);
  mEyes->AddInterestObject(nullptr);
  // An entry that names nothing is passed over.
  mEyes->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(mEyes)), Symbol("add_interest"),
                             DataNode(static_cast<Cvn::Object*>(mHead)))
                    .Ptr(),
                true);
  // Three real interests and one empty entry, which the choosing below has to step over without
  // failing.
  ASSERT_EQ(mEyes->Interests().size(), 4u);
  mEyes->Enter();

  std::vector<std::string> picks;
  for (int k = 0; k < 6; k++) {
    // The refractory time runs from the pick at 0: the try at 6.0 s still falls inside 6.1 s, and
    // the one at 7.5 s is the first after it.
    SetClock(k * 1.5f);
    mEyes->NextLook();
    picks.push_back(mEyes->CurrentInterest() ? mEyes->CurrentInterest()->Name() : "-");
  }
  // In front wins; then it is the current one, then refractory for 6.1 s; the others never score.
  EXPECT_EQ(picks, (std::vector<std::string>{"ahead", "-", "-", "-", "-", "ahead"}));

  // A focus in view takes the gaze and does not become refractory.
  CharInterest* focus = Interest("focus", Vector3(5, 80, 55));
  mEyes->SetFocusInterest(focus, 1);
  mEyes->NextLook();
  EXPECT_EQ(mEyes->CurrentInterest(), focus);
  EXPECT_EQ(mEyes->TargetPoint(), focus->WorldXfm().v);
  EXPECT_EQ(mEyes->GetCurrentInterest(), focus);
  // One out of view does not, until the head look-at's weight rises.
  mEyes->SetFocusInterest(behind, 2);
  mEyes->NextLook();
  EXPECT_NE(mEyes->CurrentInterest(), behind);
  EXPECT_EQ(mEyes->GetCurrentInterest(), behind) << "the focus is reported even while the eyes look elsewhere";
  CharLookAt* head = Make<CharLookAt>("head.lookat");
  mEyes->SetHeadLookAt(head);
  head->SetWeight(0.5f);
  mEyes->NextLook();
  EXPECT_EQ(mEyes->CurrentInterest(), behind);

  // Leaving drops the interest list and the focus, so both have to be supplied again before the
  // eyes are next used with them.
  mEyes->Exit();
  EXPECT_TRUE(mEyes->Interests().empty());
  EXPECT_EQ(mEyes->FocusInterest(), nullptr);
}

TEST_F(GazeTest, TheSameSeedMakesTheSameChoices) {
  auto choices = [this] {
    // Everything a run leaves behind is put back first: the gaze generator, the clock and the eye
    // bones, which the previous run turned. Missing one of them would let the second run start
    // from another state and choose differently.
    CharGazeRand().Seed(7);
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mNow = 0;
    mEyeL->SetLocalXfm(CharAt(-2, 1, 0));
    mEyeR->SetLocalXfm(CharAt(2, 1, 0));
    CharEyes* eyes = Make<CharEyes>("fresh.eyes");
    eyes->Copy(mEyes, Cvn::Object::kCopyFull);
    std::vector<CharInterest*> all;
    for (int k = 0; k < 6; k++) {
      CharInterest* i = Interest(MakeString("i%d", k), Vector3(float(k * 4 - 10), 80, 50));
      i->SetRefractoryPeriod(0.5f);
      eyes->AddInterestObject(i);
      all.push_back(i);
    }
    eyes->Enter();
    std::string picks;
    for (int k = 0; k < 20 * 60; k++) {
      Step(1 / 60.0f);
      eyes->Poll();
      // A look timer of 0 marks the frame on which a new look began, so each look is recorded once
      // and not on each of its frames.
      if (eyes->LookTimer() == 0) picks += eyes->CurrentInterest() ? eyes->CurrentInterest()->Name() : "-";
    }
    for (CharInterest* i : all) delete i;
    delete eyes;
    return picks;
  };
  const std::string first = choices();
  EXPECT_EQ(choices(), first);
  // Guards against two empty runs comparing equal. A pick adds two characters, such as i3, or one
  // for a dash, so more than 8 characters means at least five looks.
  EXPECT_GT(first.size(), 8u);
}

TEST_F(GazeTest, LargeGazeJumpsBlinkWithinTheBudgetAndSmallOnesNever) {
  struct Case {
    const char* why;
    float spread;  // degrees between the interests either side of ahead
    int least;
  } cases[] = {{"jumps of 3°", 3, 0}, {"jumps of 40°", 40, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CharGazeRand().Seed(80);
    std::vector<CharInterest*> all;
    for (int side : {-1, 0, 1}) {
      const float a = side * c.spread * 0.0174532924f;
      CharInterest* i = Interest(MakeString("i%d", side + 1), Vector3(80 * std::sin(a), 80 * std::cos(a), 50));
      // The view limit is wider than the largest offset of 40°, so the outer interests stay
      // eligible when seen from straight ahead.
      i->SetMaxViewAngle(60);
      i->SetLookTimes(0.4f, 0.8f);
      i->SetRefractoryPeriod(0.5f);
      mEyes->AddInterestObject(i);
      all.push_back(i);
    }
    mEyes->Enter();
    SetClock(0);
    // The time of the first poll, from which the 15 second windows are counted. The whole run
    // lasts 29.5 seconds, so the index below is 0 or 1 and stays within the array.
    const float first = mNow + 1 / 60.0f;
    Run(1.5f);  // the first look comes from nowhere
    int windows[2] = {0, 0};
    bool was = mEyes->ProceduralBlinkActive();
    float start = 0;
    Run(28, [&] {
      const bool now = mEyes->ProceduralBlinkActive();
      // Only the change from idle to active counts, so a blink lasting many frames is one blink,
      // and one already under way when counting starts is left out.
      if (now && !was) {
        windows[int((mNow - first) / 15)]++;
        start = mNow;
      }
      // By 0.115 seconds the lids are shut and the target must already be on the new interest, so
      // that the jump is hidden.
      if (now && mNow - start >= 0.115f) {
        EXPECT_NEAR(mEyes->TargetPoint().y, mEyes->CurrentInterest()->WorldXfm().v.y, 1e-3f) << "the gaze jumps while shut";
      }
      was = now;
    });
    // The wide spread must give at least 12 blinks over both windows yet no more than 9 in either
    // one, while the narrow spread must give none.
    EXPECT_GE(windows[0] + windows[1], c.least);
    EXPECT_LE(windows[0], c.least ? 9 : 0);
    EXPECT_LE(windows[1], c.least ? 9 : 0);
    // The eyes let go of their interests before these are deleted, and are then ready for the next
    // case.
    mEyes->Exit();
    for (CharInterest* i : all) delete i;
  }
}

TEST_F(GazeTest, AProceduralBlinkShutsInTimeAndOpensAlongAHalfCosine) {
  CharInterest* far = Interest("far", Vector3(80, 10, 50));
  // The interest is about 83° to the side, so it needs this wide limit to be chosen at all, and
  // the jump is large enough to start a blink.
  far->SetMaxViewAngle(90);
  mEyes->AddInterestObject(far);
  mEyes->Enter();
  SetClock(1);
  mEyes->NextLook();
  ASSERT_TRUE(mEyes->ProceduralBlinkActive());
  const Vector3 old = mEyes->TargetPoint();
  // The lids close over 0.115 s along a power curve that starts slowly: at 0.05 s the weight is
  // 0.435 to the power 3.76, only about 0.04. They open until 0.3 s, so 0.2075 s is the midpoint
  // of the half cosine and gives 0.5, and 0.31 s is past the end. The target keeps its old place
  // until the lids are fully shut.
  struct Case {
    float t, weight;
    bool jumped;
  } cases[] = {{0.05f, std::pow(0.05f / 0.115f, 3.76f), false}, {0.115f, 1, true}, {0.2075f, 0.5f, true}, {0.31f, 0, true}};
  for (const Case& c : cases) {
    SetClock(1 + c.t);
    mEyes->ProceduralBlinkUpdate();
    EXPECT_NEAR(mServo->ProceduralBlinkWeight(), c.weight, 1e-4f) << c.t;
    EXPECT_EQ(mEyes->TargetPoint() == old, !c.jumped) << c.t;
  }
  EXPECT_FALSE(mEyes->ProceduralBlinkActive());
}

TEST_F(GazeTest, AHeldLookDartsThreeToFiveTimesASequence) {
  CharInterest* ahead = Interest("ahead", Vector3(0, 80, 50));
  ahead->SetLookTimes(100, 100);
  mEyes->AddInterestObject(ahead);
  mEyes->Enter();
  std::vector<int> sequences;
  int darts = 0;
  Vector3 offset;
  bool active = false;
  Run(30, [&] {
    if (mEyes->DartSequenceActive()) {
      // A dart shows as a changed offset, and the first frame of a sequence counts as one too. The
      // same offset held over several frames is still one dart.
      if (!active || !(mEyes->DartOffset() == offset)) darts++;
      offset = mEyes->DartOffset();
      const float len = Length(offset), f = Distance(mEyes->TargetPoint(), mHead->WorldXfm().v) / 70;
      // The bounds are the lengths of a vector whose three components each measure 0.5 to 3,
      // scaled by distance over 70. At 80 units the scale is about 1.14, which allows lengths from
      // about 0.99 to 5.94.
      EXPECT_GE(len, std::sqrt(3.0f) * 0.5f * f - 1e-3f);
      EXPECT_LE(len, std::sqrt(3.0f) * 3 * f + 1e-3f);
    } else if (active) {
      sequences.push_back(darts);
      darts = 0;
    }
    active = mEyes->DartSequenceActive();
  });
  // A sequence is stored when it ends, so one cut off by the end of the run is not judged by its
  // partial count. The rules draw 2 to 4 darts, and one more than that is seen at either end of
  // the range.
  ASSERT_GE(sequences.size(), 5u);
  for (int n : sequences) {
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 5);
  }
  EXPECT_EQ(mEyes->CurrentInterest(), ahead) << "one look all along";
}

TEST_F(GazeTest, TheLookTargetFollowsTheWeightTheCameraAndTheMinimumDistance) {
  CharInterest* near = Interest("near", Vector3(0, 10, 50));
  near->SetLookTimes(100, 100);
  mEyes->AddInterestObject(near);
  mEyes->Enter();
  Run(1.5f);
  // The minimum distance can be overridden by the interest being looked at, so the table below
  // depends on this one being current.
  ASSERT_EQ(mEyes->CurrentInterest(), near);
  // The interest is 10 units from the head, nearer than the minimum of 35, so the point is pushed
  // out along the same line to y = 35.
  ExpectNear(mEyes->TargetPoint(), Vector3(0, 35, 50), 1e-3f);
  // A point nearer than the minimum moves out along its own direction: 10 becomes 35, or 12 where
  // the interest overrides it. One at the origin has no direction to move along, so it stays where
  // it is but is still reported as clamped.
  struct Case {
    Vector3 point;
    bool overrides;
    Vector3 out;
    bool clamped;
  } cases[] = {{Vector3(0, 10, 0), false, Vector3(0, 35, 0), true},
               {Vector3(0, 50, 0), false, Vector3(0, 50, 0), false},
               {Vector3(0, 10, 0), true, Vector3(0, 12, 0), true},
               {Vector3(0, 0, 0), false, Vector3(0, 0, 0), true}};
  for (const Case& c : cases) {
    near->SetMinTargetDistOverride(c.overrides, 12);
    Vector3 out = c.point;
    mEyes->EnforceMinimumTargetDistance(Vector3(0, 0, 0), c.point, out);
    ExpectNear(out, c.out);
    EXPECT_EQ(mEyes->MinDistClamped(), c.clamped);
  }

  // With the eyes' weight 0 the target stays; with a camera weight of 1 it sits on the camera.
  const Vector3 before = mTarget->WorldXfm().v;
  mEyes->SetWeight(0);
  Run(0.5f);
  EXPECT_EQ(mTarget->WorldXfm().v, before);
  RndCam* cam = Make<RndCam>("cam");
  cam->SetLocalPos(Vector3(7, -200, 60));
  RndCam::sCurrent = cam;
  CharWeightSetter* camera = Make<CharWeightSetter>("camera.weight");
  // The eyes' own weight is still 0 here, so it is the camera weight alone that moves the target.
  camera->SetWeight(1);
  mEyes->SetCameraWeight(camera);
  Run(0.1f);
  ExpectNear(mTarget->WorldXfm().v, Vector3(7, -200, 60));
}

TEST_F(GazeTest, TheLidsFollowTheEyes) {
  mEyes->Enter();
  // With a weight of 0 the eyes leave the look target where it is.
  mEyes->SetWeight(0);
  mTarget->SetLocalPos(Vector3(60, 100, 50));
  const Transform lid = mLidL->LocalXfm(), low = mLowLidL->LocalXfm();
  Step(1 / 60.0f);
  mEyes->Poll();
  // Measured from the eye after the poll, not worked out from the target, so the lid checks hold
  // however far the look-at turned. It is the sideways component of the forward axis.
  const float g = mEyeL->LocalXfm().m.y.x;
  ASSERT_GT(g, 0.1f);
  auto zAngle = [](const Cvn::Matrix3& m) { return std::atan2(m.x.y, m.x.x); };
  // The component is used directly as an angle in radians: 0.4 turns the upper lid by -0.4 about z
  // and slides the lower lid 0.3 along x.
  EXPECT_NEAR(zAngle(mLidL->LocalXfm().m) - zAngle(lid.m), -g, 1e-4f);
  EXPECT_NEAR(mLowLidL->LocalXfm().v.x - low.v.x, 0.75f * g, 1e-4f);

  *DataVariable(Symbol("no_lids")) = DataNode(1);
  const Transform held = mLidL->LocalXfm();
  Step(1 / 60.0f);
  mEyes->Poll();
  EXPECT_EQ(mLidL->LocalXfm(), held);
  *DataVariable(Symbol("no_lids")) = DataNode(0);
}

TEST_F(GazeTest, TheEyesWriteTheirStatusLine) {
  std::string config = CharTestConfig();
  // The overlay is spliced in by replacing a known piece of the shared configuration. That piece
  // must be there word for word: otherwise find returns npos and replace throws.
  config.replace(config.find("(rnd (shadow_plane 0 0 1 0))"), std::string("(rnd (shadow_plane 0 0 1 0))").size(),
                 "(rnd (shadow_plane 0 0 1 0) (overlays (eye_status (lines 2) (showing 1))))");
  ScopedConfig scoped(config.c_str());
  // Has to follow the new configuration, which is where the overlay is declared.
  RndOverlay::Init();
  CharEyes* eyes = Make<CharEyes>("status.eyes");
  eyes->Copy(mEyes, Cvn::Object::kCopyFull);
  CharInterest* focus = Interest("focus", Vector3(0, 80, 50));
  focus->SetLookTimes(100, 100);
  eyes->Enter();
  eyes->SetFocusInterest(focus, 3);
  Step(1 / 60.0f);
  eyes->Poll();
  const std::list<String>& lines = RndOverlay::Find(Symbol("eye_status"), true)->Lines();
  ASSERT_FALSE(lines.empty());
  // The whole line is compared, spacing and trailing blank included, so any change to the format
  // must be made here too. The p(3) is the priority given to the focus above.
  EXPECT_STREQ(lines.front().c_str(), "char: Look(FOC) Foc(focus p(3) v(t)) t(0.00) Dist(50.00) P Blink! ");
  RndOverlay::Terminate();
}

TEST_F(GazeTest, TheEyesStoreTheirListsAndReadOlderRevisions) {
  CharInterest* a = Interest("a", Vector3(0, 80, 50));
  mEyes->AddInterestObject(a);
  mEyes->SetDefaultCategories(6);
  mEyes->mMinTargetDist = 20;
  mEyes->mFirstCategoryUpOffsetByDistance = true;
  CharEyes* back = Make<CharEyes>("back.eyes");
  LoadPart(back, SavedPart(mEyes));
  EXPECT_EQ(SavedPart(back), SavedPart(mEyes));
  ASSERT_EQ(back->Eyes().size(), 2u);
  EXPECT_EQ(back->Eyes()[0].mLowerLid.Ptr(), mLowLidL);
  EXPECT_EQ(back->Interests()[0].mInterest.Ptr(), a);

  // Revision 6: eyes without lower lids, then an ignored block of (name, int).
  MemStream s6;
  s6 << uint32_t(6);
  ObjectPart(s6);
  s6 << uint32_t(2) << 1.0f << "";
  // One eye as a look-at and an upper lid, then a count of 2 with its two pairs, then the face
  // servo. The pairs must be read past, or the servo's name would be taken from the wrong place.
  s6 << int32_t(1) << "eyeR.lookat" << "bone_lidL.mesh" << int32_t(2) << "x" << int32_t(1) << "y" << int32_t(2)
     << "face.servo";
  LoadPart(back, Bytes(s6));
  // The target object held two eyes and an interest from the load before, so one eye and no
  // interests show that loading replaces the lists instead of adding to them.
  ASSERT_EQ(back->Eyes().size(), 1u);
  EXPECT_EQ(back->Eyes()[0].mEye.Ptr(), mLookR);
  EXPECT_EQ(back->Eyes()[0].mLowerLid.Ptr(), nullptr);
  EXPECT_TRUE(back->Interests().empty());

  // Revision 4: a plain list of look-ats, one ignored name, the ignored block.
  MemStream s4;
  s4 << uint32_t(4);
  ObjectPart(s4);
  s4 << int32_t(2) << "eyeL.lookat" << "eyeR.lookat" << "bone_head.mesh" << int32_t(1) << "x" << int32_t(5);
  LoadPart(back, Bytes(s4));
  ASSERT_EQ(back->Eyes().size(), 2u);
  EXPECT_EQ(back->Eyes()[1].mEye.Ptr(), mLookR);
  EXPECT_EQ(back->Eyes()[0].mUpperLid.Ptr(), nullptr);

  // A deleted look-at leaves the list; the next eye supplies the head and the target.
  delete mLookL;
  // The eyes' entry goes with the look-at it names, so no entry is left pointing at a deleted
  // object. The head and the target are still found because the right eye shares them.
  ASSERT_EQ(mEyes->Eyes().size(), 1u);
  EXPECT_EQ(mEyes->GetHead(), mHead);
  EXPECT_EQ(mEyes->GetTarget(), mTarget);
}

}  // namespace

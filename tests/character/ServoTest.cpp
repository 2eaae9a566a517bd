// Posing and moving a character: the bone meshes, the servo bone's facing channels on the pelvis
// or the character, regulation towards a waypoint, the bones blender and weight setters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharBonesBlender.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/CharWeightSetter.h"
#include "character/Waypoint.h"
#include "script/Task.h"

namespace {
// Drives a character's bones through a pose buffer and checks where the transforms end up. A test
// writes channels into the servo bone, or lets a clip driver write them, then polls the servo,
// which poses the bones and moves either the character or its pelvis. Time comes from the one
// global task manager, which the servo and setter fixtures initialise and terminate, so a test
// sets the beat before it polls. Where a test polls a driver too, it does so ahead of the servo or
// setter that uses its result.
constexpr float kServoHalfPi = 1.5707964f;

class ServoTest : public CharTest {
 protected:
  // The bones exist before the channels naming them are added; the first test relies on the buffer
  // then holding the pelvis's own (0, 0, 1).
  ServoTest() {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mPelvis = MakeBone("bone_pelvis.trans", Vector3(0, 0, 1), mChar);
    mHead = MakeBone("bone_head.trans", Vector3(0, 0, 2), mPelvis);
    mServo = Make<CharServoBone>("servo");
    mServo->AddBones(std::vector<CharBones::Bone>{
        Sym("bone_pelvis.pos"), Sym("bone_head.rotz"), Sym("bone_facing.pos"), Sym("bone_facing.rotz"),
        Sym("bone_facing_delta.pos"), Sym("bone_facing_delta.rotz")});
  }
  ~ServoTest() override { TheTaskMgr.Terminate(); }

  // The value count must fit the channel: three floats for a .pos, one for a .rotz. The name must
  // be one of the six channels added above, because the index goes on unchecked.
  void Write(const char* name, std::vector<float> v) { mServo->WriteChannel(mServo->FindIndex(Sym(name)), v.data()); }
  // The clock runs at two beats a second, so beat 1 is set together with 0.5 seconds.
  void Beat(float beat) { TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false); }

  RndTransformable* mPelvis;
  RndTransformable* mHead;
  CharServoBone* mServo;
};

TEST_F(ServoTest, TheBufferStartsFromTheTransformsAndPosesThemBack) {
  ExpectFloats(Channel(*mServo, "bone_pelvis.pos"), {0, 0, 1});
  ASSERT_EQ(mServo->Meshes().size(), 6u);
  // Positions first, by name: the facing channels (which have no transform), then the pelvis.
  EXPECT_EQ(mServo->Meshes()[0].Ptr(), mServo->Dummy());
  // bone_facing.pos and bone_facing_delta.pos sort ahead of bone_pelvis.pos, which puts the pelvis
  // at index 2.
  EXPECT_EQ(mServo->Meshes()[2].Ptr(), mPelvis);
  // An angle replaces the whole rotation, scale included.
  Transform scaled = mHead->LocalXfm();
  // With axes of length 2 beforehand, the unit axes expected below show that PoseMeshes rebuilds
  // the matrix instead of turning the old one.
  scaled.m.Set(2, 0, 0, 0, 2, 0, 0, 0, 2);
  mHead->SetLocalXfm(scaled);
  Write("bone_head.rotz", {kServoHalfPi});
  Write("bone_pelvis.pos", {1, 2, 3});
  mServo->PoseMeshes();
  const Cvn::Matrix3& m = mHead->LocalXfm().m;
  // A quarter turn about z takes x to (0, 1, 0) and y to (-1, 0, 0), and leaves z alone.
  ExpectNear(m.x, Vector3(0, 1, 0), 1e-5f);
  ExpectNear(m.y, Vector3(-1, 0, 0), 1e-5f);
  ExpectNear(m.z, Vector3(0, 0, 1), 1e-5f);
  EXPECT_EQ(mPelvis->LocalXfm().v, Vector3(1, 2, 3));
  std::list<Cvn::Object*> reads, writes;
  mServo->PollDeps(reads, writes);
  EXPECT_EQ(writes.size(), 6u);
  EXPECT_TRUE(reads.empty());
}

TEST_F(ServoTest, MovingSelfTheDeltaMovesTheCharacterInItsOwnFrame) {
  // Turned a quarter about z, the character has its own y axis along world -x, so a delta of (0,
  // 1, 0) must come out as (-1, 0, 0). Applied in world axes it would give (0, 1, 0).
  mChar->SetLocalRot(Vector3(0, 0, 90));
  mServo->Enter();
  ASSERT_TRUE(mServo->MoveSelf());
  Write("bone_pelvis.pos", {0, 0, 1});
  Write("bone_facing_delta.pos", {0, 1, 0});
  mServo->Poll();
  ExpectNear(mChar->LocalXfm().v, Vector3(-1, 0, 0));
  // Poll uses the delta up: left in the buffer, the same step would be taken again at the next
  // Poll.
  ExpectFloats(Channel(*mServo, "bone_facing_delta.pos"), {0, 0, 0});
  ExpectNear(mPelvis->LocalXfm().v, Vector3(0, 0, 1));
}

TEST_F(ServoTest, NotMovingSelfThePelvisCarriesTheFacing) {
  mServo->Enter();
  mServo->SetMoveSelf(false);
  // A separate Poll absorbs the change of mode, so the one measured below shows only the steady
  // behaviour.
  mServo->Poll();  // the switch itself
  Write("bone_pelvis.pos", {0, 0, 1});
  Write("bone_facing.pos", {0, 1, 0});
  Write("bone_facing_delta.pos", {0, 1, 0});
  mServo->Poll();
  ExpectNear(mChar->LocalXfm().v, Vector3(0, 0, 0));
  // The pelvis's (0, 0, 1) plus the facing's (0, 1, 0). The delta holds the same step but is not
  // added on top, which would give (0, 2, 1); it is only cleared.
  ExpectNear(mPelvis->LocalXfm().v, Vector3(0, 1, 1));
  ExpectFloats(Channel(*mServo, "bone_facing_delta.pos"), {0, 0, 0});
}

TEST_F(ServoTest, SwitchingMoveSelfKeepsThePelvisWhereItIsInTheWorld) {
  mServo->Enter();
  mServo->SetMoveSelf(false);
  Write("bone_pelvis.pos", {0, 0, 1});
  Write("bone_facing.pos", {2, 0, 0});
  Write("bone_facing.rotz", {kServoHalfPi});
  mServo->Poll();
  const Vector3 before = mPelvis->WorldXfm().v;
  mServo->SetMoveSelf(true);
  // The switch is only noted here; the next Poll makes the correction and lowers the flag.
  EXPECT_TRUE(mServo->DeltaChanged());
  Write("bone_pelvis.pos", {0, 0, 1});
  mServo->Poll();
  EXPECT_FALSE(mServo->DeltaChanged());
  // The pelvis hangs directly below the character, so an unchanged world position together with a
  // local position of (0, 0, 1) means the character's own transform has taken over the offset.
  ExpectNear(mPelvis->WorldXfm().v, before);
  // Switched back, the pelvis no longer carries the facing: it is where the pose puts it.
  ExpectNear(mPelvis->LocalXfm().v, Vector3(0, 0, 1));
}

TEST_F(ServoTest, RegulationConvergesOverTheStartDelayOrTwoBeatsAtLeast) {
  CharClipSet* set = Make<CharClipSet>("clips");
  CharClipBuilder walk(2);
  walk.Set(Sym("bone_facing.pos"), 0, Vector3(0, 0, 0));
  // Eight units over a clip that ends at beat 8 make one unit a beat, the speed the expected
  // positions below count on. Both clips are built from these samples.
  walk.Set(Sym("bone_facing.pos"), 1, Vector3(8, 0, 0));
  walk.Hold(Sym("bone_facing.rotz"), 0.0f);
  CharClipSamples* clip = Make<CharClipSamples>("walk", set);
  clip->SetEnd(8);
  walk.Build(*clip, CharBones::kCompressionOff);
  CharClipSamples* next = Make<CharClipSamples>("next", set);
  next->SetEnd(8);
  walk.Build(*next, CharBones::kCompressionOff);
  CharDriver* driver = Make<CharDriver>("main.drv");
  driver->SetClips(set);
  driver->SetBones(mServo);
  Waypoint* goal = Make<Waypoint>("goal.wpt");
  goal->SetLocalPos(Vector3(10, 0, 0));
  // Without any allowance the pull aims at the waypoint itself. At the usual radius of 12 a
  // character near 0 would already be inside the circle around x = 10 and would not be pulled.
  goal->SetRadius(0, 0, 0);
  struct {
    float delay, converge;
  } cases[] = {{1.5f, 2}, {6, 4}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "start delay " << c.delay);
    // Each pass moves the character, so the next has to put it back at the origin for the same
    // formula to hold.
    mChar->SetLocalXfm(CharAt(0, 0, 0));
    mServo->Enter();
    driver->Enter();
    mServo->SetRegulate(goal);
    Beat(0);
    // The first pass leaves the clock at 0.5. Setting beat 0 twice leaves no jump back from there
    // for the half beat below to be mixed with.
    Beat(0);
    driver->Play(clip, 0, CharDriver::kNoBeat, 0);
    // The half beat that passes before the driver's Poll uses up the extra 0.5, so exactly c.delay
    // is left when the servo looks at it.
    driver->Play(next, 0, 0, c.delay + 0.5f);
    Beat(0.5f);
    driver->Poll();
    ASSERT_FLOAT_EQ(driver->Before(driver->Last())->Delay(), c.delay);
    mServo->Poll();
    // The walk's own half step, then the gap to where it is predicted c.delay beats on (one
    // unit a beat) closed by a quarter (or an eighth).
    const float k = 0.5f / c.converge;
    // For a delay of 1.5 the prediction is x = 2, the gap 8 and the result 0.5 + 8 * 0.25 = 2.5.
    // For 6 beats it is 6.5, 3.5 and 0.5 + 3.5 * 0.125 = 0.9375.
    EXPECT_NEAR(mChar->LocalXfm().v.x, 0.5f + (10 - (0.5f + c.delay)) * k, 1e-4f);
  }
}

TEST_F(ServoTest, AnOverrideWhoseBeatHasPassedIsDroppedWithoutMoving) {
  CharClipSet* set = Make<CharClipSet>("clips");
  CharClipBuilder b(2);
  b.Set(Sym("bone_facing.pos"), 0, Vector3(0, 0, 0));
  b.Set(Sym("bone_facing.pos"), 1, Vector3(8, 0, 0));
  b.Hold(Sym("bone_facing.rotz"), 0.0f);
  CharClipSamples* clip = Make<CharClipSamples>("walk", set);
  clip->SetEnd(8);
  b.Build(*clip, CharBones::kCompressionOff);
  CharDriver* driver = Make<CharDriver>("main.drv");
  driver->SetClips(set);
  driver->SetBones(mServo);
  Waypoint* goal = Make<Waypoint>("goal.wpt");
  goal->SetRadius(0, 0, 0);
  goal->SetLocalPos(Vector3(10, 0, 0));
  mServo->Enter();
  // The clip starts at its beat 3, so half a beat later it stands at 3.5: past the first
  // override's beat 2 and short of the second one's 6.
  driver->Play(clip, 0, 3, 0);
  Beat(0.5f);
  driver->Poll();
  mServo->RegulateOverride(clip, 2, goal, nullptr);
  mServo->Poll();
  EXPECT_EQ(mServo->OverrideWaypoint(), nullptr);
  ExpectNear(mChar->LocalXfm().v, Vector3(0.5f, 0, 0));  // the walk's own step only
  // One still ahead pulls the character towards the waypoint.
  mServo->RegulateOverride(clip, 6, goal, nullptr);
  Beat(1);
  driver->Poll();
  mServo->Poll();
  EXPECT_EQ(mServo->OverrideWaypoint(), goal);
  // At one unit a beat the walk alone would bring the character to exactly 1.0 by now, so anything
  // more is the waypoint's pull.
  EXPECT_GT(mChar->LocalXfm().v.x, 1.0f) << "pulled on beyond the walk's two steps";
}

class BlendTest : public CharTest {
 protected:
  BlendTest() : mDest({"a.pos", "b.rotz"}) {}
  TestBones mDest;
};

TEST_F(BlendTest, TheBlenderMixesWhatItGatheredIntoItsDestinationAndStartsOver) {
  CharBonesBlender* blender = Make<CharBonesBlender>("blend");
  blender->AddBones(std::vector<CharBones::Bone>{Sym("a.pos"), Sym("c.pos")});
  blender->SetDest(&mDest);
  EXPECT_GE(mDest.FindIndex(Sym("c.pos")), 0) << "the destination took the blender's channels";
  struct {
    // The blend is dest * (1 - weight) + gathered. A quarter of (1, 2, 3) gathers (0.25, 0.5,
    // 0.75) at weight 0.25, and a destination of 4 keeps 3, which gives (3.25, 3.5, 3.75).
    std::vector<float> dest, want;
  } cases[] = {{{0, 0, 0}, {0.25f, 0.5f, 0.75f}}, {{4, 4, 4}, {3.25f, 3.5f, 3.75f}}};
  TestBones source({"a.pos"});
  source.Set("a.pos", {1, 2, 3});
  for (const auto& c : cases) {
    mDest.Set("a.pos", c.dest);
    source.ScaleAdd(*blender, 0.25f);
    blender->Poll();
    ExpectFloats(Channel(mDest, "a.pos"), c.want);
    // Values and weights both go back to zero. Otherwise the second case would still contain the
    // first one's share.
    ExpectFloats(Channel(*blender, "a.pos"), {0, 0, 0});
    for (const CharBones::Bone& b : blender->Bones()) EXPECT_EQ(b.weight, 0) << b.name.Str();
  }
  std::list<Cvn::Object*> reads, writes;
  blender->PollDeps(reads, writes);
  EXPECT_EQ(writes, std::list<Cvn::Object*>{static_cast<Cvn::Object*>(&mDest)});
}

TEST_F(BlendTest, ABlenderSavesItsDestinationByName) {
  CharBonesBlender* blender = Make<CharBonesBlender>("blend");
  CharBonesObject* dest = Make<CharBonesObject>("dest.bones");
  // The cast gives both list elements one type, which the loop needs to deduce the list. The null
  // round checks that having no destination survives saving too.
  for (CharBonesObject* d : {dest, static_cast<CharBonesObject*>(nullptr)}) {
    blender->SetDest(d);
    MemStream s;
    blender->Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    CharBonesBlender* back = Make<CharBonesBlender>("back");
    back->Load(s);
    EXPECT_EQ(back->Dest(), d);
    EXPECT_FALSE(s.Fail());
    delete back;
  }
}

class SetterTest : public CharTest {
 protected:
  SetterTest() {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mSetter = Make<CharWeightSetter>("weight");
  }
  ~SetterTest() override { TheTaskMgr.Terminate(); }
  // The beat accumulates over the whole test, so time never runs backwards between cases and each
  // Poll sees just the beats passed in.
  void Step(float beats) {
    mBeat += beats;
    TheTaskMgr.SetSecondsAndBeat(mBeat * 0.5f, mBeat, false);
    mSetter->Poll();
  }
  CharWeightSetter* mSetter;
  float mBeat = 0;
};

TEST_F(SetterTest, TheWeightMovesTowardsItsTargetAtTheRateNeverOvershooting) {
  struct {
    float from, target, beatsPerWeight, step;
    std::vector<float> want;
  } cases[] = {{1, 0.5f, 0, 0.5f, {0.5f, 0.5f}},
               {0, 1, 2, 0.5f, {0.25f, 0.5f, 0.75f, 1, 1}},
               {0, 1, 2, 0, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.target << " at " << c.beatsPerWeight << " beats a weight");
    mSetter->SetWeight(c.from);
    mSetter->SetBaseWeight(c.target);
    mSetter->SetBeatsPerWeight(c.beatsPerWeight);
    for (float w : c.want) {
      Step(c.step);
      EXPECT_FLOAT_EQ(mSetter->Weight(), w);
    }
  }
}

TEST_F(SetterTest, TheTargetFollowsTheDriversMatchingClipsUnderTheCap) {
  CharClipSet* set = Make<CharClipSet>("clips");
  CharClipSamples* flagged = Make<CharClipSamples>("flagged", set);
  flagged->SetEnd(8);
  flagged->SetFlags(1);
  CharClipSamples* plain = Make<CharClipSamples>("plain", set);
  plain->SetEnd(8);
  plain->SetBlendWidth(2);
  CharDriver* driver = Make<CharDriver>("drv");
  driver->SetClips(set);
  driver->Play(flagged, 0, CharDriver::kNoBeat, 0);
  mSetter->SetDriver(driver);
  mSetter->SetFlags(1);
  Step(0.5f);
  EXPECT_FLOAT_EQ(mSetter->Weight(), 1);
  // Inverted, and then capped.
  mSetter->SetOffsetScale(1, -1);
  Step(0.5f);
  EXPECT_FLOAT_EQ(mSetter->Weight(), 0);
  mSetter->SetOffsetScale(0, 1);
  driver->Play(plain, 0, CharDriver::kNoBeat, 0);
  // Step would poll the setter right after the clock, but the driver has to be polled in between
  // for the new clip's blend to advance.
  TheTaskMgr.SetSecondsAndBeat(0.75f, 1.5f, false);
  driver->Poll();
  mSetter->Poll();
  // Half a beat into a blend 2 beats wide is a quarter of the way, eased to (1 - cos(45 degrees))
  // / 2 = 0.1464466.
  EXPECT_NEAR(mSetter->Weight(), 1 - 0.1464466f, 1e-5f) << "the target falls with the new clip's eased weight";
  CharWeightSetter* cap = Make<CharWeightSetter>("cap");
  cap->SetWeight(0.3f);
  // The other weight acts as an upper limit: the smaller of 0.8535534 and 0.3 is taken.
  mSetter->SetMinWeight(cap);
  mSetter->Poll();
  EXPECT_FLOAT_EQ(mSetter->Weight(), 0.3f);
  // What it reads and what follows it.
  CharWeightable* follower = Make<CharWeightable>("follower");
  follower->SetWeightOwner(mSetter);
  std::list<Cvn::Object*> reads, writes;
  mSetter->PollDeps(reads, writes);
  // The null between the two is part of the expected list, so code that walks these dependencies
  // has to cope with null entries.
  EXPECT_EQ(reads, (std::list<Cvn::Object*>{static_cast<Cvn::Object*>(driver), nullptr, static_cast<Cvn::Object*>(cap)}));
  EXPECT_EQ(writes, std::list<Cvn::Object*>{static_cast<Cvn::Object*>(follower)});
  EXPECT_FLOAT_EQ(follower->EffectiveWeight(), 0.3f);
}
}  // namespace

namespace {
TEST_F(ServoTest, ACharacterPollsItsDriverAndSetterBeforeWhatTheyWrite) {
  // z.drv sorts after both servo and y.ws, and the servo was made first, so neither name order nor
  // creation order would satisfy the checks on the driver.
  CharDriver* driver = Make<CharDriver>("z.drv");
  driver->SetBones(mServo);
  CharBonesBlender* blender = Make<CharBonesBlender>("a.blend");
  blender->AddBones(std::vector<CharBones::Bone>{Sym("bone_pelvis.pos")});
  blender->SetDest(mServo);
  CharWeightSetter* setter = Make<CharWeightSetter>("y.ws");
  setter->SetDriver(driver);
  // The poll list is read only after this call, once the driver, blender and setter are all linked
  // up.
  mChar->SyncObjects();
  std::vector<std::string> order;
  for (const auto& e : mChar->Polls()) order.push_back(e.obj->Name());
  auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_LT(at("z.drv"), at("servo"));
  EXPECT_LT(at("a.blend"), at("servo"));
  EXPECT_LT(at("z.drv"), at("y.ws"));
}
}  // namespace

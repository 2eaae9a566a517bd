// Hand, foot and head IK and the spot-driven IK target, on small bone chains built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LimbTestUtil.h"
#include "character/CharIKFoot.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "character/CharIKMidi.h"
#include "character/CharWeightable.h"
#include "script/DataArray.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
// A straight arm along x from the origin: shoulder, elbow 10 further, hand 10 further.
class HandIKTest : public LimbTest {
 protected:
  HandIKTest() {
    mShoulder = MakeBone("shoulder", Vector3(0, 0, 0));
    mElbow = MakeBone("elbow", Vector3(10, 0, 0), mShoulder);
    mHand = MakeBone("hand", Vector3(10, 0, 0), mElbow);
    mIK = Make<CharIKHand>("hand.ik");
    mIK->SetHand(mHand);
  }
  RndTransformable* Target(const char* name, const Vector3& pos) {
    RndTransformable* t = MakeBone(name, pos);
    mIK->Targets().push_back(t);
    return t;
  }
  RndTransformable* mShoulder;
  RndTransformable* mElbow;
  RndTransformable* mHand;
  CharIKHand* mIK;
};

TEST_F(HandIKTest, TheHandLandsOnEveryReachableTarget) {
  mIK->SetStretch(false);
  RndTransformable* target = Target("target", Vector3());
  target->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 0.7f);
  const Vector3 cases[] = {{10, 10, 0}, {5, 5, 5}, {0, 15, 3}, {12, 0, -8}, {-3, -4, 12}, {19.5f, 0.5f, 0}, {2, 1, 0}};
  for (const Vector3& at : cases) {
    target->DirtyLocalXfm().v = at;
    mIK->Poll();
    SCOPED_TRACE(testing::Message() << at.x << " " << at.y << " " << at.z);
    ExpectNear(mHand->WorldXfm().v, at);
    ExpectRot(mHand->WorldXfm().m, target->WorldXfm().m);
    // The arm itself reaches: the fore-arm is still 10 long.
    EXPECT_NEAR(Distance(mElbow->WorldXfm().v, mHand->WorldXfm().v), 10, 1e-4f);
  }
}

TEST_F(HandIKTest, AnUnreachableTargetStraightensTheArmTowardIt) {
  Target("target", Vector3(30, 40, 0));
  mIK->SetStretch(false);
  mIK->SetOrientation(false);
  mIK->Poll();
  ExpectRot(mElbow->LocalXfm().m, Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)));
  ExpectNear(mHand->WorldXfm().v, Vector3(12, 16, 0));

  // With stretch the hand is put on the destination all the same, off the fore-arm's end.
  mIK->SetStretch(true);
  mIK->Poll();
  ExpectNear(mHand->WorldXfm().v, Vector3(30, 40, 0));
  EXPECT_NEAR(Distance(mElbow->WorldXfm().v, mHand->WorldXfm().v), 40, 1e-3f);
}

TEST_F(HandIKTest, SeveralTargetsBlendByNearnessAndFarOnesFadeTheReachOut) {
  mIK->SetOrientation(false);
  mIK->SetMoveElbow(false);
  RndTransformable* a = MakeBone("a.parent", Vector3(0, 10, 0));
  RndTransformable* b = MakeBone("b.parent", Vector3(0, -10, 0));
  RndTransformable* ta = MakeBone("a", Vector3(), a);
  RndTransformable* tb = MakeBone("b", Vector3(), b);
  mIK->Targets().push_back(ta);
  mIK->Targets().push_back(tb);
  struct Case {
    float distance;
    Vector3 want;
  };
  // 12 units away each weighs 1: equal shares at full weight. 24 away each weighs 0.25: the
  // shares are still equal, but the sum of 0.5 halves the reach from the hand at (20, 0, 0).
  const Case cases[] = {{12, {0, 6, 0}}, {24, {10, 3, 0}}};
  for (const Case& c : cases) {
    mHand->SetLocalPos(Vector3(10, 0, 0));
    ta->SetLocalPos(Vector3(0, c.distance, 0));
    tb->SetLocalPos(Vector3(c.distance, 0, 0));
    // a at (0, 10 + d, 0), b at (d, -10, 0): the midpoint is (d/2, d/2, 0).
    mIK->Poll();
    SCOPED_TRACE(c.distance);
    const Vector3 mid(c.distance / 2, c.distance / 2, 0);
    ExpectNear(mIK->Destination(), c.distance == 12 ? mid : Vector3(20, 0, 0) + (mid - Vector3(20, 0, 0)) * 0.5f);
  }
}

TEST_F(HandIKTest, AFingerLandsOnTheTargetInsteadOfTheHand) {
  RndTransformable* finger = MakeBone("finger", Vector3(2, 1, 0), mHand);
  mIK->SetFinger(finger);
  mIK->SetStretch(false);
  RndTransformable* target = Target("target", Vector3(8, 9, 2));
  target->DirtyLocalXfm().m = AxisRot(Vector3(0, 1, 0), 0.4f);
  mIK->Poll();
  ExpectNear(finger->WorldXfm().v, Vector3(8, 9, 2));
  ExpectRot(finger->WorldXfm().m, target->WorldXfm().m);
}

TEST_F(HandIKTest, HalfTheWeightTurnsTheHandHalfWay) {
  mIK->SetMoveElbow(false);
  RndTransformable* target = Target("target", Vector3(20, 4, 0));
  target->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 1.0f);
  mIK->SetWeight(0.5f);
  mIK->Poll();
  ExpectNear(mHand->WorldXfm().v, Vector3(20, 2, 0));
  ExpectRot(mHand->WorldXfm().m, AxisRot(Vector3(0, 0, 1), 0.5f));
}

TEST_F(HandIKTest, AtWeightZeroOnlyAlwaysIKElbowSolvesAndTheHandIsNotSet) {
  Target("target", Vector3(5, 5, 0));
  mElbow->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 0.5f);
  const Cvn::Matrix3 bent = mElbow->LocalXfm().m;
  mIK->SetWeight(0);
  mIK->Poll();
  ExpectRot(mElbow->LocalXfm().m, bent);

  // Re-solved toward where the hand already is: the same distance, so the same bend.
  const Vector3 before = mHand->WorldXfm().v;
  mIK->SetAlwaysIKElbow(true);
  mIK->Poll();
  ExpectNear(mHand->WorldXfm().v, before);
  EXPECT_NEAR(std::fabs(GetZAngle(mElbow->LocalXfm().m)), 0.5f, 1e-4f);
}

TEST_F(HandIKTest, TheWristKeepsWithinItsBendAndTheFingerStaysPut) {
  RndTransformable* finger = MakeBone("finger", Vector3(3, 0, 0), mHand);
  mIK->SetFinger(finger);
  mIK->SetStretch(false);
  RndTransformable* target = Target("target", Vector3(12, 6, 0));
  // The target's z axis tipped far over toward the arm.
  target->DirtyLocalXfm().m = AxisRot(Vector3(0, 1, 0), 1.2f);
  auto bend = [&] {
    Vector3 e, z;
    Normalize(mElbow->WorldXfm().m.x, e);
    Normalize(mHand->WorldXfm().m.z, z);
    return std::fabs(std::acos(Dot(e, z)) - kHalfPi);
  };
  mIK->Poll();
  const float free = bend();
  ASSERT_GT(free, 0.5f);
  mIK->SetConstrainWrist(true, 0.3f);
  mIK->Poll();
  EXPECT_LT(bend(), free - 0.2f);
  ExpectNear(finger->WorldXfm().v, Vector3(12, 6, 0), 1e-3f);
  const Transform& hand = mHand->WorldXfm();
  ExpectNear(hand.m.z, Cross(hand.m.x, hand.m.y));

  // Two frames with nothing read between them, the next one's animation posing only the
  // shoulder: the arm follows it and solves again.
  Transform rest;
  rest.Reset();
  mIK->Poll();
  mShoulder->SetLocalXfm(rest);
  target->DirtyLocalXfm().v.Set(3, 12, -5);
  mIK->Poll();
  ExpectNear(finger->WorldXfm().v, Vector3(3, 12, -5), 1e-3f);
}

TEST_F(HandIKTest, BonesOfNoLengthAndLongTargetListsGiveANoticeNotABadPose) {
  Target("target", Vector3(5, 5, 0));
  mHand->SetLocalPos(Vector3());
  const Transform before = mHand->WorldXfm();
  {
    NoticeCatcher notices;
    mIK->SetHand(mHand);
    mIK->Poll();
    mIK->Poll();
    EXPECT_EQ(notices.CountOf("no length"), 1);
  }
  EXPECT_EQ(mHand->WorldXfm(), before);
  ExpectRot(mElbow->LocalXfm().m, Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)));

  // Sixteen targets 12 away at (10, 10, 0); four more right on their parents would outweigh
  // them all if they took part.
  mHand->SetLocalPos(Vector3(10, 0, 0));
  mIK->SetHand(mHand);
  mIK->Targets().clear();
  mIK->SetOrientation(false);
  RndTransformable* near = MakeBone("near", Vector3(10, -2, 0));
  RndTransformable* far = MakeBone("far", Vector3(-15, 0, 0));
  std::vector<RndTransformable*> made;
  for (int i = 0; i < 20; i++) {
    RndTransformable* t = MakeBone(MakeString("t%d", i), i < 16 ? Vector3(0, 12, 0) : Vector3(), i < 16 ? near : far);
    mIK->Targets().push_back(t);
  }
  NoticeCatcher notices;
  mIK->Poll();
  mIK->Poll();
  EXPECT_EQ(notices.CountOf("only the first 16"), 1);
  ExpectNear(mHand->WorldXfm().v, Vector3(10, 10, 0));
}

TEST_F(HandIKTest, PollDepsNameTheArm) {
  RndTransformable* finger = MakeBone("finger", Vector3(1, 0, 0), mHand);
  mIK->SetFinger(finger);
  RndTransformable* t = Target("target", Vector3(1, 1, 1));
  std::list<Cvn::Object*> reads, writes;
  mIK->PollDeps(reads, writes);
  EXPECT_EQ(reads, (std::list<Cvn::Object*>{mHand, finger, t, mElbow, mShoulder}));
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{mHand, finger, mElbow, mShoulder}));
  EXPECT_EQ(Send(mIK, {S("measure_lengths")}).Int(), 0);
}

// A leg along x: hip at x0, knee 10 on, foot 10 on, toe 1 on; the plant channel is the data
// transform's z.
class FootIKTest : public LimbTest {
 protected:
  FootIKTest() {
    mHip = MakeBone("hip", Vector3());
    mKnee = MakeBone("knee", Vector3(10, 0, 0), mHip);
    mFootBone = MakeBone("foot", Vector3(10, 0, 0), mKnee);
    mToe = MakeBone("toe", Vector3(1, 0, 0), mFootBone);
    mData = MakeBone("plant.data", Vector3());
    mFoot = Make<CharIKFoot>("foot.ik");
    mFoot->SetHand(mFootBone);
    mFoot->SetFinger(mToe);
    mFoot->SetData(mData, 2);
    mFoot->Enter();
    mChar->SetTeleported(false);
  }
  // The animation's pose for the frame, then the foot's poll.
  void Frame(float x0, bool planted) {
    Transform t;
    t.Reset();
    t.v.Set(x0, 0, 0);
    mHip->SetLocalXfm(t);
    t.v.Set(10, 0, 0);
    mKnee->SetLocalXfm(t);
    mData->SetLocalPos(Vector3(0, 0, planted ? 1.0f : 0.0f));
    mFoot->Poll();
  }
  Vector3 Plant() { return mFoot->PlantTarget()->WorldXfm().v; }

  RndTransformable* mHip;
  RndTransformable* mKnee;
  RndTransformable* mFootBone;
  RndTransformable* mToe;
  RndTransformable* mData;
  CharIKFoot* mFoot;
};

TEST_F(FootIKTest, APlantedFootSlidesAtMostHalfAUnit) {
  Frame(0, true);
  EXPECT_EQ(mFoot->PlantState(), CharIKFoot::kPlanted);
  ExpectNear(mFoot->PlantPos(), Vector3(21, 0, 0));
  for (float x0 : {0.2f, 2.0f, -3.0f}) {
    Frame(x0, true);
    const float slide = std::min(std::fabs(x0), 0.5f);
    ExpectNear(Plant(), Vector3(21 + (x0 < 0 ? -slide : slide), 0, 0));
    // The leg puts the toe on the plant target.
    ExpectNear(mToe->WorldXfm().v, Plant(), 1e-3f);
  }
  EXPECT_TRUE(mFoot->Targets().empty());
}

TEST_F(FootIKTest, AReleasedFootCatchesUpWithinItsSpeedAndAccelerationLimits) {
  Frame(0, true);
  Frame(0, true);
  EXPECT_EQ(mFoot->Speed(), 0);
  Frame(10, false);
  EXPECT_EQ(mFoot->PlantState(), CharIKFoot::kReleasing);
  EXPECT_NEAR(Plant().x - 21, 800.0f / 60 / 60, 1e-4f);

  float last = Plant().x, speed = mFoot->Speed();
  int frames = 0;
  while (mFoot->PlantState() == CharIKFoot::kReleasing && frames < 600) {
    Frame(10, false);
    const float v = (Plant().x - last) * 60;
    EXPECT_LE(v, 100 + 1e-2f);
    EXPECT_LE((v - speed) * 60, 800 + 1);
    last = Plant().x;
    speed = v;
    frames++;
  }
  EXPECT_EQ(mFoot->PlantState(), CharIKFoot::kFree);
  ExpectNear(Plant(), Vector3(31, 0, 0));
  EXPECT_GT(frames, 5);
}

TEST_F(FootIKTest, ATeleportOrEnterFreesThePlant) {
  Frame(0, true);
  mChar->SetTeleported(true);
  Frame(5, true);
  // Planted again where the foot now is.
  ExpectNear(mFoot->PlantPos(), Vector3(26, 0, 0));
  mChar->SetTeleported(false);
  mFoot->Enter();
  EXPECT_EQ(mFoot->PlantState(), CharIKFoot::kFree);
  EXPECT_EQ(mFoot->Speed(), 0);

  NoticeCatcher notices;
  mFoot->SetData(mData, 3);
  const Vector3 before = Plant();
  Frame(9, true);
  Frame(9, true);
  EXPECT_EQ(notices.CountOf("data_index 3"), 1);
  ExpectNear(Plant(), before);
}

// A spine 10 above its base, a neck 5 above it and the head 5 above that.
class HeadIKTest : public LimbTest {
 protected:
  HeadIKTest() {
    mBase = MakeBone("base", Vector3());
    mSpine = MakeBone("spine", Vector3(0, 0, 10), mBase);
    mNeck = MakeBone("neck", Vector3(0, 0, 5), mSpine);
    mHead = MakeBone("head", Vector3(0, 0, 5), mNeck);
    mTarget = MakeBone("target", Vector3());
    mIK = Make<CharIKHead>("head.ik");
    mIK->SetBones(mHead, mSpine);
    mIK->SetTarget(mTarget);
  }
  RndTransformable* mBase;
  RndTransformable* mSpine;
  RndTransformable* mNeck;
  RndTransformable* mHead;
  RndTransformable* mTarget;
  CharIKHead* mIK;
};

TEST_F(HeadIKTest, TheChainSharesTheReachByDistance) {
  ASSERT_EQ(mIK->Points().size(), 3u);
  EXPECT_EQ(mIK->TotalLength(), 20);
  EXPECT_EQ(mIK->Points()[0].fraction, 1);
  EXPECT_EQ(mIK->Points()[1].fraction, 0.75f);
  EXPECT_EQ(mIK->Points()[2].fraction, 0.5f);
}

TEST_F(HeadIKTest, AFarTargetIsPulledInToTheChainsLength) {
  RndTransformable* offset = MakeBone("offset", Vector3(1, 1, 1));
  mIK->SetOffset(offset, Vector3(1, 0.5f, 0));
  mTarget->SetLocalPos(Vector3(100, 0, 20));
  mIK->Poll();
  EXPECT_NEAR(Length(mHead->WorldXfm().v), 20, 1e-4f);
  // The head moved from (0, 0, 20) to (20, 0, 20) × 20 / |(100, 0, 20)|; the offset went with it,
  // scaled per axis.
  const Vector3 d = Vector3(100, 0, 20) * (20 / Length(Vector3(100, 0, 20))) - Vector3(0, 0, 20);
  ExpectNear(offset->WorldXfm().v, Vector3(1 + d.x, 1, 1));
}

// Under a parent that scales the character (made in inches, standing in metres), the chain keeps
// its bones' lengths as the world sees them: the pose is the unscaled one, scaled.
TEST_F(HeadIKTest, UnderAScaledParentThePoseIsTheSameScaled) {
  RndTransformable* const chain[3] = {mSpine, mNeck, mHead};
  auto solve = [&](const Vector3& target, Vector3* out) {
    for (RndTransformable* b : chain) {
      Transform t;
      t.Reset();
      t.v = Vector3(0, 0, b == mSpine ? 10.0f : 5.0f);
      b->SetLocalXfm(t);
    }
    mTarget->SetLocalPos(target);
    mIK->Poll();
    for (int i = 0; i < 3; i++) out[i] = chain[i]->WorldXfm().v;
  };
  Vector3 plain[3], scaled[3];
  solve(Vector3(4, 0, 16), plain);
  RndTransformable* space = MakeBone("space", Vector3());
  space->DirtyLocalXfm().m.Set(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
  mBase->SetTransParent(space, false);
  solve(Vector3(0.4f, 0, 1.6f), scaled);
  for (int i = 0; i < 3; i++) ExpectNear(scaled[i] * 10.0f, plain[i], 1e-3f);
  ExpectNear(mHead->WorldXfm().v, Vector3(0.4f, 0, 1.6f));
}

TEST_F(HeadIKTest, HalfTheWeightGoesHalfWayAndTheHeadBlendsItsRotation) {
  mTarget->SetLocalPos(Vector3(4, 0, 16));
  mIK->SetWeight(0.5f);
  mIK->SetHeadMat(1);
  mHead->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 0.3f);
  const Cvn::Matrix3 animated = mHead->WorldXfm().m;
  mIK->Poll();
  ExpectNear(mHead->WorldXfm().v, Vector3(2, 0, 18));
  ExpectRot(mHead->WorldXfm().m, animated);
}

TEST_F(HeadIKTest, TheHeadsMotionDragsTheTargetByAtMostTheRadius) {
  mTarget->SetLocalPos(Vector3(0, 3, 15));
  mIK->SetHeadMat(1);
  mIK->Poll();  // teleported: the lagged head starts on the head
  mChar->SetTeleported(false);
  // The head's animation moves it 2 units along x.
  mBase->SetLocalPos(Vector3(2, 0, 0));
  mIK->Poll();
  // Lead 1 (half of 2); the target moves 0.75 of it along x.
  ExpectNear(mHead->WorldXfm().v, Vector3(0.75f, 3, 15));
}

TEST_F(HeadIKTest, ChainsWithoutLengthOrAncestryMoveNothing) {
  mTarget->SetLocalPos(Vector3(5, 5, 5));
  for (RndTransformable* t : {mSpine, mNeck, mHead}) t->SetLocalPos(Vector3());
  {
    NoticeCatcher notices;
    mIK->SetBones(mHead, mSpine);
    mIK->Poll();
    EXPECT_EQ(notices.CountOf("no length"), 1);
  }
  EXPECT_TRUE(mIK->Points().empty());
  ExpectNear(mHead->WorldXfm().v, Vector3());

  mHead->SetLocalPos(Vector3(0, 0, 5));
  RndTransformable* other = MakeBone("other", Vector3(0, 0, 1));
  mIK->SetBones(mHead, other);
  mIK->Poll();
  EXPECT_TRUE(mIK->Points().empty());
  ExpectNear(mHead->WorldXfm().v, Vector3(0, 0, 5));
  std::list<Cvn::Object*> reads, writes;
  mIK->PollDeps(reads, writes);
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{nullptr}));
}

TEST_F(HeadIKTest, ABoneAtItsParentsOriginDoesNotTurnTheChain) {
  mHead->SetLocalPos(Vector3());
  mIK->SetBones(mHead, mSpine);
  mTarget->SetLocalPos(Vector3(3, 0, 14));
  mIK->Poll();
  ExpectNear(mHead->WorldXfm().v, Vector3(3, 0, 14));
  // The neck, which has no child to point at, keeps its heading rather than a half turn.
  EXPECT_GT(Dot(mNeck->WorldXfm().m.x, Vector3(1, 0, 0)), 0.9f);
}

TEST_F(HeadIKTest, ABoneDeletedFromTheChainRebuildsIt) {
  mIK->Poll();
  delete mNeck;
  mTarget->SetLocalPos(Vector3(0, 0, 100));
  mIK->Poll();
  EXPECT_TRUE(mIK->Points().empty()) << "the head has no parent now: the spine is no ancestor";
}

class MidiIKTest : public LimbTest {
 protected:
  MidiIKTest() {
    mBone = MakeBone("ik.target", Vector3(0, 0, 0));
    mA = MakeBone("spot_a", Vector3(0, 0, 0));
    mB = MakeBone("spot_b", Vector3(8, 0, 0));
    mB->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 1);
    mWeighted = Make<CharWeightable>("arm.weight");
    mMidi = Make<CharIKMidi>("ik.midi");
    mMidi->SetBone(mBone);
    mMidi->SetAnimBlend(mWeighted, 1);
  }
  void NewSpot(const char* name, float beats) { Send(mMidi, {S("new_spot"), S(name), DataNode(beats)}); }
  void Beats(float b) {
    SetFrame(1.0f / 60, b);
    mMidi->Poll();
  }
  RndTransformable* mBone;
  RndTransformable* mA;
  RndTransformable* mB;
  CharWeightable* mWeighted;
  CharIKMidi* mMidi;
};

TEST_F(MidiIKTest, AFourBeatChangeEasesAcrossAndPulsesTheWeight) {
  NewSpot("spot_a", 0);
  Beats(0.01f);
  EXPECT_EQ(mMidi->CurSpot(), mA);
  ExpectNear(mBone->WorldXfm().v, Vector3());

  NewSpot("spot_b", 4);
  const float step = 1.0f / 32;
  float peak = 0;
  for (int i = 0; i < 64; i++) {
    Beats(step);
    peak = std::max(peak, mWeighted->Weight());
    if (i == 63) {
      // Two beats in: the ease is at one half, the bone midway.
      ExpectNear(mBone->WorldXfm().v, Vector3(4, 0, 0));
      EXPECT_NEAR(mWeighted->Weight(), 0.5f, step / 2 + 1e-4f);
    }
  }
  for (int i = 0; i < 64; i++) Beats(step);
  EXPECT_NEAR(peak, 0.5f, step / 4 + 1e-4f);
  EXPECT_NEAR(mWeighted->Weight(), 0, 1e-5f);
  ExpectNear(mBone->WorldXfm().v, Vector3(8, 0, 0));
  ExpectRot(mBone->WorldXfm().m, mB->WorldXfm().m);

  // Locked to the spot: it carries the bone when it moves.
  mB->SetLocalPos(Vector3(8, 3, 0));
  Beats(0.1f);
  ExpectNear(mBone->WorldXfm().v, Vector3(8, 3, 0));
}

TEST_F(MidiIKTest, ShortAndRepeatedChangesAndAPausedSong) {
  NewSpot("spot_a", 0);
  Beats(0.01f);
  NewSpot("spot_b", 4);
  EXPECT_EQ(mMidi->AnimBlendRate(), 0.25f);
  NewSpot("spot_a", 0.15f);
  EXPECT_FLOAT_EQ(mMidi->Rate(), 1 / 0.15f);
  EXPECT_EQ(mMidi->AnimBlendRate(), 0.25f) << "a short change keeps the rate it had";
  NewSpot("spot_b", 0);
  EXPECT_FLOAT_EQ(mMidi->Rate(), 10);

  Beats(0.05f);
  const float progress = mMidi->Progress();
  EXPECT_FLOAT_EQ(progress, 0.5f);
  NewSpot("spot_b", 3);
  EXPECT_EQ(mMidi->Progress(), progress) << "the spot already asked for";
  Beats(0);
  EXPECT_EQ(mMidi->Progress(), progress);

  // A name of nothing, or of no transform, asks for no spot: the bone is let go.
  NewSpot("nowhere", 1);
  Beats(0.1f);
  EXPECT_EQ(mMidi->CurSpot(), nullptr);
  const Vector3 held = mBone->WorldXfm().v;
  mB->SetLocalPos(Vector3(50, 0, 0));
  Beats(0.1f);
  ExpectNear(mBone->WorldXfm().v, held);
}
}  // namespace

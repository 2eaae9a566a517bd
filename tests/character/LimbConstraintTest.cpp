// Rods, scale IK, twist shares, mirroring, transform copies, position constraints and guitar
// strings, on small bone sets built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LimbTestUtil.h"
#include "character/CharForeTwist.h"
#include "character/CharGuitarString.h"
#include "character/CharIKRod.h"
#include "character/CharIKScale.h"
#include "character/CharMirror.h"
#include "character/CharNeckTwist.h"
#include "character/CharPosConstraint.h"
#include "character/CharServoBone.h"
#include "character/CharTransCopy.h"
#include "character/CharUpperTwist.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Places a few bones, polls one limb-fitting object at a time and compares the local or world
// transforms it writes with expected values. Set and its relatives name the bones to read and
// write, and Poll does the work. Some objects also need a measurement first: the rod captures the
// transform it holds, the scale IK takes a height before and after the resize, and the fore-arm
// twist measures a length share. Several tests end with a set-up that cannot work and expect one
// notice over repeated polls and bones left where they were.
class LimbConstraintTest : public LimbTest {};

TEST_F(LimbConstraintTest, TheRodFrameLiesAlongTheEndsAndCarriesTheHeldTransform) {
  RndTransformable* left = MakeBone("left", Vector3(0, 0, 0));
  RndTransformable* right = MakeBone("right", Vector3(10, 0, 0));
  RndTransformable* side = MakeBone("side", Vector3());
  side->DirtyLocalXfm().m = AxisRot(Vector3(1, 0, 0), -kHalfPi);  // its z axis along +y
  RndTransformable* dest = MakeBone("dest", Vector3(5, 2, 1));
  CharIKRod* rod = Make<CharIKRod>("rod");
  rod->SetSideAxis(side);
  // The first field is the share of the way from the left end to the right: 0.5 of a rod 10 long
  // puts the origin at x = 5, and 1 puts it at the right end.
  struct Case {
    float at;
    bool vertical;
    Vector3 origin, x;
  };
  const Case cases[] = {{0.5f, false, {5, 0, 0}, {1, 0, 0}}, {1, false, {10, 0, 0}, {1, 0, 0}},
                        {0, true, {0, 0, 0}, {0, 0, -1}}};
  for (const Case& c : cases) {
    rod->Set(left, right, dest, c.at);
    // A vertical rod takes its x axis straight down whatever the direction of the ends, while its
    // origin still comes from them.
    rod->SetVertical(c.vertical);
    Transform frame;
    ASSERT_TRUE(rod->ComputeRod(frame));
    SCOPED_TRACE(c.at);
    ExpectNear(frame.v, c.origin);
    ExpectNear(frame.m.x, c.x);
    // The frame has to be square and right-handed, since the held transform is carried through it
    // and would otherwise be skewed or mirrored.
    EXPECT_NEAR(Dot(frame.m.x, frame.m.y), 0, 1e-5f);
    ExpectNear(frame.m.z, Cross(frame.m.x, frame.m.y));
  }

  // Captured where it is, the held transform stays put; then it follows the ends.
  rod->SetVertical(false);
  // Setting the share by property also captures the held transform relative to the rod, so the
  // first poll must give back the same place and rotation.
  rod->SetProperty(Symbol("dest_pos"), DataNode(0.5f));
  const Transform before = dest->WorldXfm();
  rod->Poll();
  ExpectNear(dest->WorldXfm().v, before.v);
  ExpectRot(dest->WorldXfm().m, before.m);
  // The held offset from the rod's middle was (0, 2, 1). The quarter turn about y takes z onto x,
  // making it (1, 2, 0), and added to the new middle (0, 0, 5) this gives (1, 2, 5).
  left->SetLocalPos(Vector3(0, 0, 10));
  right->SetLocalPos(Vector3(0, 0, 0));
  left->DirtyLocalXfm().m = AxisRot(Vector3(0, 1, 0), kHalfPi);  // x along -z
  right->DirtyLocalXfm().m = AxisRot(Vector3(0, 1, 0), kHalfPi);
  rod->Poll();
  // The rod turned a quarter about y and its middle moved to (0, 0, 5).
  ExpectNear(dest->WorldXfm().v, Vector3(1, 2, 5));

  // Without an end nothing is captured or moved.
  rod->Set(left, nullptr, dest, 0.5f);
  // A recognisable value in the output shows that a failed computation leaves the caller's frame
  // unwritten.
  Transform untouched;
  untouched.Reset();
  untouched.v.Set(7, 7, 7);
  Transform frame = untouched;
  EXPECT_FALSE(rod->ComputeRod(frame));
  EXPECT_EQ(frame, untouched);

  // Ends at one place and no side axis give the frame no direction: a notice, nothing held.
  RndTransformable* a = MakeBone("same.a", Vector3(2, 2, 2));
  RndTransformable* b = MakeBone("same.b", Vector3(2, 2, 2));
  // Starts turned and away from the ends, so a change of either position or rotation would show.
  RndTransformable* d = MakeTurned("same.dest", Vector3(0, 0, 1), Vector3(0, 0, 1), 0.5f);
  CharIKRod* same = Make<CharIKRod>("same.rod");
  NoticeCatcher notices;
  same->Set(a, b, d, 0.5f);
  same->Poll();
  same->Poll();
  EXPECT_EQ(notices.CountOf("no direction"), 1);
  ExpectNear(d->WorldXfm().v, Vector3(0, 0, 1));
  ExpectRot(d->WorldXfm().m, AxisRot(Vector3(0, 0, 1), 0.5f));
}

// The scale is the height after the resize over the height before, 44 / 40 = 1.1. Capturing has to
// go in that order, with the resize in between.
TEST_F(LimbConstraintTest, ScaleIKFitsTheHeightToTheResizedBody) {
  RndTransformable* parent = MakeBone("pelvis.parent", Vector3(3, 0, 0));
  RndTransformable* dest = MakeBone("pelvis", Vector3(1, 2, 40), parent);
  RndTransformable* follow = MakeBone("follow", Vector3(0, 0, 5));
  CharIKScale* ik = Make<CharIKScale>("scale.ik");
  ik->SetDest(dest);
  ik->SecondaryTargets().push_back(follow);
  Send(ik, {S("capture_before")});
  dest->SetLocalPos(Vector3(1, 2, 44));
  Send(ik, {S("capture_after")});
  EXPECT_FLOAT_EQ(ik->Scale(), 1.1f);

  // The heights follow from 30 × 1.1 = 33. At half weight the pelvis rises by 1.5 to 31.5 and the
  // follower by the other 1.5, from 5 to 6.5. The automatic weight is (30 - 20) / (40 - 20) = 0.5.
  struct Case {
    float weight;
    bool autoWeight;
    float z, followZ;
  };
  // At weight 1 the height is fully scaled and the follower keeps its place; at 0.5 it gets the
  // held-back 1.5. The automatic weight of a height of 30 between 20 and 40 is 0.5 whatever the
  // weightable says.
  const Case cases[] = {{1, false, 33, 5}, {0.5f, false, 31.5f, 6.5f}, {0, true, 31.5f, 6.5f}};
  for (const Case& c : cases) {
    // Both bones go back to their animated places before each case, so no case builds on the
    // result of the last.
    dest->SetLocalPos(Vector3(1, 2, 30));
    follow->SetLocalPos(Vector3(0, 0, 5));
    ik->SetWeight(c.weight);
    ik->SetAutoWeight(c.autoWeight, 20, 40);
    ik->Poll();
    SCOPED_TRACE(c.weight);
    // The parent at x = 3 adds to the local x of 1; only the height is scaled.
    ExpectNear(dest->WorldXfm().v, Vector3(4, 2, c.z));
    EXPECT_EQ(dest->LocalXfm().v.z, 30) << "the local height is left as animated";
    ExpectNear(follow->WorldXfm().v, Vector3(0, 0, c.followZ));
  }

  // A height of nothing before the resize makes no ratio.
  CharIKScale* flat = Make<CharIKScale>("flat.ik");
  flat->SetDest(dest);
  dest->SetLocalPos(Vector3(1, 2, 0));
  // Captures a height of 0, by which the second capture would have to divide. The scale must stay
  // at 1 so that polling leaves heights unchanged.
  flat->CaptureBefore();
  dest->SetLocalPos(Vector3(1, 2, 44));
  NoticeCatcher notices;
  flat->CaptureAfter();
  EXPECT_EQ(notices.CountOf("was 0"), 1);
  EXPECT_EQ(flat->Scale(), 1);
}

// The twist of a bone's local rotation about its own x axis.
float LocalTwist(RndTransformable* t) { return LimbTwist(t->LocalXfm().m); }

TEST_F(LimbConstraintTest, TheForeArmTwistBonesTakeAThirdEach) {
  RndTransformable* upper = MakeBone("upper", Vector3());
  RndTransformable* fore = MakeBone("fore", Vector3(10, 0, 0), upper);
  fore->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 0.4f);
  RndTransformable* hand = MakeBone("hand", Vector3(12, 0, 0), fore);
  RndTransformable* inner = MakeBone("twist1", Vector3(10, 0, 0), upper);
  // The poll is told only of the hand and this outer bone. The inner twist bone is reached as its
  // parent, so the two must stay chained this way.
  RndTransformable* twist2 = MakeBone("twist2", Vector3(3, 0, 0), inner);
  CharForeTwist* t = Make<CharForeTwist>("fore.twist");
  struct Case {
    // The hand's twist is in radians and the offset in degrees; the two are added before the share
    // is taken.
    float handTwist, offset;
  };
  const Case cases[] = {{kHalfPi, 0}, {0, 90}, {-1, 30}};
  for (const Case& c : cases) {
    hand->DirtyLocalXfm().m = AxisRot(Vector3(1, 0, 0), c.handTwist);
    t->Set(hand, twist2, c.offset, 0);
    t->Poll();
    SCOPED_TRACE(c.handTwist);
    // With a twist of -1 and an offset of 30 degrees the sum is -1 + 0.5236 = -0.4764, and each
    // bone turns by a third, about -0.159.
    const float want = 0.333333f * (c.handTwist + c.offset * kDegToRad);
    ExpectRot(twist2->LocalXfm().m, AxisRot(Vector3(1, 0, 0), want));
    Cvn::Matrix3 innerWant;
    // The twist is applied first and the fore-arm's rotation after it, so the inner bone turns
    // about its own length and still lies along the fore-arm. The outer bone, its child, adds a
    // second third on top.
    Multiply(AxisRot(Vector3(1, 0, 0), want), fore->LocalXfm().m, innerWant);
    ExpectRot(inner->LocalXfm().m, innerWant);
    EXPECT_EQ(twist2->LocalXfm().v.x, 3) << "no share of the length: not placed";
  }

  // Placed along the fore-arm at its share, kept when the fore-arm is lengthened.
  t->Set(hand, twist2, 0, 0.5f);
  t->Poll();
  EXPECT_EQ(twist2->LocalXfm().v.x, 6);
  hand->SetLocalPos(Vector3(16, 0, 0));
  twist2->SetLocalPos(Vector3(4, 0, 0));
  // Measured after both bones are moved: 4 / 16 = 0.25. The next poll uses that share and finds
  // the bone already in place.
  Send(t, {S("measure_length_scale")});
  EXPECT_EQ(t->LengthScale(), 0.25f);
  t->Poll();
  EXPECT_EQ(twist2->LocalXfm().v.x, 4);
}

TEST_F(LimbConstraintTest, TheUpperArmAndNeckTwistsShareTheirTwist) {
  const float a = 0.9f;
  RndTransformable* shoulder = MakeBone("shoulder", Vector3());
  RndTransformable* arm = MakeBone("upper_arm", Vector3(), shoulder);
  Cvn::Matrix3 armRot;
  // Twist about x first, then a swing about z. The arm has both, so the test can tell whether only
  // the twist is shared out.
  Multiply(AxisRot(Vector3(1, 0, 0), a), AxisRot(Vector3(0, 0, 1), 0.5f), armRot);
  arm->DirtyLocalXfm().m = armRot;
  RndTransformable* twist1 = MakeBone("twist1", Vector3(), shoulder);
  // Being a child of twist1, this bone adds its turn to its parent's: about 0.3 each, 0.6 of the
  // arm's 0.9 in all.
  RndTransformable* twist2 = MakeBone("twist2", Vector3(), twist1);
  CharUpperTwist* upper = Make<CharUpperTwist>("upper.twist");
  upper->Set(arm, twist1, twist2);
  upper->Poll();
  EXPECT_NEAR(LocalTwist(twist1), a - 0.666f * a, 1e-4f);
  EXPECT_NEAR(LocalTwist(twist2), 0.333f * a, 1e-4f);

  // Not chained: twist2 takes half and twist1 keeps only the arm's swing.
  twist2->SetTransParent(shoulder, false);
  // The poll goes by the present parent, so moving twist2 under the shoulder changes the shares:
  // it takes 0.45 by itself, with nothing inherited from twist1.
  upper->Poll();
  EXPECT_NEAR(LocalTwist(twist2), 0.5f * a, 1e-4f);
  EXPECT_NEAR(LocalTwist(twist1), 0, 1e-4f);
  // The x axis still follows the arm, which shows that the swing was kept when the twist was taken
  // out.
  ExpectNear(twist1->LocalXfm().m.x, arm->LocalXfm().m.x);

  // The neck: half the head's twist relative to the twist bone's parent, wrapped.
  RndTransformable* chest = MakeBone("chest", Vector3());
  RndTransformable* neck = MakeBone("neck", Vector3(0, 0, 4), chest);
  neck->DirtyLocalXfm().m = AxisRot(Vector3(1, 0, 0), 0.25f);
  // Neck and head together turn 0.25 + 0.5 = 0.75 relative to the chest, and half of that is
  // 0.375.
  RndTransformable* head = MakeTurned("head", Vector3(0, 0, 4), Vector3(1, 0, 0), 0.5f, neck);
  RndTransformable* neckTwist = MakeBone("neck_twist", Vector3(), chest);
  CharNeckTwist* nt = Make<CharNeckTwist>("neck.twist");
  nt->Set(head, neckTwist);
  nt->Poll();
  ExpectRot(neckTwist->LocalXfm().m, AxisRot(Vector3(1, 0, 0), 0.375f));
  // The sum of 3.25 passes half a turn and wraps to about -3.033, so the bone turns by about
  // -1.517. Halving without the wrap would give 1.625, the long way round.
  head->DirtyLocalXfm().m = AxisRot(Vector3(1, 0, 0), 3.0f);
  nt->Poll();
  ExpectRot(neckTwist->LocalXfm().m, AxisRot(Vector3(1, 0, 0), 0.5f * (3.25f - kTwoPi)));

  // A twist bone whose parent is no ancestor of the head: a notice, and nothing moves.
  RndTransformable* stray = MakeBone("stray.parent", Vector3());
  neckTwist->SetTransParent(stray, false);
  // Cleared to identity so that anything the poll writes would be seen.
  neckTwist->DirtyLocalXfm().m.Identity();
  NoticeCatcher notices;
  nt->Poll();
  nt->Poll();
  EXPECT_EQ(notices.CountOf("no ancestor"), 1);
  ExpectRot(neckTwist->LocalXfm().m, Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)));
}

// Two servos with the same channels: values on the right side of the source are mirrored onto the
// left side of the other. Which channel is made from which, and how, comes from the mirror's type,
// so nothing is mapped until a type and both servos are set.
class MirrorTest : public LimbTest {
 protected:
  MirrorTest() {
    for (CharServoBone** s : {&mServo, &mSource}) {
      *s = Make<CharServoBone>(s == &mServo ? "servo" : "source");
      (*s)->AddBones(std::vector<CharBones::Bone>{Sym("left.pos"), Sym("left.quat"), Sym("left_flip.quat"),
                                                  Sym("left_zw.quat"), Sym("left.rotz"), Sym("right.pos"),
                                                  Sym("right.quat"), Sym("right.rotz")});
    }
    // Only right-hand channels of the source are given values. What the tests later read on the
    // left can come from nowhere else.
    Write(mSource, "right.pos", {1, 2, 3});
    Write(mSource, "right.quat", {0.1f, 0.2f, 0.3f, 0.9f});
    Write(mSource, "right.rotz", {0.7f});
    mMirror = Make<CharMirror>("mirror");
  }
  static void Write(CharServoBone* s, const char* name, std::vector<float> v) {
    s->WriteChannel(s->FindIndex(Sym(name)), v.data());
  }
  std::vector<float> Read(const char* name, int n) {
    // The buffer holds four floats because a quaternion is the widest channel used here; the
    // unused end is cut off before returning.
    std::vector<float> v(4);
    mServo->ReadChannel(mServo->FindIndex(Sym(name)), v.data());
    v.resize(size_t(n));
    return v;
  }
  CharServoBone* mServo;
  CharServoBone* mSource;
  CharMirror* mMirror;
};

TEST_F(MirrorTest, TheOperationsMirrorEachChannelType) {
  mMirror->SetType(Symbol("mirror"));
  mMirror->SetServo(mServo);
  mMirror->SetMirrorServo(mSource);
  // One mapping for each of the five left channels; the right ones are sources and get none.
  ASSERT_EQ(mMirror->Bones().NumBones(), 5);
  mMirror->Poll();
  struct Case {
    const char* channel;
    std::vector<float> want;
  };
  // From the source (0.1, 0.2, 0.3, 0.9) the plain quaternion comes out in the order z, w, x, y.
  // The flip negates x and y, and the last kind negates z and w instead; these two describe the
  // same rotation, since a quaternion and its negative turn alike. The position changes the sign
  // of x, and the angle is copied.
  const Case cases[] = {{"left.pos", {-1, 2, 3}},
                        {"left.quat", {0.3f, 0.9f, 0.1f, 0.2f}},
                        {"left_flip.quat", {-0.1f, -0.2f, 0.3f, 0.9f}},
                        {"left_zw.quat", {0.1f, 0.2f, -0.3f, -0.9f}},
                        {"left.rotz", {0.7f}}};
  for (const Case& c : cases) {
    std::vector<float> got = Read(c.channel, int(c.want.size()));
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.want[i], 1e-6f) << c.channel << " " << i;
  }
  std::list<Cvn::Object*> reads, writes;
  mMirror->PollDeps(reads, writes);
  // The source servo is not reported as something the poll reads; the servo written to is the sole
  // dependency.
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{static_cast<CharPollable*>(mServo)}));
}

TEST_F(MirrorTest, TheWeightBlendsAndNothingRunsWithoutTypeOrServos) {
  // A value already on the target makes it visible whether a poll wrote anything, and later gives
  // the blend something to start from.
  Write(mServo, "left.pos", {4, 0, 0});
  mMirror->SetServo(mServo);
  mMirror->SetMirrorServo(mSource);
  mMirror->Poll();
  EXPECT_EQ(Read("left.pos", 3), (std::vector<float>{4, 0, 0})) << "no type: no mappings";
  mMirror->SetType(Symbol("mirror"));
  // Taking a servo away drops the mappings at once, and putting it back below builds them again.
  mMirror->SetMirrorServo(nullptr);
  EXPECT_EQ(mMirror->Bones().NumBones(), 0);
  mMirror->SetMirrorServo(mSource);
  mMirror->SetWeight(0.5f);
  mMirror->Poll();
  // Half way from (4, 0, 0) to the mirrored (-1, 2, 3) is (1.5, 1, 1.5).
  std::vector<float> got = Read("left.pos", 3);
  EXPECT_NEAR(got[0], 1.5f, 1e-6f);
  EXPECT_NEAR(got[1], 1, 1e-6f);
  EXPECT_NEAR(got[2], 1.5f, 1e-6f);
}

TEST_F(LimbConstraintTest, TransformCopyAndPositionConstraint) {
  RndTransformable* src = MakeTurned("src", Vector3(1, 2, 3), Vector3(0, 0, 1), 0.3f);
  RndTransformable* dest = MakeBone("dest", Vector3());
  CharTransCopy* copy = Make<CharTransCopy>("copy");
  copy->Set(src, nullptr);
  (void)dest->WorldXfm();
  // Reading the world transform just before cleared the bone's dirty mark, so a mark found after
  // this poll could only come from the poll.
  copy->Poll();
  EXPECT_FALSE(dest->Dirty()) << "no destination: nothing marked";
  copy->Set(src, dest);
  copy->Poll();
  // The local transform is copied, and the destination has to be marked so that its world
  // transform is worked out again.
  EXPECT_EQ(dest->LocalXfm(), src->LocalXfm());
  EXPECT_TRUE(dest->Dirty());

  RndTransformable* source = MakeBone("source", Vector3(5, 5, 0));
  RndTransformable* target = MakeTurned("target", Vector3(9, 5, -3), Vector3(1, 0, 0), 0.2f);
  CharPosConstraint* pc = Make<CharPosConstraint>("constraint");
  pc->SetSource(source);
  pc->Targets().push_back(target);
  pc->Poll();
  // The default box constrains no axis.
  ExpectNear(target->WorldXfm().v, Vector3(9, 5, -3));
  // The box is measured from the source at (5, 5, 0), which allows x and y from 4 to 6 and z from
  // 0 to 10. The target at (9, 5, -3) is moved to the nearest allowed place, (6, 5, 0).
  pc->SetBox(Box(Vector3(-1, -1, 0), Vector3(1, 1, 10)));
  pc->Poll();
  ExpectNear(target->WorldXfm().v, Vector3(6, 5, 0));
  ExpectRot(target->WorldXfm().m, AxisRot(Vector3(1, 0, 0), 0.2f));
  // Only z kept: x stays free beyond the box.
  target->SetLocalPos(Vector3(30, 5, 20));
  // An axis whose minimum exceeds its maximum is left free. Here x and y are such axes, and z
  // still allows 0 to 10, so the height of 20 becomes 10.
  pc->SetBox(Box(Vector3(1, 1, 0), Vector3(-1, -1, 10)));
  pc->Poll();
  ExpectNear(target->WorldXfm().v, Vector3(30, 5, 10));
}

TEST_F(LimbConstraintTest, AGuitarStringBendsWhereTheFingerPresses) {
  RndTransformable* nut = MakeBone("nut", Vector3(0, 0, 0));
  RndTransformable* bridge = MakeBone("bridge", Vector3(10, 0, 0));
  // Starts off the string and turned, so a poll has to set the position while leaving the rotation
  // alone.
  RndTransformable* bend = MakeTurned("bend", Vector3(5, 5, 5), Vector3(0, 0, 1), 0.4f);
  RndTransformable* finger = MakeBone("finger", Vector3());
  CharGuitarString* string = Make<CharGuitarString>("string");
  string->Set(nut, bridge, bend, finger);
  struct Case {
    Vector3 finger, bend;
  };
  // The finger is dropped at a right angle onto the line from nut to bridge and held between its
  // ends: (3, 2, 0) gives x = 3, while x = 12 and x = -4 stop at 10 and 0.
  const Case cases[] = {{{3, 2, 0}, {3, 0, 0}}, {{12, 0, 0}, {10, 0, 0}}, {{-4, 1, 1}, {0, 0, 0}}, {{7, -1, 3}, {7, 0, 0}}};
  for (const Case& c : cases) {
    finger->SetLocalPos(c.finger);
    string->Poll();
    ExpectNear(bend->WorldXfm().v, c.bend);
    ExpectRot(bend->WorldXfm().m, AxisRot(Vector3(0, 0, 1), 0.4f));
  }
  finger->SetLocalPos(Vector3(6, 0, 0));
  // An open string ignores the finger at x = 6 and puts the bend at the nut. Closing it again
  // brings the bend back under the finger.
  EXPECT_EQ(Send(string, {S("set_open"), DataNode(1)}).Int(), 0);
  string->Poll();
  ExpectNear(bend->WorldXfm().v, Vector3());
  Send(string, {S("set_open"), DataNode(0)});
  string->Poll();
  ExpectNear(bend->WorldXfm().v, Vector3(6, 0, 0));

  // A string of no length: a notice, the bend left where it is.
  bridge->SetLocalPos(Vector3());
  NoticeCatcher notices;
  // With nut and bridge in one place there is no line to measure along. Two polls test that the
  // notice comes once.
  string->Poll();
  string->Poll();
  EXPECT_EQ(notices.CountOf("one place"), 1);
  ExpectNear(bend->WorldXfm().v, Vector3(6, 0, 0));
  // Without every transform the bend is not touched.
  string->Set(nut, nullptr, bend, finger);
  // The bridge bone is moved back to give the string a length again, so the missing transform is
  // the one reason left for the bend to stay at 6 and not follow the finger to 2.
  bridge->SetLocalPos(Vector3(10, 0, 0));
  finger->SetLocalPos(Vector3(2, 0, 0));
  string->Poll();
  ExpectNear(bend->WorldXfm().v, Vector3(6, 0, 0));
}
}  // namespace

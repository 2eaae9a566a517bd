// Hair strands on bone chains built in code: their set-up from the chain, the shapes they
// attach, the fixed step (gravity, stiffness, cloth links, collisions, the rate), the settling
// procedures, the poll, and the stored form with its older revisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SecondaryMotionTestUtil.h"
#include "render/PostProc.h"
#include "render/Wind.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {
// Runs the hair solver on small bone chains and compares point positions, bone directions,
// attached shapes and saved bytes with expected values. A strand builds its points when it is
// given a root; factors, radii and flags are then set, Hookup attaches the shapes, and Simulate,
// DoReset or Poll moves the points and turns the bones. Radii and hookup flags have to be in place
// before Hookup, because a point's reach depends on them. The constant is what a free point loses
// in height in one 60 Hz step at gravity factor 1, about 0.0643.
constexpr float kStepGravity = -3.858268f / 60;

// A head at (0, 0, 10) and a strand of five bones from it along +y, two apart.
class HairTest : public SecondaryMotionTest {
 protected:
  // A point is the far end of its bone's segment. The bones hair0 to hair4 therefore sit at y = 0
  // to 8, while their points sit at y = 2 to 10.
  HairTest() {
    mHead = MakeBone("head", Vector3(0, 0, 10));
    mRoot = MakeChain("hair", 5, Vector3(0, 0, 0), Vector3(0, 2, 0), mHead);
    mHair = Make<CharHair>("hair.hair");
  }
  // The returned reference points into the strand container, which may move its elements when it
  // grows. Tests that go on to use two strands index the container after both are added.
  CharHair::Strand& AddStrand(RndTransformable* root) {
    mHair->Strands().push_back(mHair->Strands().MakeElem());
    CharHair::Strand& s = mHair->Strands().back();
    s.SetRoot(root);
    return s;
  }
  // A one-point strand whose point lies far along +y, so that what moves it sideways is hardly
  // changed by keeping its length.
  CharHair::Strand& AddLongStrand(const char* name, const Vector3& at) {
    RndTransformable* root = MakeBone(name, at, mHead);
    CharHair::Strand& s = AddStrand(root);
    // Length and position are changed together. Were the point left five away with a length of
    // 1000, the first step would throw it outward. With both set, a sideways move of 1 costs only
    // about 1 / 2000 in y when the length is restored.
    s.points[0].length = 1000;
    s.points[0].pos = root->WorldXfm().v + Vector3(0, 1000, 0);
    return s;
  }
  // With the six factors at zero neither gravity nor the pull toward rest acts, so a test sees a
  // contact, a cloth link or the wind alone. The first factor is the stiffness and the fourth the
  // gravity.
  void Quiet() { mHair->SetFactors(0, 0, 0, 0, 0, 0); }
  // Signed: negative once the point is below the given place.
  static float Drop(const CharHair::Point& p, const Vector3& from) { return p.pos.z - from.z; }

  RndTransformable* mHead;
  RndTransformable* mRoot;
  CharHair* mHair;
};

TEST_F(HairTest, AStrandTakesTheFirstChildChainOfItsRoot) {
  // A second child of the root's first child is not followed.
  MakeBone("branch", Vector3(5, 0, 0), mRoot);
  CharHair::Strand& s = AddStrand(mRoot);
  ASSERT_EQ(s.points.size(), 5u);
  // The last bone has no child to measure a length to, yet its point is expected at the same
  // spacing, at y = 10.
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.points[i].length, 2, 1e-6f);
    ExpectNear(s.points[i].pos, Vector3(0, 2 * (i + 1), 10));
    EXPECT_EQ(s.points[i].sideLength, -1);
  }
  EXPECT_STREQ(s.points[0].bone->Name(), "hair0");
  EXPECT_STREQ(s.points[4].bone->Name(), "hair4");

  // A root without children: one point five along its world y axis.
  RndTransformable* lone = MakeBone("lone", Vector3(1, 0, 0), mHead);
  // A quarter turn about z sends the bone's y axis to -x. From (1, 0, 10), five units along it end
  // at (-4, 0, 10).
  lone->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), kHalfPi);
  CharHair::Strand& one = AddStrand(lone);
  ASSERT_EQ(one.points.size(), 1u);
  EXPECT_EQ(one.points[0].length, 5);
  ExpectNear(one.points[0].pos, Vector3(-4, 0, 10));

  // No root, no points.
  one.SetRoot(nullptr);
  EXPECT_TRUE(one.points.empty());
}

TEST_F(HairTest, TheAngleTiltsTheRestDirectionAboutTheRootsX) {
  // The root is turned first so that its own x axis differs from its parent's. A tilt about the
  // wrong one of the two would then show.
  mRoot->DirtyLocalXfm().m = AxisRot(Vector3(0, 0, 1), 0.3f);
  CharHair::Strand& s = AddStrand(mRoot);
  // A quarter turn about x carries y onto z, so the rest direction becomes the untilted frame's z
  // axis while x stays.
  s.SetAngle(90);
  // The sines come from the engine's table.
  ExpectNear(s.rootMat.y, s.baseMat.z, 2e-3f);
  ExpectNear(s.rootMat.x, s.baseMat.x);
  // The property path sets it too.
  DataArrayPtr path(DataNode(Symbol("strands")), DataNode(0), DataNode(Symbol("angle")));
  // Going from 90 back to 0 has to give the untilted frame again. That holds only if rootMat is
  // worked out afresh from baseMat; turning the present rootMat further by 0 would leave it
  // tilted.
  mHair->SetProperty(path.Ptr(), DataNode(0.0f));
  ExpectNear(s.rootMat.y, s.baseMat.y, 2e-3f);
}

TEST_F(HairTest, ClothLinksEachStrandToTheNextAndTheLastToTheFirst) {
  // The two chains run side by side three units apart, so points of equal index are 3 apart. That
  // is the side length expected wherever both strands have such a point.
  RndTransformable* three = MakeChain("a", 3, Vector3(0, 0, 0), Vector3(0, 2, 0), mHead);
  RndTransformable* two = MakeChain("b", 2, Vector3(3, 0, 0), Vector3(0, 2, 0), mHead);
  AddStrand(three);
  AddStrand(two);
  // Switched on after both strands have their points, because the side lengths are measured
  // between them.
  mHair->SetCloth(true);
  const auto& s = mHair->Strands();
  EXPECT_NEAR(s[0].points[0].sideLength, 3, 1e-5f);
  EXPECT_NEAR(s[0].points[1].sideLength, 3, 1e-5f);
  EXPECT_EQ(s[0].points[2].sideLength, -1) << "strand 1 has no third point";
  EXPECT_NEAR(s[1].points[0].sideLength, 3, 1e-5f) << "the last strand links to the first";
  EXPECT_NEAR(s[1].points[1].sideLength, 3, 1e-5f);
  // Switching cloth off by message has to put every side length back to -1, the value for no link.
  Send(mHair, {S("set_cloth"), DataNode(0)});
  for (const auto& st : s) {
    for (const auto& p : st.points) EXPECT_EQ(p.sideLength, -1);
  }
}

TEST_F(HairTest, HookupAttachesTheShapesAChainCanReachLargestFirst) {
  CharHair::Strand& s = AddStrand(mRoot);
  // The shape made with flags 2 does not match this value and must stay out of every list,
  // although it lies nearest to the root.
  s.hookupFlags = 1;
  // From the root (0, 0, 10): a big sphere 5 away, a small one 9 away, and one of other flags.
  CharCollide* big = MakeShape("big.coll", CharCollide::kCollideSphere, Vector3(0, 5, 10), 1);
  CharCollide* small = MakeShape("small.coll", CharCollide::kCollideSphere, Vector3(0, 0, 1), 0.5f);
  CharCollide* other = MakeShape("other.coll", CharCollide::kCollideSphere, Vector3(0, 1, 10), 3, 2);
  // Set before Hookup because it counts toward the reach. Point 0 then reaches 2 + 0.25 + 1 = 3.25
  // toward the big sphere, still short of 5.
  s.points[0].radius = 0.25f;
  // A capsule whose far end is near the root although its centre is not.
  CharCollide* cigar = MakeShape("cigar.coll", CharCollide::kCollideCigar, Vector3(-20, 0, 10), 0.1f);
  // The capsule extends 20 along its x axis from (-20, 0, 10), which puts its far end on the root.
  // Measured from its centre it would be 20 away and out of reach of every point.
  cigar->SetLength(0, 20);
  mHair->Hookup();
  // Reach of point i: 2 (i + 1), plus its radius and the shape's; the capsule's end is at the root.
  const std::vector<std::vector<CharCollide*>> want = {
      {cigar}, {cigar}, {big, cigar}, {big, cigar}, {big, small, cigar}};
  // Point 1 reaches exactly 4 + 1 = 5 toward the big sphere and is expected without it, so merely
  // touching the limit does not attach. The small sphere needs 9: point 3 reaches 8.5, point 4
  // reaches 10.5. The order within a list goes by shape radius: 1, 0.5, 0.1.
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    std::vector<CharCollide*> got(s.points[i].collides.begin(), s.points[i].collides.end());
    EXPECT_EQ(got, want[i]);
  }
  (void)other;
  // Without hookup flags nothing is attached.
  s.hookupFlags = 0;
  // A second hookup has to empty the lists from the first one, not just add nothing to them.
  Send(mHair, {S("hookup")});
  for (const auto& p : s.points) EXPECT_TRUE(p.collides.empty());
}

TEST_F(HairTest, AStrandSettlesUnderGravityBelowItsRoot) {
  CharHair::Strand& s = AddStrand(mRoot);
  // Stiffness is zero and gravity is one, so nothing holds the strand toward its rest direction
  // along +y and it can swing down.
  mHair->SetFactors(0, 0.1f, 0.7f, 1, 0.5f, 0.3f);
  const Vector3 root = mRoot->WorldXfm().v;
  // Each call is one step of a sixtieth of a second, so this is ten seconds of motion, long enough
  // for the swing to die out.
  for (int i = 0; i < 600; i++) mHair->Simulate(60);
  // Walks down the strand: it starts at the root and becomes each point in turn, so every segment
  // is measured from the end of the one before.
  Vector3 base = root;
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const CharHair::Point& p = s.points[i];
    EXPECT_NEAR(Distance(p.pos, base), 2, 1e-4f) << "the segment keeps its length";
    EXPECT_LT(p.pos.z, base.z) << "each point below the one before";
    // Each bone starts at the end of the segment before and points along its own.
    RndTransformable* bone = p.bone;
    ExpectNear(bone->WorldXfm().v, base);
    Vector3 dir;
    Normalize(p.pos - base, dir);
    ExpectNear(bone->WorldXfm().m.y, dir);
    // The bone keeps square axes even though only its y direction is dictated by the segment.
    EXPECT_NEAR(Dot(bone->WorldXfm().m.x, bone->WorldXfm().m.y), 0, 1e-5f);
    base = p.pos;
  }
  // Without stiffness it hangs straight down, and has come to rest.
  ExpectNear(s.points[4].pos, root + Vector3(0, 0, -10), 0.05f);
  const Vector3 before = s.points[4].pos;
  mHair->Simulate(60);
  EXPECT_LT(Distance(before, s.points[4].pos), 1e-3f);
}

TEST_F(HairTest, NoPointEndsAStepInsideAKeepOutShapeOrOutsideAKeepInOne) {
  // The lengths are the capsule's ends along its own x axis, measured from its origin; the sphere
  // cases leave them at 0. In the first case a point has to stay 3 + 0.2 = 3.2 from the centre. In
  // the first keep-in case it has to stay within 7 - 0.5 = 6.5, which a strand 10 long can do only
  // by folding.
  struct Case {
    const char* what;
    int shape;
    Vector3 at;
    float radius, minLength, maxLength;
    float pointRadius, outerRadius;
  } cases[] = {
      {"a sphere in the fall", CharCollide::kCollideSphere, {0, 4, 6}, 3, 0, 0, 0.2f, 0.2f},
      {"a sphere with an outer band", CharCollide::kCollideSphere, {0, 4, 6}, 3, 0, 0, 0.2f, 1.0f},
      {"a capsule across the fall", CharCollide::kCollideCigar, {-5, 5, 5}, 2, 0, 10, 0.1f, 0.5f},
      {"a capsule of no length, as a sphere", CharCollide::kCollideCigar, {0, 4, 6}, 3, 0, 0, 0, 0},
      {"a keep-in sphere", CharCollide::kCollideInsideSphere, {0, 0, 10}, 7, 0, 0, 0.5f, 0.5f},
      {"a keep-in sphere with an inner band", CharCollide::kCollideInsideSphere, {0, 0, 10}, 7, 0, 0, 0.5f, 1.5f},
      {"a keep-in capsule", CharCollide::kCollideInsideCigar, {0, 0, 10}, 6, -2, 2, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own hair and shape and deletes both at the end. A shape left over from an
    // earlier case would otherwise be attached by the next hookup.
    CharHair* hair = Make<CharHair>("case.hair");
    hair->Strands().push_back(hair->Strands().MakeElem());
    CharHair::Strand& s = hair->Strands().back();
    s.SetRoot(mRoot);
    s.hookupFlags = 1;
    // Both radii go in before Hookup, which uses them to decide what a point can reach.
    for (auto& p : s.points) p.radius = c.pointRadius, p.outerRadius = c.outerRadius;
    CharCollide* shape = MakeShape("case.coll", c.shape, c.at, c.radius);
    shape->SetLength(c.minLength, c.maxLength);
    hair->Hookup();
    for (int step = 0; step < 240; step++) {
      hair->Simulate(60);
      // The last point has the longest reach. If even it had no shape attached, the distance
      // checks below would say nothing about collisions.
      ASSERT_FALSE(s.points.back().collides.empty());
      // A point the shape is not attached to cannot reach it.
      for (const auto& p : s.points) {
        Vector3 v = p.pos - shape->WorldXfm().v;
        // Relies on the order of the shape constants: both capsule kinds come at or after
        // kCollideCigar, both sphere kinds before it.
        if (c.shape >= CharCollide::kCollideCigar) {
          const Vector3& x = shape->WorldXfm().m.x;
          // Removes the part along the capsule's axis, leaving the offset from the nearest place
          // on it. For the capsule from x = -5 to 5 at y = 5, z = 5, a point at (0, 5, 8) has v =
          // (5, 0, 3); the clamp keeps 5 and (0, 0, 3) remains, a distance of 3. Dividing by the
          // squared length allows for an axis that is not of unit length.
          v -= x * std::clamp(Dot(v, x) / LengthSquared(x), c.minLength, c.maxLength);
        }
        // A keep-out shape sets a lower bound on this distance and a keep-in shape an upper one.
        // The point's radius narrows the allowed space in both cases. The outer radius does not
        // enter: the band moves no hard limit.
        const float d = Length(v);
        if (c.shape == CharCollide::kCollideSphere || c.shape == CharCollide::kCollideCigar) {
          ASSERT_GE(d, c.radius + c.pointRadius - 1e-4f) << "step " << step;
        } else {
          ASSERT_LE(d, c.radius - c.pointRadius + 1e-4f) << "step " << step;
        }
      }
    }
    // The hair goes first, so no strand still lists the shape when it is deleted.
    delete hair;
    delete shape;
  }
}

TEST_F(HairTest, AContactPushesOutToTheContactRadiusAndTurnsTheTwistOnlyWithAnOuterBand) {
  // The outer value is compared with the point's radius of 0.5: equal leaves no band, 1 leaves a
  // band half a unit wide. The vector is the twist axis expected after one step.
  struct Case {
    const char* what;
    float outer;
    Vector3 z;
  } cases[] = {{"equal radii: the twist as the torsion made it", 0.5f, {1, 0, 0}},
               {"an outer band: the twist turned to face the shape", 1, {0, 0, 1}}};
  // The ball's centre is half a unit above the point, well inside the contact distance of 1 + 0.5
  // = 1.5. The push is straight down, taking the point from z = 10 to about 9.
  MakeShape("ball.coll", CharCollide::kCollideSphere, Vector3(0, 1000, 10.5f), 1);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mHair->Strands().clear();
    // The root bones of earlier passes still exist after the strands are cleared, so each pass
    // needs a new name.
    CharHair::Strand& s = AddLongStrand(n++ ? "long1" : "long0", Vector3(0, 0, 0));
    Quiet();
    s.hookupFlags = 1;
    // The axis starts at right angles both to the strand and to the direction of the ball. A turn
    // toward the ball therefore shows as a full change from x to z.
    s.points[0].zAxis.Set(1, 0, 0);
    s.points[0].radius = 0.5f;
    s.points[0].outerRadius = c.outer;
    mHair->Hookup();
    mHair->Simulate(60);
    EXPECT_NEAR(Distance(s.points[0].pos, Vector3(0, 1000, 10.5f)), 1.5f, 1e-3f);
    ExpectNear(s.points[0].zAxis, c.z, 1e-3f);
  }
}

TEST_F(HairTest, ClothLinksCorrectByThreeTenthsOfTheOffset) {
  // The side value is the link's rest length, apart the actual distance, and f the share of the
  // offset from b to a that is added to a. The shares equal side² / (side² + apart²) - 1/2: for 2
  // and 1 that is 4/5 - 1/2 = 0.3, for 1 and 2 it is 1/5 - 1/2 = -0.3.
  struct Case {
    const char* what;
    float side, apart, f;
  } cases[] = {{"at half its length: apart", 2, 1, 0.3f},
               {"at twice its length: together", 1, 2, -0.3f},
               {"at its length: no correction", 1.5f, 1.5f, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mHair->Strands().clear();
    const std::string an = "a" + std::to_string(n), bn = "b" + std::to_string(n++);
    AddLongStrand(an.c_str(), Vector3(0, 0, 0));
    AddLongStrand(bn.c_str(), Vector3(c.apart, 0, 0));
    // Taken by index once both strands exist, as adding the second may have moved the first.
    CharHair::Strand& a = mHair->Strands()[0];
    CharHair::Strand& b = mHair->Strands()[1];
    Quiet();
    // Set on one strand only. The other keeps -1, so the pair is linked once; full cloth would
    // link the last strand back to the first and correct the same pair twice.
    a.points[0].sideLength = c.side;
    const Vector3 pa = a.points[0].pos, pb = b.points[0].pos;
    // In the first case this is (-1, 0, 0). Point a goes to x = -0.3 and b to 1.3, so one step
    // widens the gap from 1 to 1.6.
    const Vector3 d = pa - pb;
    mHair->Simulate(60);
    ExpectNear(a.points[0].pos, pa + d * c.f, 1e-3f);
    // The partner takes the opposite push.
    ExpectNear(b.points[0].pos, pb - d * c.f, 1e-3f);
  }
  // Slack widens the band without a correction.
  mHair->Strands().clear();
  AddLongStrand("sa", Vector3(0, 0, 0));
  AddLongStrand("sb", Vector3(1, 0, 0));
  CharHair::Strand& a = mHair->Strands()[0];
  Quiet();
  mHair->SetSlack(0.5f, 0.5f);
  // The points are 1 apart, 0.4 short of this length. That is within the slack of 0.5, so no push
  // is expected.
  a.points[0].sideLength = 1.4f;
  const Vector3 pa = a.points[0].pos;
  mHair->Simulate(60);
  ExpectNear(a.points[0].pos, pa, 1e-4f);
}

TEST_F(HairTest, TheStepFollowsTheRateWhileItsGravityAndStiffnessStayFrameRateFree) {
  RndPostProc* pp = Make<RndPostProc>("post.pp");
  // The rates show the rule: 20 gives 40 and 30 gives 30, which is 60 less the setting, while no
  // settings, 0 and 60 itself give 60.
  struct Case {
    float emulate;  // negative: no post-processing settings
    float fps;
  } cases[] = {{-1, 60}, {0, 60}, {60, 60}, {20, 40}, {30, 30}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "emulate_fps " << c.emulate);
    if (c.emulate < 0) {
      RndPostProc::Reset();
    } else {
      pp->SetProperty(Symbol("emulate_fps"), DataNode(c.emulate));
      pp->Select();
    }
    EXPECT_EQ(mHair->GetFPS(), c.fps);
    // The length of a step relative to one at 60 Hz: 1 at 60, 1.5 at 40 and 2 at 30.
    const float s = 60 / c.fps;
    // Gravity alone: the point drops by the 60 Hz amount times s².
    mHair->Strands().clear();
    const std::string name = "g" + std::to_string(n++);
    CharHair::Strand& g = AddLongStrand(name.c_str(), Vector3(0, 0, 0));
    mHair->SetFactors(0, 0, 0, 1, 0, 0);
    // At 30 steps a second the drop is four times the 60 Hz amount, about 0.257; at 40 it is 2.25
    // times, about 0.145.
    mHair->Simulate(mHair->GetFPS());
    EXPECT_NEAR(Drop(g.points[0], Vector3(0, 0, 10)), kStepGravity * s * s, 1e-4f);
    // Stiffness alone: the pull toward rest is 1 − (1 − stiffness)^(s²) of the way.
    mHair->SetFactors(0.04f, 0, 0, 0, 0, 0);
    // Puts the point one unit above its rest height of 10, so the velocity after the step is the
    // share itself with a minus sign: 0.04 at 60 steps a second, about 0.151 at 30.
    g.points[0].pos.z = 11;
    mHair->Simulate(mHair->GetFPS());
    const float kS = 1 - std::pow(0.96f, s * s);
    EXPECT_NEAR(g.points[0].vel.z, -1 * kS, 1e-3f);
  }
  EXPECT_NEAR(1 - std::pow(0.96f, 4.0f), 0.1507f, 1e-4f);

  // A hair outside any character or world steps at 60 whatever the settings.
  RndDir* other = Make<RndDir>("other");
  CharHair* loose = Make<CharHair>("loose.hair", other);
  EXPECT_FALSE(loose->FollowsPostProcRate());
  EXPECT_EQ(loose->GetFPS(), 60);
  delete loose;

  // An emulated rate at or past 60 would stop or reverse the step: it is held at 1, with a notice.
  pp->SetProperty(Symbol("emulate_fps"), DataNode(75.0f));
  // In place before the first query, since the notice comes only once. The setting of 75 would
  // give 60 - 75 = -15.
  NoticeCatcher notices;
  EXPECT_EQ(mHair->GetFPS(), 1);
  EXPECT_EQ(mHair->GetFPS(), 1);
  EXPECT_EQ(notices.CountOf("emulate_fps"), 1);
  // The selected settings are shared state, so they are cleared here to keep them from changing
  // the rate in later tests.
  RndPostProc::Reset();
}

TEST_F(HairTest, WindPushesEveryPointByHalfItsSample) {
  RndWind* wind = Make<RndWind>("breeze.wind");
  wind->SetPrevailing(Vector3(2, 0, 0));
  // Without a random part the wind's sample is exactly the prevailing vector, which makes the push
  // predictable: 2 × 0.5 / 60, about 0.0167.
  wind->SetRandom(Vector3(0, 0, 0));
  CharHair::Strand& s = AddLongStrand("w", Vector3(0, 0, 0));
  Quiet();
  mHair->SetWind(wind);
  mHair->Simulate(60);
  // 2 × 0.5 × dt × s at 60 steps a second.
  EXPECT_NEAR(s.points[0].pos.x, 2 * 0.5f / 60, 1e-4f);
}

TEST_F(HairTest, FreezeThenResetPutsThePointsBackRelativeToTheRootsParent) {
  CharHair::Strand& s = AddStrand(mRoot);
  // Freezing settles the strand first and then records the pose, so the positions read next are
  // the ones a reset has to restore.
  mHair->FreezePose();
  std::vector<Vector3> frozen;
  for (const auto& p : s.points) frozen.push_back(p.pos);
  // Carries the points away from the frozen pose, so that the reset has something to undo.
  for (int i = 0; i < 30; i++) mHair->Simulate(60);
  // The head moves and turns: the pose goes with it.
  Transform head;
  head.m = AxisRot(Vector3(0, 0, 1), 0.5f);
  head.v.Set(3, -2, 12);
  mHead->SetLocalXfm(head);
  // Zero steps places the points and clears their velocities without simulating, which allows an
  // exact comparison.
  mHair->DoReset(0);
  for (size_t i = 0; i < frozen.size(); i++) {
    SCOPED_TRACE(i);
    Vector3 want;
    // The head was unturned at (0, 0, 10) when the pose was frozen, so subtracting that gives head
    // space; the new head transform brings it back to the world.
    Multiply(frozen[i] - Vector3(0, 0, 10), head, want);
    ExpectNear(s.points[i].pos, want, 1e-3f);
    ExpectNear(s.points[i].vel, Vector3(0, 0, 0));
  }
  EXPECT_EQ(mHair->ResetCount(), 0);
  // One settling step from there moves little: the pose was settled.
  mHair->DoReset(1);
  Vector3 tip;
  Multiply(frozen.back() - Vector3(0, 0, 10), head, tip);
  EXPECT_LT(Distance(s.points.back().pos, tip), 0.2f);
}

TEST_F(HairTest, ThePollSettlesOnEntrySimulatesAndRePosesWhileTheClockStands) {
  CharHair::Strand& s = AddStrand(mRoot);
  mHair->FreezePose();
  // Entering only queues one settling step. The next poll carries it out and brings the count back
  // to zero.
  mHair->Enter();
  EXPECT_EQ(mHair->ResetCount(), 1);
  mHair->Poll();
  EXPECT_EQ(mHair->ResetCount(), 0);
  const Vector3 tip = s.points[4].pos;

  // The clock stands: the points stay, the bones follow a moving root.
  SetFrame(0, 0);
  // A set teleport flag would make the poll settle again and move the points, hiding what a
  // standing clock does.
  mChar->SetTeleported(false);
  mHead->SetLocalPos(Vector3(0, 0, 20));
  mHair->Poll();
  ExpectNear(s.points[4].pos, tip);
  ExpectNear(mRoot->WorldXfm().v, Vector3(0, 0, 20));
  Vector3 dir;
  // The root bone must aim from its new place at the first point, which has not moved.
  Normalize(s.points[0].pos - Vector3(0, 0, 20), dir);
  ExpectNear(mRoot->WorldXfm().m.y, dir);

  // Simulate off: neither the step nor the re-posing; a pending reset still places and settles.
  SetFrame(1.0f / 60, 0);
  mHair->SetSimulate(false);
  // A bone further down the strand is recorded as well, to show that with simulation off the bones
  // are left alone too.
  const Vector3 bone = s.points[2].bone->WorldXfm().v;
  mHair->Poll();
  ExpectNear(s.points[4].pos, tip);
  ExpectNear(s.points[2].bone->WorldXfm().v, bone);
  // The request is counted in steps and survives until the next poll. It runs even with simulation
  // off and must not switch simulation back on.
  Send(mHair, {S("reset"), DataNode(3)});
  EXPECT_EQ(mHair->ResetCount(), 3);
  mHair->Poll();
  EXPECT_EQ(mHair->ResetCount(), 0);
  // The head rose by 10 after the points were last placed, so restoring the pose under it lifts
  // the tip by about as much.
  EXPECT_GT(Distance(s.points[4].pos, tip), 5) << "placed at the pose under the moved head";
  EXPECT_FALSE(mHair->Simulating());

  // A teleported character makes the next poll settle again; a re-sync hooks the shapes up.
  mHair->SetSimulate(true);
  mChar->SetTeleported(true);
  s.hookupFlags = 1;
  // The shape is 5 from the root, now at (0, 0, 20), and the last point reaches 10 + 1. Only the
  // absence of a hookup keeps it off the list at first.
  MakeShape("late.coll", CharCollide::kCollideSphere, Vector3(0, 0, 15), 1);
  mHair->Poll();
  EXPECT_EQ(mHair->ResetCount(), 0);
  EXPECT_TRUE(s.points[4].collides.empty()) << "no re-sync yet";
  // Leaves the character in the synced state, which the hair's next poll answers with a hookup.
  mChar->SyncObjects();
  ASSERT_EQ(mChar->GetPollState(), Character::kCharSynced);
  mHair->Poll();
  EXPECT_FALSE(s.points[4].collides.empty());
}

TEST_F(HairTest, AResetOfTooManyStepsIsCutAndARootWithoutParentIsNoticedOnce) {
  AddStrand(mRoot);
  NoticeCatcher notices;
  mHair->DoReset(CharHair::kMaxResetSteps * 100);
  EXPECT_TRUE(notices.Saw("is cut to"));
  // Poses are kept relative to the root's parent, so a root without one has no frame to keep them
  // in. Three steps and a freeze all meet this strand, yet one notice is expected.
  RndTransformable* orphan = MakeChain("orphan", 2, Vector3(0, 0, 0), Vector3(0, 1, 0), nullptr);
  AddStrand(orphan);
  for (int i = 0; i < 3; i++) mHair->Simulate(60);
  mHair->FreezePose();
  EXPECT_EQ(notices.CountOf("has no parent"), 1);
}

TEST_F(HairTest, ItsRootsAreWhatItsPollReadsAndWrites) {
  AddStrand(mRoot);
  // A strand without a root must add nothing to either list, not a null entry.
  mHair->Strands().push_back(mHair->Strands().MakeElem());
  std::list<Cvn::Object*> reads, writes;
  mHair->PollDeps(reads, writes);
  EXPECT_EQ(reads, std::list<Cvn::Object*>{mRoot});
  EXPECT_EQ(writes, std::list<Cvn::Object*>{mRoot});
}

// ---- Stored form ---------------------------------------------------------------------------------

class HairStoredFormTest : public HairTest {
 protected:
  // Writes the axes in the order x, y, z, the layout used for a strand's two stored matrices.
  static void Matrix(BinStream& s, const Cvn::Matrix3& m) { s << m.x << m.y << m.z; }
};

TEST_F(HairStoredFormTest, TheCurrentLayoutByteForByteAndBack) {
  CharHair::Strand& s = AddStrand(mRoot);
  // The values set here differ from one another, so two fields swapped in the stream would change
  // the bytes.
  s.SetAngle(30);
  s.hookupFlags = 6;
  s.points[1].radius = 0.5f;
  s.points[1].outerRadius = 0.75f;
  s.points[1].sideLength = 2.5f;
  s.points[1].pose.Set(1, 2, 3);
  RndWind* wind = Make<RndWind>("breeze.wind");
  mHair->SetWind(wind);
  mHair->SetSlack(0.1f, 0.2f);
  MemStream want;
  want << uint32_t(11);
  ObjectPart(want);
  // The first six floats are the factors at their defaults, as this test leaves them alone; the
  // two slacks and the number of strands follow.
  want << 0.04f << 0.1f << 0.7f << 1.0f << 0.5f << 0.3f << 0.1f << 0.2f << int32_t(1);
  want << "hair0" << 30.0f << int32_t(5);
  for (int i = 0; i < 5; i++) {
    const CharHair::Point& p = s.points[i];
    // A bone is stored by name, so loading depends on a bone of that name being found.
    want << p.pos << p.bone->Name() << p.length << p.radius << p.outerRadius << p.sideLength << p.pose;
  }
  Matrix(want, s.baseMat);
  Matrix(want, s.rootMat);
  // The hookup flags close the strand; the simulate switch and the wind's name belong to the hair
  // as a whole.
  want << int32_t(6) << true << "breeze.wind";
  const std::string bytes = SavedPart(mHair);
  EXPECT_EQ(bytes, Bytes(want));

  CharHair* back = Make<CharHair>("back.hair");
  LoadPart(back, bytes);
  // Saving the loaded hair again checks every stored field at once, including those not compared
  // one by one.
  EXPECT_EQ(SavedPart(back), bytes);
  EXPECT_EQ(back->Wind(), wind);
  ASSERT_EQ(back->Strands().size(), 1u);
  EXPECT_EQ(back->Strands()[0].points[1].sideLength, 2.5f);

  // A copy takes the strands whole, show switches too.
  s.showPose = true;
  CharHair* copy = Make<CharHair>("copy.hair");
  copy->Copy(mHair, Cvn::Object::kCopyFull);
  // The bytes match although showPose was switched on after they were taken, so that switch is not
  // part of the stored form and reaches the copy only through Copy.
  EXPECT_EQ(SavedPart(copy), bytes);
  EXPECT_TRUE(copy->Strands()[0].showPose);
}

TEST_F(HairStoredFormTest, OlderPointRecordsLoadByTheirRevision) {
  struct Case {
    int rev;
    const char* what;
    // Writes the part of a point record that differs between revisions, between the length and the
    // strand's matrices. The fields after it are the values expected once loaded.
    std::function<void(BinStream&)> point;
    float radius, outer, side;
    Vector3 pose;
  };
  // For revision 6 the extra 0.25 turns the radii 0.5 and 0.75 into 0.75 and 1. Where a revision
  // has no side length the result must be -1, no link, and not 0.
  const Case cases[] = {
      {1, "an int and a string dropped, no outer radius",
       [](BinStream& s) { s << int32_t(9) << "old" << 0.5f; }, 0.5f, 0, -1, {}},
      {3, "an int dropped", [](BinStream& s) { s << int32_t(9) << 0.5f << 0.75f; }, 0.5f, 0.75f, -1, {}},
      {6, "a float added to both radii, a string and two ints dropped",
       [](BinStream& s) { s << 0.5f << 0.75f << 0.25f << "gone" << int32_t(1) << int32_t(2); }, 0.75f, 1, -1, {}},
      {8, "the cloth byte off: no link whatever follows",
       [](BinStream& s) { s << 0.5f << 0.75f << 0.0f << false << 3.0f; }, 0.5f, 0.75f, -1, {}},
      {8, "the cloth byte on", [](BinStream& s) { s << 0.5f << 0.75f << 0.0f << true << 3.0f; }, 0.5f, 0.75f, 3, {}},
      {9, "the side length alone", [](BinStream& s) { s << 0.5f << 0.75f << 3.0f; }, 0.5f, 0.75f, 3, {}},
      {10, "and the pose", [](BinStream& s) { s << 0.5f << 0.75f << 3.0f << Vector3(1, 2, 3); }, 0.5f, 0.75f, 3,
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharHair* h = Make<CharHair>("old.hair");
    MemStream s;
    s << uint32_t(c.rev);
    ObjectPart(s);
    s << 0.1f << 0.2f << 0.3f << 0.4f << 0.5f << 0.6f;
    // The slacks are written for the cases from revision 8 on; the earlier ones have the six
    // factors alone.
    if (c.rev >= 8) s << 0.7f << 0.8f;
    s << int32_t(1) << "hair0" << 10.0f << int32_t(1);
    // The root's own chain would give five points starting at hair0. A single point on hair1 shows
    // that the points come from the stream and are not rebuilt from the root.
    s << Vector3(4, 5, 6) << "hair1" << 2.0f;
    c.point(s);
    Cvn::Matrix3 m;
    m.Identity();
    Matrix(s, m);
    Matrix(s, m);
    if (c.rev >= 3) s << int32_t(4);
    // The simulate switch ends these streams. The wind's name is not written for them, so a loader
    // that expected it would read past the end.
    s << false;
    LoadPart(h, Bytes(s));
    ASSERT_EQ(h->Strands().size(), 1u);
    const CharHair::Strand& st = h->Strands()[0];
    EXPECT_EQ(st.root.Ptr(), mRoot);
    EXPECT_EQ(st.angle, 10);
    // Revision 1 carries no hookup flags, and the loaded strand must then have none set.
    EXPECT_EQ(st.hookupFlags, c.rev >= 3 ? 4 : 0);
    ASSERT_EQ(st.points.size(), 1u);
    const CharHair::Point& p = st.points[0];
    ExpectNear(p.pos, Vector3(4, 5, 6));
    EXPECT_STREQ(p.bone->Name(), "hair1");
    EXPECT_EQ(p.length, 2);
    EXPECT_FLOAT_EQ(p.radius, c.radius);
    EXPECT_FLOAT_EQ(p.outerRadius, c.outer);
    EXPECT_EQ(p.sideLength, c.side);
    ExpectNear(p.pose, c.pose);
    EXPECT_FALSE(h->Simulating());
    delete h;
  }
}

TEST_F(HairStoredFormTest, AStreamCutShortOrFromTheFutureLoadsNoGarbage) {
  CharHair::Strand& s = AddStrand(mRoot);
  s.hookupFlags = 1;
  const std::string bytes = SavedPart(mHair);
  NoticeCatcher notices;
  // The cuts fall just after the revision, in the middle and just before the end, so loading runs
  // dry at different stages.
  for (size_t cut : {size_t(8), bytes.size() / 2, bytes.size() - 3}) {
    CharHair* h = Make<CharHair>("cut.hair");
    MemStream m;
    m.Write(bytes.data(), int(cut));
    m.Seek(0, BinStream::kSeekBegin);
    h->Load(m);
    // Whatever is missing, the number of strands must not exceed the one that was saved; a count
    // made of leftover bytes could be anything.
    EXPECT_LE(h->Strands().size(), 1u);
    delete h;
  }
  CharHair* later = Make<CharHair>("later.hair");
  MemStream f;
  // One more than the current revision 11, with nothing behind it. The load has to stop at the
  // number and leave the strands empty.
  f << uint32_t(12);
  f.Seek(0, BinStream::kSeekBegin);
  later->Load(f);
  EXPECT_TRUE(notices.Saw("revision 12 is newer"));
  EXPECT_TRUE(later->Strands().empty());
}
}  // namespace

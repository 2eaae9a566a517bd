// Waypoints and walking: the allowances the bone servo steers into, the strict clamp, the list of
// waypoints with its script functions, connections that follow their targets, the stored form,
// and a character file with a walker (and the other secondary-motion parts) that loads and polls.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "SecondaryMotionTestUtil.h"
#include "character/CharCuff.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/CharSleeve.h"
#include "character/CharWalk.h"
#include "character/Waypoint.h"
#include "math/Rand.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "script/ObjectUtl.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// Checks waypoints as regions that a position and a facing are measured against, then as listed,
// connected and stored objects, and finally as part of a whole character file. ShapeDelta gives
// the correction back into the allowance, while Constrain applies one only beyond the allowance
// widened by the strict deltas. The list that Find and the script functions search is shared by
// all waypoints, so making, deleting or reordering one shows up in later searches. The file
// fixture at the end saves a character, loads it as a second one and polls that copy.
class WaypointTest : public SecondaryMotionTest {
 protected:
  // The angle is in radians. Radius and strict deltas keep their defaults, so a test that depends
  // on them sets them itself.
  Waypoint* MakeWaypoint(const char* name, const Vector3& at, float zAngle = 0, int flags = 0) {
    Waypoint* w = Make<Waypoint>(name);
    Transform t;
    t.m = AxisRot(Vector3(0, 0, 1), zAngle);
    t.v = at;
    w->SetLocalXfm(t);
    w->SetFlags(flags);
    return w;
  }
  // The text is read into an array whose first node is the command. Its result is taken before the
  // array is released.
  static DataNode Eval(const std::string& text) {
    DataArray* cmd = DataReadString(text.c_str());
    DataNode r = cmd->Node(0).Evaluate();
    cmd->Release();
    return r;
  }
  static std::string Ref(Cvn::Object* o) { return std::string("\"") + o->Name() + "\""; }
};

TEST_F(WaypointTest, TheAllowanceIsACircleOrABoxAboutTheWaypoint) {
  Waypoint* w = MakeWaypoint("w", Vector3(0, 0, 0));
  struct Case {
    const char* what;
    float r, ry, turn;
    Vector3 at, pos, want;
  } cases[] = {
      {"circle, outside", 12, 0, 0, {0, 0, 0}, {20, 0, 5}, {-8, 0, 0}},
      {"circle, inside", 12, 0, 0, {0, 0, 0}, {5, 5, 0}, {0, 0, 0}},
      {"circle, height ignored", 1, 0, 0, {0, 0, 100}, {0, 2, 0}, {0, -1, 0}},
      {"box", 2, 1, 0, {0, 0, 0}, {3, -4, 7}, {-1, 3, 0}},
      {"box, inside", 2, 1, 0, {0, 0, 0}, {1, 0.5f, -7}, {0, 0, 0}},
      {"box, turned a quarter about z", 2, 1, kHalfPi, {1, 1, 0}, {1, 5, 0}, {0, -2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform t;
    t.m = AxisRot(Vector3(0, 0, 1), c.turn);
    t.v = c.at;
    w->SetLocalXfm(t);
    w->SetRadius(c.r, c.ry, 0);
    Vector3 d;
    // The result is what must be added to the position to reach the allowance, not the offset from
    // the centre.
    w->ShapeDelta(c.pos, d);
    ExpectNear(d, c.want);
  }
}

TEST_F(WaypointTest, TheAngularAllowanceWrapsAndGivesTheTurnToItsEdge) {
  struct Case {
    float facing, r, angle, want;
  } cases[] = {
      {0, 0.5f, 1.0f, -0.5f}, {0, 0.5f, 0.2f, 0}, {0, 0.5f, -1.0f, 0.5f}, {3, 0.5f, -3, 0}, {3, 0.1f, -3, -0.183f},
      {0, 0, 0.25f, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.facing << " " << c.r << " " << c.angle);
    Waypoint* w = MakeWaypoint("w", Vector3(), c.facing);
    w->SetRadius(12, 0, c.r);
    EXPECT_NEAR(w->ShapeDelta(c.angle), c.want, 1e-3f);
    delete w;
  }
}

TEST_F(WaypointTest, ConstrainClampsIntoTheStrictAllowanceOnly) {
  Waypoint* w = MakeWaypoint("w", Vector3(0, 0, 0));
  w->SetRadius(2, 0, 0.5f);
  Transform t;
  t.m = AxisRot(Vector3(0, 0, 1), 1.0f);
  t.v.Set(5, 0, 3);
  Transform x = t;
  w->Constrain(x);
  // A large gap alone does not make Constrain act: x = 5 is well outside the radius of 2 and stays
  // where it is.
  EXPECT_EQ(x, t) << "no strict deltas: nothing changes";
  w->SetStrictDelta(1, 0.25f);
  w->Constrain(x);
  // The limit is the radius plus the strict delta, 2 + 1 = 3, and the height of 3 is kept. The
  // angle is limited the same way: 0.5 + 0.25 = 0.75, down from 1.0.
  ExpectNear(x.v, Vector3(3, 0, 3));
  EXPECT_NEAR(GetZAngle(x.m), 0.75f, 1e-3f);
  // The box grows by the strict delta on both axes.
  w->SetRadius(2, 1, 0.5f);
  x.v.Set(5, 5, 0);
  w->Constrain(x);
  // The half sizes 2 and 1 become 3 and 2, so (5, 5) is clamped to (3, 2).
  ExpectNear(x.v, Vector3(3, 2, 0));
}

TEST_F(WaypointTest, AnglePropertiesReadAndWriteDegrees) {
  Waypoint* w = MakeWaypoint("w", Vector3());
  // Only the property is in degrees; the accessor and the geometry work in radians. The plain
  // radius, checked last, is not converted.
  w->SetProperty(Symbol("ang_radius"), DataNode(90.0f));
  EXPECT_FLOAT_EQ(w->AngRadius(), 1.5707964f);
  EXPECT_NEAR(w->Property(Symbol("ang_radius"), true)->Float(), 90, 1e-4f);
  w->SetProperty(Symbol("strict_ang_delta"), DataNode(45.0f));
  EXPECT_NEAR(w->Property(Symbol("strict_ang_delta"), true)->Float(), 45, 1e-4f);
  EXPECT_EQ(w->Property(Symbol("radius"), true)->Float(), 12);
}

TEST_F(WaypointTest, TheScriptFunctionsSearchTheListByFlags) {
  Waypoint* a = MakeWaypoint("a.wpt", Vector3(0, 0, 0), 0, 1);
  // Flags 3 hold bit 1 as well as bit 2, so this waypoint answers mask 1 together with a, and mask
  // 5 although it lacks bit 4: one shared bit is enough.
  Waypoint* b = MakeWaypoint("b.wpt", Vector3(10, 0, 0), 0, 3);
  Waypoint* c = MakeWaypoint("c.wpt", Vector3(20, 0, 0), 0, 4);
  RndTransformable* walker = MakeBone("walker", Vector3(12, 1, 0));
  *DataVariable(Symbol("walker")) = DataNode(static_cast<Cvn::Object*>(walker));
  *DataVariable(Symbol("wa")) = DataNode(static_cast<Cvn::Object*>(a));
  *DataVariable(Symbol("wb")) = DataNode(static_cast<Cvn::Object*>(b));

  EXPECT_EQ(Eval("{waypoint_find 0}").GetObj(), nullptr) << "mask 0 matches nothing";
  EXPECT_EQ(Eval("{waypoint_find 4}").GetObj(), c);
  EXPECT_EQ(Eval("{waypoint_find 8}").GetObj(), nullptr);
  // From (12, 1, 0) the distances are about 12.0 to a, 2.2 to b and 8.1 to c, so c wins only when
  // the mask rules out b.
  EXPECT_EQ(Eval("{waypoint_nearest $walker 1}").GetObj(), b);
  EXPECT_EQ(Eval("{waypoint_nearest $walker 5}").GetObj(), b);
  EXPECT_EQ(Eval("{waypoint_nearest $walker 4}").GetObj(), c);
  // Of the two flag-1 waypoints, the first listed is found; waypoint_last sends it to the back.
  Waypoint* first = Waypoint::Find(1);
  // The test does not fix whether new waypoints join the front or the back of the list, so either
  // one may come first.
  ASSERT_TRUE(first == a || first == b);
  *DataVariable(Symbol("first")) = DataNode(static_cast<Cvn::Object*>(first));
  EXPECT_EQ(Eval("{waypoint_last $first}").Int(), 0);
  EXPECT_EQ(Waypoint::Find(1), first == a ? b : a);
  EXPECT_EQ(Waypoint::Waypoints()->back(), first);

  // The flag is static and outlives the test; toggling it twice leaves it as it was found.
  const bool shown = Waypoint::sShowGraph;
  EXPECT_EQ(Eval("{waypoint_toggle_show}").Int(), shown ? 0 : 1);
  EXPECT_EQ(Eval("{waypoint_toggle_show}").Int(), shown ? 1 : 0);

  // An object that is no transform is refused with a notice.
  CharWalk* notTransform = Make<CharWalk>("walk");
  *DataVariable(Symbol("notrans")) = DataNode(static_cast<Cvn::Object*>(notTransform));
  NoticeCatcher notices;
  EXPECT_EQ(Eval("{waypoint_nearest $notrans 1}").GetObj(), nullptr);
  EXPECT_TRUE(notices.Saw("is no transform"));

  // A deleted waypoint leaves the list.
  delete c;
  EXPECT_EQ(Waypoint::Find(4), nullptr);
  (void)a;
  (void)b;
}

TEST_F(WaypointTest, MakingWaypointsDrawsNothingFromTheSharedGenerator) {
  SeedRand(77);
  const float want = RandomFloat();
  // The same seed gives the same first number. If making any of the ten waypoints took a number,
  // the sequence would have moved on and the comparison would fail.
  SeedRand(77);
  for (int i = 0; i < 10; i++) MakeWaypoint(("w" + std::to_string(i)).c_str(), Vector3());
  EXPECT_EQ(RandomFloat(), want);
}

TEST_F(WaypointTest, ConnectionsFollowReplacementsAndDropDeletedWaypoints) {
  Waypoint* a = MakeWaypoint("a.wpt", Vector3());
  Waypoint* b = MakeWaypoint("b.wpt", Vector3());
  Waypoint* c = MakeWaypoint("c.wpt", Vector3());
  Waypoint* d = MakeWaypoint("d.wpt", Vector3());
  a->Connections().push_back(b);
  a->Connections().push_back(c);
  // b is connected twice on purpose: deleting it must remove both entries, not just the first.
  a->Connections().push_back(b);
  delete b;
  ASSERT_EQ(a->Connections().size(), 1);
  EXPECT_EQ(a->Connections().front(), c);
  ReplaceObject(c, d, false, false);
  ASSERT_EQ(a->Connections().size(), 1);
  EXPECT_EQ(a->Connections().front(), d);
  // Replaced by something that is no waypoint: the connection goes.
  RndTransformable* t = MakeBone("t", Vector3());
  // The transform cannot be held as a waypoint, and the entry is removed instead of staying behind
  // as null.
  a->Replace(d, t);
  EXPECT_TRUE(a->Connections().empty());
}

TEST_F(WaypointTest, TheStoredFormByteForByteAndItsOlderRevisions) {
  Waypoint* w = MakeWaypoint("w.wpt", Vector3(1, 2, 3), 0, 5);
  Waypoint* other = MakeWaypoint("other.wpt", Vector3());
  w->Connections().push_back(other);
  w->SetRadius(3, 2, 0.5f);
  w->SetStrictDelta(0.25f, 0.125f);
  const std::string bytes = SavedPart(w);
  // The drawable and transform parts as those classes write them.
  MemStream x;
  w->RndDrawable::Save(x);
  w->RndTransformable::Save(x);
  MemStream want;
  // The order is fixed: revision, object part, drawable and transform parts, flags, connection
  // count and names, then the radii and the two strict deltas. Moving a field breaks reading of
  // what is already stored.
  want << uint32_t(4);
  ObjectPart(want);
  want.Write(x.Buffer(), x.BufferSize());
  want << int32_t(5) << int32_t(1) << "other.wpt" << 3.0f << 2.0f << 0.5f << 0.25f << 0.125f;
  EXPECT_EQ(bytes, Bytes(want));

  Waypoint* back = Make<Waypoint>("back.wpt");
  LoadPart(back, bytes);
  EXPECT_EQ(SavedPart(back).size(), bytes.size());
  EXPECT_EQ(back->Flags(), 5);
  EXPECT_EQ(back->Connections().front(), other);
  EXPECT_EQ(back->YRadius(), 2);

  // Revision 1: no radius (12), no y, angular or strict values.
  MemStream r1;
  r1 << uint32_t(1);
  ObjectPart(r1);
  r1.Write(x.Buffer(), x.BufferSize());
  // Flags and an empty connection list end the revision 1 data; the values it lacks have to come
  // from Load.
  r1 << int32_t(0) << int32_t(0);
  Waypoint* old = Make<Waypoint>("old.wpt");
  // Values other than the defaults go in first, so the checks prove that Load resets what the old
  // revision does not store.
  old->SetRadius(1, 1, 1);
  old->SetStrictDelta(1, 1);
  LoadPart(old, Bytes(r1));
  EXPECT_EQ(old->Radius(), 12);
  EXPECT_EQ(old->YRadius(), 0);
  EXPECT_EQ(old->AngRadius(), 0);
  Transform t = old->WorldXfm();
  // 50 away is far outside the radius of 12. Had the strict delta of 1 survived the load,
  // Constrain would pull x back to 13.
  t.v.x += 50;
  const Transform before = t;
  old->Constrain(t);
  EXPECT_EQ(t, before) << "the strict deltas are 0";
}

TEST_F(WaypointTest, TheWalkerReadsTheDriverAndWritesTheBoneServo) {
  CharWalk* walk = Make<CharWalk>("walk");
  // Making a walker inside the character is enough for the character to know it.
  EXPECT_EQ(mChar->Walker(), walk);
  auto* servo = Make<CharServoBone>("servo");
  auto* driver = Make<CharDriver>("main.drv");
  driver->SetBones(servo);
  mChar->SyncObjects();
  ASSERT_EQ(mChar->Driver(), driver);
  std::list<Cvn::Object*> reads, writes;
  walk->PollDeps(reads, writes);
  EXPECT_EQ(reads, std::list<Cvn::Object*>{driver});
  // The servo is found through the driver's bones, so the walker is never handed it directly.
  EXPECT_EQ(writes, std::list<Cvn::Object*>{servo});
  walk->Enter();
  walk->Poll();
  EXPECT_EQ(walk->GetState(), CharWalk::kWalkIdle);
  // Outside a character it has nothing to read or write.
  RndDir* other = Make<RndDir>("other");
  // This one lives in a plain directory, so there is no character to supply a driver or servo, and
  // both lists must stay empty.
  CharWalk* loose = Make<CharWalk>("loose", other);
  reads.clear(), writes.clear();
  loose->PollDeps(reads, writes);
  EXPECT_TRUE(reads.empty() && writes.empty());
  delete loose;
}

// ---- A character file with the secondary-motion parts --------------------------------------------

class SecondaryMotionFileTest : public WaypointTest {
 protected:
  // The cache mode is global, so it is kept here and put back on the way out for the tests that
  // follow.
  SecondaryMotionFileTest() : mOldCache(DirLoader::CacheMode()) {}
  ~SecondaryMotionFileTest() override {
    DirLoader::SetCacheMode(mOldCache);
    // A loader still queued would mean that a load was started and never finished.
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
  TempDisc mDisc;
  bool mOldCache;
};

TEST_F(SecondaryMotionFileTest, ACharacterFileWithAWalkerHairAndSleevesLoadsAndPolls) {
  RndTransformable* head = MakeBone("bone_head", Vector3(0, 0, 10));
  RndTransformable* root = MakeChain("bone_hair", 3, Vector3(), Vector3(0, 2, 0), head);
  CharHair* hair = Make<CharHair>("hair.hair");
  hair->Strands().push_back(hair->Strands().MakeElem());
  hair->Strands()[0].SetRoot(root);
  // The bit matches the default flags of MakeShape, which is how the strand comes to collide with
  // the ball.
  hair->Strands()[0].hookupFlags = 1;
  CharCollide* ball = MakeShape("head.coll", CharCollide::kCollideSphere, Vector3(0, 0, 0), 1.5f);
  // With a local position of zero the ball sits at the head's (0, 0, 10), the centre that the
  // distance check at the end measures from.
  ball->SetTransParent(head, false);
  RndTransformable* arm = MakeBone("bone_arm", Vector3(0, 0, 8));
  // One unit below the arm: the distance the sleeve still has to keep after all the polls.
  RndTransformable* sleeveBone = MakeBone("bone_sleeve", Vector3(0, 0, -1), arm);
  CharSleeve* sleeve = Make<CharSleeve>("arm.sleeve");
  sleeve->SetBones(sleeveBone, nullptr);
  CharCuff* cuff = Make<CharCuff>("wrist.cuff");
  cuff->SetBone(arm);
  cuff->SetCategory(Symbol("torso"));
  Make<CharWalk>("walk");
  MakeWaypoint("mark.wpt", Vector3(4, 0, 0), 0, 2);
  EXPECT_EQ(mChar->Walker(), mChar->Find<CharWalk>("walk", false));

  DirLoader::SetCacheMode(false);
  std::filesystem::create_directories(mDisc.File("chars/gen"));
  ASSERT_TRUE(DirLoader::SaveObjects("chars/band.vesk", mChar));
  ObjectDir* loaded = DirLoader::LoadObjects(FilePath("chars/band.vesk"), nullptr, nullptr);
  Character* back = dynamic_cast<Character*>(loaded);
  ASSERT_NE(back, nullptr);
  CharWalk* walk = back->Find<CharWalk>("walk", false);
  ASSERT_NE(walk, nullptr);
  // The original character is still alive, so these checks also show that the copy refers to its
  // own walker and not to the first one.
  EXPECT_EQ(back->Walker(), walk);
  EXPECT_EQ(walk->GetCharacter(), back);
  EXPECT_EQ(walk->PathRadius(), 12);
  CharHair* h = back->Find<CharHair>("hair.hair", false);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->Strands().size(), 1u);
  EXPECT_EQ(h->Strands()[0].points.size(), 3u);
  EXPECT_EQ(h->GetCharacter(), back);
  EXPECT_EQ(back->Find<CharCuff>("wrist.cuff", false)->Category(), Symbol("torso"));
  EXPECT_EQ(back->Find<Waypoint>("mark.wpt", false)->Flags(), 2);

  // Entered and polled for a while: the walker stays idle, the hair hangs below the head and
  // out of the ball, the sleeve keeps its distance from the arm.
  back->Enter();
  for (int i = 0; i < 120; i++) back->Poll();
  EXPECT_EQ(walk->GetState(), CharWalk::kWalkIdle);
  EXPECT_TRUE(walk->Path().empty());
  const auto& points = h->Strands()[0].points;
  EXPECT_FALSE(points[0].collides.empty());
  for (const auto& p : points) {
    // The chain was built level with the head at z = 10, so a point below that has really dropped.
    EXPECT_LT(p.pos.z, 10);
    EXPECT_GE(Distance(p.pos, Vector3(0, 0, 10)), 1.5f - 1e-4f);
  }
  RndTransformable* s = back->Find<RndTransformable>("bone_sleeve", false);
  EXPECT_NEAR(Distance(s->WorldXfm().v, Vector3(0, 0, 8)), 1, 1e-4f);
  delete back;
}
}  // namespace

/*
 * Tests reading and writing object members through property paths. A path is a list that begins
 * with a property name and may go on with a field name or with indices into containers. The tests
 * set members directly and read them through paths, or the other way round, and count notices to
 * confirm that a bad path or value is reported and not silently accepted. Size, insert, remove and
 * message handling take the same paths as get and set.
 */
#include <gtest/gtest.h>

#include "script/DataRead.h"
#include "script/ObjTestUtil.h"
#include "script/PropSync.h"
#include "support/NoticeCatcher.h"

namespace {
using PropSyncTest = ObjectsTest;

// The result owns its list. Passing Ptr() of a temporary is fine within one statement, since the
// temporary lives until the full expression ends.
DataArrayPtr P(std::initializer_list<DataNode> nodes) { return List(nodes); }
}  // namespace

TEST_F(PropSyncTest, FieldsOfCompoundValues) {
  TestThing* t = Make<TestThing>("t");
  t->mPos.Set(1, 2, 3);
  EXPECT_FLOAT_EQ(t->Property(P({S("pos"), S("x")}).Ptr(), true)->LiteralFloat(), 1);
  t->SetProperty(P({S("pos"), S("z")}).Ptr(), DataNode(9));
  EXPECT_FLOAT_EQ(t->mPos.z, 9);
  NoticeCatcher notices;
  // A field that does not exist gives a null result and a notice, the same as a field asked of a
  // plain number.
  EXPECT_EQ(t->Property(P({S("pos"), S("w")}).Ptr(), true), nullptr);
  EXPECT_EQ(t->Property(P({S("speed"), S("x")}).Ptr(), true), nullptr);  // no fields in a float
  EXPECT_EQ(notices.Count(), 2);
  // The transform's translation and, through the matrix, its rotation in degrees.
  t->SetProperty(P({S("xfm"), S("y")}).Ptr(), DataNode(4));
  EXPECT_FLOAT_EQ(t->mXfm.v.y, 4);
  t->SetProperty(P({S("rot"), S("yaw")}).Ptr(), DataNode(90));
  t->SetProperty(P({S("rot"), S("x_scale")}).Ptr(), DataNode(2));
  // The angle and the scale are both worked out from the one matrix, so setting the scale after
  // the yaw must leave the yaw at 90. The tolerance allows for rounding on the way through the
  // matrix.
  EXPECT_NEAR(t->Property(P({S("rot"), S("yaw")}).Ptr(), true)->LiteralFloat(), 90, 1e-3);
  EXPECT_NEAR(t->Property(P({S("rot"), S("x_scale")}).Ptr(), true)->LiteralFloat(), 2, 1e-5);
  EXPECT_NEAR(t->mRot.x.y, 2, 1e-5);  // x rotated a quarter turn about z, twice as long
  t->SetProperty(P({S("xfm"), S("pitch")}).Ptr(), DataNode(30));
  EXPECT_NEAR(t->Property(P({S("xfm"), S("pitch")}).Ptr(), true)->LiteralFloat(), 30, 1e-3);
}

TEST_F(PropSyncTest, ScalarsSymbolsAndPackedColours) {
  TestThing* t = Make<TestThing>("t");
  t->mColor = Cvn::Color(1.0f, 0.5f, 0.0f, 0.25f);
  // Red sits in the lowest byte and green in the next. 1.0 gives 255 and 0.5 gives 127.5, cut down
  // to 127, so the value is 255 + 32512 = 32767; blue adds nothing.
  EXPECT_EQ(t->Property(Symbol("color"), true)->LiteralInt(), 255 + 127 * 256);
  t->SetProperty(Symbol("color"), DataNode(0x00FF00));
  EXPECT_FLOAT_EQ(t->mColor.r, 0);
  EXPECT_FLOAT_EQ(t->mColor.g, 1);
  EXPECT_FLOAT_EQ(t->mColor.a, 0.25f);  // alpha is never touched
  // Text is accepted for a symbol member and turned into a symbol, so it reads back with the
  // symbol type.
  t->SetProperty(Symbol("mood"), DataNode("glad"));
  EXPECT_EQ(t->mMood, Symbol("glad"));
  EXPECT_EQ(t->Property(Symbol("mood"), true)->Type(), kDataSymbol);
  t->SetProperty(Symbol("pings"), DataNode(6));  // computed
  EXPECT_EQ(t->Property(Symbol("pings"), true)->LiteralInt(), 6);
  t->SetProperty(Symbol("speed_checked"), DataNode(1.5f));  // a member, then a statement
  EXPECT_FLOAT_EQ(t->mSpeed, 1.5f);
  // The value came from the statement that runs after the member has been synced, which shows that
  // a set gets as far as that second step.
  EXPECT_EQ(t->mPings, -1);
  // A value of the wrong kind: a notice and a safe value.
  NoticeCatcher notices;
  t->SetProperty(Symbol("speed"), DataNode("fast"));
  // The old speed of 1.5 does not survive the bad value; the member falls to 0.
  EXPECT_FLOAT_EQ(t->mSpeed, 0);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(PropSyncTest, ContainersSizeIndexInsertAndRemove) {
  TestThing* t = Make<TestThing>("t");
  t->mList = {10, 20, 30};
  t->mLists = {{1}, {1, 2, 3}, {4, 5}};
  EXPECT_EQ(t->PropertySize(P({S("list")}).Ptr()), 3);
  // An index part way along the path picks the inner list, so this is the size of {1, 2, 3} and
  // not of the outer list.
  EXPECT_EQ(t->PropertySize(P({S("lists"), DataNode(1)}).Ptr()), 3);
  EXPECT_EQ(t->Property(P({S("lists"), DataNode(2), DataNode(1)}).Ptr(), true)->LiteralInt(), 5);
  t->InsertProperty(P({S("list"), DataNode(3)}).Ptr(), DataNode(40));  // at the size: appends
  t->InsertProperty(P({S("list"), DataNode(0)}).Ptr(), DataNode(0));
  t->RemoveProperty(P({S("list"), DataNode(2)}).Ptr());
  // Step by step: 40 is appended after 30, 0 goes in front to give 0, 10, 20, 30, 40, and removing
  // index 2 takes out the 20.
  EXPECT_EQ(t->mList, (std::vector<int>{0, 10, 30, 40}));
  t->InsertProperty(P({S("lists"), DataNode(0), DataNode(0)}).Ptr(), DataNode(7));
  EXPECT_EQ(t->mLists[0], (std::vector<int>{7, 1}));
  NoticeCatcher notices;
  // An index equal to the size is allowed for an insert but not for a read. Index 9 is past the
  // end even for an insert, so both calls are reported and the list keeps its four elements.
  EXPECT_EQ(t->Property(P({S("list"), DataNode(4)}).Ptr(), true), nullptr);
  t->InsertProperty(P({S("list"), DataNode(9)}).Ptr(), DataNode(1));
  EXPECT_EQ(t->mList.size(), 4u);
  EXPECT_EQ(notices.Count(), 2);
}

TEST_F(PropSyncTest, TypedPointersAndPointerLists) {
  TestThing* t = Make<TestThing>("t");
  TestThing* a = Make<TestThing>("a");
  TestOther* other = Make<TestOther>("other");
  t->SetProperty(Symbol("target"), DataNode(a));
  EXPECT_EQ(t->mTarget.Ptr(), a);
  t->SetProperty(Symbol("target"), DataNode("a"));  // a name from the current directory
  EXPECT_EQ(t->mTarget.Ptr(), a);
  NoticeCatcher notices;
  t->SetProperty(Symbol("target"), DataNode(other));  // not a TestThing: cleared
  EXPECT_EQ(t->mTarget.Ptr(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  t->InsertProperty(P({S("friends"), DataNode(0)}).Ptr(), DataNode(a));
  t->InsertProperty(P({S("friends"), DataNode(1)}).Ptr(), DataNode(t));
  EXPECT_EQ(t->PropertySize(P({S("friends")}).Ptr()), 2);
  EXPECT_EQ(t->Property(P({S("friends"), DataNode(1)}).Ptr(), true)->GetObj(), t);
  t->SetProperty(P({S("friends"), DataNode(0)}).Ptr(), DataNode(t));
  // The list element now points at t and the target pointer was cleared earlier, so nothing may
  // still be registered with a. Overwriting an element has to release the old object.
  EXPECT_TRUE(a->Refs().empty());
  t->RemoveProperty(P({S("friends"), DataNode(0)}).Ptr());
  // The list held t twice, and removing index 0 takes out one entry, not both.
  EXPECT_EQ(t->mFriends.size(), 1);
}

TEST_F(PropSyncTest, PathHelpers) {
  TestThing* t = Make<TestThing>("t");
  t->mList = {1, 2, 3, 4, 5};
  // Five elements give valid indices 0 to 4, so 5 is the first one refused.
  EXPECT_FALSE(IsPropPathValid(t, P({S("list"), DataNode(5)}).Ptr()));
  EXPECT_TRUE(IsPropPathValid(t, P({S("list"), DataNode(4)}).Ptr()));
  EXPECT_EQ(GetPropertyVal(t, P({S("list"), DataNode(5)}).Ptr(), true), nullptr);
  // The last argument limits the path to its first node, so this measures the list itself and the
  // index after it is ignored.
  EXPECT_EQ(GetPropSize(t, P({S("list"), DataNode(0)}).Ptr(), 1), 5);
  DataArrayPtr a = P({S("pos"), S("x")}), b = P({S("pos"), S("x")});
  // These are two separate lists with equal nodes: the comparison is by content, not by address. A
  // node of another type or a null path makes it false.
  EXPECT_TRUE(PathCompare(a.Ptr(), b.Ptr()));
  EXPECT_FALSE(PathCompare(a.Ptr(), P({S("pos"), S("y")}).Ptr()));
  EXPECT_FALSE(PathCompare(a.Ptr(), P({S("pos"), DataNode(0)}).Ptr()));
  EXPECT_FALSE(PathCompare(a.Ptr(), nullptr));
}

TEST_F(PropSyncTest, HandlePropertyAndBadPaths) {
  TestThing* t = Make<TestThing>("t");
  NoticeCatcher notices;
  DataArrayPtr msg = P({DataNode(0), S("poke")});
  // A container at the end of the path answers its size; nothing answers an unknown name.
  t->mList = {1, 2};
  EXPECT_EQ(t->HandleProperty(P({S("list")}).Ptr(), msg.Ptr(), true).LiteralInt(), 2);
  EXPECT_EQ(t->HandleProperty(P({S("unknown")}).Ptr(), msg.Ptr(), true).LiteralInt(), 0);
  EXPECT_EQ(t->HandleProperty(nullptr, msg.Ptr(), true).LiteralInt(), 0);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_NE(notices.Last().find("<none>"), std::string::npos);
  // Paths that do not begin with a name.
  EXPECT_EQ(t->Property(P({DataNode(3)}).Ptr(), true), nullptr);
  // An empty path has no name to begin with and is reported like one that begins with a number.
  t->SetProperty(P({}).Ptr(), DataNode(1));
  EXPECT_EQ(t->PropertySize(P({S("unknown")}).Ptr()), 0);
  // Three more calls failed after the first two notices: the read, the set and the size.
  EXPECT_EQ(notices.Count(), 5);
}

// Only a set writes a scalar, a field or a pointer; the other operations are refused with a
// notice and leave the member as it was.
TEST_F(PropSyncTest, OnlyASetWritesScalarsFieldsAndPointers) {
  TestThing* t = Make<TestThing>("t");
  TestThing* a = Make<TestThing>("a");
  // Puts known values into the members behind the paths before each pass, so damage done through
  // one path cannot hide or cause a failure for the next.
  auto reset = [&] {
    t->mLevel = 7;
    t->mSpeed = 2.5f;
    t->mMood = Symbol("glad");
    t->mColor = Cvn::Color(1, 0, 0, 1);
    t->mPos.Set(1, 2, 3);
    t->mRot.Identity();
    t->mXfm.Reset();
    t->mTarget = a;
  };
  // Checks the part of each member that its path could have changed. It gives a single yes or no,
  // so the trace text is what tells which path failed.
  auto same = [&] {
    return t->mLevel == 7 && t->mSpeed == 2.5f && t->mMood == Symbol("glad") && t->mColor.r == 1 &&
           t->mPos.x == 1 && t->mRot.x.x == 1 && t->mXfm.m.x.x == 1 && t->mTarget.Ptr() == a;
  };
  const char* paths[] = {"(level)", "(speed)", "(mood)", "(color)", "(pos x)", "(rot yaw)", "(xfm x)", "(xfm roll)",
                         "(target)"};
  DataArrayPtr msg = P({DataNode(0), S("poke")});
  for (const char* text : paths) {
    // The reader wraps what it parsed in an outer list, and node 0 is the path itself. The path
    // pointer has to take hold of the inner list before the outer one is released.
    DataArray* read = DataReadString(text);
    DataArrayPtr path(read->Node(0).LiteralArray());
    read->Release();
    SCOPED_TRACE(text);
    reset();
    NoticeCatcher notices;
    EXPECT_EQ(t->PropertySize(path.Ptr()), 0);
    t->InsertProperty(path.Ptr(), DataNode(0));
    t->RemoveProperty(path.Ptr());
    EXPECT_EQ(t->HandleProperty(path.Ptr(), msg.Ptr(), true).LiteralInt(), 0);
    EXPECT_TRUE(same());
    // Size, insert, remove and message handling are refused with one notice each. The catcher is
    // new in each pass, so the count is for this path alone.
    EXPECT_EQ(notices.Count(), 4) << notices.Last();
  }
}

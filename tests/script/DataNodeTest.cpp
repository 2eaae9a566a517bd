/*
 * Pins down how script values behave: equality between kinds, conversions, reads of the wrong
 * kind, and reference counts. A node that holds an array holds one reference to it, so copies,
 * moves and overwrites are checked through the array's count. A read that finds the wrong kind
 * still returns a usable value and leaves a notice, which a NoticeCatcher counts. Object lookup by
 * name goes through the global gDataDir.
 */
#include <gtest/gtest.h>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "util/String.h"

TEST(DataNode, LayoutAndDefaults) {
  static_assert(sizeof(DataNode) == 16);
  static_assert(sizeof(DataArray) == 24);
  DataNode n;
  EXPECT_EQ(n.Type(), kDataInt);
  EXPECT_EQ(n.LiteralInt(), 0);
  EXPECT_EQ(DataNode(kDataUnhandled, 0).Type(), kDataUnhandled);
}

TEST(DataNode, EqualityAcrossKinds) {
  ObjectDir dir;
  Cvn::Object obj;
  obj.SetName("abc", &dir);
  struct Case {
    DataNode a, b;
    bool equal;
  };
  const Case cases[] = {
      {DataNode(1), DataNode(1.0f), true},
      {DataNode(1), DataNode(1.5f), false},
      {DataNode(Symbol("abc")), DataNode("abc"), true},
      {DataNode("abc"), DataNode("abc"), true},
      {DataNode("abc"), DataNode("abd"), false},
      {DataNode(0), DataNode(Symbol()), false},
      {DataNode(&obj), DataNode(Symbol("abc")), true},
      {DataNode(&obj), DataNode("abc"), true},
      {DataNode(static_cast<Cvn::Object*>(nullptr)), DataNode(""), true},
      {DataNode(&obj), DataNode(0), false},
      {DataNode("1"), DataNode(1), false},
      {DataNode(Symbol("x")), DataNode(Symbol("x"), kDataDefine), false},
  };
  // Each pair is compared both ways round, because the answer must not depend on which side holds
  // which kind.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << MakeString("%s vs %s", DataTypeName(c.a.Type()),
                                                 DataTypeName(c.b.Type()));
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(DataNode, ConversionsTheReadersDefine) {
  NoticeCatcher notices;
  EXPECT_FLOAT_EQ(DataNode(3).LiteralFloat(), 3.0f);
  EXPECT_STREQ(DataNode(Symbol("sym")).LiteralStr(), "sym");
  EXPECT_STREQ(DataNode("str").Str(), "str");
  EXPECT_EQ(DataNode("str").ForceSym(), Symbol("str"));
  EXPECT_EQ(DataNode(Symbol("x"), kDataIfdef).LiteralSym(), Symbol("x"));
  EXPECT_TRUE(DataNode(Symbol("x")).NotNull());
  EXPECT_FALSE(DataNode(Symbol()).NotNull());
  EXPECT_FALSE(DataNode("").NotNull());
  EXPECT_TRUE(DataNode(0.5f).NotNull());
  EXPECT_FALSE(DataNode(0).NotNull());
  EXPECT_EQ(notices.Count(), 0);
}

TEST(DataNode, WrongKindsGiveANoticeAndASafeValue) {
  NoticeCatcher notices;
  DataArrayPtr where = List({DataNode(Symbol("sym")), DataNode(2.75f), DataNode(4)});
  where->SetFileLine("config/test.dta", 12);
  EXPECT_EQ(where->Int(0), 0);
  EXPECT_EQ(notices.Last(),
            "script: expected an integer, found symbol 'sym' (config/test.dta, line 12)");
  // The float is cut towards zero, 2.75 to 2, and still gives a notice as a wrong kind.
  EXPECT_EQ(where->Int(1), 2);
  EXPECT_EQ(where->Float(0), 0.0f);
  EXPECT_STREQ(where->Str(2), "");
  EXPECT_EQ(where->Sym(2), Symbol());
  EXPECT_EQ(where->Array(2), nullptr);
  EXPECT_EQ(where->Command(2), nullptr);
  EXPECT_EQ(where->GetObj(2), nullptr);
  EXPECT_EQ(where->Node(2).Func(), nullptr);
  DataNode* var = where->Var(2);  // a stand-in that is safe to write
  *var = 5;
  // One notice for each of the ten reads above, from Int(0) to Var(2).
  EXPECT_EQ(notices.Count(), 10);

  DataNode& absent = where->Node(3);
  EXPECT_EQ(notices.Last(), "script: no element 3 in an array of 3 (config/test.dta, line 12)");
  absent = DataNode("scribble");
  EXPECT_EQ(where->Int(-1), 0);  // the stand-in starts as 0 each time
  EXPECT_EQ(where->Node(7).Type(), kDataInt);
  // Ten so far, plus one each for the indexes 3, -1 and 7.
  EXPECT_EQ(notices.Count(), 13);

  // A string holds bytes, not nodes.
  DataNode str("bytes");
  EXPECT_EQ(str.LiteralArray(), nullptr);
  EXPECT_EQ(notices.Count(), 14);
}

TEST(DataNode, CopiesShareTheArrayAndReleaseIt) {
  DataArray* a = new DataArray(2);
  {
    DataNode n(a, kDataArray);
    // The array starts with one reference from new, and the node adds its own: 1 + 1 = 2.
    EXPECT_EQ(a->RefCount(), 2);
    DataNode copy = n;
    EXPECT_EQ(a->RefCount(), 3);
    DataNode& alias = copy;
    // Assigned to itself, the node must end up holding exactly the one reference it had, so the
    // count stays 3.
    copy = alias;
    EXPECT_EQ(a->RefCount(), 3);
    DataNode moved(std::move(copy));
    // A move hands the reference over, so the count does not change.
    EXPECT_EQ(a->RefCount(), 3);
    moved = DataNode(1);
    EXPECT_EQ(a->RefCount(), 2);
  }
  EXPECT_EQ(a->RefCount(), 1);
  // Gives up the reference from new, the last one left once the nodes are gone.
  a->Release();
}

TEST(DataNode, AnArrayHoldingItsOwnHolderIsReleasedInOrder) {
  // Overwriting the only node that holds an array which holds the new value.
  DataArrayPtr inner = List({DataNode("keep")});
  DataNode outer(inner.Ptr(), kDataArray);
  DataNode& slot = inner->Node(0);
  outer = slot;  // the old array dies only after the new value is taken
  EXPECT_STREQ(outer.LiteralStr(), "keep");
}

TEST(DataNode, LongStringsAreCut) {
  NoticeCatcher notices;
  std::string big(40000, 'a');
  DataNode n(big.c_str());
  // 32767 is the largest signed 16-bit number, so a text of 40000 characters loses 7233 of them.
  EXPECT_EQ(std::strlen(n.LiteralStr()), 32767u);
  EXPECT_EQ(notices.Count(), 1);
}

TEST(DataNode, GetObjLooksUpTextInTheCurrentDirectory) {
  ObjectDir dir;
  Cvn::Object obj;
  obj.SetName("thing", &dir);
  ObjectDir* old = gDataDir;
  gDataDir = &dir;
  EXPECT_EQ(DataNode(Symbol("thing")).GetObj(), &obj);
  EXPECT_EQ(DataNode("thing").Obj<Cvn::Object>(), &obj);
  // The name is found, but the object is no ObjectDir, so the typed form gives null.
  EXPECT_EQ(DataNode("thing").Obj<ObjectDir>(), nullptr);
  EXPECT_EQ(DataNode(Symbol("missing")).GetObj(), nullptr);
  EXPECT_EQ(DataNode(Symbol()).GetObj(), nullptr);
  // dir is local, so the global must not keep pointing at it after the test.
  gDataDir = old;
}

TEST(DataArray, ReferenceCountSaturates) {
  DataArray* a = new DataArray(0);
  // 1 + 40000 references would pass 32767, so the count stops there, and from then on releases do
  // not lower it.
  for (int i = 0; i < 40000; i++) a->AddRef();
  EXPECT_EQ(a->RefCount(), INT16_MAX);
  for (int i = 0; i < 50000; i++) a->Release();
  EXPECT_EQ(a->RefCount(), INT16_MAX);  // lives on rather than being freed early
  static DataArray* sPinned = a;         // and stays reachable for the leak checker
  (void)sPinned;
}

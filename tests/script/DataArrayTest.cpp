/*
 * Checks the script array as a keyed tree and as a plain list of nodes. Small trees are built in
 * memory, then searched by key, edited, cloned, sorted, printed and freed. Arrays are reference
 * counted: a new array or clone starts with a reference that its maker must release once a node or
 * DataArrayPtr holds its own. A NoticeCatcher counts the complaints, so refused calls are checked
 * by their number as well as by the unchanged array.
 */
#include <gtest/gtest.h>

#include "math/Color.h"
#include "math/Geo.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/String.h"

namespace {
// Besides the entries above, the tree has (7 by_int), whose key is an int, and (empty), a key with
// no value after it.
DataArrayPtr Config() {
  // (a (key1 5) (key2 2.5) {key3 1} (name "text") (sym value) (flag 1) (nested (inner (deep 7))))
  return List({DataNode(Symbol("a")), ListNode({DataNode(Symbol("key1")), DataNode(5)}),
               ListNode({DataNode(Symbol("key2")), DataNode(2.5f)}),
               Cmd({DataNode(Symbol("key3")), DataNode(1)}),
               ListNode({DataNode(Symbol("name")), DataNode("text")}),
               ListNode({DataNode(Symbol("sym")), DataNode(Symbol("value"))}),
               ListNode({DataNode(Symbol("flag")), DataNode(1)}),
               ListNode({DataNode(7), DataNode(Symbol("by_int"))}),
               ListNode({DataNode(Symbol("nested")),
                         ListNode({DataNode(Symbol("inner")),
                                   ListNode({DataNode(Symbol("deep")), DataNode(7)})})}),
               ListNode({DataNode(Symbol("empty"))})});
}
}  // namespace

TEST(DataArray, FindArrayMatchesChildListsByKeyIdentity) {
  DataArrayPtr cfg = Config();
  EXPECT_EQ(cfg->FindArray("key1")->Int(1), 5);
  EXPECT_EQ(cfg->FindArray("key3"), nullptr);  // only the head of a command
  EXPECT_EQ(cfg->FindArray("missing"), nullptr);
  EXPECT_EQ(cfg->FindArray(7)->Sym(1), Symbol("by_int"));
  // Several keys walk down one level each. The list found still includes its key, so (inner (deep
  // 7)) has size 2.
  EXPECT_EQ(cfg->FindArray("nested", "inner")->Size(), 2);
  EXPECT_EQ(cfg->FindArray("nested", "inner", "deep")->Int(1), 7);
  EXPECT_EQ(cfg->FindArray(Symbol("nested"), "nope"), nullptr);
}

TEST(DataArray, FindDataStoresOrLeavesTheOutput) {
  NoticeCatcher notices;
  DataArrayPtr cfg = Config();
  // The outputs start at values the tree does not hold, so a read that should leave them alone
  // shows up. The int 5 is accepted for a float.
  float f = -1;
  EXPECT_TRUE(cfg->FindData("key1", f));
  EXPECT_FLOAT_EQ(f, 5.0f);
  int i = -1;
  EXPECT_FALSE(cfg->FindData("missing", i));
  EXPECT_EQ(i, -1);
  const char* text = nullptr;
  EXPECT_TRUE(cfg->FindData("name", text));
  EXPECT_STREQ(text, "text");
  String s;
  EXPECT_TRUE(cfg->FindData("sym", s));
  EXPECT_EQ(s, "value");
  Symbol sym;
  EXPECT_TRUE(cfg->FindData("sym", sym));
  EXPECT_EQ(sym, Symbol("value"));
  bool flag = false;
  EXPECT_TRUE(cfg->FindData("flag", flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(notices.Count(), 0);
  EXPECT_FALSE(cfg->FindData("empty", i));  // a key with no value
  EXPECT_EQ(i, -1);
  EXPECT_EQ(cfg->FindInt("key1"), 5);
  EXPECT_EQ(cfg->FindInt("missing"), 0);
  // The count goes from 0 to 2 over the last three reads, while the earlier FindData on a missing
  // key raised nothing: a plain miss there is a normal answer.
  EXPECT_EQ(notices.Count(), 2);
}

TEST(DataArray, FindDataOfPlanesAndColours) {
  DataArrayPtr cfg = List({ListNode({DataNode(Symbol("plane")), DataNode(0), DataNode(0.0f),
                                     DataNode(1), DataNode(-2.5f)}),
                           ListNode({DataNode(Symbol("rgb")), DataNode(1), DataNode(0.5f),
                                     DataNode(0)}),
                           ListNode({DataNode(Symbol("rgba")), DataNode(0.25f), DataNode(0.5f),
                                     DataNode(0.75f), DataNode(0.5f)})});
  Plane p;
  EXPECT_TRUE(cfg->FindData("plane", p));
  EXPECT_EQ(p, Plane(0, 0, 1, -2.5f));
  // The starting 9s show what gets written: three numbers must also set alpha to 1, and a missing
  // key must keep the 0.5 left by the read before it.
  Cvn::Color c(9, 9, 9, 9);
  EXPECT_TRUE(cfg->FindData("rgb", c));
  EXPECT_EQ(c, Cvn::Color(1, 0.5f, 0, 1));
  EXPECT_TRUE(cfg->FindData("rgba", c));
  EXPECT_EQ(c, Cvn::Color(0.25f, 0.5f, 0.75f, 0.5f));
  EXPECT_FALSE(cfg->FindData("none", c));
  EXPECT_EQ(c.a, 0.5f);
}

TEST(DataArray, InsertResizeRemoveAndContains) {
  DataArrayPtr a = List({DataNode(1), DataNode(2), DataNode(3)});
  // The list goes from 1 2 3 to 1 9 2 3, then to 1 9 2 3 1. The second insert passes a reference
  // into the array's own nodes, so Insert must not lose the value when it moves them.
  a->Insert(1, DataNode(9));
  a->Insert(4, a->Node(0));  // a node of the array itself
  EXPECT_EQ(a->Size(), 5);
  EXPECT_EQ(a->Int(1), 9);
  EXPECT_EQ(a->Int(4), 1);
  DataArrayPtr more = List({DataNode(7), DataNode(8)});
  a->InsertNodes(0, more.Ptr());
  a->InsertNodes(0, nullptr);
  EXPECT_EQ(a->Size(), 7);
  EXPECT_EQ(a->Int(0), 7);
  // Remove with a DataNode goes by value and Remove with an int by index. From 7 8 1 9 2 3 1 the
  // first takes the final 1; the later Remove(0) takes the 7.
  a->Remove(DataNode(1));  // the last node holding 1
  EXPECT_EQ(a->Size(), 6);
  EXPECT_EQ(a->Int(2), 1);
  EXPECT_TRUE(a->Contains(DataNode(9)));
  EXPECT_FALSE(a->Contains(DataNode(42)));
  a->Remove(0);
  EXPECT_EQ(a->Int(0), 8);
  a->Resize(2);
  EXPECT_EQ(a->Size(), 2);
  // Growing again from 8 1 fills the new places with int 0 and does not bring back the nodes cut
  // off.
  a->Resize(4);
  EXPECT_EQ(a->Int(3), 0);

  NoticeCatcher notices;
  a->Insert(9, DataNode(1));
  a->Remove(9);
  a->Resize(-1);
  a->Resize(40000);
  EXPECT_EQ(a->Size(), 4);
  DataNode str("abc");
  str.LiteralArray();  // not a node array
  EXPECT_EQ(notices.Count(), 5);
}

TEST(DataArray, CloneSharesCommandsAndCopiesListsWhenDeep) {
  DataArrayPtr child = List({DataNode(1)});
  DataNode cmd = Cmd({DataNode(Symbol("+")), DataNode(1), DataNode(2)});
  DataArrayPtr a = List({DataNode(child.Ptr(), kDataArray), cmd, DataNode("s")});
  a->SetFileLine("f.dta", 3);
  DataArrayPtr shallow(a->Clone(false, false));
  // The pointer holds its own reference, so the one from Clone is given back here. Without this
  // the clone would never be freed; the final RefCount of 1 checks the same step on the deep
  // clone.
  shallow->Release();
  EXPECT_EQ(shallow->Array(0), child.Ptr());
  DataArrayPtr deep(a->Clone(true, false));
  deep->Release();
  EXPECT_NE(deep->Array(0), child.Ptr());
  EXPECT_EQ(deep->Array(0)->Int(0), 1);
  EXPECT_EQ(deep->Node(1).LiteralArray(), cmd.LiteralArray());
  EXPECT_EQ(deep->Line(), 3);
  // With the second flag set, the command {+ 1 2} is run during the copy and its result, the int
  // 3, takes its place.
  DataArrayPtr evaluated(a->Clone(true, true));
  evaluated->Release();
  EXPECT_EQ(evaluated->Node(1).Type(), kDataInt);
  EXPECT_EQ(evaluated->Int(1), 3);
  EXPECT_EQ(deep->RefCount(), 1);
}

TEST(DataArray, SortNodesOrdersByTheFirstNodesKind) {
  ObjectDir dir;
  Cvn::Object b;
  b.SetName("Bee", &dir);
  DataArrayPtr nums = List({DataNode(3), DataNode(1.5f), DataNode(-2), DataNode(1.5f)});
  nums->SortNodes();
  EXPECT_EQ(nums->Int(0), -2);
  EXPECT_FLOAT_EQ(nums->Float(1), 1.5f);
  EXPECT_EQ(nums->Int(3), 3);
  // The first node is a symbol, so the sort goes by text and the object counts under its name:
  // Apple, Bee, cat.
  DataArrayPtr texts = List({DataNode(Symbol("cat")), DataNode("Apple"), DataNode(&b)});
  texts->SortNodes();
  EXPECT_STREQ(texts->Str(0), "Apple");
  EXPECT_EQ(texts->GetObj(1), &b);
  DataArrayPtr lists = List({ListNode({DataNode(2)}), ListNode({DataNode(1)})});
  lists->SortNodes();
  EXPECT_EQ(lists->Array(0)->Int(0), 1);
  // The NaN compares false with every number, so a plain less-than gives no consistent order here.
  // The sort must still end with all six nodes.
  DataArrayPtr mixed = List({DataNode(Symbol("x")), DataNode(0.0f / 0.0f), DataNode(1),
                             ListNode({}), DataNode(kDataUnhandled, 0), DataNode("y")});
  NoticeCatcher notices;
  mixed->SortNodes();  // any mix sorts without a notice or a wild access
  EXPECT_EQ(mixed->Size(), 6);
  EXPECT_EQ(notices.Count(), 0);
}

TEST(DataArray, DeepNestingIsFreedWithoutRecursion) {
  DataArray* top = new DataArray(1);
  DataArray* cur = top;
  // Each parent ends up as the only owner of its child, so releasing the top frees the whole
  // chain. One nested call per level would need 200000 of them on the stack.
  for (int i = 0; i < 200000; i++) {
    DataArray* next = new DataArray(1);
    cur->Node(0) = DataNode(next, kDataArray);
    next->Release();
    cur = next;
  }
  top->Release();
}

TEST(DataArray, DeepNestingIsNotClonedOrPrintedToExhaustion) {
  DataArrayPtr top(nullptr);
  top->Resize(1);
  DataArray* cur = top.Ptr();
  for (int i = 0; i < 300; i++) {
    DataArray* next = new DataArray(1);
    cur->Node(0) = DataNode(next, kDataArray);
    next->Release();
    cur = next;
  }
  NoticeCatcher notices;
  DataArrayPtr clone(top->Clone(true, false));
  clone->Release();
  String out;
  out << top.Ptr();
  EXPECT_NE(out.find("..."), -1);
  // One notice comes from the clone and one from the print: each stops at its depth limit and
  // reports once, not once per level.
  EXPECT_EQ(notices.Count(), 2);
}

/*
 * Checks the interpreter's shared state and the operations on whole trees: the current object and
 * directory, variables bound by handlers, macros, and the merging and replacing of tagged lists.
 * Trees are parsed from text and compared through their printed shape, with pointer checks where
 * sharing matters. This state is global, so tests that change the main directory or define macros
 * put things back at the end.
 */
#include <gtest/gtest.h>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"

namespace {
// A tree read from text, held for the test.
DataArrayPtr Tree(const char* text) {
  DataArray* a = DataReadString(text);
  DataArrayPtr p(a);
  // The pointer holds its own reference, so the reader's is given back. Text that does not parse
  // gives null, which has nothing to release.
  if (a) a->Release();
  return p;
}

// Answers "echo" by running its handler body, which binds $ctx_p.
class Recurser : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    // Arguments start at node 2 of the message, behind the object and the selector.
    return body->ExecuteScript(0, this, msg, 2);
  }
  DataArrayPtr body;
};
}  // namespace

TEST(DataContext, SetThisReturnsThePreviousObjectAndFollowsItsDirectory) {
  ObjectDir main;
  ObjectDir* oldMain = ObjectDir::sMainDir;
  ObjectDir::sMainDir = &main;
  ObjectDir sub;
  Cvn::Object obj;
  obj.SetName("ctx_obj", &sub);
  // Starting from a null object makes the first return value known; the old one is kept to be put
  // back.
  Cvn::Object* oldThis = DataSetThis(nullptr);

  EXPECT_EQ(DataSetThis(&obj), nullptr);
  EXPECT_EQ(DataThis(), &obj);
  EXPECT_EQ(gDataDir, &sub);
  EXPECT_EQ(DataVariable("this")->GetObj(), &obj);

  gDataDir = &main;  // a same-object call changes nothing, the directory included
  EXPECT_EQ(DataSetThis(&obj), &obj);
  EXPECT_EQ(gDataDir, &main);

  EXPECT_EQ(DataSetThis(nullptr), &obj);
  EXPECT_EQ(gDataDir, &main);
  EXPECT_EQ(DataVariable("this")->GetObj(), nullptr);
  ObjectDir::sMainDir = oldMain;
  // Setting the object can also move gDataDir, so the directory is restored after it.
  DataSetThis(oldThis);
  gDataDir = oldMain;
}

TEST(DataContext, HandlerParametersAreRestoredAfterNestedCalls) {
  ObjectDir main;
  ObjectDir* oldMain = ObjectDir::sMainDir;
  ObjectDir::sMainDir = &main;
  gDataDir = &main;
  Recurser r;
  r.SetName("ctx_rec", &main);
  // ($p) {if {> $p 0} {ctx_rec echo {- $p 1}}} {set $ctx_seen {+ $ctx_seen $p}} $p
  DataArrayPtr body = Tree(
      "($ctx_p) {if {> $ctx_p 0} {ctx_rec echo {- $ctx_p 1}}} "
      "{set $ctx_seen {+ $ctx_seen $ctx_p}} $ctx_p");
  r.body = body;
  *DataVariable("ctx_p") = Symbol("before");
  *DataVariable("ctx_seen") = 0;
  // The calls run with 3, 2, 1 and 0, and each adds its own value after the inner call returns: 0
  // + 1 + 2 + 3 = 6. The result is 3 only if $ctx_p is restored after every nested call.
  EXPECT_EQ(RunShape("{ctx_rec echo 3}"), "3");
  EXPECT_EQ(DataVariable("ctx_seen")->LiteralInt(), 6);
  EXPECT_EQ(DataVariable("ctx_p")->LiteralSym(), Symbol("before"));

  // Past 99 saved values the handler is refused with a notice, and everything unwinds.
  NoticeCatcher notices;
  // The refusal happens deep inside, yet the outermost call still returns its own 150.
  EXPECT_EQ(RunShape("{ctx_rec echo 150}"), "150");
  EXPECT_GE(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("more than 99 variables"), std::string::npos);
  EXPECT_EQ(DataVariable("ctx_p")->LiteralSym(), Symbol("before"));
  ObjectDir::sMainDir = oldMain;
  gDataDir = oldMain;
}

TEST(DataContext, MacrosWithANullBodyAreUndefined) {
  DataArrayPtr body = Tree("3 4");
  DataSetMacro("kCtxM", body.Ptr());
  EXPECT_EQ(DataGetMacro("kCtxM"), body.Ptr());
  // One reference is the test's and the other the macro's; undefining the macro must give its own
  // back.
  EXPECT_EQ(body->RefCount(), 2);
  DataSetMacro("kCtxM", nullptr);
  EXPECT_EQ(DataGetMacro("kCtxM"), nullptr);
  EXPECT_EQ(body->RefCount(), 1);
  EXPECT_EQ(DataGetMacro("kCtxNever"), nullptr);
}

TEST(DataContext, MacroByIntMatchesValueAndPrefix) {
  DataArrayPtr one = Tree("1"), two = Tree("2"), other = Tree("2");
  DataArrayPtr notInt = Tree("x");
  DataSetMacro("kCtxColourRed", one.Ptr());
  DataSetMacro("kCtxColourBlue", two.Ptr());
  // The same value under another prefix, so the search has to check both. The macro holding a
  // symbol must simply be passed over.
  DataSetMacro("kCtxShapeTwo", other.Ptr());
  DataSetMacro("kCtxColourSym", notInt.Ptr());
  EXPECT_EQ(DataGetMacroByInt(2, "kCtxColour"), Symbol("kCtxColourBlue"));
  EXPECT_EQ(DataGetMacroByInt(1, "kCtxColour"), Symbol("kCtxColourRed"));
  EXPECT_EQ(DataGetMacroByInt(2, "kCtxShape"), Symbol("kCtxShapeTwo"));
  EXPECT_EQ(DataGetMacroByInt(3, "kCtx"), Symbol());
  for (const char* m : {"kCtxColourRed", "kCtxColourBlue", "kCtxShapeTwo", "kCtxColourSym"}) {
    DataSetMacro(m, nullptr);
  }
}

TEST(DataContext, MergeAddsMissingKeysAndNeverOverwrites) {
  DataArrayPtr dest = Tree("(a 1) (b (x 1)) c");
  DataArrayPtr src = Tree("(a 2) (b (x 2) (y 3)) (d 4) (d (e 5)) () 9");
  DataArray* d4 = src->Array(2);
  DataMergeTags(dest.Ptr(), src.Ptr());
  // The key a keeps 1 and b gains only y. The first d is appended, and the second d then merges
  // into it. The empty list and the bare 9 have no key and are skipped.
  EXPECT_EQ(ShapeNodes(dest.Ptr()), "('a' 1) ('b' ('x' 1) ('y' 3)) 'c' ('d' 4 ('e' 5))");
  EXPECT_EQ(dest->Array(3), d4);  // appended lists are shared, not copied
  // Merging a tree with itself or with null must leave it as it is.
  DataMergeTags(dest.Ptr(), dest.Ptr());
  DataMergeTags(dest.Ptr(), nullptr);
  EXPECT_EQ(dest->Size(), 4);
}

TEST(DataContext, ReplaceGivesTheSourceListsTheDestinationsContent) {
  DataArrayPtr dest = Tree("(a 1) (b (x 10) (z 30)) (only 5)");
  DataArrayPtr src = Tree("(b (x 1) (y 2)) (a 0) (kept 7)");
  // The lists are remembered before the call, because the destination must end up holding these
  // very lists, refilled, and not copies.
  DataArray* srcB = src->Array(0);
  DataArray* srcBx = srcB->Array(1);
  DataArray* srcA = src->Array(1);
  DataReplaceTags(dest.Ptr(), src.Ptr());
  EXPECT_EQ(ShapeNodes(srcA), "'a' 1");
  EXPECT_EQ(ShapeNodes(srcBx), "'x' 10");
  EXPECT_EQ(ShapeNodes(srcB), "'b' ('x' 10) ('z' 30)");
  EXPECT_EQ(dest->Array(0), srcA);
  EXPECT_EQ(dest->Array(1), srcB);
  EXPECT_EQ(srcB->Array(1), srcBx);
  // Replacement goes by key and not by position: y is dropped and z arrives within b, while kept
  // and only stay each on their own side.
  EXPECT_EQ(ShapeNodes(src.Ptr()), "('b' ('x' 10) ('z' 30)) ('a' 1) ('kept' 7)");
  EXPECT_EQ(ShapeNodes(dest.Ptr()), "('a' 1) ('b' ('x' 10) ('z' 30)) ('only' 5)");
}

TEST(DataContext, MergingDeepTreesStopsWithANotice) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "(k ";
  text += std::string(200, ')');
  DataArrayPtr a = Tree(text.c_str()), b = Tree(text.c_str());
  NoticeCatcher notices;
  DataMergeTags(a.Ptr(), b.Ptr());
  DataReplaceTags(a.Ptr(), b.Ptr());
  // Each of the two calls reports once at its depth limit, although 200 levels are nested.
  EXPECT_EQ(notices.Count(), 2);
}

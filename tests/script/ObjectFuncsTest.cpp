/*
 * Runs the script functions that create, find, delete, replace, merge and message objects, and
 * compares their results with the state of the C++ objects. Names resolve in the fixture's scratch
 * directory, which is the current object when a test starts. Functions made with func and
 * directories placed under ObjectDir::sMainDir outlive that directory, so the tests that make them
 * also delete them. Several failure cases hold a NoticeCatcher and count the notices raised.
 */
#include <gtest/gtest.h>

#include "script/DataFunc.h"
#include "script/ObjTestUtil.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"

namespace {
using ObjectFuncsTest = ObjectsTest;

int gFilterCalls = 0;
// Node 0 is the function itself and node 1 an object, which must be present. The count shows that
// the merge consulted the filter, since keeping everything leaves no other trace.
DataNode KeepAll(DataArray* a) {
  gFilterCalls++;
  EXPECT_NE(a->GetObj(1), nullptr);
  return DataNode(int(MergeFilter::kMergeKeep));
}
}  // namespace

TEST_F(ObjectFuncsTest, NewNamesAndTypesTheObject) {
  auto* n1 = RunText("{new TestThing n1 fast}").Obj<TestThing>();
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(dir->FindObject("n1", false), n1);
  EXPECT_EQ(n1->Type(), Symbol("fast"));
  // An inline definition: the command itself is the type definition.
  auto* anon = RunText("{new TestThing (bonus 3) (bump ($n) {+ $n 10})}").Obj<TestThing>();
  ASSERT_NE(anon, nullptr);
  // The node after the class is an array, not a name, so the object stays unnamed; no directory
  // will delete it, hence the delete below.
  EXPECT_STREQ(anon->Name(), "");
  EXPECT_EQ(anon->Property(Symbol("bonus"), true)->LiteralInt(), 3);
  *DataVariable("anon") = DataNode(anon);
  EXPECT_EQ(RunText("{$anon bump 1}").LiteralInt(), 11);
  delete anon;
  Cvn::Object* n2 = RunText("{new TestThing n2 (bonus 4)}").GetObj();
  EXPECT_EQ(n2, dir->FindObject("n2", false));
  EXPECT_EQ(n2->Property(Symbol("bonus"), true)->LiteralInt(), 4);
  NoticeCatcher notices;
  DataNode none = RunText("{new NoSuchClass n3}");
  // The failure still gives an object node, holding null, so a caller must test the object and not
  // the type.
  EXPECT_EQ(none.Type(), kDataObject);
  EXPECT_EQ(none.GetObj(), nullptr);
  EXPECT_EQ(dir->FindObject("n3", false), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, DeleteObjectAndExists) {
  TestThing* t = Make<TestThing>("t");
  EXPECT_EQ(RunText("{object t}").GetObj(), t);
  EXPECT_EQ(RunText("{object {object t}}").GetObj(), t);
  EXPECT_EQ(RunText("{object nothing}").GetObj(), nullptr);
  EXPECT_EQ(RunText("{exists t}").LiteralInt(), 1);
  EXPECT_EQ(RunText("{exists +}").LiteralInt(), 1);  // a function
  EXPECT_EQ(RunText("{exists nothing}").LiteralInt(), 0);
  EXPECT_EQ(RunText("{exists main}").LiteralInt(), 1);
  RunText("{delete t}");
  EXPECT_EQ(dir->FindObject("t", false), nullptr);
  RunText("{delete nothing}");  // a null object is ignored
  NoticeCatcher notices;
  RunText("{delete main}");
  // Deleting the main directory is refused with a notice, and it stays in place.
  EXPECT_NE(ObjectDir::sMainDir, nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, FindObjWalksDownFromTheMainDirectory) {
  auto* sub = new ObjectDir;
  // find_obj starts at the main directory, so sub is named there and not in scratch.
  sub->SetName("ft_sub", ObjectDir::sMainDir);
  Cvn::Object* thing = new Cvn::Object;
  thing->SetName("thing", sub);
  Make<Cvn::Object>("not_a_dir");
  EXPECT_EQ(RunText("{find_obj ft_sub thing}").GetObj(), thing);
  EXPECT_EQ(RunText("{find_obj {object ft_sub} thing}").GetObj(), thing);
  EXPECT_EQ(RunText("{find_obj ft_sub nope}").GetObj(), nullptr);
  EXPECT_EQ(RunText("{find_obj ft_sub}").GetObj(), sub);
  EXPECT_EQ(RunText("{find_obj thing x}").GetObj(), nullptr);  // not from the main directory
  delete sub;
}

TEST_F(ObjectFuncsTest, FuncDefinesOneObjectInTheMainDirectory) {
  RunText("{func ft_add ($a $b) {+ $a $b}}");
  EXPECT_EQ(RunText("{ft_add 2 3}").LiteralInt(), 5);
  *DataVariable("a") = 100;
  RunText("{func ft_add ($a $b) {+ $a $b 1}}");
  // 2 + 3 + 1: the second definition replaced the first under the same name, which the count of
  // one below confirms.
  EXPECT_EQ(RunText("{ft_add 2 3}").LiteralInt(), 6);
  EXPECT_EQ(DataVariable("a")->LiteralInt(), 100);  // parameters are restored
  int count = 0;
  for (ObjDirItr<DataFuncObj> it(ObjectDir::sMainDir, false); it; ++it) {
    if (std::string(it->Name()) == "ft_add") count++;
  }
  EXPECT_EQ(count, 1);
  NoticeCatcher notices;
  EXPECT_EQ(RunText("{func main 1}").GetObj(), nullptr);  // never the main directory
  EXPECT_EQ(notices.Count(), 1);
  // It lives in the main directory and would otherwise still be defined for later tests.
  delete ObjectDir::sMainDir->FindObject("ft_add", false);
}

TEST_F(ObjectFuncsTest, HandleHandleTypeAndExport) {
  TestThing* t = Make<TestThing>("t");
  t->SetType(Symbol("fast"));
  Recorder sink;
  t->AddSink(&sink);
  RunText("{handle (t ping) ({object t} ping) (nothing ping)}");
  // Both forms of the receiver reach t, giving two pings; the name that finds nothing adds none.
  EXPECT_EQ(t->mPings, 2);
  EXPECT_EQ(RunText("{handle_ret (t ping 7)}").LiteralInt(), 7);
  EXPECT_EQ(RunText("{handle_type_ret (t bump 1)}").LiteralInt(), 2);
  RunText("{handle_type (t ping)}");  // the type has no ping
  // Two pings from handle and one from handle_ret; handle_type looks at the type alone and does
  // not fall back to OnPing.
  EXPECT_EQ(t->mPings, 3);
  RunText("{export (t tick 4) 0}");
  EXPECT_EQ(sink.got, (std::vector<std::string>{"tick:4"}));
  NoticeCatcher notices;
  EXPECT_EQ(RunText("{handle_ret (nothing ping)}").Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, ReplaceObjectNextNameAndObjectList) {
  TestThing* a = Make<TestThing>("box");
  TestThing* b = Make<TestThing>("b");
  TestThing* holder = Make<TestThing>("holder");
  holder->mTarget = a;
  RunText("{replace_object box b}");
  EXPECT_EQ(holder->mTarget.Ptr(), b);
  // The name moves with the references, so box now finds b, and a no longer appears in the lists
  // below.
  EXPECT_EQ(dir->FindObject("box", false), b);
  // A taken name gets a number, here box01; a free one comes back as it was.
  EXPECT_STREQ(RunText(R"({next_name "box"})").TextOrNull(), "box01");
  EXPECT_STREQ(RunText(R"({next_name "free" scratch})").TextOrNull(), "free");
  EXPECT_EQ(RunShape("{object_list scratch TestThing}"), R"(("" "box" "holder"))");
  EXPECT_EQ(RunShape("{object_list scratch TestThing 0}"), R"(("box" "holder"))");
}

TEST_F(ObjectFuncsTest, MergeDirsWithEachKindOfFilter) {
  auto* from = new ObjectDir;
  from->SetName("ft_from", ObjectDir::sMainDir);
  auto* to = new ObjectDir;
  to->SetName("ft_to", ObjectDir::sMainDir);
  (new TestThing)->SetName("one", from);
  RunText("{merge_dirs ft_from ft_to 2}");  // an integer: one action for all; 2 keeps
  EXPECT_EQ(to->FindObject("one", false), nullptr);
  DataRegisterFunc("ft_keep_all", KeepAll);  // a registered function
  gFilterCalls = 0;
  RunText("{merge_dirs ft_from ft_to ft_keep_all}");
  EXPECT_GE(gFilterCalls, 1);
  EXPECT_EQ(to->FindObject("one", false), nullptr);
  // A func object answering 0 for (from to): the object moves over.
  RunText("{func ft_filter ($f $t) 0}");
  RunText("{merge_dirs ft_from ft_to ft_filter}");
  EXPECT_NE(to->FindObject("one", false), nullptr);
  EXPECT_EQ(from->FindObject("one", false), nullptr);
  NoticeCatcher notices;
  RunText("{merge_dirs ft_from ft_to ft_no_such_filter}");
  EXPECT_EQ(notices.Count(), 1);
  delete ObjectDir::sMainDir->FindObject("ft_filter", false);
  delete from;
  delete to;
}

TEST_F(ObjectFuncsTest, SetThisFollowsReplacementAndWithRunsUnderAnObject) {
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  RunText("{set_this a}");
  EXPECT_EQ(DataThis(), a);
  ReplaceObject(a, b, true, true);
  EXPECT_EQ(DataThis(), b);
  RunText("{set_this scratch}");
  EXPECT_EQ(RunText("{with a {$this ping 5}}").LiteralInt(), 5);  // b, now named a
  EXPECT_EQ(b->mPings, 1);
  EXPECT_EQ(DataThis(), dir);
}

// A handler deletes the object that was current before it ran: that object is not restored.
TEST_F(ObjectFuncsTest, TheCurrentObjectSavedAroundAHandlerIsClearedByItsDeletion) {
  // The scripts pair two ways of changing the current object, with and a plain message, with two
  // targets: the outer object deleted while b is current, and a deleted while it is itself
  // current. In each case DataThis() must end up null and not point at the deleted a.
  for (const char* script : {"{with b {delete a}}", "{b drop a}", "{with a {delete a}}", "{a drop a}"}) {
    SCOPED_TRACE(script);
    Make<TestThing>("a")->SetType(Symbol("fast"));
    TestThing* b = Make<TestThing>("b");
    b->SetType(Symbol("fast"));
    RunText("{set_this a}");
    RunText(script);
    EXPECT_EQ(dir->FindObject("a", false), nullptr);
    EXPECT_EQ(DataThis(), nullptr);
    delete b;
    // The script left no current object, so the directory is made current again before the next
    // pass.
    DataSetThis(dir);
  }
}

TEST_F(ObjectFuncsTest, ScriptsDriveObjectsThroughMessagesAndProperties) {
  RunText(R"(
    {new TestThing hero fast}
    {hero set speed 2.5 (pos z) 3 (tags 0) z}
    {hero add_sink {new TestThing fan} (ping)}
    {hero insert (list 0) 7}
  )");
  // One set command takes several key and value pairs, and a key may be a path such as (pos z) or
  // (tags 0).
  auto* hero = dir->Find<TestThing>("hero", false);
  auto* fan = dir->Find<TestThing>("fan", false);
  ASSERT_TRUE(hero && fan);
  EXPECT_FLOAT_EQ(hero->mSpeed, 2.5f);
  EXPECT_FLOAT_EQ(hero->mPos.z, 3);
  EXPECT_EQ(hero->mList, std::vector<int>{7});
  EXPECT_EQ(RunShape("{hero get (tags 0)}"), "'z'");
  // Index 0 replaced the first of the type's default tags a, b, c; the other two remain.
  EXPECT_EQ(RunShape("{hero get_array tags}"), "('z' 'b' 'c')");
  EXPECT_EQ(RunShape("{hero bump 1}"), "2");
  RunText("{hero export_me}");  // nobody in hero answers: on to its sinks
  RunText("{export (hero ping) 0}");
  EXPECT_EQ(fan->mPings, 1);
  EXPECT_EQ(RunShape("{hero get_type}"), "'fast'");
  EXPECT_EQ(RunShape("{hero is_a TestRole}"), "1");
}

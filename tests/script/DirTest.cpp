/*
 * Tests how a directory finds, walks, messages and deletes the objects named in it. The fixture
 * supplies dir, which answers to the name scratch, and Make, which creates an object under a name
 * in it. A lookup reaches an owner or the main directory only when asked to, so the tests pair
 * calls with that flag off and on. Script messages go through Send, and their effect is read back
 * from results or counters.
 */
#include <gtest/gtest.h>

#include <set>

#include "script/ObjTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
using DirTest = ObjectsTest;

// Slot 0 is left unset for the target and the nodes go in from slot 1, so a call with two nodes
// makes an array of three.
DataNode Send(Cvn::Object* o, std::initializer_list<DataNode> args) {
  DataArrayPtr msg(nullptr);
  msg->Resize(int(args.size()) + 1);
  int i = 1;
  for (const DataNode& n : args) msg->Node(i++) = n;
  return o->Handle(msg.Ptr(), true);
}
}  // namespace

TEST_F(DirTest, FindObjectOrder) {
  Cvn::Object* a = Make<Cvn::Object>("a");
  EXPECT_EQ(dir->FindObject("a", false), a);
  EXPECT_EQ(dir->FindObject("", false), nullptr);
  EXPECT_EQ(dir->FindObject(nullptr, true), nullptr);
  EXPECT_EQ(dir->FindObject("scratch", false), dir);  // its own name, after its table
  // With parentDirs a top-level directory falls back to the main directory, and the main
  // directory does not ask itself again.
  Cvn::Object* inMain = new Cvn::Object;
  inMain->SetName("dir_test_in_main", ObjectDir::sMainDir);
  EXPECT_EQ(dir->FindObject("dir_test_in_main", false), nullptr);
  EXPECT_EQ(dir->FindObject("dir_test_in_main", true), inMain);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("no_such_name", true), nullptr);
  EXPECT_EQ(dir->FindObject("main", true), ObjectDir::sMainDir);
  // A directory named inside another (a proxy) asks its owner first.
  ObjectDir* proxy = Make<ObjectDir>("proxy");
  EXPECT_TRUE(proxy->IsProxy());
  EXPECT_EQ(proxy->FindObject("a", true), a);
  EXPECT_EQ(proxy->FindObject("a", false), nullptr);
  // The name exists but its object has another class, and the typed lookup answers null for that
  // just as for an absent name.
  EXPECT_EQ(dir->Find<ObjectDir>("a", false), nullptr);
  EXPECT_EQ(dir->Find<ObjectDir>("proxy", false), proxy);
  delete inMain;
  // The entry outlives its object, with obj set to null. FindEntry must still return it, as the
  // test reads obj without checking the pointer.
  EXPECT_EQ(ObjectDir::sMainDir->FindEntry("dir_test_in_main", false)->obj, nullptr);
}

TEST_F(DirTest, TheWalkVisitsEveryObjectAndSurvivesNamesAddedOnTheWay) {
  std::set<Cvn::Object*> made = {dir};
  for (int i = 0; i < 10; i++) made.insert(Make<TestThing>(MakeString("t%d", i)));
  std::set<Cvn::Object*> seen;
  for (ObjDirItr<Cvn::Object> it(dir, true); it; ++it) seen.insert(it);
  EXPECT_EQ(seen, made);
  int things = 0;
  for (ObjDirItr<TestThing> it(dir, false); it; ++it) things++;
  EXPECT_EQ(things, 10);
  // Growing the table moves its slots: the walk holds a slot number, not a slot, and ends.
  int added = 0, steps = 0, slots = dir->HashTable().Size();
  // Each visit adds up to ten names without objects until 200 are in, so the table grows under the
  // walk. Those names must not be yielded, and the step limit turns an endless walk into a
  // failure.
  for (ObjDirItr<Cvn::Object> it(dir, true); it; ++it) {
    EXPECT_TRUE(made.count(it));
    for (int k = 0; k < 10 && added < 200; k++) dir->FindEntry(MakeString("extra%d", added++), true);
    ASSERT_LT(++steps, 100);
  }
  EXPECT_GT(dir->HashTable().Size(), slots);
  int n = 0;
  EXPECT_EQ(dir->NextSubDir(n), dir);
  n = 1;
  EXPECT_EQ(dir->NextSubDir(n), nullptr);
}

TEST_F(DirTest, IterateFiltersByClassAndTypeAndRestoresTheVariable) {
  TestThing* fast = Make<TestThing>("fast1");
  fast->SetType(Symbol("fast"));
  Make<TestThing>("plain1");
  Make<Cvn::Object>("object1");
  DataNode* var = DataVariable("iter_obj");
  *var = S("kept");
  // {$iter_obj ping}: counts visits on TestThings; objects of other classes never get it.
  Send(dir, {S("iterate"), S("TestThing"), Var("iter_obj"), Cmd({Var("iter_obj"), S("ping")})});
  // The class and type pair narrows this visit to fast1, which ends at two pings, one from each
  // call, while plain1 gets only the first.
  Send(dir, {S("iterate_self"), ListNode({S("TestThing"), S("fast")}), Var("iter_obj"),
             Cmd({Var("iter_obj"), S("ping")})});
  EXPECT_EQ(fast->mPings, 2);
  EXPECT_EQ(dir->Find<TestThing>("plain1", false)->mPings, 1);
  EXPECT_EQ(var->LiteralSym(), Symbol("kept"));
}

TEST_F(DirTest, DirectoryMessagesAndProperties) {
  Cvn::Object* a = Make<Cvn::Object>("a");
  EXPECT_EQ(Send(dir, {S("find"), S("a")}).GetObj(), a);
  EXPECT_EQ(Send(dir, {S("find"), S("b")}).GetObj(), nullptr);
  EXPECT_EQ(Send(dir, {S("exists"), S("a")}).LiteralInt(), 1);
  EXPECT_EQ(Send(dir, {S("exists"), S("b")}).LiteralInt(), 0);
  EXPECT_EQ(Send(dir, {S("is_proxy")}).LiteralInt(), 0);
  int slots = dir->HashTable().Size();
  Send(dir, {S("add_names"), DataNode(100)});
  // Asking for 100 names adds at least 200 slots, which is two per name, and string room for 20
  // per name.
  EXPECT_GE(dir->HashTable().Size(), slots + 200);
  EXPECT_GE(dir->Strings().Size(), 2000);
  dir->SetPathName("world/stage.vesk");
  EXPECT_STREQ(Send(dir, {S("get_path_name")}).TextOrNull(), "world/stage.vesk");
  EXPECT_STREQ(dir->Property(Symbol("path_name"), true)->TextOrNull(), "world/stage.vesk");
  dir->SetProperty(Symbol("path_name"), DataNode("ignored"));
  EXPECT_STREQ(dir->GetPathName(), "world/stage.vesk");
  dir->SetProperty(Symbol("inline_subdir"), DataNode(1));
  EXPECT_TRUE(dir->AllowsInlineSubDir());
  EXPECT_TRUE(dir->AllowsInlineProxy());
  // The directory's type answers sync_objects.
  dir->SetType(Symbol("counted"));
  // The message and the direct call each run the type's handler once, which brings syncs to 2.
  Send(dir, {S("sync_objects")});
  dir->SyncObjects();
  EXPECT_EQ(dir->Property(Symbol("syncs"), true)->LiteralInt(), 2);
  // Unknown messages go on to Cvn::Object.
  EXPECT_EQ(Send(dir, {S("class_name")}).LiteralSym(), Symbol("ObjectDir"));
}

TEST_F(DirTest, ADirectoryDeletesItsObjectsButNotItself) {
  auto* d = new ObjectDir;
  // Named in itself, d is among its own objects while it is being destroyed. It has to pass over
  // itself there, or it would be deleted twice.
  d->SetName("d", d);
  TestThing* t = new TestThing;
  t->SetName("t", d);
  ObjPtr<TestThing> watch(nullptr, t);
  EXPECT_EQ(d->FindObject("d", false), d);
  delete d;
  EXPECT_EQ(watch.Ptr(), nullptr);
}

TEST_F(DirTest, StartUpNamesTheMainDirectoryAndRegistersTheFactories) {
  EXPECT_STREQ(ObjectDir::sMainDir->Name(), "main");
  EXPECT_EQ(ObjectDir::sMainDir->Dir(), ObjectDir::sMainDir);
  Cvn::Object* d = Cvn::Object::NewObject(Symbol("ObjectDir"));
  EXPECT_NE(dynamic_cast<ObjectDir*>(d), nullptr);
  delete d;
  Cvn::Object* o = Cvn::Object::NewObject(Symbol("Object"));
  EXPECT_EQ(o->ClassName(), Symbol("Object"));
  delete o;
}

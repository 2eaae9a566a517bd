#include <gtest/gtest.h>

#include "script/DataFunc.h"
#include "script/ObjTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {
using ObjectFuncsTest = ObjectsTest;

DataNode Eval(std::initializer_list<DataNode> nodes) {
  DataNode cmd = Cmd(nodes);
  return DataNode(cmd.Evaluate());
}

int gFilterCalls = 0;
DataNode KeepAll(DataArray* a) {
  gFilterCalls++;
  EXPECT_NE(a->GetObj(1), nullptr);
  return DataNode(int(MergeFilter::kMergeKeep));
}
}  // namespace

TEST_F(ObjectFuncsTest, NewNamesAndTypesTheObject) {
  DataNode named = Eval({S("new"), S("TestThing"), S("n1"), S("fast")});
  auto* n1 = named.Obj<TestThing>();
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(dir->FindObject("n1", false), n1);
  EXPECT_EQ(n1->Type(), Symbol("fast"));
  // An inline definition: the command itself is the type definition.
  DataNode inl = Eval({S("new"), S("TestThing"), ListNode({S("bonus"), DataNode(3)}),
                      ListNode({S("bump"), ListNode({Var("n")}), Cmd({S("+"), Var("n"), DataNode(10)})})});
  auto* anon = inl.Obj<TestThing>();
  ASSERT_NE(anon, nullptr);
  EXPECT_STREQ(anon->Name(), "");
  EXPECT_EQ(anon->Property(Symbol("bonus"), true)->LiteralInt(), 3);
  EXPECT_EQ(Eval({DataNode(anon), S("bump"), DataNode(1)}).LiteralInt(), 11);
  delete anon;
  DataNode both = Eval({S("new"), S("TestThing"), S("n2"), ListNode({S("bonus"), DataNode(4)})});
  EXPECT_EQ(both.GetObj(), dir->FindObject("n2", false));
  EXPECT_EQ(both.GetObj()->Property(Symbol("bonus"), true)->LiteralInt(), 4);
  NoticeCatcher notices;
  DataNode none = Eval({S("new"), S("NoSuchClass"), S("n3")});
  EXPECT_EQ(none.Type(), kDataObject);
  EXPECT_EQ(none.GetObj(), nullptr);
  EXPECT_EQ(dir->FindObject("n3", false), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, DeleteObjectAndExists) {
  TestThing* t = Make<TestThing>("t");
  EXPECT_EQ(Eval({S("object"), S("t")}).GetObj(), t);
  EXPECT_EQ(Eval({S("object"), DataNode(t)}).GetObj(), t);
  EXPECT_EQ(Eval({S("object"), S("nothing")}).GetObj(), nullptr);
  EXPECT_EQ(Eval({S("exists"), S("t")}).LiteralInt(), 1);
  EXPECT_EQ(Eval({S("exists"), S("+")}).LiteralInt(), 1);  // a function
  EXPECT_EQ(Eval({S("exists"), S("nothing")}).LiteralInt(), 0);
  EXPECT_EQ(Eval({S("exists"), S("main")}).LiteralInt(), 1);
  Eval({S("delete"), S("t")});
  EXPECT_EQ(dir->FindObject("t", false), nullptr);
  Eval({S("delete"), S("nothing")});  // a null object is ignored
  NoticeCatcher notices;
  Eval({S("delete"), S("main")});
  EXPECT_NE(ObjectDir::sMainDir, nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, FindObjWalksDownFromTheMainDirectory) {
  auto* sub = new ObjectDir;
  sub->SetName("ft_sub", ObjectDir::sMainDir);
  Cvn::Object* thing = new Cvn::Object;
  thing->SetName("thing", sub);
  Make<Cvn::Object>("not_a_dir");
  EXPECT_EQ(Eval({S("find_obj"), S("ft_sub"), S("thing")}).GetObj(), thing);
  EXPECT_EQ(Eval({S("find_obj"), DataNode(sub), S("thing")}).GetObj(), thing);
  EXPECT_EQ(Eval({S("find_obj"), S("ft_sub"), S("nope")}).GetObj(), nullptr);
  EXPECT_EQ(Eval({S("find_obj"), S("ft_sub")}).GetObj(), sub);
  EXPECT_EQ(Eval({S("find_obj"), S("thing"), S("x")}).GetObj(), nullptr);  // not from main
  delete sub;
}

TEST_F(ObjectFuncsTest, FuncDefinesOneObjectInTheMainDirectory) {
  Eval({S("func"), S("ft_add"), ListNode({Var("a"), Var("b")}), Cmd({S("+"), Var("a"), Var("b")})});
  EXPECT_EQ(Eval({S("ft_add"), DataNode(2), DataNode(3)}).LiteralInt(), 5);
  *DataVariable("a") = 100;
  Eval({S("func"), S("ft_add"), ListNode({Var("a"), Var("b")}),
       Cmd({S("+"), Var("a"), Var("b"), DataNode(1)})});
  EXPECT_EQ(Eval({S("ft_add"), DataNode(2), DataNode(3)}).LiteralInt(), 6);
  EXPECT_EQ(DataVariable("a")->LiteralInt(), 100);  // parameters are restored
  int count = 0;
  for (ObjDirItr<DataFuncObj> it(ObjectDir::sMainDir, false); it; ++it) {
    if (std::string(it->Name()) == "ft_add") count++;
  }
  EXPECT_EQ(count, 1);
  NoticeCatcher notices;
  EXPECT_EQ(Eval({S("func"), S("main"), DataNode(1)}).GetObj(), nullptr);  // never the main dir
  EXPECT_EQ(notices.Count(), 1);
  delete ObjectDir::sMainDir->FindObject("ft_add", false);
}

TEST_F(ObjectFuncsTest, HandleHandleTypeAndExport) {
  TestThing* t = Make<TestThing>("t");
  t->SetType(Symbol("fast"));
  Recorder sink;
  t->AddSink(&sink);
  Eval({S("handle"), ListNode({S("t"), S("ping")}), ListNode({DataNode(t), S("ping")}),
       ListNode({S("nothing"), S("ping")})});
  EXPECT_EQ(t->mPings, 2);
  EXPECT_EQ(Eval({S("handle_ret"), ListNode({S("t"), S("ping"), DataNode(7)})}).LiteralInt(), 7);
  EXPECT_EQ(Eval({S("handle_type_ret"), ListNode({S("t"), S("bump"), DataNode(1)})}).LiteralInt(), 2);
  Eval({S("handle_type"), ListNode({S("t"), S("ping")})});  // the type has no ping
  EXPECT_EQ(t->mPings, 3);
  Eval({S("export"), ListNode({S("t"), S("tick"), DataNode(4)}), DataNode(0)});
  EXPECT_EQ(sink.got, (std::vector<std::string>{"tick:4"}));
  NoticeCatcher notices;
  EXPECT_EQ(Eval({S("handle_ret"), ListNode({S("nothing"), S("ping")})}).Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectFuncsTest, ReplaceObjectNextNameAndObjectList) {
  TestThing* a = Make<TestThing>("box");
  TestThing* b = Make<TestThing>("b");
  TestThing* holder = Make<TestThing>("holder");
  holder->mTarget = a;
  Eval({S("replace_object"), S("box"), S("b")});
  EXPECT_EQ(holder->mTarget.Ptr(), b);
  EXPECT_EQ(dir->FindObject("box", false), b);
  EXPECT_STREQ(Eval({S("next_name"), DataNode("box")}).TextOrNull(), "box01");
  EXPECT_STREQ(Eval({S("next_name"), DataNode("free"), DataNode(dir)}).TextOrNull(), "free");
  DataNode list = Eval({S("object_list"), DataNode(dir), S("TestThing")});
  ASSERT_EQ(list.Type(), kDataArray);
  EXPECT_EQ(list.LiteralArray()->Size(), 3);  // "", box, holder
  DataNode noEmpty = Eval({S("object_list"), DataNode(dir), S("TestThing"), DataNode(0)});
  EXPECT_EQ(noEmpty.LiteralArray()->Size(), 2);
}

TEST_F(ObjectFuncsTest, MergeDirsWithEachKindOfFilter) {
  auto* from = new ObjectDir;
  from->SetName("ft_from", ObjectDir::sMainDir);
  auto* to = new ObjectDir;
  to->SetName("ft_to", ObjectDir::sMainDir);
  (new TestThing)->SetName("one", from);
  // An integer: one action for all. 2 keeps.
  Eval({S("merge_dirs"), S("ft_from"), S("ft_to"), DataNode(2)});
  EXPECT_EQ(to->FindObject("one", false), nullptr);
  // A registered function.
  DataRegisterFunc("ft_keep_all", KeepAll);
  gFilterCalls = 0;
  Eval({S("merge_dirs"), S("ft_from"), S("ft_to"), S("ft_keep_all")});
  EXPECT_GE(gFilterCalls, 1);
  EXPECT_EQ(to->FindObject("one", false), nullptr);
  // A func object answering 0 for (from to): the object moves over.
  Eval({S("func"), S("ft_filter"), ListNode({Var("f"), Var("t")}), DataNode(0)});
  Eval({S("merge_dirs"), S("ft_from"), S("ft_to"), S("ft_filter")});
  EXPECT_NE(to->FindObject("one", false), nullptr);
  EXPECT_EQ(from->FindObject("one", false), nullptr);
  NoticeCatcher notices;
  Eval({S("merge_dirs"), S("ft_from"), S("ft_to"), S("ft_no_such_filter")});
  EXPECT_EQ(notices.Count(), 1);
  delete ObjectDir::sMainDir->FindObject("ft_filter", false);
  delete from;
  delete to;
}

TEST_F(ObjectFuncsTest, SetThisFollowsReplacementAndWithRunsUnderAnObject) {
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  Eval({S("set_this"), S("a")});
  EXPECT_EQ(DataThis(), a);
  ReplaceObject(a, b, true, true);
  EXPECT_EQ(DataThis(), b);
  Eval({S("set_this"), DataNode(dir)});
  EXPECT_EQ(Eval({S("with"), DataNode(b), Cmd({Var("this"), S("ping"), DataNode(5)})}).LiteralInt(), 5);
  EXPECT_EQ(b->mPings, 1);
  EXPECT_EQ(DataThis(), dir);
}

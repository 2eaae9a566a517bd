#include <gtest/gtest.h>

#include <cstring>

#include "script/SceneTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/ChunkStream.h"
#include "util/MemStream.h"

namespace {
using SceneFileTest = SceneTest;

DataArrayPtr Path(const char* name, int i) { return DataArrayPtr(S(name), DataNode(i)); }

int IntProp(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), false);
  return v && v->Type() == kDataInt ? v->LiteralInt() : -999;
}

std::string Note(Cvn::Object* o) {
  return o->Handle(List({DataNode(0), S("note")}).Ptr(), false).TextOrNull();
}

// The first four bytes of the container's content, as stored, and what the container says of
// the file's form.
struct Form {
  std::string head;
  bool littleEndian;
  bool cached;
};
Form ReadForm(const char* file) {
  ChunkStream s(file, ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  while (s.Eof() && !s.AtEnd()) {}
  std::string head(4, 0);
  s.Read(head.data(), 4);
  return {head, s.LittleEndian(), s.Cached()};
}
}  // namespace

// A scene with typed values, lists, notes, an object reference, a proxy and two subdirectories:
// one named by file, one inlined into the platform form.
TEST_F(SceneFileTest, ScenesRoundTripInTheSourceAndThePlatformForm) {
  ObjectDir* ref = MakeDir("ref", {{"Object", "r1"}});
  Save(ref, "world/ref.vesk");
  ObjectDir* inl = MakeDir("inl", {{"TestThing", "i1"}});
  inl->SetProperty(Symbol("inline_subdir"), DataNode(1));
  Save(inl, "world/inl.vesk", false);
  ObjectDir* crowd = MakeDir("crowd", {{"TestThing", "c1"}, {"Object", "c2"}});
  Save(crowd, "world/crowd.vesk");
  delete ref;
  delete inl;
  delete crowd;

  ObjectDir* scene = MakeDir("stage", {{"TestThing", "a"}, {"Object", "b"}, {"TestOther", "c"}});
  TestThing* a = scene->Find<TestThing>("a", false);
  Cvn::Object* b = scene->FindObject("b", false);
  a->SetNote("the lead");
  a->SetType(Symbol("fast"));
  a->SetProperty(Symbol("bonus"), DataNode(7));
  a->SetProperty(Path("tags", 1).Ptr(), S("q"));
  a->SetProperty(Symbol("buddy"), DataNode(scene->FindObject("c", false)));
  b->SetNote("backing");
  b->SetProperty(Symbol("weights"), ListNode({DataNode(1), DataNode(2.5f), DataNode("three"), S("four")}));
  auto* proxy = new ObjectDir;
  proxy->SetName("crowd", scene);
  proxy->SetProxyFile(FilePath("world/crowd.vesk"), false);
  ASSERT_NE(proxy->FindObject("c1", false), nullptr);
  scene->InsertProperty(Path("subdirs", 0).Ptr(), DataNode("world/ref.vesk"));
  scene->InsertProperty(Path("subdirs", 1).Ptr(), DataNode("world/inl.vesk"));
  ASSERT_EQ(scene->SubDirs().size(), 2u);
  ASSERT_NE(scene->FindObject("i1", false), nullptr);
  scene->SetCurViewport(3, nullptr);
  scene->SetCurCam(b);
  Save(scene, "world/stage.vesk");
  delete scene;

  // The source form is little-endian, the platform form big-endian; both begin with revision 25.
  Form source = ReadForm("world/stage.vesk"), platform = ReadForm("world/gen/stage.vesk_wii");
  EXPECT_EQ(source.head, std::string("\x19\0\0\0", 4));
  EXPECT_TRUE(source.littleEndian);
  EXPECT_FALSE(source.cached);
  EXPECT_EQ(platform.head, BE32(25));
  EXPECT_FALSE(platform.littleEndian);
  EXPECT_TRUE(platform.cached);

  auto check = [&](ObjectDir* d, bool cached) {
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Name(), "stage");
    EXPECT_EQ(d->Dir(), d);
    TestThing* la = d->Find<TestThing>("a", false);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->Dir(), d);
    EXPECT_EQ(la->Type(), Symbol("fast"));
    EXPECT_EQ(IntProp(la, "bonus"), 7);
    EXPECT_EQ(la->Property(Path("tags", 1).Ptr(), true)->LiteralSym(), Symbol("q"));
    EXPECT_EQ(la->Property(Symbol("buddy"), true)->GetObj(), d->FindObject("c", false));
    Cvn::Object* lb = d->FindObject("b", false);
    ASSERT_NE(lb, nullptr);
    const DataNode* w = lb->Property(Symbol("weights"), true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Type(), kDataArray);
    ASSERT_EQ(w->LiteralArray()->Size(), 4);
    EXPECT_EQ(w->LiteralArray()->Node(1).LiteralFloat(), 2.5f);
    EXPECT_STREQ(w->LiteralArray()->Node(2).LiteralStr(), "three");
    // The platform form carries no notes.
    EXPECT_EQ(Note(la), cached ? "" : "the lead");
    EXPECT_EQ(Note(lb), cached ? "" : "backing");
    EXPECT_EQ(d->CurViewportID(), 3);
    EXPECT_EQ(d->CurCam(), lb);
    // Both subdirectories, attached (unnamed) and searched after the scene's own names.
    ASSERT_EQ(d->SubDirs().size(), 2u);
    Cvn::Object* r1 = d->FindObject("r1", false);
    Cvn::Object* i1 = d->FindObject("i1", false);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(i1, nullptr);
    EXPECT_EQ(r1->Dir(), d->SubDirs()[0].Ptr());
    EXPECT_EQ(i1->Dir(), d->SubDirs()[1].Ptr());
    EXPECT_TRUE(d->SubDirs()[0]->IsSubDir());
    EXPECT_STREQ(d->SubDirs()[0]->Name(), "");
    EXPECT_STREQ(d->SubDirs()[0].GetFile().c_str(), "world/ref.vesk");
    // The proxy holds its own file's objects, named in it, and knows where they came from.
    ObjectDir* p = d->Find<ObjectDir>("crowd", false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsProxy());
    EXPECT_STREQ(p->ProxyFile().c_str(), "world/crowd.vesk");
    ASSERT_NE(p->FindObject("c1", false), nullptr);
    EXPECT_EQ(p->FindObject("c1", false)->Dir(), p);
    EXPECT_NE(p->FindObject("c2", false), nullptr);
    EXPECT_EQ(d->FindObject("c1", false), nullptr);
  };
  ObjectDir* fromSource = Load("world/stage.vesk", false);
  check(fromSource, false);
  delete fromSource;
  // The platform form carries the inline subdirectory and the proxy in itself.
  Remove("world/inl.vesk");
  Remove("world/gen/crowd.vesk_wii");
  ObjectDir* fromPlatform = Load("world/stage.vesk", true);
  check(fromPlatform, true);
  delete fromPlatform;
}

#include <gtest/gtest.h>

#include "script/DataFunc.h"
#include "script/ObjectUtl.h"
#include "script/SceneTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
using DirSubDirTest = SceneTest;

DataArrayPtr Path(const char* name, int i) { return DataArrayPtr(S(name), DataNode(i)); }

// Attaches sub as the next subdirectory of dir, held only there.
void Attach(ObjectDir* dir, ObjectDir* sub) {
  dir->SubDirs().emplace_back(sub);
  dir->AddedSubDir(sub);
}
}  // namespace

TEST_F(DirSubDirTest, SubdirectoriesAreSearchedAndWalkedDepthFirst) {
  ObjectDir* top = MakeDir("top", {{"Object", "shared"}});
  ObjectDir* a = MakeDir("a", {{"Object", "in_a"}, {"Object", "shared"}});
  ObjectDir* a1 = MakeDir("a1", {{"Object", "in_a1"}});
  ObjectDir* b = MakeDir("b", {{"Object", "in_b"}, {"Object", "in_a1"}});
  Attach(a, a1);
  Attach(top, a);
  Attach(top, b);
  // Attached, a subdirectory is unnamed and untyped.
  EXPECT_STREQ(a->Name(), "");
  EXPECT_TRUE(a->IsSubDir());
  int n = 0;
  for (ObjectDir* expect : {top, a, a1, b, static_cast<ObjectDir*>(nullptr)}) {
    int pos = n++;
    EXPECT_EQ(top->NextSubDir(pos), expect) << n - 1;
  }
  // The directory's own names first, then the subdirectories in order, depth first.
  EXPECT_EQ(top->FindObject("shared", false)->Dir(), top);
  EXPECT_EQ(top->FindObject("in_a1", false)->Dir(), a1);
  EXPECT_EQ(top->FindObject("in_b", false)->Dir(), b);
  // A name in a subdirectory wins over the main directory.
  Cvn::Object* inMain = new Cvn::Object;
  inMain->SetName("in_b", ObjectDir::sMainDir);
  EXPECT_EQ(top->FindObject("in_b", true)->Dir(), b);
  delete inMain;
  int seen = 0, selfOnly = 0;
  for (ObjDirItr<Cvn::Object> it(top, true); it; ++it) seen++;
  for (ObjDirItr<Cvn::Object> it(top, false); it; ++it) selfOnly++;
  EXPECT_EQ(seen, 2 + 2 + 1 + 2);  // the top directory meets itself; subdirectories are unnamed
  EXPECT_EQ(selfOnly, 2);
  // Duplicates across subdirectories and empty slots are reported.
  top->SubDirs().emplace_back();
  NoticeCatcher notices;
  TestDuplicateObjNames(top);
  EXPECT_EQ(notices.Count(), 2);
  delete top;  // the subdirectories go with their only holder
}

TEST_F(DirSubDirTest, TheSubdirsPropertyLoadsNamedFiles) {
  ObjectDir* sub = MakeDir("sub", {{"SlowThing", "s1"}});
  Save(sub, "props/sub.vesk", false);
  delete sub;
  ObjectDir* top = MakeDir("top", {});
  top->InsertProperty(Path("subdirs", 0).Ptr(), DataNode("props/sub.vesk"));
  ASSERT_EQ(top->PropertySize(List({S("subdirs")}).Ptr()), 1);
  EXPECT_STREQ(top->Property(Path("subdirs", 0).Ptr(), true)->LiteralStr(), "props/sub.vesk");
  EXPECT_NE(top->FindObject("s1", false), nullptr);
  // A file some loader already holds is refused for a top-level directory.
  ObjectDir* other = MakeDir("other", {});
  NoticeCatcher notices;
  other->InsertProperty(Path("subdirs", 0).Ptr(), DataNode("props/sub.vesk"));
  EXPECT_EQ(other->SubDirs()[0].Ptr(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  delete other;
  const DataNode* all = top->Property(Symbol("subdirs"), true);
  ASSERT_EQ(all->Type(), kDataArray);
  EXPECT_EQ(all->LiteralArray()->Size(), 1);
  top->RemoveProperty(Path("subdirs", 0).Ptr());
  EXPECT_TRUE(top->SubDirs().empty());
  EXPECT_EQ(SlowThing::sLive, 0);
  delete top;
}

TEST_F(DirSubDirTest, ReloadingWithTheSameFilesKeepsTheSubdirectories) {
  ObjectDir* sub = MakeDir("sub", {{"Object", "s1"}});
  Save(sub, "keep/sub.vesk", false);
  delete sub;
  ObjectDir* top = MakeDir("top", {});
  top->InsertProperty(Path("subdirs", 0).Ptr(), DataNode("keep/sub.vesk"));
  ObjectDir* held = top->SubDirs()[0];
  ASSERT_NE(held, nullptr);
  MemStream record;
  top->Save(record);
  record.Seek(0, BinStream::kSeekBegin);
  size_t loaders = TheLoadMgr.Loaders().size();
  top->Load(record);
  EXPECT_TRUE(record.Eof());
  EXPECT_EQ(top->SubDirs()[0].Ptr(), held);
  EXPECT_EQ(TheLoadMgr.Loaders().size(), loaders);
  delete top;
}

TEST_F(DirSubDirTest, AProxyIsReloadedOnlyWhenItsFileChangesOrIsOverridden) {
  ObjectDir* crowd = MakeDir("crowd", {{"Object", "c1"}});
  Save(crowd, "px/crowd.vesk", false);
  delete crowd;
  ObjectDir* band = MakeDir("band", {{"Object", "b1"}});
  Save(band, "px/band.vesk", false);
  delete band;
  ObjectDir* top = MakeDir("top", {});
  auto* proxy = new ObjectDir;
  proxy->SetName("proxy", top);
  proxy->SetProperty(Symbol("proxy_file"), DataNode("px/crowd.vesk"));
  ASSERT_NE(proxy->FindObject("c1", false), nullptr);
  EXPECT_STREQ(proxy->Property(Symbol("proxy_file"), true)->LiteralStr(), "px/crowd.vesk");
  // Named in its owner again once loaded; its objects' paths say where they came from.
  EXPECT_EQ(proxy->Dir(), top);
  EXPECT_EQ(top->FindObject("proxy", false), proxy);
  MemStream record;
  proxy->Save(record);
  // Unchanged: the objects it has now stay.
  (new Cvn::Object)->SetName("extra", proxy);
  record.Seek(0, BinStream::kSeekBegin);
  proxy->Load(record);
  EXPECT_NE(proxy->FindObject("extra", false), nullptr);
  // Overridden: the next load takes the overriding file.
  Send(proxy, {S("override_proxy"), DataNode("px/band.vesk")});
  EXPECT_NE(proxy->FindObject("extra", false), nullptr);
  record.Seek(0, BinStream::kSeekBegin);
  proxy->Load(record);
  EXPECT_EQ(proxy->FindObject("extra", false), nullptr);
  EXPECT_EQ(proxy->FindObject("c1", false), nullptr);
  EXPECT_NE(proxy->FindObject("b1", false), nullptr);
  EXPECT_STREQ(proxy->ProxyFile().c_str(), "px/band.vesk");
  // A directory that is not a proxy has no proxy file to set.
  top->SetProxyFile(FilePath("px/band.vesk"), false);
  EXPECT_TRUE(top->ProxyFile().empty());
  delete top;
}

TEST_F(DirSubDirTest, ViewportsCamerasAndEditorState) {
  ObjectDir* d = MakeDir("d", {{"Object", "cam"}, {"Object", "custom"}});
  ASSERT_EQ(d->Viewports().size(), 7u);
  // Viewport 0 looks along (1, 1, -1) from 768 back; the others from the six sides.
  const Transform& v0 = d->Viewports()[0];
  EXPECT_NEAR(v0.m.y.x, 0.57735f, 1e-4f);
  EXPECT_NEAR(v0.m.y.z, -0.57735f, 1e-4f);
  EXPECT_NEAR(v0.v.x, -443.405f, 1e-2f);
  EXPECT_EQ(d->Viewports()[2].v.x, 768.0f);
  EXPECT_EQ(d->Viewports()[3].m.y.z, -1.0f);
  EXPECT_EQ(d->Viewports()[6].m.x.x, -1.0f);
  Cvn::Object* cam = d->FindObject("cam", false);
  Cvn::Object* custom = d->FindObject("custom", false);
  d->SetCurCam(cam);
  d->SetCurViewport(ObjectDir::kCustomViewport, custom);
  EXPECT_EQ(&d->CurViewport(), &d->CurViewport());  // the custom view has no stored transform
  // Losing the custom camera falls back to viewport 0; losing the current camera clears it.
  delete custom;
  EXPECT_EQ(d->CurViewportID(), 0);
  EXPECT_EQ(d->CustomViewCam(), nullptr);
  delete cam;
  EXPECT_EQ(d->CurCam(), nullptr);
  d->Viewports().resize(3);
  d->SetCurViewport(2, nullptr);
  Send(d, {S("reset_editor_state")});
  EXPECT_EQ(d->Viewports().size(), 7u);
  EXPECT_EQ(d->CurViewportID(), 0);
  delete d;
}

TEST_F(DirSubDirTest, LoaderMessagesAndScriptFunctions) {
  ObjectDir* d = MakeDir("d", {{"Object", "o"}});
  Save(d, "fn/d.vesk", false);
  delete d;
  DataArrayPtr call = List({S("load_objects"), DataNode("fn/d.vesk")});
  DataNode loaded = DataFindFunc(Symbol("load_objects"))(call.Ptr());
  auto* back = dynamic_cast<ObjectDir*>(loaded.GetObj());
  ASSERT_NE(back, nullptr);
  // Its loader is gone with the call; the path stays.
  EXPECT_STREQ(Send(back, {S("loader_file")}).LiteralStr(), "");
  EXPECT_STREQ(Send(back, {S("get_path_name")}).LiteralStr(), "fn/d.vesk");
  delete back;
  ObjDirPtr<ObjectDir> ptr;
  ptr.LoadFile("fn/d.vesk", false, false, kLoadFront);
  back = ptr;
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(Send(back, {S("loader_file")}).LiteralStr(), "fn/d.vesk");
  EXPECT_EQ(Send(back, {S("proxy_dir")}).GetObj(), nullptr);
  EXPECT_STREQ(Send(back, {S("proxy_name")}).LiteralStr(), "");
  // Objects of a loaded directory name its file in diagnostics.
  EXPECT_STREQ(Cvn::PathName(back->FindObject("o", false)), "o (fn/d.vesk)");
  Send(back, {S("delete_loader")});
  EXPECT_EQ(back->GetLoader(), nullptr);
  EXPECT_STREQ(Send(back, {S("loader_file")}).LiteralStr(), "");
  Send(back, {S("save_objects"), DataNode("fn/again.vesk")});
  ptr = nullptr;
  EXPECT_TRUE(Exists("fn/again.vesk"));
  DataArrayPtr missing = List({S("load_objects"), DataNode("fn/missing.vesk")});
  NoticeCatcher notices;
  EXPECT_EQ(DataFindFunc(Symbol("load_objects"))(missing.Ptr()).GetObj(), nullptr);
}

TEST_F(DirSubDirTest, CopiesShareSubdirectoriesAndADeepCopyLoadsTheProxy) {
  ObjectDir* crowd = MakeDir("crowd", {{"SlowThing", "c1"}});
  Save(crowd, "cp/crowd.vesk", false);
  delete crowd;
  ObjectDir* from = MakeDir("from", {});
  Attach(from, MakeDir("sub", {{"Object", "s"}}));
  from->SetCurViewport(4, nullptr);
  ObjectDir* to = MakeDir("to", {});
  to->Copy(from, Cvn::Object::kCopyFull);
  ASSERT_EQ(to->SubDirs().size(), 1u);
  EXPECT_EQ(to->SubDirs()[0].Ptr(), from->SubDirs()[0].Ptr());
  EXPECT_EQ(to->CurViewportID(), 4);
  EXPECT_TRUE(to->SubDirs()[0]->HasDirPtrs());
  delete from;  // the shared subdirectory stays with its other holder
  EXPECT_NE(to->FindObject("s", false), nullptr);
  auto* p1 = new ObjectDir;
  p1->SetName("p1", to);
  p1->SetProxyFile(FilePath("cp/crowd.vesk"), false);
  auto* p2 = new ObjectDir;
  p2->SetName("p2", to);
  CopyObject(p1, p2, Cvn::Object::kCopyFull, true);
  EXPECT_NE(p2->FindObject("c1", false), nullptr);
  EXPECT_EQ(SlowThing::sLive, 2);
  delete to;
  EXPECT_EQ(SlowThing::sLive, 0);
}

namespace {
class OtherDir : public ObjectDir {
  OBJ_CLASS(OtherDir)
};
BEGIN_HANDLERS(OtherDir)
  HANDLE_SUPERCLASS(ObjectDir)
END_HANDLERS
BEGIN_PROPSYNCS(OtherDir)
  SYNC_SUPERCLASS(ObjectDir)
END_PROPSYNCS
}  // namespace

TEST_F(DirSubDirTest, AProxyTakesItsFilesClassOrRefusesOneThatIsNoDirectory) {
  REGISTER_OBJ_FACTORY(OtherDir);
  ObjectDir* other = MakeDir("other", {{"Object", "o1"}}, "OtherDir");
  Save(other, "cls/other.vesk", false);
  delete other;
  ObjectDir* top = MakeDir("top", {});
  auto* proxy = new ObjectDir;
  proxy->SetName("proxy", top);
  ObjPtr<ObjectDir> watch(nullptr, proxy);
  proxy->SetProxyFile(FilePath("cls/other.vesk"), false);  // replaces proxy
  auto* replaced = dynamic_cast<OtherDir*>(top->FindObject("proxy", false));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(watch.Ptr(), replaced);
  EXPECT_NE(replaced->FindObject("o1", false), nullptr);
  EXPECT_STREQ(replaced->ProxyFile().c_str(), "cls/other.vesk");
  EXPECT_EQ(replaced->GetLoader(), nullptr);  // the loader that filled it is gone
  // A file whose class makes no directory: the proxy stays as it is, empty.
  MemStream s(true);
  s << int32_t(25) << Symbol("Object") << "thing" << int32_t(8) << int32_t(64) << int32_t(0);
  Write("cls/thing.vesk", std::string(s.Buffer(), size_t(s.BufferSize())));
  NoticeCatcher notices;
  replaced->SetProxyFile(FilePath("cls/thing.vesk"), false);
  EXPECT_EQ(top->FindObject("proxy", false), replaced);
  EXPECT_EQ(replaced->FindObject("o1", false), nullptr);
  EXPECT_NE(notices.Last().find("non ObjectDir"), std::string::npos) << notices.Last();
  delete top;
}

TEST_F(DirSubDirTest, AProxyBeingFilledGoesWithItsOwner) {
  ObjectDir* crowd = MakeDir("crowd", {});
  for (int i = 0; i < 10; i++) (new SlowThing)->SetName(MakeString("c%d", i), crowd);
  Save(crowd, "own/crowd.vesk", false);
  delete crowd;
  ObjectDir* top = MakeDir("top", {});
  // A record naming the proxy file, from a directory that only records it.
  auto* source = new ObjectDir;
  source->SetName("source", top);
  source->SetProxyFile(FilePath("own/crowd.vesk"), true);
  MemStream record;
  source->Save(record);
  record.Seek(0, BinStream::kSeekBegin);
  auto* proxy = new ObjectDir;
  proxy->SetName("proxy", top);
  OSSetManualClock(true);
  SlowThing::sLoadMs = 1;
  TheLoadMgr.SetPeriod(2.0f);
  // The record's PostLoad starts the proxy's loader; one frame of it, then the owner goes.
  proxy->PreLoad(record);
  proxy->PostLoad(record);
  ASSERT_EQ(TheLoadMgr.Loading().size(), 1u);
  TheLoadMgr.Poll();
  EXPECT_EQ(SlowThing::sLive, 10);  // made, some loaded
  EXPECT_EQ(TheLoadMgr.Loading().size(), 1u);
  EXPECT_EQ(top->FindObject("proxy", false), nullptr);  // named in itself while it is filled
  delete top;
  EXPECT_EQ(SlowThing::sLive, 0);
  OSSetManualClock(false);
  TheLoadMgr.SetPeriod(10.0f);
}

// Merging with the subdirectories: what an object of a subdirectory holds of that subdirectory
// (its own directory) moves to the destination; others' holds on it stay.
TEST_F(DirSubDirTest, MergingSubdirectoriesMovesTheirObjectsHoldsOnThemToTheDestination) {
  class KeepAll : public MergeFilter {
    Action Filter(Cvn::Object*, Cvn::Object*) override { return kMergeContent; }
  } filter;
  for (bool subdirs : {false, true}) {
    SCOPED_TRACE(subdirs ? "with subdirectories" : "without");
    ObjectDir* from = MakeDir("from", {{"TestOther", "outside"}});
    ObjectDir* sub = MakeDir("sub", {{"TestOther", "inside"}});
    ObjectDir* to = MakeDir("to", {});
    Attach(from, sub);
    auto* inside = sub->Find<TestOther>("inside", false);
    auto* outside = from->Find<TestOther>("outside", false);
    inside->mBuddy = sub;
    outside->mBuddy = sub;
    MergeDirs(from, to, filter, subdirs);
    EXPECT_EQ(inside->mBuddy.Ptr(), subdirs ? static_cast<Cvn::Object*>(to) : sub);
    EXPECT_EQ(outside->mBuddy.Ptr(), sub);
    EXPECT_EQ(inside->Dir(), subdirs ? to : sub);
    delete from;
    delete to;
  }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/DirUnloader.h"
#include "script/SceneTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
class DirLoaderTest : public SceneTest {
 protected:
  DirLoaderTest() { OSSetManualClock(true); }
  ~DirLoaderTest() override {
    OSSetManualClock(false);
    TheLoadMgr.SetPeriod(10.0f);
  }

  // A scene of n SlowThings.
  void SaveSlow(const char* file, int n) {
    ObjectDir* d = MakeDir("slow", {});
    for (int i = 0; i < n; i++) (new SlowThing)->SetName(MakeString("t%d", i), d);
    Save(d, file);
    delete d;
  }

  // Polls frame by frame until the loader is done; the manual time each poll took.
  std::vector<float> PollFrames(Loader* until, int limit = 1000) {
    std::vector<float> frames;
    while (!until->IsLoaded() && int(frames.size()) < limit) {
      OSTime start = OSGetTime();
      TheLoadMgr.Poll();
      frames.push_back(float(OSGetTime() - start) / float(OSMillisecondsToTicks(1)));
    }
    return frames;
  }
};

class Recording : public DirLoader::Callback {
 public:
  void FinishLoading(DirLoader* l) override { finished.push_back(l); }
  void FailedLoading(DirLoader* l) override { failed.push_back(l); }
  std::vector<DirLoader*> finished, failed;
};
}  // namespace

TEST_F(DirLoaderTest, LoadingSpreadsOverFramesWithinTheBudget) {
  SaveSlow("slow.vesk", 40);
  SlowThing::sLoadMs = 1;
  TheLoadMgr.SetPeriod(5.0f);
  ObjDirPtr<ObjectDir> ptr;
  ptr.LoadFile("slow.vesk", true, false, kLoadBack);
  ASSERT_NE(ptr.GetLoader(), nullptr);
  EXPECT_EQ(ptr.Ptr(), nullptr);  // nothing until it is settled
  std::vector<float> frames = PollFrames(ptr.GetLoader());
  ASSERT_TRUE(ptr.IsLoaded());
  // Six objects a frame (the budget is tested before each): a poll goes over its budget by one
  // object's load at most.
  EXPECT_EQ(frames.size(), 7u);
  for (float ms : frames) EXPECT_LE(ms, 6.0f);
  ptr.Settle();
  ASSERT_NE(ptr.Ptr(), nullptr);
  EXPECT_EQ(ptr->HashTable().NumEntries(), 41);
  EXPECT_EQ(ptr.GetLoader(), nullptr);
  EXPECT_EQ(ptr->GetLoader()->LoaderFile(), FilePath("slow.vesk"));  // kept with its directory
}

TEST_F(DirLoaderTest, SharedDirectoriesGoWithTheirLastHolder) {
  SaveSlow("shared.vesk", 3);
  ObjDirPtr<ObjectDir> a, b;
  a.LoadFile("shared.vesk", false, true, kLoadFront);
  ASSERT_NE(a.Ptr(), nullptr);
  b.LoadFile("shared.vesk", false, true, kLoadFront);
  EXPECT_EQ(b.Ptr(), a.Ptr());
  // The finished loader stays with its directory and is found again.
  DirLoader* found = DirLoader::Find(FilePath("shared.vesk"));
  EXPECT_EQ(found, a->GetLoader());
  EXPECT_EQ(DirLoader::Find(FilePath("shared.vesk")), found);
  EXPECT_STREQ(a.GetFile().c_str(), "shared.vesk");
  // Another kind of reference does not keep it: it is told when the directory goes.
  ObjPtr<ObjectDir> watch(nullptr, a.Ptr());
  a = nullptr;
  EXPECT_EQ(watch.Ptr(), b.Ptr());
  EXPECT_EQ(SlowThing::sLive, 3);
  b = nullptr;
  EXPECT_EQ(watch.Ptr(), nullptr);
  EXPECT_EQ(SlowThing::sLive, 0);
  // Without share every load reads the file again.
  a.LoadFile("shared.vesk", false, false, kLoadFront);
  b.LoadFile("shared.vesk", false, false, kLoadFront);
  EXPECT_NE(a.Ptr(), b.Ptr());
}

TEST_F(DirLoaderTest, AnUnfinishedLoadIsNotSharedAndCanBeAbandoned) {
  SaveSlow("pending.vesk", 10);
  ObjDirPtr<ObjectDir> a, b;
  a.LoadFile("pending.vesk", true, true, kLoadBack);
  b.LoadFile("pending.vesk", true, true, kLoadBack);
  ASSERT_NE(a.GetLoader(), nullptr);
  EXPECT_NE(a.GetLoader(), b.GetLoader());
  a = nullptr;  // deletes its loader: nothing is loaded
  EXPECT_EQ(a.GetLoader(), nullptr);
  EXPECT_EQ(TheLoadMgr.Loaders().size(), 1u);
  b.Settle();
  ASSERT_NE(b.Ptr(), nullptr);
  EXPECT_EQ(SlowThing::sLive, 10);
  // Abandoned midway, the half-made directory goes with the loader.
  SlowThing::sLoadMs = 1;
  TheLoadMgr.SetPeriod(1.5f);
  a.LoadFile("pending.vesk", true, false, kLoadBack);
  TheLoadMgr.Poll();
  EXPECT_FALSE(a.IsLoaded());
  EXPECT_EQ(SlowThing::sLive, 20);
  a = nullptr;
  EXPECT_EQ(SlowThing::sLive, 10);
}

TEST_F(DirLoaderTest, AMissingFileFailsItsCallbackAndLeavesThePointerEmpty) {
  Recording cb;
  {
    NoticeCatcher notices;
    DirLoader missing(FilePath("nowhere.vesk"), kLoadFront, &cb, nullptr, nullptr);
    TheLoadMgr.PollUntilLoaded(&missing);
    EXPECT_TRUE(missing.IsLoaded());
    EXPECT_TRUE(missing.Failed());
    EXPECT_EQ(missing.GetDir(), nullptr);
    EXPECT_NE(notices.Last().find("Could not load: nowhere.vesk"), std::string::npos) << notices.Last();
  }
  EXPECT_EQ(cb.failed.size(), 1u);
  EXPECT_TRUE(cb.finished.empty());
  ObjDirPtr<ObjectDir> ptr;
  ptr.LoadFile("nowhere.vesk", false, true, kLoadFront);
  EXPECT_EQ(ptr.Ptr(), nullptr);
  EXPECT_EQ(ptr.GetLoader(), nullptr);
  // A file of no scene kind has no directory loader.
  ptr.LoadFile("notes.txt", false, false, kLoadFront);
  EXPECT_EQ(ptr.Ptr(), nullptr);
  SaveSlow("found.vesk", 1);
  DirLoader found(FilePath("found.vesk"), kLoadFront, &cb, nullptr, nullptr);
  TheLoadMgr.PollUntilLoaded(&found);
  EXPECT_EQ(cb.finished, std::vector<DirLoader*>{&found});
  EXPECT_FALSE(found.Failed());
}

TEST_F(DirLoaderTest, ThePlatformFormIsReadInCacheMode) {
  ObjectDir* d = MakeDir("both", {{"Object", "only_source"}});
  Save(d, "forms/both.vesk");
  d->FindObject("only_source", false)->SetName("only_platform", d);
  DirLoader::SetCacheMode(true);
  EXPECT_TRUE(DirLoader::SaveObjects("forms/both.vesk", d));
  delete d;
  EXPECT_STREQ(DirLoader::CachedPath("forms/both.vesk", false), "forms/gen/both.vesk_wii");
  ObjDirPtr<ObjectDir> ptr;
  ptr.LoadFile("forms/both.vesk", false, false, kLoadFront);
  ASSERT_NE(ptr.Ptr(), nullptr);
  EXPECT_NE(ptr->FindObject("only_platform", false), nullptr);
  DirLoader::SetCacheMode(false);
  ptr.LoadFile("forms/both.vesk", false, false, kLoadFront);
  ASSERT_NE(ptr.Ptr(), nullptr);
  EXPECT_NE(ptr->FindObject("only_source", false), nullptr);
  EXPECT_EQ(DirLoader::GetDirClass("forms/both.vesk"), Symbol("ObjectDir"));
  EXPECT_EQ(DirLoader::GetDirClass("forms/none.vesk"), Symbol());
}

TEST_F(DirLoaderTest, TheUnloaderDeletesALargeDirectoryOverSeveralFrames) {
  ObjectDir* big = MakeDir("big", {});
  for (int i = 0; i < 30; i++) (new SlowThing)->SetName(MakeString("t%d", i), big);
  ObjectDir* nested = MakeDir("nested", {});
  nested->SetName("nested", big);
  for (int i = 0; i < 5; i++) (new SlowThing)->SetName(MakeString("n%d", i), nested);
  SlowThing* early = big->Find<SlowThing>("t3", false);
  SlowThing::sDeleteMs = 1;
  TheLoadMgr.SetPeriod(4.0f);
  TheLoadMgr.StartAsyncUnload();
  delete big;
  TheLoadMgr.FinishAsyncUnload();
  ASSERT_EQ(TheLoadMgr.Loading().size(), 1u);
  auto* unloader = dynamic_cast<DirUnloader*>(TheLoadMgr.Head());
  ASSERT_NE(unloader, nullptr);
  EXPECT_EQ(unloader->Remaining(), 31);
  EXPECT_EQ(SlowThing::sLive, 35);
  EXPECT_EQ(early->Dir(), nullptr);  // unnamed while it waits
  delete early;                      // deleted by someone else meanwhile: passed over
  int frames = 0;
  while (!TheLoadMgr.Loading().empty() && frames < 100) {
    TheLoadMgr.Poll();
    frames++;
    if (TheLoadMgr.Loading().size() == 2) {
      // The nested directory's own unloader runs ahead of the first one.
      EXPECT_NE(TheLoadMgr.Head(), static_cast<Loader*>(unloader));
    }
  }
  // Five deletions a frame, from the 34 left.
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(SlowThing::sLive, 0);
  EXPECT_EQ(TheLoadMgr.AsyncUnload(), 0);
}

TEST_F(DirLoaderTest, OutsideAnUnloadPhaseADirectoryDeletesItsObjectsAtOnce) {
  ObjectDir* d = MakeDir("now", {});
  (new SlowThing)->SetName("t", d);
  delete d;
  EXPECT_TRUE(TheLoadMgr.Loading().empty());
  EXPECT_EQ(SlowThing::sLive, 0);
  // An empty directory's unloader is done with its first poll.
  ObjectDir* empty = MakeDir("empty", {});
  TheLoadMgr.StartAsyncUnload();
  delete empty;
  TheLoadMgr.FinishAsyncUnload();
  EXPECT_EQ(TheLoadMgr.Loading().size(), 1u);
  TheLoadMgr.Poll();
  EXPECT_TRUE(TheLoadMgr.Loading().empty());
}

TEST_F(DirLoaderTest, PointersMovedWithAPendingLoadKeepIt) {
  SaveSlow("moved.vesk", 2);
  std::vector<ObjDirPtr<ObjectDir>> ptrs(1);
  ptrs[0].LoadFile("moved.vesk", true, false, kLoadBack);
  DirLoader* pending = ptrs[0].GetLoader();
  ASSERT_NE(pending, nullptr);
  ptrs.resize(50);  // moved to new storage
  EXPECT_EQ(ptrs[0].GetLoader(), pending);
  ObjDirPtr<ObjectDir> taken;
  taken = std::move(ptrs[0]);
  EXPECT_EQ(ptrs[0].GetLoader(), nullptr);
  taken.Settle();
  ASSERT_NE(taken.Ptr(), nullptr);
  ptrs[1] = taken;  // a copy holds the same directory
  ObjectDir* d = taken;
  taken = nullptr;
  EXPECT_EQ(ptrs[1].Ptr(), d);
  EXPECT_EQ(SlowThing::sLive, 2);
  ptrs.clear();
  EXPECT_EQ(SlowThing::sLive, 0);
}

namespace {
// Lets go of every load it is told of, as an owner that merges a file and drops it does: a
// finished one with its directory (which owns its loader), a failed one itself. It may then start
// the next load from inside the callback.
class DropOnReport : public DirLoader::Callback {
 public:
  void FinishLoading(DirLoader* l) override {
    delete l->GetDir();
    reports++;
    Next();
  }
  void FailedLoading(DirLoader* l) override {
    delete l;
    reports++;
    Next();
  }
  void Next() {
    if (next.empty()) return;
    new DirLoader(FilePath(next.back().c_str()), kLoadFront, this, nullptr, nullptr);
    next.pop_back();
  }
  int reports = 0;
  std::vector<std::string> next;
};
}  // namespace

TEST_F(DirLoaderTest, ACallbackMayDeleteTheLoaderReportingToIt) {
  SaveSlow("first.vesk", 3);
  SaveSlow("second.vesk", 200);
  NoticeCatcher notices;
  DropOnReport cb;
  cb.next = {"second.vesk", "missing.vesk"};
  new DirLoader(FilePath("first.vesk"), kLoadFront, &cb, nullptr, nullptr);
  for (int i = 0; i < 1000 && !TheLoadMgr.Loading().empty(); i++) TheLoadMgr.Poll();
  EXPECT_EQ(cb.reports, 3);
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

// The outfit coordinator: two characters' loaders loaded as one batch in category-priority and
// path order, the shared outfit file held once, registration, a start during a batch, a batch of
// empty outfits only, and a loader that goes away in the middle.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bandobjects/OutfitCoordinator.h"
#include "character/OutfitTestUtil.h"
#include "script/DataFunc.h"

namespace {

// The shared file's loaders seen as each file starts loading.
std::set<DirLoader*> gSharedSeen;
DataNode CoordTestStarted(DataArray*) {
  if (DirLoader* d = DirLoader::Find(FilePath("char/shared/outfit/hist_share.vesk"))) gSharedSeen.insert(d);
  return DataNode(0);
}

const char* const kMemberCats[] = {"instrument0", "tempo", "misc", "historical", "body_guitar", "body_keys", "body_drum"};

class OutfitCoordinatorTest : public OutfitTest {
 protected:
  OutfitCoordinatorTest() {
    OutfitCoordinator::Init();
    mCoord = TheOutfitCoordinator;
    gSharedSeen.clear();
    DataRegisterFunc(Symbol("outfit_test_started"), CoordTestStarted);
    for (const char* who : {"a", "b"}) {
      Character* c = MakeChar(who);
      std::string dir = std::string("char/") + who;
      OutfitLoader* l = MakeLoader(c, "member", dir.c_str());
      l->Select(Symbol("stick_left"), Symbol("none"), 1);  // an empty outfit: its loader loads it
      for (const char* cat : kMemberCats) {
        OutfitLoader::Category* k = l->FindCategory(Symbol(cat), false);
        WriteMeshOutfit(dir + "/" + cat + "/" + k->OutfitName(0).Str() + ".vesk", (std::string(cat) + ".mesh").c_str());
      }
      mChars.push_back(c);
      mLoaders.push_back(l);
    }
    WriteOutfit("char/shared/outfit/hist_share.vesk", [](RndDir*) {});
    mLoader->Clear();
  }
  ~OutfitCoordinatorTest() override {
    for (Character* c : mChars) delete c;
    delete mCoord;
  }
  // The started files, the empty outfits left out.
  std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const std::string& p : OutfitLog("outfit_log")) {
      if (p.find("none.vesk") == std::string::npos) out.push_back(p);
    }
    return out;
  }
  void RegisterBoth() {
    for (OutfitLoader* l : mLoaders) mCoord->AddOutfitLoader(l);
  }
  // Polls until the batch and every loader are done.
  void PollAll() {
    for (int guard = 0; guard < 10000; guard++) {
      bool busy = mCoord->Started();
      for (OutfitLoader* l : mLoaders) busy = busy || l->IsLoading();
      if (!busy || TheLoadMgr.Loading().empty()) break;
      TheLoadMgr.Poll();
    }
  }

  OutfitCoordinator* mCoord;
  std::vector<Character*> mChars;
  std::vector<OutfitLoader*> mLoaders;
};

TEST_F(OutfitCoordinatorTest, ABatchLoadsByPriorityThenPath) {
  RegisterBoth();
  mCoord->AddOutfitLoader(mLoaders[1]);  // once is enough
  EXPECT_EQ(mCoord->Registered().size(), 2u);
  mCoord->StartLoad(true);
  EXPECT_TRUE(mCoord->Started());
  PollAll();
  EXPECT_FALSE(mCoord->Started());
  EXPECT_EQ(Started(), (std::vector<std::string>{
                           "char/a/misc/hat.vesk",               // priority 0: a category no row names
                           "char/b/misc/hat.vesk",
                           "char/a/historical/hist_x.vesk",      // 1: by file name, then path
                           "char/b/historical/hist_x.vesk",
                           "char/a/body_guitar/dream_coat.vesk",  // 3: "dream" first
                           "char/b/body_guitar/dream_coat.vesk",
                           "char/a/body_keys/plain.vesk",         // then plain ones, by path
                           "char/a/tempo/slow.vesk",
                           "char/b/body_keys/plain.vesk",
                           "char/b/tempo/slow.vesk",
                           "char/a/body_drum/early_shirt.vesk",   // "early" last
                           "char/b/body_drum/early_shirt.vesk",
                           "char/a/instrument0/guitar.vesk",      // 4
                           "char/b/instrument0/guitar.vesk",
                       }));
  // The shared file came with the first historical file and was loaded once.
  EXPECT_EQ(gSharedSeen.size(), 1u);
  EXPECT_EQ(mCoord->SharedDir(), nullptr);  // let go when the batch ended
  for (Character* c : mChars) {
    for (const char* cat : kMemberCats) EXPECT_NE(c->FindObject((std::string(cat) + ".mesh").c_str(), false), nullptr) << cat;
  }
  // Every batch needs its loaders registered again; Clear clears the last batch's.
  EXPECT_TRUE(mCoord->Registered().empty());
  mCoord->Clear();
  EXPECT_EQ(mChars[0]->FindObject("misc.mesh", false), nullptr);
}

TEST_F(OutfitCoordinatorTest, ASynchronousBatchReturnsDone) {
  RegisterBoth();
  mCoord->StartLoad(false);
  EXPECT_FALSE(mCoord->Started());
  EXPECT_TRUE(mCoord->Pending().empty());
  for (OutfitLoader* l : mLoaders) EXPECT_FALSE(l->IsLoading());
  EXPECT_NE(mChars[1]->FindObject("instrument0.mesh", false), nullptr);
  EXPECT_EQ(OutfitSend(mLoaders[1], "(current_name tempo)"), DataNode(Symbol("slow")));
}

TEST_F(OutfitCoordinatorTest, AStartDuringABatchQueuesButStartsNoOther) {
  RegisterBoth();
  mCoord->StartLoad(true);
  const size_t pending = mCoord->Pending().size();
  mLoaders[0]->Select(Symbol("misc"), Symbol("none"), 1);
  mCoord->StartLoad(true);
  EXPECT_EQ(mCoord->Pending().size(), pending);
  PollAll();
  // The change made meanwhile was loaded by its loader after the batch.
  EXPECT_EQ(mChars[0]->FindObject("misc.mesh", false), nullptr);
  EXPECT_NE(mChars[1]->FindObject("misc.mesh", false), nullptr);
}

TEST_F(OutfitCoordinatorTest, ABatchOfEmptyOutfitsEndsAtOnce) {
  RegisterBoth();
  mCoord->StartLoad(false);
  for (OutfitLoader* l : mLoaders) {
    OutfitSend(l, "(select_all -1)");
    mCoord->AddOutfitLoader(l);
  }
  mCoord->StartLoad(true);
  EXPECT_FALSE(mCoord->Started());
  EXPECT_TRUE(mCoord->Pending().empty());
  PollAll();
  for (Character* c : mChars) EXPECT_EQ(c->FindObject("tempo.mesh", false), nullptr);
}

TEST_F(OutfitCoordinatorTest, ALoaderThatGoesLeavesTheBatch) {
  RegisterBoth();
  Cvn::Object other;
  OutfitSend(mCoord, "(add_outfit_loader missing)");
  EXPECT_EQ(mCoord->Registered().size(), 2u);
  mCoord->StartLoad(true);
  delete mChars[0];
  mChars.erase(mChars.begin());
  mLoaders.erase(mLoaders.begin());
  PollAll();
  EXPECT_FALSE(mCoord->Started());
  EXPECT_NE(mChars[0]->FindObject("instrument0.mesh", false), nullptr);
}

}  // namespace

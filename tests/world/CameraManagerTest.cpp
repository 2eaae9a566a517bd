// The camera manager: filing shots by category in a seeded shuffle, serving them least recently
// used through property filters, picking and forcing shots that start at the next pre-poll, the
// frame of the playing shot on its own timeline, the walk of the world's shots, the free camera
// and the script messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "world/FreeCamera.h"

namespace {

// Exercises a world's camera manager through script messages and direct calls. Each test makes
// shots in a fresh world and then has them filed, mostly by SyncObjects, before asking for any.
// Searching only answers with a shot, while picking, forcing and cycling leave one pending that
// PrePoll starts, so tests call PrePoll before they look at the current shot. The random seed and
// CamShot::sCurrent are static, shared beyond one world, and the fixture puts the seed back to 0
// on both sides of a test.
class ManagerTest : public WorldTest {
 protected:
  ManagerTest() : mWorld(MakeWorld()), mMgr(mWorld->GetCameraManager()) {
    mWorld->SetType(Symbol("venue"));
    CameraManager::SetRandomSeed(0);
  }
  ~ManagerTest() override { CameraManager::SetRandomSeed(0); }

  // Gives the shot one keyframe and sets its flags as a property, the way the filters read them.
  // Callers run SyncObjects afterwards so that the manager files it.
  CamShot* Shot(const char* name, const char* category, int flags = 0) {
    CamShot* s = MakeShot(name, mWorld, Symbol(category), {{Vector3(0, -10, 2), 30, 0}});
    s->SetProperty(Symbol("flags"), DataNode(flags));
    return s;
  }
  // What the script message answers with filters written as script text.
  CamShot* Find(const char* category, const char* filters = nullptr, const char* how = "find_shot") {
    // Without filters the message has no third element at all, which differs from the filter text
    // "()", where an empty list is sent.
    if (!filters) return Send(mWorld, {S(how), S(category)}).Obj<CamShot>();
    // The reader wraps what it parses in an outer array, so the filter list is element 0. The text
    // "((flags_any 4))" therefore needs both pairs of brackets: the outer for the list, the inner
    // for its one filter.
    DataArray* f = DataReadString(filters);
    DataNode r = Send(mWorld, {S(how), S(category), DataNode(f->Array(0), kDataArray)});
    // Released only after the send, because the message refers to the list held inside this array.
    f->Release();
    return r.Obj<CamShot>();
  }
  // Repeats one search and collects the names. Since the least recently used match is served
  // first, tries must be at least the number of matching shots to see them all. Null answers are
  // dropped, so an empty set means nothing matched.
  std::set<std::string> Served(const char* category, const char* filters, int tries) {
    std::set<std::string> names;
    for (int i = 0; i < tries; i++) {
      if (CamShot* s = Find(category, filters)) names.insert(s->Name());
    }
    return names;
  }

  // Must stay declared before mMgr: members initialise in declaration order, and the reference is
  // fetched through this pointer.
  WorldDir* mWorld;
  CameraManager& mMgr;
};

TEST_F(ManagerTest, ShotsAreFiledByCategoryForThisConsoleOnly) {
  Shot("w1.shot", "wide");
  Shot("w2.shot", "wide");
  Shot("c1.shot", "close");
  CamShot* wii = Shot("c2.shot", "close");
  // A shot marked 5 is accepted here and one marked 2 is not, as the platform_ok answers at the
  // end confirm. Both are set before SyncObjects, which does the filing.
  wii->SetProperty(Symbol("platform_only"), DataNode(5));
  CamShot* other = Shot("c3.shot", "close");
  other->SetProperty(Symbol("platform_only"), DataNode(2));
  mWorld->SyncObjects();
  EXPECT_EQ(mMgr.NumCategories(), 2);
  EXPECT_EQ(mMgr.CategoryShots(Symbol("wide")).size(), 2u);
  std::vector<CamShot*> close = mMgr.CategoryShots(Symbol("close"));
  EXPECT_EQ(close.size(), 2u);
  EXPECT_EQ(std::count(close.begin(), close.end(), other), 0) << "another console's shot is filed nowhere";
  EXPECT_EQ(Served("close", nullptr, 6), (std::set<std::string>{"c1.shot", "c2.shot"}));
  EXPECT_EQ(Find("never"), nullptr);
  EXPECT_EQ(Send(wii, {S("platform_ok")}).Int(), 1);
  EXPECT_EQ(Send(other, {S("platform_ok")}).Int(), 0);
}

TEST_F(ManagerTest, CategoriesOfOneSizeAreShuffledAlikeAndTheSeedWaitsForTheNextFiling) {
  for (int i = 0; i < 6; i++) {
    Shot(("a" + std::to_string(i) + ".shot").c_str(), "a");
    Shot(("b" + std::to_string(i) + ".shot").c_str(), "b");
  }
  // The filing order, each category's shots in the directory's order.
  std::vector<CamShot*> a, b;
  // Both operands are vectors of one type, so the conditional yields the vector itself and
  // push_back appends to it, not to a copy.
  for (ObjDirItr<CamShot> it(mWorld, true); it; ++it) (it->Category() == Symbol("a") ? a : b).push_back(it);
  // Expresses a category's shuffled order as positions in its filing order, so that categories
  // holding different shots can be compared. Shots filed as x, y, z and shuffled to z, x, y give
  // 2, 0, 1.
  auto permutation = [&](const std::vector<CamShot*>& filed, Symbol cat) {
    std::vector<int> p;
    for (CamShot* s : mMgr.CategoryShots(cat)) p.push_back(int(std::find(filed.begin(), filed.end(), s) - filed.begin()));
    return p;
  };
  mWorld->SyncObjects();
  std::vector<int> first = permutation(a, Symbol("a"));
  EXPECT_EQ(first, permutation(b, Symbol("b")));
  EXPECT_NE(first, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "shuffled";

  EXPECT_EQ(Send(mWorld, {S("camera_random_seed"), DataNode(77)}).Int(), 0);
  EXPECT_EQ(permutation(a, Symbol("a")), first) << "nothing changes before the next filing";
  // Files the same shots again without a SyncObjects, and this is when the new seed takes effect.
  Send(mWorld, {S("resync_categories")});
  std::vector<int> reseeded = permutation(a, Symbol("a"));
  EXPECT_NE(reseeded, first);
  EXPECT_EQ(reseeded, permutation(b, Symbol("b")));
}

TEST_F(ManagerTest, FindingServesTheLeastRecentlyUsedShotAndTellsTheWorldFirst) {
  Shot("w1.shot", "wide");
  Shot("w2.shot", "wide");
  Shot("w3.shot", "wide");
  CamShot* only = Shot("solo.shot", "solo");
  mWorld->SyncObjects();
  // Taken before any search. The first round serves this order from front to back, and the second
  // repeats it because each served shot has become the most recently used.
  std::vector<CamShot*> order = mMgr.CategoryShots(Symbol("wide"));
  for (int round = 0; round < 2; round++) {
    for (CamShot* want : order) EXPECT_EQ(Find("wide"), want);
  }
  // With a single candidate the same shot is served twice running: recent use lowers a shot's turn
  // but doesn't exclude it.
  EXPECT_EQ(Find("solo"), only);
  EXPECT_EQ(Find("solo"), only);
  // Two rounds of three wide searches plus two solo ones make 8.
  EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "first_shot_ok"), 8) << "once a search";
  EXPECT_EQ(mMgr.NextShot(), nullptr) << "finding schedules nothing";
}

TEST_F(ManagerTest, FiltersOnFlagsPropertiesPathsAndAcceptedValues) {
  Shot("none.shot", "wide", 0);
  Shot("two.shot", "wide", 4);
  Shot("three.shot", "wide", 8);
  CamShot* both = Shot("both.shot", "wide", 12);
  both->SetProperty(Symbol("clamp_height"), DataNode(3.0f));
  both->Keyframes()[0].mDuration = 50;
  mWorld->SyncObjects();
  struct Case {
    const char* filters;
    std::set<std::string> served;
  };
  // flags_any passes a shot sharing at least one bit with the mask. flags_exact compares the
  // masked flags with a value: for (12 4), flags 12 give 12 & 12 = 12, not 4, so both.shot fails.
  // A bracketed value is a set of accepted values, and a bracketed key is a path into the shot.
  // Several filters must all pass. A category filter is tested on top of the category searched, so
  // close finds nothing among wide shots.
  const Case cases[] = {
      {"()", {"none.shot", "two.shot", "three.shot", "both.shot"}},
      {"((flags_any 12))", {"two.shot", "three.shot", "both.shot"}},
      {"((flags_any 4))", {"two.shot", "both.shot"}},
      {"((flags_exact 12 4))", {"two.shot"}},
      {"((flags_exact 12 0))", {"none.shot"}},
      {"((clamp_height 3.0))", {"both.shot"}},
      {"((flags (0 8)))", {"none.shot", "three.shot"}},
      {"(((keyframes 0 duration) 50.0))", {"both.shot"}},
      {"((flags_any 4) (flags_exact 8 0))", {"two.shot"}},
      {"((category (wide close)))", {"none.shot", "two.shot", "three.shot", "both.shot"}},
      {"((category close))", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters);
    // Eight tries go twice round the four shots. The order of use carries over from case to case,
    // which the set of names hides.
    EXPECT_EQ(Served("wide", c.filters, 8), c.served);
  }
}

TEST_F(ManagerTest, DisabledRefusingAndForeignShotsAreNotServed) {
  CamShot* off = Shot("off.shot", "wide");
  CamShot* refuses = Shot("refuses.shot", "wide");
  refuses->SetType(Symbol("refuses"));
  CamShot* saysNo = Shot("no.shot", "wide");
  saysNo->SetType(Symbol("says_no"));
  Shot("ok.shot", "wide");
  off->SetEnabled(false);
  mWorld->SyncObjects();
  EXPECT_EQ(Served("wide", nullptr, 8), (std::set<std::string>{"ok.shot"}));
  // Asking the shots directly shows that these two refusals come from ShotOk.
  EXPECT_FALSE(refuses->ShotOk(nullptr));
  EXPECT_FALSE(saysNo->ShotOk(nullptr));
  EXPECT_TRUE(off->ShotOk(nullptr)) << "disabled is the manager's test, not the shot's";
}

TEST_F(ManagerTest, APickedOrForcedShotStartsAtTheNextPrePollAndPlaysOnItsOwnTimeline) {
  CamShot* a = Shot("a.shot", "wide");
  CamShot* b = Shot("b.shot", "close");
  // Puts this shot on beats, while a.shot keeps its default rate and counts in seconds.
  b->SetRate(RndAnimatable::k480_fpb);
  mWorld->SyncObjects();
  EXPECT_EQ(Send(mWorld, {S("pick_shot"), S("wide")}).Obj<CamShot>(), a);
  EXPECT_EQ(mMgr.NextShot(), a);
  EXPECT_EQ(mMgr.CurrentShot(), nullptr);
  // The clock is set before PrePoll because the shot takes its start from it: second 2, beat 4.
  TheTaskMgr.SetSecondsAndBeat(2, 4, false);
  mMgr.PrePoll();
  EXPECT_EQ(mMgr.CurrentShot(), a);
  EXPECT_EQ(mMgr.NextShot(), nullptr);
  EXPECT_EQ(CamShot::sCurrent, a);
  // Half a second after the start: (2.5 - 2) * 30 = 15.
  TheTaskMgr.SetSecondsAndBeat(2.5f, 5, false);
  EXPECT_NEAR(mMgr.CalcFrame(), 15, 1e-4f) << "30 frames a second from its start";
  mMgr.Poll();
  EXPECT_NEAR(a->GetFrame(), 15, 1e-4f);

  // Picking the shot that plays returns it but changes nothing.
  EXPECT_EQ(mMgr.PickCameraShot(Symbol("wide"), {}), a);
  EXPECT_EQ(mMgr.NextShot(), nullptr);
  // Of several requests in a frame the last wins; null cancels.
  Send(mWorld, {S("force_shot"), DataNode(a)});
  Send(mWorld, {S("force_shot"), DataNode(b)});
  EXPECT_EQ(Send(mWorld, {S("next_shot")}).Obj<CamShot>(), b);
  mMgr.ForceCameraShot(nullptr);
  EXPECT_EQ(mMgr.NextShot(), nullptr);
  Send(mWorld, {S("force_shot"), DataNode(b)});
  mMgr.PrePoll();
  EXPECT_EQ(Send(mWorld, {S("current_shot")}).Obj<CamShot>(), b);
  // The second shot started at beat 5, the clock's value at its PrePoll, so (5.25 - 5) * 480 =
  // 120.
  TheTaskMgr.SetSecondsAndBeat(3, 5.25f, false);
  EXPECT_NEAR(mMgr.CalcFrame(), 120, 1e-3f) << "a quarter beat at 480 frames a beat";
  Send(mWorld, {S("force_shot"), DataNode(7)});
  EXPECT_EQ(mMgr.NextShot(), nullptr) << "a non-shot forces nothing";

  // Entering ends the playing shot; a pending one still starts.
  mMgr.ForceCameraShot(a);
  mWorld->Enter();
  EXPECT_EQ(mMgr.CurrentShot(), nullptr);
  EXPECT_EQ(CamShot::sCurrent, nullptr);
  mMgr.PrePoll();
  EXPECT_EQ(mMgr.CurrentShot(), a);
}

TEST_F(ManagerTest, CyclingWalksTheWorldsShotsAndWraps) {
  std::vector<CamShot*> all;
  for (const char* n : {"a.shot", "b.shot", "c.shot"}) all.push_back(Shot(n, "wide"));
  std::vector<CamShot*> walk;
  // The expected order is read from the directory, since it need not be the order of creation.
  for (ObjDirItr<CamShot> it(mWorld, true); it; ++it) walk.push_back(it);
  mWorld->SyncObjects();
  EXPECT_EQ(Send(mWorld, {S("cycle_shot")}).Int(), 0);
  EXPECT_EQ(mMgr.NextShot(), walk[0]) << "with no shot playing, the first";
  // Each pass starts the pending shot and then asks for the one after it. The fourth pass, i = 3,
  // expects walk[0] again and so proves the wrap.
  for (int i = 0; i < 4; i++) {
    mMgr.PrePoll();
    EXPECT_EQ(mMgr.CurrentShot(), walk[i % 3]);
    Send(mWorld, {S("cycle_shot")});
  }
  EXPECT_EQ(Send(mWorld, {S("shot_after"), DataNode(walk[2])}).Obj<CamShot>(), walk[0]);
  // The camera is an object but not a shot, so the walk begins at the first.
  EXPECT_EQ(Send(mWorld, {S("shot_after"), DataNode(mWorld->Cam())}).Obj<CamShot>(), walk[0]);
}

TEST_F(ManagerTest, ACategoryOfMoreThanAThousandShotsIsServedWhole) {
  const int n = 1500;
  for (int i = 0; i < n; i++) Shot(("s" + std::to_string(i) + ".shot").c_str(), "crowd");
  mWorld->SyncObjects();
  EXPECT_EQ(int(mMgr.CategoryShots(Symbol("crowd")).size()), n);
  std::set<CamShot*> seen;
  // There are exactly as many searches as shots, so a single repeat would leave the set short of
  // 1500.
  for (int i = 0; i < n; i++) seen.insert(mMgr.FindCameraShot(Symbol("crowd"), {}));
  EXPECT_EQ(int(seen.size()), n) << "each once before any again";
}

TEST_F(ManagerTest, AShotDeletedAfterFilingLeavesItsCategoryAndThePlay) {
  CamShot* a = Shot("a.shot", "wide");
  CamShot* b = Shot("b.shot", "wide");
  mWorld->SyncObjects();
  mMgr.ForceCameraShot(a);
  mMgr.PrePoll();
  // One shot plays and the other is pending, so deleting them in turn clears first the current
  // shot and then the next one.
  mMgr.ForceCameraShot(b);
  delete a;
  EXPECT_EQ(mMgr.CurrentShot(), nullptr);
  EXPECT_EQ(CamShot::sCurrent, nullptr);
  EXPECT_EQ(mMgr.CategoryShots(Symbol("wide")), std::vector<CamShot*>{b});
  for (int i = 0; i < 3; i++) EXPECT_EQ(Find("wide"), b);
  delete b;
  EXPECT_EQ(mMgr.NextShot(), nullptr);
  EXPECT_EQ(Find("wide"), nullptr);
  // With no shot left, both polls must still run without reaching a deleted one.
  mMgr.PrePoll();
  mMgr.Poll();
}

TEST_F(ManagerTest, IterateShotVisitsEveryFiledShotAndPutsTheVariableBack) {
  Shot("a.shot", "wide");
  Shot("b.shot", "close");
  Shot("c.shot", "close");
  mWorld->SyncObjects();
  *DataVariable(Symbol("shot")) = DataNode(5);
  *DataVariable(Symbol("seen")) = DataNode(0);
  // The leading 0 fills the slot ahead of the message name. The body runs once a shot with $shot
  // set to it, counting in $seen and logging the category.
  DataArray* text = DataReadString("(0 iterate_shot $shot {set $seen {+ $seen 1}} {world_log {$shot get category}})");
  EXPECT_EQ(mWorld->Handle(text->Array(0), true).Int(), 0);
  text->Release();
  // Sorted because the order of the visit is not what is tested.
  std::sort(mLog.begin(), mLog.end());
  EXPECT_EQ(mLog, (std::vector<std::string>{"close", "close", "wide"}));
  EXPECT_EQ(DataVariable(Symbol("seen"))->Int(), 3);
  EXPECT_EQ(DataVariable(Symbol("shot"))->Int(), 5);
}

TEST_F(ManagerTest, TheFreeCameraIsMadeOnceAndKeepsItsFirstPad) {
  EXPECT_EQ(Send(mWorld, {S("has_free_cam")}).Int(), 0);
  FreeCamera* cam = Send(mWorld, {S("get_free_cam"), DataNode(1)}).Obj<FreeCamera>();
  ASSERT_NE(cam, nullptr);
  // Asking with pad 2 returns the existing camera, and its pad stays 1.
  EXPECT_EQ(Send(mWorld, {S("get_free_cam"), DataNode(2)}).Obj<FreeCamera>(), cam);
  EXPECT_EQ(cam->PadNum(), 1);
  EXPECT_EQ(Send(mWorld, {S("has_free_cam")}).Int(), 1);
  Send(mWorld, {S("delete_free_cam")});
  EXPECT_EQ(mMgr.FreeCam(), nullptr);
  mMgr.GetFreeCam(3);
  mWorld->Enter();
  EXPECT_EQ(mMgr.FreeCam(), nullptr) << "entering deletes it";
  EXPECT_EQ(Send(mWorld, {S("no_such_message")}, false).Type(), kDataUnhandled);
}

}  // namespace

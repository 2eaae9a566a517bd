// "cleanup_triggers": normalised event names, filters folded into the one trigger they serve,
// triggers of the same four event lists merged; and next links that a load or a merge would
// close into a chain.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "render/AnimFilter.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "support/NoticeCatcher.h"

namespace {
// Builds small scenes of event triggers, runs the script function cleanup_triggers over their
// directory and checks what is left. A test that merges or folds fills its scene first, calls
// Cleanup once and then looks up names in mDir or counts the remaining triggers with Triggers. A
// trigger that was merged away is deleted by that call, so its old pointer must not be followed
// afterwards. The last test does not run the cleanup: it loads a saved next link that has become
// impossible in the meantime.
class CleanupTest : public AnimSceneTest {
 protected:
  void Cleanup() {
    DataArrayPtr call(DataNode(Symbol("cleanup_triggers")), DataNode(static_cast<Cvn::Object*>(mDir)));
    // The result is 0 for a refused argument too, as with the 5 passed further down, so it shows
    // no more than that the call returned.
    EXPECT_EQ(call->Execute().Int(), 0);
  }
  static std::vector<Symbol> Syms(std::initializer_list<const char*> syms) {
    std::vector<Symbol> v;
    for (const char* s : syms) v.push_back(Symbol(s));
    return v;
  }
  int Triggers() {
    int n = 0;
    for (ObjDirItr<EventTrigger> it(mDir, true); it; ++it) n++;
    return n;
  }
};
}  // namespace

TEST_F(CleanupTest, NamesDifferingOnlyInCaseOrSlashesMerge) {
  EventTrigger* a = Make<EventTrigger>("a");
  EventTrigger* b = Make<EventTrigger>("b");
  EventTrigger* c = Make<EventTrigger>("c");
  a->TriggerEvents() = Syms({"Crowd\\Cheer"});
  b->TriggerEvents() = Syms({"crowd/cheer"});
  c->TriggerEvents() = Syms({"CROWD/CHEER"});
  c->EnableEvents() = Syms({"x"});  // another list differs: kept apart
  Cleanup();
  // The backslash becomes a slash and the capitals become small letters, so a's event now equals
  // the one b had from the start.
  EXPECT_EQ(a->TriggerEvents(), Syms({"crowd/cheer"}));
  EXPECT_EQ(c->TriggerEvents(), Syms({"crowd/cheer"}));
  EXPECT_EQ(mDir->FindObject("b", false), nullptr) << "merged into a";
  EXPECT_EQ(mDir->FindObject("c", false), c);
  // The lists were filled directly, without a call to RegisterEvents, so the subscription tested
  // here has to come from the cleanup.
  mDir->Fire("crowd/cheer");
  EXPECT_TRUE(a->Triggered()) << "subscribed under the normalised name";
}

TEST_F(CleanupTest, MergedEntriesArriveReversedAndReferencesFollow) {
  EventTrigger* a = Make<EventTrigger>("a");
  EventTrigger* b = Make<EventTrigger>("b");
  EventTrigger* head = Make<EventTrigger>("head");
  TestDrawable* a1 = Make<TestDrawable>("a1");
  TestDrawable* b1 = Make<TestDrawable>("b1");
  TestDrawable* b2 = Make<TestDrawable>("b2");
  TestSeq* seq = Make<TestSeq>("seq");
  AddAnim(a, a1);
  AddAnim(b, b1);
  AddAnim(b, b2);
  b->Shows().push_back(b1);
  b->Sounds().push_back(seq);
  AddHide(b, b2, 1);
  AddProxyCall(b, mDir, "wave", nullptr);
  // a and b have four empty event lists each and therefore merge; this one event keeps head out of
  // their group.
  head->TriggerEvents() = Syms({"other"});
  head->SetNextLink(b);
  RndPropAnim* anim = Make<RndPropAnim>("anim");
  anim->AddKeys(mDir, Path("event").Ptr(), PropKeys::kObject)->AsObjectKeys()->Add(b, 3, false);
  Cleanup();
  ASSERT_EQ(mDir->FindObject("b", false), nullptr);
  std::vector<RndAnimatable*> anims;
  for (EventTrigger::Anim& e : a->Anims()) anims.push_back(e.mAnim);
  // a keeps its own entry in front, then b's pair b1, b2 follows from last to first, which gives
  // a1, b2, b1.
  EXPECT_EQ(anims, (std::vector<RndAnimatable*>{a1, b2, b1}));
  EXPECT_EQ(a->Anims().back().mAnim.Owner(), a) << "moved records are owned by the survivor";
  EXPECT_EQ(a->Shows().front(), b1);
  EXPECT_EQ(a->Sounds().front(), seq);
  EXPECT_EQ(a->HideDelays().front().mHide, b2);
  EXPECT_EQ(a->ProxyCalls().front().mCall, Symbol("wave"));
  EXPECT_EQ(head->NextLink(), a) << "a trigger that was a next link is replaced there";
  EXPECT_EQ((*anim->PropKeysList()[0]->AsObjectKeys())[0].value.Ptr(), a) << "and in event keys";
  EXPECT_EQ(Triggers(), 2) << "head and a";
}

TEST_F(CleanupTest, AnySetOfTriggersWithoutEventsMerges) {
  // With no events at all, the four lists of each trigger compare equal, so p, q, r and s form one
  // group. Which of them survives is left open.
  for (const char* n : {"p", "q", "r", "s"}) Make<EventTrigger>(n);
  Cleanup();
  EXPECT_EQ(Triggers(), 1);
}

TEST_F(CleanupTest, AMergeThatWouldLinkATriggerToItselfClearsTheLink) {
  Make<EventTrigger>("a");
  Make<EventTrigger>("b");
  // The first in the directory's order survives; it links to the other.
  ObjDirItr<EventTrigger> it(mDir, true);
  EventTrigger* survivor = it;
  ++it;
  EventTrigger* merged = it;
  // The merge puts the survivor wherever the deleted trigger was referenced, so this link would
  // end up pointing from the survivor to itself.
  survivor->SetNextLink(merged);
  NoticeCatcher notices;
  Cleanup();
  EXPECT_EQ(Triggers(), 1);
  EXPECT_EQ(survivor->NextLink(), nullptr);
  EXPECT_TRUE(notices.Saw("would close a chain"));
  // Firing and resetting both follow the next links, so returning from these calls shows that the
  // chain has an end.
  survivor->Trigger();
  survivor->BasicReset();
}

TEST_F(CleanupTest, FiltersServingOneTriggerFoldIntoItsEntries) {
  TestDrawable* driven = Make<TestDrawable>("driven");
  // The filters drive the same drawable with the same numbers and differ in type alone, so type
  // and use decide which of them can fold.
  auto filter = [&](const char* name, int type) {
    RndAnimFilter* f = Make<RndAnimFilter>(name);
    f->SetAnim(driven);
    f->mType = type;
    f->mStart = 2;
    f->mEnd = 8;
    f->mPeriod = 4;
    f->mScale = 3;
    f->SetRate(RndAnimatable::k30_fps_ui);
    return f;
  };
  EventTrigger* t = Make<EventTrigger>("t");
  t->TriggerEvents() = Syms({"one"});
  EventTrigger* u = Make<EventTrigger>("u");
  u->TriggerEvents() = Syms({"two"});
  RndAnimFilter* looping = filter("looping.filt", 1);
  RndAnimFilter* pingpong = filter("pingpong.filt", 2);
  RndAnimFilter* shared = filter("shared.filt", 0);
  EventTrigger::Anim& folded = AddAnim(t, looping);
  folded.mBlend = 0.5f;
  AddAnim(t, pingpong);
  AddAnim(t, shared);
  AddAnim(u, shared);
  Cleanup();
  EXPECT_EQ(mDir->FindObject("looping.filt", false), nullptr) << "the folded filter is deleted";
  EXPECT_NE(mDir->FindObject("pingpong.filt", false), nullptr) << "ping-pong has no entry form";
  EXPECT_NE(mDir->FindObject("shared.filt", false), nullptr) << "a filter of two triggers stays";
  // Folding rewrites an entry in its place: t had three entries and still has three, the folded
  // one in front.
  ASSERT_EQ(t->Anims().size(), 3u);
  const EventTrigger::Anim& a = t->Anims().front();
  EXPECT_EQ(a.mAnim, driven);
  // An entry plays its own settings only when it is enabled, so the folded numbers need this flag
  // to take effect.
  EXPECT_TRUE(a.mEnable);
  EXPECT_EQ(a.mType, Symbol("loop"));
  EXPECT_EQ(a.mRate, RndAnimatable::k30_fps_ui);
  EXPECT_EQ(a.mStart, 2);
  EXPECT_EQ(a.mEnd, 8);
  EXPECT_EQ(a.mPeriod, 4);
  EXPECT_EQ(a.mScale, 3);
  EXPECT_EQ(a.mBlend, 0.5f) << "blend, wait and delay stay";
}

TEST_F(CleanupTest, ACleanupWithoutADirectoryIsRefused) {
  NoticeCatcher notices;
  DataArrayPtr call(DataNode(Symbol("cleanup_triggers")), DataNode(5));
  EXPECT_EQ(call->Execute().Int(), 0);
  EXPECT_TRUE(notices.Saw("no directory"));
}

TEST_F(CleanupTest, ALoadedNextLinkThatClosesAChainIsRefused) {
  EventTrigger* a = Make<EventTrigger>("a");
  EventTrigger* b = Make<EventTrigger>("b");
  // b's record names a as its next link; meanwhile a has come to link to b.
  b->SetNextLink(a);
  MemStream named;
  b->Save(named);
  // The link has to go before a links to b; otherwise that second link would itself close the
  // chain and be refused, and the load would have nothing to refuse.
  b->SetNextLink(nullptr);
  a->SetNextLink(b);
  NoticeCatcher notices;
  b->Load(Rewound(named));
  EXPECT_EQ(b->NextLink(), nullptr);
  EXPECT_TRUE(notices.Saw("would close a chain"));
  EXPECT_EQ(a->ChainLength(), 2);
}

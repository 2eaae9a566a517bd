/*
 * Checks how object pointers and pointer lists keep in step with their targets through
 * registration in Refs(), replacement, deletion, editing and streaming. The objects come from
 * Make, which names them in the fixture's scratch directory, so a name written to a stream can be
 * looked up there again. A deletion reaches a holder as a replacement by null: it clears a plain
 * pointer, while the owner-style forms pass it to Replace on the owning Keeper.
 */
#include <gtest/gtest.h>

#include "script/ObjTestUtil.h"
#include "script/ObjectUtl.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
using ObjPtrTest = ObjectsTest;

// An owner that records what its owner-style references report, and clears them.
class Keeper : public Cvn::Object {
 public:
  Keeper() : ptr(this), list(this, kObjListToOwner) {}
  // The owner-style pointer and list do not update themselves, so this drops whatever still refers
  // to from. On deletion to is null, and the cast then yields null as well.
  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    calls.emplace_back(from, to);
    if (ptr.Ptr() == from) ptr = dynamic_cast<TestThing*>(to);
    for (auto it = list.begin(); it != list.end();) {
      // erase returns the entry after the removed one, so it is not advanced again; a target
      // listed twice loses both entries in one pass.
      it = *it == from ? list.erase(it) : ++it;
    }
  }
  ObjOwnerPtr<TestThing> ptr;
  ObjPtrList<TestThing> list;
  std::vector<std::pair<Cvn::Object*, Cvn::Object*>> calls;
};

std::vector<TestThing*> Entries(const ObjPtrList<TestThing>& l) {
  return std::vector<TestThing*>(l.begin(), l.end());
}
}  // namespace

TEST_F(ObjPtrTest, APointerFollowsReplacementAndClearsOnDeletion) {
  TestThing* owner = Make<TestThing>("owner");
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  TestOther* other = Make<TestOther>("other");
  ObjPtr<TestThing> p(owner, a);
  EXPECT_EQ(a->Refs().size(), 1u);
  EXPECT_EQ(a->Refs()[0]->RefOwner(), owner);
  ReplaceObject(a, b, true, true);
  EXPECT_EQ(p.Ptr(), b);
  EXPECT_EQ(dir->FindObject("a", false), b);
  // Replaced by an object that is not a T: null.
  ReplaceObject(b, other, false, true);
  EXPECT_EQ(p.Ptr(), nullptr);
  EXPECT_TRUE(b->Refs().empty());
  // b lost its registration in the replacement above, so assigning registers p afresh; with the
  // copy's own entry that makes two.
  p = b;
  ObjPtr<TestThing> copy(p);
  EXPECT_EQ(b->Refs().size(), 2u);
  delete b;
  EXPECT_EQ(p.Ptr(), nullptr);
  EXPECT_EQ(copy.Ptr(), nullptr);
}

TEST_F(ObjPtrTest, APointerOwnedByItsTargetIsNeverRegistered) {
  TestThing* t = Make<TestThing>("t");
  // Owner and target are the same object here, which the pointer leaves out of Refs(); the list
  // does the same for its entries.
  t->mTarget = t;
  EXPECT_TRUE(t->Refs().empty());
  t->mFriends.push_back(t);
  EXPECT_TRUE(t->Refs().empty());
}

TEST_F(ObjPtrTest, OwnerPointersAndOwnerListsLeaveItToTheOwner) {
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  Keeper keeper;
  keeper.ptr = a;
  keeper.list.push_back(b);
  ASSERT_EQ(a->Refs().size(), 1u);
  // The registered holder is the keeper itself, not its ptr member, so the deletions below arrive
  // at Keeper::Replace.
  EXPECT_EQ(a->Refs()[0], static_cast<ObjRef*>(&keeper));
  delete a;
  delete b;
  ASSERT_EQ(keeper.calls.size(), 2u);
  EXPECT_EQ(keeper.calls[0].second, nullptr);
  EXPECT_EQ(keeper.ptr.Ptr(), nullptr);
  EXPECT_TRUE(keeper.list.empty());
}

TEST_F(ObjPtrTest, ListModesOnReplacementAndDeletion) {
  struct Case {
    ObjListMode mode;
    size_t sizeAfterDelete;
  };
  // After the replacement the list is b, keep, b. Deleting b removes two entries in the first
  // mode, leaving 1, and nulls two in the second, leaving 3.
  for (const Case& c : {Case{kObjListDropDeleted, 1}, Case{kObjListKeepNull, 3}}) {
    TestThing* a = Make<TestThing>("a");
    TestThing* b = Make<TestThing>("b");
    TestThing* keep = Make<TestThing>("keep");
    TestOther* other = Make<TestOther>("other");
    ObjPtrList<TestThing> list(nullptr, c.mode);
    list.push_back(a);
    list.push_back(keep);
    list.push_back(a);  // listed twice: registered twice
    EXPECT_EQ(a->Refs().size(), 2u);
    ReplaceObject(a, b, true, true);
    EXPECT_EQ(Entries(list), (std::vector<TestThing*>{b, keep, b}));
    delete b;
    EXPECT_EQ(size_t(list.size()), c.sizeAfterDelete);
    EXPECT_EQ(list.find(keep) != list.end(), true);
    // Replaced by an object that is not a T: the entry becomes null.
    ReplaceObject(keep, other, true, true);
    EXPECT_EQ(list.find(other), list.end());
    EXPECT_EQ(size_t(list.size()), c.sizeAfterDelete);
    // It took the name keep in the replacement, and the next pass gives that name to a new object.
    delete other;
  }
}

TEST_F(ObjPtrTest, ListEditingAndAssignment) {
  TestThing* t[4];
  for (int i = 0; i < 4; i++) t[i] = Make<TestThing>(MakeString("t%d", i));
  TestThing* owner = Make<TestThing>("owner");
  ObjPtrList<TestThing> list(owner);
  list.push_back(t[1]);
  list.insert(list.begin(), t[0]);
  list.insert(list.end(), t[3]);
  list.insert(list.find(t[3]), t[2]);
  EXPECT_EQ(Entries(list), (std::vector<TestThing*>{t[0], t[1], t[2], t[3]}));
  EXPECT_EQ(list.back(), t[3]);
  list.erase(list.find(t[1]));
  list.pop_back();
  EXPECT_EQ(Entries(list), (std::vector<TestThing*>{t[0], t[2]}));
  EXPECT_EQ(list.back(), t[2]);
  EXPECT_TRUE(t[1]->Refs().empty());
  // Assignment takes the targets; the owner and mode stay.
  ObjPtrList<TestThing> other(nullptr, kObjListKeepNull);
  other.push_back(t[3]);
  other.push_back(t[3]);
  other.push_back(t[1]);
  other = list;
  EXPECT_EQ(Entries(other), Entries(list));
  EXPECT_EQ(other.Mode(), kObjListKeepNull);
  EXPECT_EQ(other.Owner(), nullptr);
  EXPECT_TRUE(t[3]->Refs().empty());
  // One registration from each list; the targets that other held before have been released.
  EXPECT_EQ(t[0]->Refs().size(), 2u);
  list = ObjPtrList<TestThing>(owner);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(t[0]->Refs().size(), 1u);
}

TEST_F(ObjPtrTest, StreamFormsAreNamesLookedUpInTheOwnersDirectory) {
  TestThing* owner = Make<TestThing>("owner");
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  Make<TestOther>("other");
  MemStream s;
  ObjPtr<TestThing> p(owner, a), none(owner);
  ObjPtrList<TestThing> list(owner);
  list.push_back(a);
  list.push_back(b);
  s << p << none << list;
  s << int32_t(3) << "a" << "missing" << "other";
  s.Seek(0, BinStream::kSeekBegin);
  // r starts at b so that reading the empty name visibly clears it.
  ObjPtr<TestThing> q(owner), r(owner, b);
  ObjPtrList<TestThing> l2(owner);
  NoticeCatcher notices;
  s >> q >> r >> l2;
  EXPECT_EQ(q.Ptr(), a);
  EXPECT_EQ(r.Ptr(), nullptr);  // an empty name: null, no notice
  EXPECT_EQ(Entries(l2), Entries(list));
  EXPECT_EQ(notices.Count(), 0);
  // A missing name and an object of another class are skipped, reported, and fail the load.
  EXPECT_FALSE(l2.Load(s, true));
  // Three names follow the count, and just a resolves to a TestThing; loading replaces the earlier
  // a, b and does not add to them.
  EXPECT_EQ(Entries(l2), std::vector<TestThing*>{a});
  EXPECT_EQ(notices.Count(), 2);
  // Without an owner directory nothing resolves.
  MemStream s2;
  s2 << "a";
  s2.Seek(0, BinStream::kSeekBegin);
  // This owner was never named into a directory, so there is nowhere to look up a; the pointer
  // drops b without a notice.
  TestThing unnamed;
  ObjPtr<TestThing> orphan(&unnamed, b);
  s2 >> orphan;
  EXPECT_EQ(orphan.Ptr(), nullptr);
  EXPECT_EQ(notices.Count(), 2);
}

TEST_F(ObjPtrTest, ADamagedListCountReadsUntilTheStreamEnds) {
  TestThing* owner = Make<TestThing>("owner");
  Make<TestThing>("a");
  MemStream s;
  s << int32_t(0x7FFFFFFF) << "a";
  s.Seek(0, BinStream::kSeekBegin);
  ObjPtrList<TestThing> l(owner);
  // The count promises 2147483647 names but one is present, so the load stops at the end of the
  // stream, keeps that entry and returns false.
  EXPECT_FALSE(l.Load(s, true));
  EXPECT_EQ(l.size(), 1);
}

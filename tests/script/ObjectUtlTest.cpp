/*
 * Checks the helpers that work on whole objects and directories: choosing free names, cloning,
 * replacing, merging, copying type properties, listing and reserving space. Each test builds a
 * small set of objects, calls one helper and then looks at names, pointers and fields from both
 * sides, since most helpers must leave the source and the destination consistent. Holders and
 * recording filters show which references were moved and which pairs were asked about.
 */
#include <gtest/gtest.h>

#include "script/ObjTestUtil.h"
#include "script/ObjectUtl.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
using ObjectUtlTest = ObjectsTest;

// Gives the same action for each pair and records the pairs in the order asked, so a test can
// check both the effect of an action and where the merge begins.
class FixedFilter : public MergeFilter {
 public:
  explicit FixedFilter(Action a) : action(a) {}
  Action Filter(Cvn::Object* from, Cvn::Object* to) override {
    seen.emplace_back(from, to);
    return action;
  }
  Action action;
  std::vector<std::pair<Cvn::Object*, Cvn::Object*>> seen;
};

// The node must hold an array whose elements are all text, since a null text pointer cannot become
// a std::string.
std::vector<std::string> Strings(const DataNode& n) {
  std::vector<std::string> out;
  DataArray* a = n.LiteralArray();
  for (int i = 0; i < a->Size(); i++) out.push_back(a->Node(i).TextOrNull());
  return out;
}
}  // namespace

TEST_F(ObjectUtlTest, NextNameRaisesTheTrailingNumber) {
  for (const char* taken : {"box.mesh", "box01.mesh", "crate7", "crate08", "lamp", "a/b.tex"}) {
    Make<Cvn::Object>(taken);
  }
  struct Case {
    const char* name;
    const char* next;
  };
  // A free name is returned as it is. box and box01 are taken, so box.mesh becomes box02.mesh with
  // its extension kept; crate7 counts up to 08, which is taken, and then 09. A name without digits
  // starts at 01, and the part before the slash is dropped.
  const Case cases[] = {
      {"free.mesh", "free.mesh"}, {"box.mesh", "box02.mesh"}, {"crate7", "crate09"},
      {"lamp", "lamp01"},         {"a/b.tex", "b01.tex"},
  };
  for (const Case& c : cases) EXPECT_STREQ(NextName(c.name, dir), c.next) << c.name;
}

TEST_F(ObjectUtlTest, CloneIsAnUnnamedCopyOfTheSameClass) {
  TestThing* t = Make<TestThing>("t");
  t->SetType(Symbol("fast"));
  t->SetNote("note");
  t->SetProperty(Symbol("bonus"), DataNode(7));
  Cvn::Object* c = CloneObject(t, false);
  ASSERT_NE(dynamic_cast<TestThing*>(c), nullptr);
  EXPECT_STREQ(c->Name(), "");
  EXPECT_EQ(c->Type(), Symbol("fast"));
  EXPECT_EQ(c->Property(Symbol("bonus"), true)->LiteralInt(), 7);
  delete c;
  Recorder unregistered;  // its class name "Object" has a factory: a plain object
  Cvn::Object* plain = CloneObject(&unregistered, true);
  // The Recorder does not register a class of its own, so the clone is made from the reported
  // class name and is not a Recorder.
  EXPECT_EQ(plain->ClassName(), Symbol("Object"));
  delete plain;
}

TEST_F(ObjectUtlTest, ReplaceObjectMovesNameAndReferencesAndDropsSubscriptions) {
  TestThing* from = Make<TestThing>("from");
  TestThing* to = Make<TestThing>("to");
  TestThing* src = Make<TestThing>("src");
  TestThing* holder = Make<TestThing>("holder");
  holder->mTarget = from;
  holder->mFriends.push_back(from);
  // This makes from a subscriber of src. Unlike the references, the subscription must not pass to
  // the replacement.
  src->AddSink(from);
  RefProbe keeps;  // keeps its registration: told once, and again when from is deleted
  from->AddRef(&keeps);
  from->SetNote("moved");
  ReplaceObject(from, to, false, true);
  EXPECT_EQ(dir->FindObject("from", false), to);
  EXPECT_STREQ(from->Name(), "");
  EXPECT_EQ(holder->mTarget.Ptr(), to);
  EXPECT_EQ(holder->mFriends.front(), to);
  // Either the entry is gone or its object pointer is cleared; both mean that src no longer sends
  // to anybody.
  EXPECT_TRUE(src->Sinks().empty() || !src->Sinks().front().obj);
  ASSERT_EQ(keeps.calls.size(), 1u);
  EXPECT_EQ(keeps.calls[0].second, to);
  // The holder's pointer and list have moved to the other object. The probe only records calls and
  // never lets go, so it is the one registration left, and deleting from tells it a second time.
  EXPECT_EQ(from->Refs().size(), 1u);
  delete from;
  EXPECT_EQ(keeps.calls.size(), 2u);
  EXPECT_STREQ(to->Handle(List({DataNode(0), S("note")}).Ptr(), false).TextOrNull(), "moved");
  NoticeCatcher notices;
  // Replacing an object by itself while asking for deletion would destroy the object that is meant
  // to survive, so the call has to be turned down with a notice.
  ReplaceObject(to, to, true, true);  // refused, not deleted
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(dir->FindObject("from", false), to);
}

TEST_F(ObjectUtlTest, MergeDirsByFilter) {
  struct Case {
    MergeFilter::Action action;
    bool moved;        // "only" moved into the destination
    bool copiedSpeed;  // "both" copied the source's members
  };
  for (const Case& c : {Case{MergeFilter::kMergeContent, true, true},
                        Case{MergeFilter::kMergeReplace, true, true},
                        Case{MergeFilter::kMergeKeep, false, false}}) {
    auto* from = new ObjectDir;
    from->SetName("from", from);
    auto* to = new ObjectDir;
    to->SetName("to", to);
    TestThing* both = new TestThing;
    both->SetName("both", from);
    both->mSpeed = 3;
    both->SetNote("src");
    TestThing* only = new TestThing;
    only->SetName("only", from);
    TestThing* dest = new TestThing;
    dest->SetName("both", to);
    TestThing* holder = Make<TestThing>("holder");
    // The holder lives outside both directories and points at the source object, so the merge has
    // to find it through its reference rather than by walking the directories.
    holder->mTarget = both;
    FixedFilter filter(c.action);
    MergeDirs(from, to, filter, false);
    // References to same-named objects move over whatever the filter says.
    EXPECT_EQ(holder->mTarget.Ptr(), dest);
    // Nothing in the destination has this name, so the object itself moves. The comparison is by
    // pointer, since a copy under the same name would not do.
    EXPECT_EQ(to->FindObject("only", false) == only, c.moved);
    EXPECT_EQ(dest->mSpeed == 3, c.copiedSpeed);
    // Only a full copy carries the note.
    EXPECT_EQ(std::string(dest->Handle(List({DataNode(0), S("note")}).Ptr(), false).TextOrNull()),
              c.action == MergeFilter::kMergeReplace ? "src" : "");
    // The filter is asked about the two directories themselves before any object in them.
    ASSERT_FALSE(filter.seen.empty());
    EXPECT_EQ(filter.seen[0], std::make_pair(static_cast<Cvn::Object*>(from),
                                             static_cast<Cvn::Object*>(to)));
    // Each pass makes a holder under the same name, so this one goes before the next is made.
    delete holder;
    delete from;
    delete to;
  }
}

TEST_F(ObjectUtlTest, CopyTypePropertiesAcrossClasses) {
  TestThing* from = Make<TestThing>("from");
  Cvn::Object* pal = Make<Cvn::Object>("pal");
  from->SetType(Symbol("fast"));
  from->SetProperty(Symbol("bonus"), DataNode(11));
  from->SetProperty(DataArrayPtr(S("tags"), DataNode(0)).Ptr(), S("q"));
  from->SetProperty(Symbol("buddy"), S("pal"));  // a name where the other class has an object
  TestOther* to = Make<TestOther>("to");
  to->SetType(Symbol("plain"));
  // The one-element list that the destination starts with does not limit the copy: afterwards it
  // has three elements and begins with q.
  to->SetProperty(Symbol("tags"), ListNode({S("old")}));
  CopyTypeProperties(from, to);
  EXPECT_EQ(to->Property(Symbol("bonus"), true)->LiteralInt(), 11);
  EXPECT_EQ(to->mBuddy.Ptr(), pal);
  EXPECT_EQ(to->PropertySize(List({S("tags")}).Ptr()), 3);
  EXPECT_EQ(to->Property(DataArrayPtr(S("tags"), DataNode(0)).Ptr(), true)->LiteralSym(),
            Symbol("q"));
  // A name that finds no object is reported and nothing is set.
  from->SetProperty(Symbol("buddy"), S("nobody"));
  NoticeCatcher notices;
  CopyTypeProperties(from, to);
  EXPECT_EQ(to->mBuddy.Ptr(), pal);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ObjectUtlTest, ObjectListIsSortedAndFilteredByClass) {
  Make<TestThing>("b_thing");
  Make<TestThing>("a_thing");
  Make<Cvn::Object>("c_object");
  // With the last argument true, an empty entry is added and sorts first. The directory lists
  // itself too, as a directory is also an object.
  EXPECT_EQ(Strings(ObjectList(dir, Symbol("Object"), true)),
            (std::vector<std::string>{"", "a_thing", "b_thing", "c_object", "scratch"}));
  EXPECT_EQ(Strings(ObjectList(dir, Symbol("TestRole"), false)),
            (std::vector<std::string>{"a_thing", "b_thing"}));
  // A null directory is allowed and leaves only the added empty entry.
  EXPECT_EQ(Strings(ObjectList(nullptr, Symbol("Object"), true)), std::vector<std::string>{""});
}

TEST_F(ObjectUtlTest, ReserveToFitSizesTheDestination) {
  ObjectDir* from = Make<ObjectDir>("from");
  for (int i = 0; i < 20; i++) (new Cvn::Object)->SetName(MakeString("o%d", i), from);
  ObjectDir* to = Make<ObjectDir>("to");
  ReserveToFit(from, to, 10);
  // The table must have room for twice the number of entries: 10 extra and 20 existing make 30, so
  // at least 60.
  EXPECT_GE(to->HashTable().Size(), 2 * (10 + 20));
  EXPECT_GE(to->Strings().Size(), SubDirStringUsed(from) + 100);
  // Only o0 to o19 are counted. The directory is named in its parent, not in itself, so it takes
  // no entry of its own.
  EXPECT_EQ(SubDirHashUsed(from), 20);
  EXPECT_EQ(SubDirStringUsed(nullptr), 0);
}

// A character's update order: its parts sorted by what they read and write (through bones and
// transform parents), the parts that declare nothing kept at the end, cycles, and poll groups
// polled in their own order and sorted as one entry; the group's stored form and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "character/CharPollGroup.h"
#include "character/CharPollable.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Names in the order their Poll ran. It is shared by all the tests here and never empties itself,
// so a test clears it just before the poll it checks.
std::vector<std::string> sPolled;

// A part that reads and writes the objects named in its lists, found in its directory.
class DepPoll : public CharPollable {
  OBJ_CLASS(DepPoll)
  void Poll() override { sPolled.push_back(Name()); }
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {
    // Names are looked up at each call, not when the lists are filled, so a part may name an
    // object that is made after it. What counts is that the object exists when the character sorts
    // its parts.
    for (const std::string& r : mReads) changedBy.push_back(Dir()->FindObject(r.c_str(), false));
    for (const std::string& w : mWrites) change.push_back(Dir()->FindObject(w.c_str(), false));
  }
  std::vector<std::string> mReads, mWrites;
};
BEGIN_HANDLERS(DepPoll)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(DepPoll)
END_PROPSYNCS

// A pollable that is no character part.
class PlainPoll : public RndPollable {
  // Derives from RndPollable directly, so it has no PollDeps with which to tell the sort what it
  // touches.
  OBJ_CLASS(PlainPoll)
  void Poll() override { sPolled.push_back(Name()); }
};
BEGIN_HANDLERS(PlainPoll)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(PlainPoll)
END_PROPSYNCS

struct Part {
  std::string name;
  std::vector<std::string> reads, writes;
  // Selects which fields count: reads and writes for kDep, members for kGroup, and neither for
  // kPlain. The default lets Dep leave it out.
  enum Kind { kDep, kPlain, kGroup } kind = kDep;
  std::vector<std::string> members;  // of a group, in its order
};
struct Bone {
  // An empty parent leaves the bone where MakeBone put it.
  std::string name, parent;
};
struct OrderCase {
  const char* what;
  std::vector<Bone> bones;
  std::vector<Part> parts;
  // The two lists differ only where there is a group: polls has the group's name, polled has the
  // names of its members.
  std::vector<std::string> polls;   // the character's poll list
  std::vector<std::string> polled;  // what one poll reaches, in order
};

Part Dep(const char* name, std::vector<std::string> reads = {}, std::vector<std::string> writes = {}) {
  return Part{name, std::move(reads), std::move(writes)};
}
Part Plain(const char* name) { return Part{name, {}, {}, Part::kPlain}; }
Part Group(const char* name, std::vector<std::string> members) { return Part{name, {}, {}, Part::kGroup, members}; }

class PollOrderTest : public CharTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(PollOrderTest, PartsArePolledAfterWhatChangesWhatTheyRead) {
  const OrderCase& c = GetParam();
  for (const Bone& b : c.bones) {
    RndTransformable* t = MakeBone(b.name.c_str(), Vector3(0, 0, 0));
    // The parent is looked up while the bones are being made, so a case must list it before its
    // children.
    if (!b.parent.empty()) t->SetTransParent(mChar->Find<RndTransformable>(b.parent.c_str(), false), false);
  }
  for (const Part& p : c.parts) {
    if (p.kind == Part::kPlain) {
      Make<PlainPoll>(p.name.c_str());
    } else if (p.kind == Part::kDep) {
      DepPoll* d = Make<DepPoll>(p.name.c_str());
      // Filled in after the part is made, but before SyncObjects asks for its dependencies.
      d->mReads = p.reads;
      d->mWrites = p.writes;
    }
  }
  // Groups wait for a second pass because their members must already exist, wherever the case
  // lists them.
  for (const Part& p : c.parts) {
    if (p.kind != Part::kGroup) continue;
    CharPollGroup* g = Make<CharPollGroup>(p.name.c_str());
    for (const std::string& m : p.members) EXPECT_TRUE(g->AddPoll(mChar->Find<CharPollable>(m.c_str(), false)));
  }
  // Sorts the parts into the poll list; until then the new parts have no order to check.
  mChar->SyncObjects();
  std::vector<std::string> polls;
  for (const auto& e : mChar->Polls()) polls.push_back(e.obj->Name());
  EXPECT_EQ(polls, c.polls);
  sPolled.clear();
  mChar->Poll();
  EXPECT_EQ(sPolled, c.polled);
}

// Names are chosen so that sorting by name alone would give the wrong answer. In the third case a
// reads knee and z writes hip; knee hangs from hip, so z has to come before a. In the group case m
// contains a, which writes the bone that b reads, so m as a whole goes ahead of b, while z still
// precedes a inside it.
const OrderCase kOrderCases[] = {
    {"names only: by name", {}, {Dep("c"), Dep("a"), Dep("b")}, {"a", "b", "c"}, {"a", "b", "c"}},
    {"a reads a bone that b writes", {{"bone", ""}}, {Dep("a", {"bone"}), Dep("b", {}, {"bone"})}, {"b", "a"},
     {"b", "a"}},
    {"through the transform parent", {{"hip", ""}, {"knee", "hip"}},
     {Dep("a", {"knee"}), Dep("z", {}, {"hip"})}, {"z", "a"}, {"z", "a"}},
    {"through another part", {{"b1", ""}, {"b2", ""}},
     {Dep("a", {"b1"}), Dep("c", {"b2"}, {"b1"}), Dep("b", {}, {"b2"})}, {"b", "c", "a"}, {"b", "c", "a"}},
    {"parts that are no character parts stay at the end in order", {{"bone", ""}},
     {Plain("a_plain"), Dep("d", {"bone"}), Plain("b_plain"), Dep("c", {}, {"bone"})},
     {"c", "d", "a_plain", "b_plain"}, {"c", "d", "a_plain", "b_plain"}},
    {"a cycle ends, each polled once", {{"x", ""}, {"y", ""}},
     {Dep("a", {"y"}, {"x"}), Dep("b", {"x"}, {"y"})}, {"b", "a"}, {"b", "a"}},
    {"a group polls in its order and sorts as one by its members' needs", {{"bone", ""}},
     {Dep("z"), Dep("a", {}, {"bone"}), Dep("b", {"bone"}), Group("m", {"z", "a"})}, {"m", "b"},
     {"z", "a", "b"}},
};
// Test names may hold only letters, digits and underscores, so the index is used, case0 to case6,
// and not the descriptive text.
INSTANTIATE_TEST_SUITE_P(Table, PollOrderTest, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& i) { return "case" + std::to_string(i.index); });

class PollGroupTest : public CharTest {};

TEST_F(PollGroupTest, SavedAndLoadedItKeepsItsMembersInOrder) {
  CharPollGroup* g = Make<CharPollGroup>("g");
  // Deliberately out of alphabetical order, so a list that came back sorted would fail.
  for (const char* n : {"c", "a", "b"}) g->AddPoll(Make<DepPoll>(n));
  MemStream s;
  g->Save(s);
  // Made in the same character, where the stored names find the same three parts again.
  CharPollGroup* back = Make<CharPollGroup>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_FALSE(s.Fail());
  std::vector<std::string> names;
  for (CharPollable* p : back->Polls()) names.push_back(p->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(PollGroupTest, AMemberThatWouldHoldTheGroupIsRefused) {
  CharPollGroup* outer = Make<CharPollGroup>("outer");
  CharPollGroup* inner = Make<CharPollGroup>("inner");
  // The refusals below depend on this link, so the test stops if it isn't made.
  ASSERT_TRUE(outer->AddPoll(inner));
  NoticeCatcher notices;
  // Outer already holds inner, so accepting this would close a loop. The next line tries the
  // shortest loop, a group within itself.
  EXPECT_FALSE(inner->AddPoll(outer));
  EXPECT_FALSE(outer->AddPoll(outer));
  EXPECT_EQ(notices.Count(), 2);
  // Through the property and a stored list alike.
  DataArrayPtr path(DataNode(Symbol("polls")), DataNode(0));
  // The path (polls 0) asks for an insertion at the front of the list.
  inner->InsertProperty(path.Ptr(), DataNode(static_cast<Cvn::Object*>(outer)));
  EXPECT_TRUE(inner->Polls().empty());
  MemStream s;
  // A stored group written by hand: the leading number, a plain object's fields, then a count of
  // one and the member's name. Save couldn't produce it, since no group can be brought to hold
  // such a member.
  s << uint32_t(1);
  Cvn::Object().Save(s);
  s << int32_t(1) << "outer";
  s.Seek(0, BinStream::kSeekBegin);
  inner->Load(s);
  EXPECT_TRUE(inner->Polls().empty());
  // Two notices from the direct calls, one from the property and one from the stored list.
  EXPECT_EQ(notices.Count(), 4);
  // Nothing loops: the character polls what is left.
  mChar->SyncObjects();
  // Outer still holds inner. Had any of the four attempts got through, these calls would go round
  // between the groups without end.
  mChar->Enter();
  mChar->Poll();
  mChar->Exit();
}

TEST_F(PollGroupTest, ADeletedMemberLeavesTheGroup) {
  CharPollGroup* g = Make<CharPollGroup>("g");
  DepPoll* a = Make<DepPoll>("a");
  g->AddPoll(a);
  g->AddPoll(Make<DepPoll>("b"));
  // Deleted while the group still lists it. The poll below goes straight to the group, with no
  // SyncObjects between, so the group itself must have dropped the pointer.
  delete a;
  sPolled.clear();
  g->Poll();
  EXPECT_EQ(sPolled, (std::vector<std::string>{"b"}));
}
}  // namespace

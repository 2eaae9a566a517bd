// The pollable role, property sets, the frame-sliced work counter and the draw and poll orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "RenderTestUtil.h"
#include "render/Mat.h"
#include "render/Poll.h"
#include "render/ProcCounter.h"
#include "render/Set.h"
#include "render/Utl.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Returns the first list in the text with one reference that the caller must release. The
// reference is taken before the outer array is let go, because releasing that array could free the
// list inside it.
DataArray* RolesRead(const char* text) {
  DataArray* a = DataReadString(text);
  DataArray* def = a->Array(0);
  def->AddRef();
  a->Release();
  return def;
}

// A pollable of the class the poll order puts first.
class CharTransCopy : public RndPollable {
  OBJ_CLASS_NAMED("CharTransCopy")
};
BEGIN_HANDLERS(CharTransCopy)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(CharTransCopy)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
}  // namespace

TEST_F(SceneTest, EnterAndExitRunTheTypesHandlersAndPollRunsOnce) {
  TestDrawable* p = Make<TestDrawable>("p");
  *DataVariable(Symbol("entered")) = DataNode(0);
  // The qualified call goes past any override in TestDrawable and runs the base role's own code.
  p->RndPollable::Enter();  // no type: nothing runs
  DataArray* def = RolesRead("(t (enter {set $entered 1}) (exit {set $entered 2}))");
  p->SetTypeDef(def);
  def->Release();
  // Enter is sent as a script message and Exit is called directly, so both ways into the type's
  // handlers are covered.
  Send(p, {S("enter")});
  EXPECT_EQ(DataVariable(Symbol("entered"))->Int(), 1);
  p->Exit();
  EXPECT_EQ(DataVariable(Symbol("entered"))->Int(), 2);
  Send(p, {S("poll")});
  EXPECT_EQ(p->mPolls, 1);
}

namespace {
class SetTest : public SceneTest {
 protected:
  SetTest() {
    mSet = Make<RndSet>("set");
    // The editor list of the type names the properties a member must have. The set keeps what it
    // needs once the type is set, so the test's own reference is released straight away.
    DataArray* def = RolesRead("(t (editor (showing bool) (draw_order float)))");
    mSet->SetTypeDef(def);
    def->Release();
    mA = Make<TestDrawable>("a");
    mB = Make<TestDrawable>("b");
    mPlain = Make<RndTransformable>("plain");
  }
  RndSet* mSet;
  TestDrawable* mA;
  TestDrawable* mB;
  RndTransformable* mPlain;
};
}  // namespace

TEST_F(SetTest, OnlyObjectsWithEveryPropertyOfTheTypeMayBelong) {
  EXPECT_EQ(mSet->Props(), (std::vector<Symbol>{"showing", "draw_order"}));
  EXPECT_TRUE(mSet->AllowedObject(mA));
  EXPECT_FALSE(mSet->AllowedObject(mPlain));
  EXPECT_FALSE(mSet->AllowedObject(mSet));
  EXPECT_FALSE(mSet->AllowedObject(nullptr));
  DataNode allowed = Send(mSet, {S("allowed_objects")});
  std::vector<std::string> names;
  for (int i = 0; i < allowed.Array()->Size(); i++) names.push_back(allowed.Array()->GetObj(i)->Name());
  // The names are sorted because the order in which allowed objects are found is not part of what
  // is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

  // A type naming a property some members lack drops those members.
  mSet->Objects().push_back(mA);
  mSet->Objects().push_back(mPlain);  // not checked when added
  DataArray* def = RolesRead("(u (editor (trans_parent object)))");
  mSet->SetTypeDef(def);
  def->Release();
  EXPECT_EQ(mSet->Objects().size(), 2);  // a transform has trans_parent, and so has a drawable here
  // The frame type leaves one member. The last check finds mA still there after the next change of
  // type, so mPlain was the one dropped at this step.
  def = RolesRead("(v (editor (frame float)))");
  mSet->SetTypeDef(def);
  def->Release();
  EXPECT_EQ(mSet->Objects().size(), 1);
  def = RolesRead("(w (editor (sphere sphere)))");
  mSet->SetTypeDef(def);
  def->Release();
  EXPECT_EQ(mSet->Objects().size(), 1);
  EXPECT_EQ(*mSet->Objects().begin(), mA);
}

TEST_F(SetTest, ATypeWithoutAnEditorListOffersNothingAndAllowsAll) {
  NoticeCatcher notices;
  DataArray* def = RolesRead("(bare (something 1))");
  mSet->SetTypeDef(def);
  def->Release();
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(mSet->Props().empty());
  // With no properties to ask for, nothing can be missing, so even the plain transform that the
  // fixture's type refuses is allowed.
  EXPECT_TRUE(mSet->AllowedObject(mPlain));
}

TEST_F(SetTest, WritesAndUnknownMessagesReachEveryMember) {
  // With no members the value stays on the set.
  mSet->SetProperty(Symbol("draw_order"), DataNode(2.0f));
  EXPECT_FLOAT_EQ(mSet->Property(Symbol("draw_order"), true)->Float(), 2);
  mSet->Objects().push_back(mA);
  mSet->Objects().push_back(mB);
  mSet->SetProperty(Symbol("draw_order"), DataNode(5.0f));
  EXPECT_FLOAT_EQ(mA->GetOrder(), 5);
  EXPECT_FLOAT_EQ(mB->GetOrder(), 5);
  EXPECT_FLOAT_EQ(mSet->Property(Symbol("draw_order"), true)->Float(), 5);
  // The members do act on the message, yet the set still reports it as unhandled. A caller cannot
  // read from the result whether any member took it.
  DataNode r = Send(mSet, {S("set_showing"), 0}, false);
  EXPECT_EQ(r.Type(), kDataUnhandled);
  EXPECT_FALSE(mA->Showing());
  EXPECT_FALSE(mB->Showing());
  // The object's own messages stay the set's.
  EXPECT_STREQ(Send(mSet, {S("name")}).Str(), "set");
  // The member list lets go of a deleted object by itself. The fixture's mB dangles from here on
  // and must not be used again.
  delete mB;
  EXPECT_EQ(mSet->Objects().size(), 1);
}

TEST_F(SetTest, ASetSavesAtRevisionZeroAndCopies) {
  // The members are added as b, then a, so finding mB first after loading shows that the saved
  // order is kept and not sorted by name.
  mSet->Objects().push_back(mB);
  mSet->Objects().push_back(mA);
  MemStream s;
  mSet->Save(s);
  RndSet* loaded = Make<RndSet>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  // Starting at 1 makes sure the 0 was really read from the stream. The stream is then rewound,
  // because Load reads the revision itself.
  uint32_t rev = 1;
  s >> rev;
  EXPECT_EQ(rev, 0u);
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  // Load must use up every byte Save wrote, or whatever follows in a larger stream would be read
  // from the wrong place.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  ASSERT_EQ(loaded->Objects().size(), 2);
  EXPECT_EQ(*loaded->Objects().begin(), mB);
  RndSet* copy = Make<RndSet>("copy");
  copy->Copy(mSet, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Objects().size(), 2);
  EXPECT_EQ(copy->Props(), mSet->Props());
}

TEST(ProcCounterTest, TheCyclesOfWork) {
  struct Case {
    const char* name;
    std::function<void(ProcCounter&)> setup;
    std::vector<int> masks;
  };
  // A mask is made of the bits 1, 2 and 4, and 7 is a full pass. Two-frame work splits it into 1
  // and 6, three-frame work into 1, 4 and 2. In the last case the setup has used up 1 and 4, so
  // the 2 still owed comes out before the two-frame cycle starts.
  const Case cases[] = {
      {"a fresh counter", [](ProcCounter&) {}, {1, 6, 1, 6, 1}},
      {"reset", [](ProcCounter& p) { p.Reset(); }, {7, 1, 6, 1}},
      {"three frames", [](ProcCounter& p) {
         p.SetTriFrameRendering(true);
         p.Reset();
       },
       {7, 1, 4, 2, 1, 4, 2}},
      {"split off", [](ProcCounter& p) { p.SetEvenOddDisabled(true); }, {7, 7, 7}},
      {"split off and on again: a full pass first",
       [](ProcCounter& p) {
         p.ProcCommands();
         p.SetEvenOddDisabled(true);
         p.SetEvenOddDisabled(false);
       },
       {7, 1, 6}},
      {"the same value twice changes nothing",
       [](ProcCounter& p) {
         p.ProcCommands();
         p.SetEvenOddDisabled(false);
       },
       {6, 1}},
      {"proc and lock", [](ProcCounter& p) { p.SetProcAndLock(true); }, {7, 0, 0, 0}},
      {"back to two frames at the third phase",
       [](ProcCounter& p) {
         p.SetTriFrameRendering(true);
         p.ProcCommands();
         p.ProcCommands();
         p.SetTriFrameRendering(false);
       },
       {2, 1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own counter, as the masks depend on every call made before.
    ProcCounter p;
    c.setup(p);
    std::vector<int> got;
    for (size_t i = 0; i < c.masks.size(); i++) got.push_back(p.ProcCommands());
    EXPECT_EQ(got, c.masks);
  }
}

TEST_F(SceneTest, DrawsSortByOrderThenMaterialThenName) {
  RndMat first, second;  // made in this order
  auto make = [&](const char* name, float order, RndMat* mat) {
    TestDrawable* d = Make<TestDrawable>(name);
    d->SetOrder(order);
    d->mMat = mat;
    return static_cast<RndDrawable*>(d);
  };
  std::vector<RndDrawable*> draws = {
      make("z_late", 2, nullptr), make("b_second", 0, &second), make("a_second", 0, &second),
      make("c_first", 0, &first),  make("y_bare", 0, nullptr),    make("early", -1, &second),
  };
  // Order puts early first and z_late last. Among the four at 0, the one without a material leads,
  // and c_first comes before a_second because the material counts before the name.
  std::sort(draws.begin(), draws.end(), SortDraws);
  std::vector<std::string> names;
  for (RndDrawable* d : draws) names.push_back(d->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"early", "y_bare", "c_first", "a_second", "b_second", "z_late"}));
  // One name and one material: equal both ways.
  RndDrawable* twin = make("twin", 0, &first);
  // std::sort needs a comparison that is false for an element against itself; a true result here
  // would make the sort's behaviour undefined.
  EXPECT_FALSE(SortDraws(twin, twin));
}

TEST_F(SceneTest, DrawsOfNoOrderAtAllSortLastAndKeepTheRule) {
  // Under a plain less-than, NaN would seem equal to every order while 3 and 7 still differ. That
  // breaks the consistency std::sort relies on, so the comparison has to give NaN a place of its
  // own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<RndDrawable*> draws;
  const std::pair<const char*, float> orders[] = {{"n2", nan}, {"b", 3}, {"n1", nan}, {"a", -2}, {"c", 7},
                                                  {"n3", nan}, {"d", 0}};
  for (auto [name, order] : orders) {
    TestDrawable* d = Make<TestDrawable>(name);
    d->SetOrder(order);
    draws.push_back(d);
  }
  for (RndDrawable* x : draws) {
    EXPECT_FALSE(SortDraws(x, x)) << x->Name();
    // All pairs are checked before the sort, so a comparison that contradicts itself is reported
    // by name.
    for (RndDrawable* y : draws) EXPECT_FALSE(SortDraws(x, y) && SortDraws(y, x)) << x->Name() << " " << y->Name();
  }
  std::sort(draws.begin(), draws.end(), SortDraws);
  std::vector<std::string> names;
  for (RndDrawable* d : draws) names.push_back(d->Name());
  // The numbers come first in ascending order. The three NaN entries went in as n2, n1 and n3 and
  // come out by name.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "b", "c", "n1", "n2", "n3"}));
}

TEST_F(SceneTest, PollsSortTheirCopiesFirstThenByName) {
  std::vector<RndPollable*> polls = {Make<TestDrawable>("a"), Make<CharTransCopy>("z"), Make<TestDrawable>("c"),
                                     Make<CharTransCopy>("m")};
  // The class outranks the name: m and z come before a and c because they are CharTransCopy
  // objects, and names only decide within each group.
  std::sort(polls.begin(), polls.end(), SortPolls);
  std::vector<std::string> names;
  for (RndPollable* p : polls) names.push_back(p->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"m", "z", "a", "c"}));
}

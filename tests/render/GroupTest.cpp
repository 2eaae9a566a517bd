// Groups: members and their lists, sorting, replacement, level of detail, the environment,
// draw-only and budgeted drawing, every revision of the scene part, copying, refusals of a
// group inside itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "sdk/os/OS.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Takes its time to draw, on the manual clock; may report itself unfinished.
class SlowDraw : public TestDrawable {
  OBJ_CLASS_NAMED("SlowDraw")
  bool DrawShowingBudget(float budget) override {
    // The count goes up even when the call reports itself unfinished, so a repeated attempt shows
    // as one more draw.
    mDraws++;
    // The clock moves by exactly mMs, so a budget runs out by arithmetic and not by real waiting.
    // This relies on the manual clock that GroupTest switches on.
    OSAdvanceClock(OSMillisecondsToTicks(mMs));
    return mFinishes;
  }
  // Milliseconds. At 2 each, one draw overruns a budget of 1, while three take 6 and fit well
  // within 100.
  int mMs = 2;
  bool mFinishes = true;
};
BEGIN_HANDLERS(SlowDraw)
  HANDLE_SUPERCLASS(TestDrawable)
END_HANDLERS
BEGIN_PROPSYNCS(SlowDraw)
  SYNC_SUPERCLASS(TestDrawable)
END_PROPSYNCS

// A member that is only kept: neither drawn nor animated.
class Plain : public Cvn::Object {
  OBJ_CLASS_NAMED("Plain")
};
BEGIN_HANDLERS(Plain)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Plain)
END_PROPSYNCS

std::vector<std::string> Members(const RndGroup* g) {
  // A null slot is spelled out as "<null>", so it shows up as a mismatch in the comparison instead
  // of crashing the helper.
  std::vector<std::string> out;
  for (Cvn::Object* o : g->Objects()) out.push_back(o ? o->Name() : "<null>");
  return out;
}

// A template because the draw list and the animation list hold different role types. It
// dereferences each entry's obj unchecked, so the lists must hold no nulls.
template <class T>
std::vector<std::string> GroupNames(const RoleList<T>& l) {
  std::vector<std::string> out;
  for (const auto& e : l) out.push_back(e.obj->Name());
  return out;
}

// Fixture with one empty group. The manual clock, the current environment and the current camera
// are process-wide, so whatever a test sets there has to be undone when it ends.
class GroupTest : public SceneTest {
 protected:
  GroupTest() : mConfig("(objects (Object (types)) (Group (types)) (Trans (types)) (Environ (types)))") {
    mGroup = Make<RndGroup>("group");
    OSSetManualClock(true);
  }
  // Puts the real clock back and clears the statics, which would otherwise still point at this
  // test's objects when the next test runs.
  ~GroupTest() override {
    OSSetManualClock(false);
    RndEnviron::sCurrent = nullptr;
    RndCam::sCurrent = nullptr;
  }
  ScopedConfig mConfig;
  RndGroup* mGroup;
};
}  // namespace

TEST_F(GroupTest, MembersKeepTheirOrderAndTheListsFollow) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  Plain* p = Make<Plain>("p");
  mGroup->AddObject(a);
  mGroup->AddObject(p);
  mGroup->AddObject(a);        // already a member
  mGroup->AddObject(nullptr);  // nothing
  mGroup->AddObject(mGroup);   // never its own member
  // The second argument is the member to insert before: a, p becomes a, b, p. The draw and
  // animation lists skip p but keep the same relative order.
  mGroup->AddObject(b, p);
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"a", "b", "p"}));
  EXPECT_EQ(GroupNames(mGroup->Draws()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GroupNames(mGroup->Anims()), (std::vector<std::string>{"a", "b"}));
  mGroup->AddObject(Make<TestDrawable>("c"), Make<Plain>("stranger"));
  EXPECT_EQ(Members(mGroup).back(), "c") << "before a non-member: at the end";

  // The script array starts with a null entry, then the drawables in order: null, a, b, c gives
  // the size of 4. The plain member p is left out.
  DataNode draws = Send(mGroup, {S("get_draws")});
  ASSERT_EQ(draws.LiteralArray()->Size(), 4);
  EXPECT_EQ(draws.LiteralArray()->GetObj(0), nullptr);
  EXPECT_EQ(draws.LiteralArray()->GetObj(1), static_cast<Cvn::Object*>(a));

  Send(mGroup, {S("remove_object"), DataNode(static_cast<Cvn::Object*>(a))});
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"b", "p", "c"}));
  // Nothing tells the group beforehand; it has to drop the member and its draw list entry through
  // its own reference to the dying object.
  delete b;
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"p", "c"})) << "a deleted member leaves";
  EXPECT_EQ(GroupNames(mGroup->Draws()), std::vector<std::string>{"c"});
  Send(mGroup, {S("clear_objects")});
  EXPECT_TRUE(mGroup->Objects().empty());
  // With no drawables left the leading null is still there, so an empty list comes back as size 1,
  // not 0.
  DataNode none = Send(mGroup, {S("get_draws")});
  ASSERT_EQ(none.LiteralArray()->Size(), 1);
  EXPECT_EQ(none.LiteralArray()->GetObj(0), nullptr);

  // The property edits the list, and the lists follow.
  mGroup->InsertProperty(DataArrayPtr(S("objects"), DataNode(0)).Ptr(), DataNode(static_cast<Cvn::Object*>(a)));
  // Removing a from the group did not delete it, so it can be put back. An edit through the
  // property bypasses AddObject, yet the draw list must be rebuilt all the same.
  EXPECT_EQ(GroupNames(mGroup->Draws()), std::vector<std::string>{"a"});
}

TEST_F(GroupTest, SortDrawsPutsTheDrawablesLastInDrawOrder) {
  TestDrawable* b = Make<TestDrawable>("B");
  b->SetOrder(2);
  Plain* anim = Make<Plain>("animator");
  TestDrawable* a = Make<TestDrawable>("A");
  a->SetOrder(1);
  // The list type is written out because the pointers are of different classes and a bare braced
  // list could not be deduced. The order added, B, animator, A, is wrong on purpose so that
  // sorting has work to do.
  for (Cvn::Object* o : std::initializer_list<Cvn::Object*>{b, anim, a}) mGroup->AddObject(o);
  Send(mGroup, {S("sort_draws")});
  // The non-drawable comes first, then order 1 before order 2. The animation list is checked too,
  // since it must follow the new member order.
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"animator", "A", "B"}));
  EXPECT_EQ(GroupNames(mGroup->Draws()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(GroupNames(mGroup->Anims()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(GroupTest, AReplacedMemberTakesItsPlaceAndTheDrawOnlyReferenceFollows) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  TestDrawable* c = Make<TestDrawable>("c");
  for (Cvn::Object* o : std::initializer_list<Cvn::Object*>{a, b, c}) mGroup->AddObject(o);
  mGroup->SetDrawOnly(b);
  TestDrawable* n = Make<TestDrawable>("n");
  // What the object system does when b is replaced: every holder is told.
  b->VisitRefs([&](ObjRef* r) { r->Replace(b, n); });
  // The replacement takes index 1, where b was, instead of going to the end.
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"a", "n", "c"}));
  EXPECT_EQ(mGroup->DrawOnly(), n);
  mGroup->RemoveObject(n);
  EXPECT_EQ(mGroup->DrawOnly(), nullptr) << "removing the draw-only member clears it";
  // Cleared by Update when no longer a drawable member; the level of detail need not be one.
  mGroup->SetDrawOnly(Make<TestDrawable>("outsider"));
  mGroup->SetLod(Make<TestDrawable>("lod"), 10);
  mGroup->Update();
  EXPECT_EQ(mGroup->DrawOnly(), nullptr);
  EXPECT_NE(mGroup->Lod(), nullptr);
  std::list<RndDrawable*> children;
  mGroup->ListDrawChildren(children);
  EXPECT_EQ(children.size(), 3u) << "the draw list, then the level of detail";
  EXPECT_EQ(children.back(), mGroup->Lod());
}

TEST_F(GroupTest, AGroupThatWouldHoldItselfIsRefused) {
  RndGroup* inner = Make<RndGroup>("inner");
  RndGroup* deepest = Make<RndGroup>("deepest");
  mGroup->AddObject(inner);
  inner->AddObject(deepest);
  NoticeCatcher notices;
  // This would close a loop two levels deep, group to inner to deepest and back, so the check has
  // to look below the direct members.
  deepest->AddObject(mGroup);
  EXPECT_TRUE(deepest->Objects().empty());
  EXPECT_TRUE(notices.Saw("holds the group"));
  // Insertion through the property must refuse as AddObject does; inner keeps just the member it
  // had.
  inner->InsertProperty(DataArrayPtr(S("objects"), DataNode(0)).Ptr(), DataNode(static_cast<Cvn::Object*>(inner)));
  EXPECT_EQ(Members(inner), std::vector<std::string>{"deepest"});
  // The directory it lies in would draw it inside itself.
  RndDir* dir = new RndDir;
  dir->SetName("dir", dir);
  RndGroup* g = new RndGroup;
  g->SetName("g", dir);
  g->AddObject(dir);
  EXPECT_TRUE(g->Objects().empty());
  delete dir;
  // The first argument is the holder and the second the one looked for. The group reaches deepest
  // by way of inner, but not the other way round.
  EXPECT_TRUE(GroupedUnder(mGroup, deepest));
  EXPECT_FALSE(GroupedUnder(deepest, mGroup));

  // A file naming such members loads without them.
  MemStream bad;
  bad << uint32_t(14);
  Cvn::Object().Save(bad);
  bad << uint32_t(4) << 0.0f << int32_t(0);
  TransPart(bad, Vector3());
  bad << uint32_t(3) << true << Sphere() << 0.0f;
  bad << int32_t(3) << "group" << "deepest" << "missing" << "" << "" << "" << 0.0f << false;
  bad.Seek(0, BinStream::kSeekBegin);
  deepest->Load(bad);
  // Refused members must still be read past, or the fields behind them would be taken from the
  // wrong place.
  EXPECT_FALSE(bad.Fail());
  EXPECT_TRUE(deepest->Objects().empty());
  EXPECT_TRUE(notices.Saw("missing"));
}

TEST_F(GroupTest, TheLevelOfDetailStandsInWhenTheGroupIsSmallOnScreen) {
  RndCam* cam = Make<RndCam>("cam");
  // The group's size on screen is measured with the current camera, so one has to be selected
  // before drawing.
  cam->Select();
  TestDrawable* member = Make<TestDrawable>("member");
  TestDrawable* lod = Make<TestDrawable>("lod");
  lod->SetShowing(false);  // not asked
  RndEnviron* env = Make<RndEnviron>("env");
  mGroup->AddObject(member);
  mGroup->SetEnv(env);
  mGroup->SetSphere(Sphere(Vector3(), 1));
  // At 10 in front the radius 1 projects to 1 / (10 tan(fov / 2)) of the screen's height.
  float projected = 1 / (10 * std::tan(cam->YFov() / 2));
  struct Case {
    const char* what;
    float y;
    float lodSize;
    bool withLod;
    int memberDraws, lodDraws;
    bool envSelected;
  } cases[] = {
      {"off", 1000, 0, true, 1, 0, true},
      {"near enough", 10, projected * 0.9f, true, 1, 0, true},
      {"far: the stand-in, no environment", 10, projected * 1.1f, true, 0, 1, false},
      {"far without a stand-in: nothing", 10, projected * 1.1f, false, 0, 0, false},
      {"at the camera: infinitely large", 0, 1e20f, true, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    member->mDraws = lod->mDraws = 0;
    // Cleared for each case, since an environment selected by an earlier row would otherwise pass
    // for one selected by this draw.
    RndEnviron::sCurrent = nullptr;
    mGroup->SetLocalPos(Vector3(0, c.y, 0));
    mGroup->SetLod(c.withLod ? lod : nullptr, c.lodSize);
    mGroup->DrawShowing();
    EXPECT_EQ(member->mDraws, c.memberDraws);
    EXPECT_EQ(lod->mDraws, c.lodDraws);
    EXPECT_EQ(RndEnviron::sCurrent == env, c.envSelected);
  }
}

TEST_F(GroupTest, BudgetedDrawingResumesWhereItStopped) {
  SlowDraw* d[3];
  for (int i = 0; i < 3; i++) {
    d[i] = Make<SlowDraw>(("d" + std::to_string(i)).c_str());
    mGroup->AddObject(d[i]);
  }
  // A budget below one drawable's time: one a call.
  EXPECT_FALSE(mGroup->DrawShowingBudget(1));
  // The cursor is the index of the next drawable to draw. After d0 has used 2 of a budget of 1,
  // the pass stops with d1 up next.
  EXPECT_EQ(mGroup->DrawCursor(), 1);
  EXPECT_FALSE(mGroup->DrawShowingBudget(1));
  EXPECT_TRUE(mGroup->DrawShowingBudget(1)) << "the last one drawn, the pass is done";
  EXPECT_EQ(d[0]->mDraws + d[1]->mDraws + d[2]->mDraws, 3);
  EXPECT_TRUE(mGroup->DrawShowingBudget(100)) << "the next call starts over";
  // The whole second pass takes 6 of the 100 milliseconds, so it ends in one call and each
  // drawable has now been drawn twice.
  EXPECT_EQ(d[2]->mDraws, 2);

  // An unfinished drawable is asked again.
  d[1]->mFinishes = false;
  EXPECT_FALSE(mGroup->DrawShowingBudget(100));
  // d0 is drawn, then d1 reports itself unfinished. The cursor stays on d1 and the pass ends
  // there, although most of the budget is left.
  EXPECT_EQ(mGroup->DrawCursor(), 1);
  EXPECT_FALSE(mGroup->DrawShowingBudget(100));
  // Two full passes and two unfinished attempts make 4.
  EXPECT_EQ(d[1]->mDraws, 4);
  EXPECT_EQ(d[0]->mDraws, 3) << "the first is not drawn again meanwhile";
  d[1]->mFinishes = true;
  // The pass picks up at d1 and goes on to d2, which brings d2 to three draws before the draw-only
  // check below.
  EXPECT_TRUE(mGroup->DrawShowingBudget(100));

  // Draw-only: that member alone.
  mGroup->SetDrawOnly(d[2]);
  int before = d[0]->mDraws;
  mGroup->DrawShowing();
  EXPECT_EQ(d[0]->mDraws, before);
  EXPECT_EQ(d[2]->mDraws, 4);
}

TEST_F(GroupTest, FramesCollisionAndSpheresGoThroughTheMembers) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  a->mEnd = 10;
  b->mEnd = 25;
  a->SetSphere(Sphere(Vector3(), 1));
  b->SetSphere(Sphere(Vector3(), 1));
  b->SetLocalPos(Vector3(0, 0, 4));
  mGroup->AddObject(a);
  mGroup->AddObject(b);
  // The group ends with its longest member, the larger of 10 and 25.
  EXPECT_EQ(mGroup->EndFrame(), 25.0f);
  mGroup->SetFrame(5, 1);
  EXPECT_EQ(a->mFrames.size(), 1u);
  mGroup->SetShowing(false);
  mGroup->SetFrame(6, 1);
  EXPECT_EQ(a->mFrames.size(), 1u);
  // A hidden group ignores SetFrame altogether: the members get no frame and its own stays at 5.
  EXPECT_EQ(mGroup->GetFrame(), 5.0f);
  EXPECT_EQ(mGroup->CollidePlane(Plane(0, 0, 1, 10)), 1);
  // The plane lies at z = 2. The sphere of a around z = 0 is behind it and that of b around z = 4
  // is in front, hence 0 for a split result.
  EXPECT_EQ(mGroup->CollidePlane(Plane(0, 0, 1, -2)), 0) << "the members differ";
  Sphere s;
  mGroup->MakeWorldSphere(s, true);
  // The members' spheres span z from -1 to 1 and from 3 to 5. The sphere around both runs from -1
  // to 5, so its centre is at 2 and its radius 3.
  ExpectVec(s.center, 0, 0, 2);
  EXPECT_FLOAT_EQ(s.radius, 3);
  RndGroup* empty = Make<RndGroup>("empty");
  // With no members there is no side to report, and -1 stands for that.
  EXPECT_EQ(empty->CollidePlane(Plane(0, 0, 1, 0)), -1);
  EXPECT_EQ(empty->EndFrame(), 0.0f);
}

namespace {
// Builds a group's stored form at a revision, with each field present from the revision that
// introduced it. The trailing "after" lets the reader prove that it stopped at the right byte.
std::string GroupBytes(uint32_t rev) {
  MemStream s;
  s << rev;
  if (rev >= 8) Cvn::Object().Save(s);
  s << uint32_t(4) << 2.0f << int32_t(0);
  TransPart(s, Vector3(0, 0, 5));
  s << uint32_t(3) << true << Sphere() << 1.5f;
  if (rev >= 11) s << int32_t(2) << "a" << "b" << "env";
  if (rev >= 13) s << "b";
  if (rev >= 12) s << "lod" << 0.25f;
  if (rev >= 14) s << true;
  s << "after";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(GroupTest, GroupsOfEveryRevisionLoad) {
  Make<TestDrawable>("a");
  Make<TestDrawable>("b");
  Make<TestDrawable>("lod");
  RndEnviron* env = Make<RndEnviron>("env");
  TestDrawable* kept = Make<TestDrawable>("kept");
  for (uint32_t rev = 0; rev <= 14; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    RndGroup* g = Make<RndGroup>("g");
    // A member from before the load tells a list that was replaced from one that was not touched.
    g->AddObject(kept);
    std::string bytes = GroupBytes(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    g->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after") << "every field of the revision is read, and no more";
    EXPECT_EQ(g->GetFrame(), 2.0f);
    EXPECT_EQ(g->LocalXfm().v.z, 5.0f);
    EXPECT_EQ(g->GetOrder(), 1.5f);
    EXPECT_EQ(Members(g), (rev >= 11 ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"kept"}))
        << "up to 10 the members stay as they were";
    EXPECT_EQ(g->GetEnv(), rev >= 11 ? env : nullptr);
    EXPECT_EQ(g->DrawOnly() != nullptr, rev >= 13);
    EXPECT_EQ(g->Lod() != nullptr, rev >= 12) << "revision 12 has a stand-in but no draw-only member";
    EXPECT_EQ(g->LodScreenSize(), rev >= 12 ? 0.25f : 0.0f);
    EXPECT_EQ(g->SortInWorld(), rev >= 14);
    // Frees the name "g" for the next revision's group.
    delete g;
  }
}

TEST_F(GroupTest, TheOldestFilesGiveTheirDrawableChildrenToTheGroup) {
  RndEnviron* env = Make<RndEnviron>("env");
  Make<RndCam>("cam");
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  mGroup->AddObject(a);
  mGroup->AddObject(b);
  MemStream s;
  // A drawable part of revision 1: the showing flag, four child names and the sphere. "env"
  // becomes the group's environment, while "cam" and the unknown "nobody" add no member.
  s << uint32_t(1) << true << int32_t(4) << "a" << "env" << "cam" << "nobody" << Sphere();
  s.Seek(0, BinStream::kSeekBegin);
  // The qualified call bypasses the group's own Load, so just the drawable part is read from the
  // stream.
  mGroup->RndDrawable::Load(s);
  EXPECT_EQ(Members(mGroup), (std::vector<std::string>{"b", "a"})) << "a child moves to the end";
  EXPECT_EQ(mGroup->GetEnv(), env);
}

TEST_F(GroupTest, CopyingTakesTheSettingsAndCopiesMergesOrKeepsTheMembers) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  TestDrawable* c = Make<TestDrawable>("c");
  RndEnviron* env = Make<RndEnviron>("env");
  RndGroup* src = Make<RndGroup>("src");
  src->AddObject(a);
  src->AddObject(b);
  src->SetEnv(env);
  src->SetLod(c, 0.5f);
  struct Case {
    Cvn::Object::CopyType type;
    std::vector<std::string> members;
  } cases[] = {{Cvn::Object::kCopyFull, {"a", "b"}},
               {Cvn::Object::kCopyShared, {"c"}},
               {Cvn::Object::kCopyContentOnly, {"c", "a", "b"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type));
    RndGroup* g = Make<RndGroup>("g");
    g->AddObject(c);
    g->Copy(src, k.type);
    EXPECT_EQ(Members(g), k.members);
    EXPECT_EQ(g->GetEnv(), env);
    EXPECT_EQ(g->Lod(), c);
    EXPECT_EQ(g->LodScreenSize(), 0.5f);
    delete g;
  }
  // A full copy of a group holding this one would hold itself.
  RndGroup* holder = Make<RndGroup>("holder");
  holder->AddObject(mGroup);
  NoticeCatcher notices;
  mGroup->Copy(holder, Cvn::Object::kCopyFull);
  // The holder's one member is the target itself, and refusing it leaves nothing to copy.
  EXPECT_TRUE(mGroup->Objects().empty());
}

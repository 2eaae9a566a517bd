// Render directories: a scene saved by the engine and loaded back with the same lists, events
// and collisions; environment selection around drawing; frames and polls; old revisions and
// proxy lists; messages and properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PostProc.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A floor across the y axis at its world y: a segment crossing it hits it there.
class Wall : public TestDrawable {
  OBJ_CLASS_NAMED("Wall")
  static Cvn::Object* NewObject() { return new Wall; }
  // Takes the signed y distances of both ends from the wall. Equal distances mean the segment runs
  // parallel, and a positive product means both ends lie on one side; an end exactly on the wall
  // still counts as a hit. For a wall at 2 and a segment from 0 to 10, a is -2 and b is 8, so dist
  // is -2 / -10 = 0.2, a fraction of the segment's length.
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override {
    float y = WorldXfm().v.y;
    float a = seg.start.y - y, b = seg.end.y - y;
    if (a == b || a * b > 0) return nullptr;
    dist = a / (a - b);
    plane = Plane(0, 1, 0, -y);
    return this;
  }
};
BEGIN_HANDLERS(Wall)
  HANDLE_SUPERCLASS(TestDrawable)
END_HANDLERS
BEGIN_PROPSYNCS(Wall)
  SYNC_SUPERCLASS(TestDrawable)
END_PROPSYNCS

// Records the environment current while it draws.
class EnvProbe : public TestDrawable {
  OBJ_CLASS_NAMED("EnvProbe")
  void DrawShowing() override {
    // The current environment is recorded before mSelect replaces it, so the list shows what the
    // directory chose and not what the probe chose.
    sSeen.push_back(RndEnviron::sCurrent);
    if (mSelect) mSelect->Select(nullptr);
  }
  RndEnviron* mSelect = nullptr;
  // Static, so it is shared by all probes and outlives a test; a test that reads it clears it
  // first.
  static inline std::vector<RndEnviron*> sSeen;
};
BEGIN_HANDLERS(EnvProbe)
  HANDLE_SUPERCLASS(TestDrawable)
END_HANDLERS
BEGIN_PROPSYNCS(EnvProbe)
  SYNC_SUPERCLASS(TestDrawable)
END_PROPSYNCS

// Counts the messages it is sent.
class Sink : public Cvn::Object {
  OBJ_CLASS_NAMED("Sink")
  std::vector<std::string> mGot;
};
// Records the selector and answers 0 without passing the message to a base class, so whatever
// reaches the sink is counted.
DataNode Sink::Handle(DataArray* msg, bool) {
  mGot.push_back(Cvn::MsgSelector(msg).Str());
  return DataNode(0);
}
bool Sink::SyncProperty(DataNode&, DataArray*, int, PropOp) { return false; }

// "hit" stands both in the class's own supported_events and in those of endgame_action. The two
// lists are separate arrays, which the scene test relies on when it expects the event twice.
const char* kSceneConfig =
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Group (types)) (Environ (types))"
    " (Light (types)) (Trans (types)) (Cam (types)) (TestDrawable (types)) (Wall (types)) (EnvProbe (types))"
    " (EventTrigger (supported_events (hit miss)) (types (endgame_action (supported_events (win lose hit)))"
    " (plain))))"
    " (rnd (shadow_plane 0 0 1 0))";

// A render directory named "scene" in itself, the scene classes registered, and a disc.
class RndDirTest : public DirSceneTest<RndDir> {
 protected:
  // Loading a saved scene makes objects from their class names, so the classes that get saved need
  // a factory. Cache mode is global; its old value is kept here and put back by the destructor.
  RndDirTest() : mConfig(kSceneConfig), mOldCache(DirLoader::CacheMode()) {
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndLight);
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(TestDrawable);
    REGISTER_OBJ_FACTORY(Wall);
    REGISTER_OBJ_FACTORY(EventTrigger);
  }
  ~RndDirTest() override {
    // These statics can point at a test's own objects, or at a position on its stack, and would
    // otherwise carry over into the next test.
    RndEnviron::sCurrent = nullptr;
    RndEnviron::sCurrentPos = nullptr;
    RndCam::sCurrent = nullptr;
    DirLoader::SetCacheMode(mOldCache);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }

  Wall* MakeWall(const char* name, float y, float order, ObjectDir* in = nullptr) {
    Wall* w = Make<Wall>(name, in);
    w->SetLocalPos(Vector3(0, y, 0));
    w->SetOrder(order);
    return w;
  }
  // The engine's writer makes no folders.
  bool Save(const char* file, ObjectDir* d) {
    // create_directories makes the parents too, so for world/scene.vesk this one call gives both
    // world and world/gen, whichever form is written.
    std::filesystem::create_directories(mDisc.File(FileGetPath(file)) + "/gen");
    return DirLoader::SaveObjects(file, d);
  }
  // Saved through the engine's writer in the form cache mode picks, then loaded back.
  RndDir* SaveAndLoad(RndDir* d, const char* file, bool platform) {
    // Sets the mode for the save and the load alike and leaves it set. The caller owns the result;
    // a directory of another class is deleted here and null is returned.
    DirLoader::SetCacheMode(platform);
    EXPECT_TRUE(Save(file, d));
    ObjectDir* back = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
    RndDir* r = dynamic_cast<RndDir*>(back);
    EXPECT_NE(r, nullptr);
    if (!r) delete back;
    return r;
  }

  ScopedConfig mConfig;
  TempDisc mDisc;
  bool mOldCache;
};

template <class T>
std::vector<std::string> Names(const RoleList<T>& l) {
  std::vector<std::string> out;
  for (const auto& e : l) out.push_back(e.obj->Name());
  return out;
}

// What a test compares of a loaded directory: its lists, events and collision results.
struct SceneDump {
  std::vector<std::string> draws, anims, polls, events, hits;
  std::string nearest;
  float dist = 0;
  int plane = 0;
  // Compares the float distance exactly too, so a loaded scene must reproduce the collision to the
  // last bit.
  bool operator==(const SceneDump&) const = default;
};

// The anim list and the events come in the name table's order, which a loaded table need not
// repeat: they are compared as sets (the events after their leading empty symbol).
SceneDump Dump(RndDir* d) {
  SceneDump out;
  out.draws = Names(d->Draws());
  out.anims = Names(d->Anims());
  std::sort(out.anims.begin(), out.anims.end());
  out.polls = Names(d->Polls());
  DataNode events = Send(d, {S("supported_events")});
  for (int i = 0; i < events.LiteralArray()->Size(); i++) out.events.push_back(events.LiteralArray()->Sym(i).Str());
  // The sort starts after the leading empty symbol to keep it first. The check for an empty list
  // comes first because begin() + 1 would then lie past the end.
  if (!out.events.empty()) std::sort(out.events.begin() + 1, out.events.end());
  // The segment runs along y from 0 to 10, so a wall at height y is hit at y / 10.
  Segment seg{Vector3(0, 0, 0), Vector3(0, 10, 0)};
  Plane plane;
  RndDrawable* hit = d->CollideShowing(seg, out.dist, plane);
  out.nearest = hit ? hit->Name() : "";
  std::list<RndDrawable::Collision> hits;
  d->CollideList(seg, hits);
  for (const auto& h : hits) out.hits.push_back(std::string(h.object->Name()) + "@" + std::to_string(h.distance));
  // With the form Wall uses, this plane is y + 100 = 0, so it lies at y = -100, with both walls of
  // the scene on one side.
  out.plane = d->CollidePlane(Plane(0, 1, 0, 100));
  return out;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + " ";
  return out;
}

// GoogleTest finds this by argument-dependent lookup and prints both dumps when a comparison
// fails, so it must stay in the same namespace as SceneDump.
void PrintTo(const SceneDump& d, std::ostream* os) {
  *os << "draws: " << Join(d.draws) << "| anims: " << Join(d.anims) << "| polls: " << Join(d.polls)
      << "| events: " << Join(d.events) << "| hits: " << Join(d.hits) << "| nearest " << d.nearest << " at "
      << d.dist << ", plane " << d.plane;
}
}  // namespace

TEST_F(RndDirTest, ASceneSavedByTheEngineLoadsWithTheSameListsEventsAndCollisions) {
  Make<RndTransformable>("root.trans");
  RndCam* cam = Make<RndCam>("cam");
  cam->SetLocalPos(Vector3(0, -20, 0));
  RndLight* key = Make<RndLight>("key.lit");
  key->SetLightType(RndLight::kPoint);
  RndLight* fill = Make<RndLight>("fill.lit");
  RndEnviron* env = Make<RndEnviron>("scene.env");
  env->AddLight(key);
  env->AddLight(fill);
  RndEnviron* groupEnv = Make<RndEnviron>("group.env");
  groupEnv->AddLight(fill);
  mDir->SetEnv(env);
  MakeWall("far.wall", 5, -1);
  // Both meshes have order 2 and b is made before a, so finding a first in the draw list shows
  // that the tie is settled by name and not by creation.
  Make<TestDrawable>("b.mesh")->SetOrder(2);
  Make<TestDrawable>("a.mesh")->SetOrder(2);
  RndGroup* group = Make<RndGroup>("meshes.grp");
  group->SetOrder(1);
  group->SetEnv(groupEnv);
  for (const char* m : {"m1.mesh", "m2.mesh"}) group->AddObject(Make<TestDrawable>(m));
  // This wall hangs in the group, so it is missing from the directory's draw list but must still
  // be found by its collision tests.
  group->AddObject(MakeWall("near.wall", 2, 0));
  // t1 and t2 have no type and share the class's list (hit miss), which counts once. end.trig adds
  // win, lose and hit from its type. With the leading empty symbol that makes 1 + 2 + 3 = 6
  // entries, "hit" among them twice.
  Make<EventTrigger>("t1.trig");
  Make<EventTrigger>("t2.trig");
  Make<EventTrigger>("end.trig")->SetType(Symbol("endgame_action"));
  // Gathers the lists that Dump reads, so it must follow the last change of objects, orders and
  // group members.
  mDir->SyncObjects();

  SceneDump made = Dump(mDir);
  // The group stands for its members; equal orders go by name.
  EXPECT_EQ(made.draws, (std::vector<std::string>{"far.wall", "meshes.grp", "a.mesh", "b.mesh"}));
  EXPECT_EQ(made.polls, (std::vector<std::string>{"a.mesh", "b.mesh", "far.wall", "m1.mesh", "m2.mesh", "near.wall"}))
      << "the group polls nothing: its members are polled by the directory, by name";
  EXPECT_EQ(made.anims, (std::vector<std::string>{"a.mesh", "b.mesh", "far.wall", "meshes.grp"}));
  // The triggers of one kind share one array, reported once.
  EXPECT_EQ(made.events, (std::vector<std::string>{"", "hit", "hit", "lose", "miss", "win"}));
  // The far wall is tested first, the near one in the group is the nearest.
  EXPECT_EQ(made.nearest, "near.wall");
  EXPECT_FLOAT_EQ(made.dist, 0.2f);
  // The list keeps the order of drawing, not of distance: far.wall has order -1 and precedes the
  // group of order 1 that holds near.wall.
  EXPECT_EQ(made.hits, (std::vector<std::string>{"far.wall@0.500000", "near.wall@0.200000"}));
  EXPECT_EQ(made.plane, -1);

  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    RndDir* back = SaveAndLoad(mDir, "world/scene.vesk", platform);
    ASSERT_NE(back, nullptr);
    // One comparison covers lists, events and collisions. The checks after it look at links and
    // settings that a dump does not hold, such as environments, lights and the group's members.
    EXPECT_EQ(Dump(back), made);
    EXPECT_EQ(back->GetEnv(), back->FindObject("scene.env", false));
    RndEnviron* e = back->Find<RndEnviron>("scene.env", false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NumLights(), 2);
    EXPECT_FALSE(e->DirLights());
    RndGroup* g = back->Find<RndGroup>("meshes.grp", false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Objects().size(), 3);
    EXPECT_EQ(g->GetEnv(), back->FindObject("group.env", false));
    EXPECT_EQ(back->Find<RndLight>("key.lit", false)->GetType(), RndLight::kPoint);
    // The loaded directory belongs to this loop and not to the fixture, so it is deleted before
    // the next form is loaded.
    delete back;
  }
}

TEST_F(RndDirTest, TheDirectorysEnvironmentIsSelectedWhileItDrawsAndTheOldOneRestored) {
  EnvProbe::sSeen.clear();
  RndEnviron* env = Make<RndEnviron>("env");
  RndEnviron* before = Make<RndEnviron>("before");
  RndEnviron* other = Make<RndEnviron>("other");
  EnvProbe* probe = Make<EnvProbe>("probe");
  // The directory's own position is what the environment is selected with, so these values must
  // turn up in sCurrentPos.
  mDir->SetLocalPos(Vector3(4, 5, 6));
  mDir->SetEnv(env);
  mDir->SyncObjects();

  // Nothing current before: the directory's stays.
  mDir->DrawShowing();
  EXPECT_EQ(EnvProbe::sSeen, std::vector<RndEnviron*>{env});
  EXPECT_EQ(RndEnviron::sCurrent, env);
  ASSERT_NE(RndEnviron::sCurrentPos, nullptr);
  ExpectVec(*RndEnviron::sCurrentPos, 4, 5, 6);

  // Another current before comes back with its position, also after a drawable chose a third.
  Vector3 pos(1, 1, 1);
  before->Select(&pos);
  // The probe now switches to a third environment in the middle of the draw. The restore must
  // therefore not depend on the directory's environment still being current.
  probe->mSelect = other;
  mDir->DrawShowing();
  EXPECT_EQ(EnvProbe::sSeen.back(), env);
  EXPECT_EQ(RndEnviron::sCurrent, before);
  EXPECT_EQ(RndEnviron::sCurrentPos, &pos);

  // Already current: not selected again (the position stays the one it was selected with).
  probe->mSelect = nullptr;
  // Selected with pos instead of the directory's position: a second Select by the directory would
  // replace the pointer, which makes the comparison below telling.
  env->Select(&pos);
  mDir->DrawShowing();
  EXPECT_EQ(RndEnviron::sCurrentPos, &pos);

  // A hidden drawable is not drawn; an empty draw list changes nothing.
  before->Select(&pos);
  // Deleting the probe takes it off the draw list at once, without another SyncObjects.
  delete probe;
  EXPECT_TRUE(mDir->Draws().empty());
  mDir->DrawShowing();
  EXPECT_EQ(RndEnviron::sCurrent, before);
}

TEST_F(RndDirTest, FramesAndPollsWaitForAShowingDirectoryWhileEnterAndExitDoNot) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* extra = Make<TestDrawable>("extra");
  a->mEnd = 12;
  extra->mEnd = 40;
  mDir->SyncObjects();
  // RemovingObject takes extra out of the directory's lists while the object itself lives on. Its
  // end frame of 40 then no longer counts, and EndFrame gives 12 from a alone.
  mDir->RemovingObject(extra);  // left to the custom polls only
  mDir->AddCustomPoll(extra);
  // A repeated add must not lead to a second poll, and the null below must not be stored, or the
  // list could not be empty once extra is deleted.
  mDir->AddCustomPoll(extra);
  mDir->AddCustomPoll(nullptr);
  EXPECT_EQ(mDir->EndFrame(), 12.0f);
  mDir->SetFrame(7, 0.5f);
  mDir->Poll();
  EXPECT_EQ(mDir->GetFrame(), 7.0f);
  EXPECT_EQ(a->mFrames.back(), std::make_pair(7.0f, 0.5f));
  EXPECT_EQ(a->mPolls, 1);
  EXPECT_EQ(extra->mPolls, 1) << "a custom poll is polled once, after the list";
  std::list<RndPollable*> children;
  mDir->ListPollChildren(children);
  EXPECT_EQ(children.size(), 1u) << "custom polls are no poll children";

  mDir->SetShowing(false);
  mDir->SetFrame(9, 1);
  mDir->Poll();
  EXPECT_EQ(mDir->GetFrame(), 7.0f) << "a hidden directory does not even store the frame";
  // Still one entry, the one from the first SetFrame: the hidden directory passes nothing on to
  // its animatables.
  EXPECT_EQ(a->mFrames.size(), 1u);
  EXPECT_EQ(a->mPolls, 1);
  *DataVariable(Symbol("entered")) = DataNode(0);
  // Enter adds 1 and exit adds 10, so one sum tells the two apart. The handlers sit on a and on
  // the directory: two enters give 2, then two exits give 2 + 20 = 22, although the directory is
  // hidden.
  DataArray* def = DataReadString("(t (enter {+= $entered 1}) (exit {+= $entered 10}))");
  a->SetTypeDef(def->Array(0));
  mDir->SetTypeDef(def->Array(0));
  // Gives up only the reader's reference; the type definition is still needed by the Enter and
  // Exit calls below.
  def->Release();
  mDir->Enter();
  EXPECT_EQ(DataVariable(Symbol("entered"))->Int(), 2) << "the poll list's, then the directory's own";
  mDir->Exit();
  EXPECT_EQ(DataVariable(Symbol("entered"))->Int(), 22);

  // Empty: no frames, no plane.
  delete a;
  // A deleted object leaves the custom polls as well, so no dangling entry remains to be polled.
  delete extra;
  EXPECT_TRUE(mDir->CustomPolls().empty());
  EXPECT_EQ(mDir->EndFrame(), 0.0f);
  EXPECT_EQ(mDir->CollidePlane(Plane(0, 0, 1, 0)), -1);
}

TEST_F(RndDirTest, ShowObjectsAndThePollsProperty) {
  TestDrawable* a = Make<TestDrawable>("a");
  TestDrawable* b = Make<TestDrawable>("b");
  RndTransformable* t = Make<RndTransformable>("t");
  mDir->SyncObjects();
  // The transformable between the two drawables cannot be shown or hidden. It must be passed over
  // without ending the walk, or b would stay visible.
  DataArrayPtr list(DataNode(static_cast<Cvn::Object*>(a)), DataNode(static_cast<Cvn::Object*>(t)),
                    DataNode(static_cast<Cvn::Object*>(b)));
  EXPECT_EQ(Send(mDir, {S("show_objects"), DataNode(list), DataNode(0)}), DataNode(0));
  EXPECT_FALSE(a->Showing());
  EXPECT_FALSE(b->Showing());

  // The bare name of the property answers with the length of the list, while a path with an index
  // answers with that element.
  EXPECT_EQ(*mDir->Property(Symbol("polls"), true), DataNode(2));
  EXPECT_EQ(*mDir->Property(DataArrayPtr(S("polls"), DataNode(1)).Ptr(), true),
            DataNode(static_cast<Cvn::Object*>(b)));
  mDir->RemoveProperty(DataArrayPtr(S("polls"), DataNode(0)).Ptr());
  EXPECT_EQ(Names(mDir->Polls()), std::vector<std::string>{"b"});
  // Index 1 equals the length of the list at this point, so the insert appends: {b} becomes {b,
  // a}.
  mDir->InsertProperty(DataArrayPtr(S("polls"), DataNode(1)).Ptr(), DataNode(static_cast<Cvn::Object*>(a)));
  EXPECT_EQ(Names(mDir->Polls()), (std::vector<std::string>{"b", "a"}));
  {
    NoticeCatcher notices;
    mDir->SetProperty(DataArrayPtr(S("polls"), DataNode(0)).Ptr(), DataNode(static_cast<Cvn::Object*>(t)));
  }
  EXPECT_EQ(Names(mDir->Polls()), (std::vector<std::string>{"b", "a"})) << "a non-pollable is refused";
  mDir->SetProperty(Symbol("test_event"), DataNode("boom"));
  EXPECT_EQ(mDir->TestEvent(), Symbol("boom"));
  delete a;
  EXPECT_EQ(Names(mDir->Polls()), std::vector<std::string>{"b"}) << "a deleted object leaves the lists";
  EXPECT_EQ(Names(mDir->Draws()), std::vector<std::string>{"b"});
}

TEST_F(RndDirTest, SupportedEventsAreBoundedByTheirArray) {
  std::string events = "(objects (EventTrigger (supported_events (";
  // Makes more events than the array can hold. Slot 0 is the empty symbol, so the 1024 slots leave
  // room for 1023 events, e0 to e1022 in slots 1 to 1023, and 1500 - 1023 = 477 are left out.
  for (int i = 0; i < 1500; i++) events += "e" + std::to_string(i) + " ";
  events += "))))";
  ScopedConfig config(events.c_str());
  Make<EventTrigger>("t");
  NoticeCatcher notices;
  // The trigger was made under this configuration, but the events are looked up again with each
  // request: after the next ScopedConfig the same trigger yields none.
  DataNode got = Send(mDir, {S("supported_events")});
  ASSERT_EQ(got.LiteralArray()->Size(), RndDir::kMaxSupportedEvents);
  EXPECT_EQ(got.LiteralArray()->Sym(1), Symbol("e0"));
  EXPECT_EQ(got.LiteralArray()->Sym(1023), Symbol("e1022"));
  EXPECT_TRUE(notices.Saw("more than 1023 events; 477 are left out")) << notices.Last();
  // None at all: the empty symbol alone.
  ScopedConfig none("(objects (EventTrigger))");
  EXPECT_EQ(Send(mDir, {S("supported_events")}).LiteralArray()->Size(), 1);
}

TEST_F(RndDirTest, AProxyAnswersItselfAtItsFirstHitAndListsNothingForItsOwner) {
  RndDir* proxy = Make<RndDir>("proxy");
  // The farther wall gets the lower order and is tested first, so a first hit (0.5) and a nearest
  // hit (0.2) can be told apart.
  MakeWall("p.far", 5, 0, proxy);
  MakeWall("p.near", 2, 1, proxy);
  Make<RndTransformable>("p.trans", proxy);
  proxy->SyncObjects();
  EXPECT_EQ(Names(proxy->Draws()), (std::vector<std::string>{"p.far", "p.near"}));
  // An empty list of children keeps the proxy's objects out of its owner's lists, so the owner
  // below draws the proxy as one object.
  std::list<RndDrawable*> children;
  proxy->ListDrawChildren(children);
  EXPECT_TRUE(children.empty());
  mDir->SyncObjects();
  EXPECT_EQ(Names(mDir->Draws()), std::vector<std::string>{"proxy"});
  float dist = 0;
  Plane plane;
  EXPECT_EQ(mDir->CollideShowing(Segment{Vector3(0, 0, 0), Vector3(0, 10, 0)}, dist, plane),
            static_cast<RndDrawable*>(proxy));
  EXPECT_FLOAT_EQ(dist, 0.5f) << "the first hit, not the nearest";
  std::list<RndDrawable::Collision> hits;
  mDir->CollideList(Segment{Vector3(0, 0, 0), Vector3(0, 10, 0)}, hits);
  // Both walls cross the segment, yet the owner gets a single entry, which names the proxy and not
  // a wall.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.front().object, static_cast<RndDrawable*>(proxy));

  // Messages the owner exports reach the proxy's sinks once the proxy is synchronised.
  Sink* sink = Make<Sink>("sink");
  proxy->AddSink(sink);
  proxy->SyncObjects();
  mDir->Export(Message(Symbol("beat")), false);
  EXPECT_EQ(sink->mGot, std::vector<std::string>{"beat"});
}

TEST_F(RndDirTest, ExportReachesTheSubdirectoriesAndASubdirectoryListsNothing) {
  RndDir* sub = new RndDir;
  // The directory is named within itself, so it does not enter mDir's name table and is reached
  // only through SubDirs.
  sub->SetName("sub", sub);
  TestDrawable* inSub = Make<TestDrawable>("in.sub", sub);
  Sink* sink = Make<Sink>("sink");
  sub->AddSink(sink);
  sub->SyncObjects();
  EXPECT_EQ(sub->Draws().size(), 1);
  // The pointer goes into SubDirs before AddedSubDir is called, which empties the lists that sub
  // had gathered while it stood alone.
  mDir->SubDirs().push_back(ObjDirPtr<ObjectDir>(sub));
  mDir->AddedSubDir(sub);
  EXPECT_TRUE(sub->Draws().empty());
  // Syncing it again must leave its lists empty, because the holder now lists the objects and
  // would otherwise share the work with sub, polling them twice.
  sub->SyncObjects();
  EXPECT_TRUE(sub->Polls().empty());
  mDir->SyncObjects();
  EXPECT_EQ(Names(mDir->Draws()), std::vector<std::string>{"in.sub"}) << "the holder lists its objects";
  mDir->Export(Message(Symbol("ping")), false);
  EXPECT_EQ(sink->mGot, std::vector<std::string>{"ping"});
  (void)inSub;
}

TEST_F(RndDirTest, TheTotalSphereHoldsTheDrawablesAndComesBackIntoLocalSpace) {
  TestDrawable* a = Make<TestDrawable>("a");
  a->SetSphere(Sphere(Vector3(0, 0, 0), 1));
  a->SetLocalPos(Vector3(10, 0, 0));
  TestDrawable* b = Make<TestDrawable>("b");
  b->SetSphere(Sphere(Vector3(0, 0, 0), 1));
  b->SetLocalPos(Vector3(14, 0, 0));
  mDir->SyncObjects();
  Sphere s;
  // With false it reports only the directory's stored sphere. With true it works one out from the
  // drawables: unit spheres at x = 10 and x = 14 span 9 to 15, which gives centre 12 and radius 3.
  EXPECT_FALSE(mDir->MakeWorldSphere(s, false)) << "no sphere of its own yet";
  ASSERT_TRUE(mDir->MakeWorldSphere(s, true));
  ExpectVec(s.center, 12, 0, 0);
  EXPECT_FLOAT_EQ(s.radius, 3);
  mDir->SetLocalXfm(Turned(0, 5, 0));
  // Stores the total in local space. Undoing the move by (0, 5, 0) takes the world centre (12, 0,
  // 0) to (12, -5, 0), and undoing the quarter turn, where (x, y) becomes (y, -x), gives (-5, -12,
  // 0). The drawables do not hang from the directory, so their world sphere stays where it was.
  mDir->UpdateSphere();
  ExpectVec(mDir->GetSphere().center, -5, -12, 0);
  ASSERT_TRUE(mDir->MakeWorldSphere(s, false));
  ExpectVec(s.center, 12, 0, 0);
}

namespace {
// The record of one revision: the directory part as the engine writes it, then the rest.
std::string RndDirBytes(int32_t rev) {
  MemStream s;
  s << rev;
  // An empty directory writes the leading part. The fields after it must keep the order in which
  // Load reads them, since nothing in the stream marks where one ends.
  ObjectDir part;
  part.Save(s);
  s << uint32_t(4) << 3.0f << int32_t(0);            // animatable: frame 3
  s << uint32_t(3) << false << Sphere() << 2.5f;     // drawable: hidden, order 2.5
  if (rev >= 1) {
    Transform t;
    t.Reset();
    t.v.Set(0, 0, 9);
    s << uint32_t(9) << t << t << int32_t(0) << "" << false << "";
  }
  if (rev >= 2) s << "env";
  // The event name is absent in revision 9 alone from 3 on, so the conditions cannot be merged
  // into one range; the expected value in the test has the same gap.
  if ((rev >= 3 && rev <= 8) || rev == 10) s << "test";
  if (rev >= 4 && rev <= 8) s << "old1" << "old2";
  // Only revisions 5 to 7 carry this block, and it grows within them: 6 adds a name and 7 adds 25
  // more floats.
  if (rev >= 5 && rev <= 7) {
    s << 2.0f << 3.0f << 4.0f << 1.0f << int32_t(0) << 4.0f << int32_t(0);
    if (rev >= 6) s << "lum";
    if (rev >= 7) {
      for (int i = 0; i < 12 + 4 + 4 + 5; i++) s << 0.5f;
    }
  }
  s << "after";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(RndDirTest, DirectoriesOfEveryRevisionLoad) {
  for (int32_t rev = 0; rev <= 10; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    RndDir* d = new RndDir;
    // Named in itself and given its own "env", so the name in the record is resolved within this
    // directory.
    d->SetName("old", d);
    RndEnviron* env = Make<RndEnviron>("env", d);
    std::string bytes = RndDirBytes(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    d->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after") << "every field of the revision is read, and no more";
    // The count of revisions is static and must be back at 0 after a load; one left behind would
    // carry over into the next round.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(d->GetFrame(), 3.0f);
    EXPECT_FALSE(d->Showing());
    EXPECT_EQ(d->GetOrder(), 2.5f);
    EXPECT_EQ(d->LocalXfm().v.z, rev >= 1 ? 9.0f : 0.0f);
    EXPECT_EQ(d->GetEnv(), rev >= 2 ? env : nullptr);
    EXPECT_EQ(d->TestEvent(), (rev >= 3 && rev != 9) ? Symbol("test") : Symbol());
    EXPECT_EQ(RndPostProc::Current(), nullptr) << "the old settings block leaves nothing behind";
    delete d;
  }
  // A newer revision is read as the newest known, with a notice.
  {
    RndDir* d = new RndDir;
    d->SetName("new", d);
    Make<RndEnviron>("env", d);
    std::string bytes = RndDirBytes(10);
    // The revision is the first field and its lowest byte comes last, so changing byte 3 turns 10
    // into 11. The rest is still a revision 10 record and must read as one.
    bytes[3] = 11;
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    d->Load(s);
    EXPECT_TRUE(notices.Saw("revision 11 is newer than 10")) << notices.Last();
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after");
    EXPECT_EQ(d->TestEvent(), Symbol("test"));
    delete d;
  }
  // A damaged record: its environment names a light, and it ends early. What was read stands.
  {
    RndDir* d = new RndDir;
    d->SetName("old", d);
    // The name "env" exists here but belongs to a light, so the reference cannot be taken as an
    // environment and stays null.
    Make<RndLight>("env", d);
    std::string bytes = RndDirBytes(10);
    MemStream s;
    // The cut falls after the environment's name, which the notice still mentions, and before the
    // record ends, so the stream fails inside Load. The frame lies earlier and keeps its value of
    // 3.
    s.Write(bytes.data(), int(bytes.size()) - 12);
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    d->Load(s);
    EXPECT_EQ(d->GetEnv(), nullptr);
    EXPECT_TRUE(notices.Saw("env")) << notices.Last();
    EXPECT_TRUE(s.Fail());
    EXPECT_EQ(d->GetFrame(), 3.0f);
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    delete d;
  }
  // A proxy read from its own file keeps the environment its owner gave it.
  RndDir* d = new RndDir;
  d->SetName("old", d);
  RndEnviron* kept = Make<RndEnviron>("kept", d);
  // The record names this one, and it can be found, so keeping the other shows that the stored
  // name was passed over on purpose and not for want of a match.
  Make<RndEnviron>("env", d);
  d->SetEnv(kept);
  std::string bytes = RndDirBytes(10);
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  // A global flag that Load consults. It is set for this one call and cleared by hand, because
  // later loads would otherwise also be treated as proxies.
  gLoadingProxyFromDisk = true;
  d->Load(s);
  gLoadingProxyFromDisk = false;
  EXPECT_EQ(d->GetEnv(), kept);
  // The record says hidden, so a directory that still shows did not take over the stored value.
  EXPECT_TRUE(d->Showing()) << "and its placement";
  delete d;
}

TEST_F(RndDirTest, OldProxyListsLoadEachFileInPlace) {
  {
    RndDir* inner = new RndDir;
    inner->SetName("inner", inner);
    MakeWall("w", 3, 0, inner);
    DirLoader::SetCacheMode(false);
    // The result is kept so that inner is deleted before a failed assertion can leave the test.
    // The objects checked at the end must then come from the file.
    bool saved = Save("props/inner.vesk", inner);
    delete inner;
    ASSERT_TRUE(saved);
  }
  Make<RndTransformable>("root.trans");
  RndEnviron* env = Make<RndEnviron>("env");
  // The second entry names a file that is loading: it would load itself without end.
  DirLoader* pending = new DirLoader(FilePath("props/loading.vesk"), kLoadBack, nullptr, nullptr, nullptr);
  MemStream s;
  Transform xfm = At(1, 2, 3);
  // After the count, an entry holds the file, the proxy's name, its transform, its parent, its
  // environment, its order and whether it shows.
  s << int32_t(3);
  s << "props/inner.vesk" << "p1" << xfm << "root.trans" << "env" << 3.0f << false;
  s << "props/loading.vesk" << "p2" << xfm << "" << "" << 0.0f << true;
  s << "props/missing.vesk" << "p3" << xfm << "" << "" << 0.0f << true;
  s << "after";
  s.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  mDir->OldLoadProxies(s, 12);
  // The loader must exist during the call for its file to count as loading, and must be gone
  // before the fixture checks for leftover loaders.
  delete pending;
  char tail[16];
  s.ReadString(tail, sizeof(tail));
  // The two refused entries must still be read in full, or the reader would lose its place in the
  // list.
  EXPECT_STREQ(tail, "after");
  EXPECT_TRUE(notices.Saw("props/loading.vesk, which is loading"));
  EXPECT_EQ(mDir->FindObject("p2", false), nullptr);
  EXPECT_EQ(mDir->FindObject("p3", false), nullptr);
  RndDir* p1 = mDir->Find<RndDir>("p1", false);
  ASSERT_NE(p1, nullptr);
  EXPECT_TRUE(p1->IsProxy());
  EXPECT_EQ(p1->TransParent(), mDir->FindObject("root.trans", false));
  ExpectVec(p1->LocalXfm().v, 1, 2, 3);
  EXPECT_EQ(p1->GetOrder(), 3.0f);
  EXPECT_FALSE(p1->Showing());
  EXPECT_EQ(p1->GetEnv(), env);
  EXPECT_NE(p1->FindObject("w", false), nullptr) << "its file's objects";
  EXPECT_STREQ(FileRelativePath(FileRoot(), p1->ProxyFile().c_str()), "props/inner.vesk");
}

namespace {
// Asks for its drawable part while it is being made.
class Early : public TestDrawable {
 public:
  // While this constructor runs the object's dynamic type is Early, even inside a Late, where the
  // virtual bases lie at other offsets. A cast that went by class alone and one fixed offset would
  // be wrong for one of the two.
  Early() : mSeen(RoleCast<RndDrawable>(static_cast<Cvn::Object*>(this)) == static_cast<RndDrawable*>(this)) {}
  bool mSeen;
};
// Its virtual bases lie further on than an Early's own.
class Late : public Early {
 public:
  char mMore[64] = {};
};
}  // namespace

TEST(RoleCastTest, AgreesWithDynamicCastForEveryClassAndPhase) {
  // The Late comes first, so its Early part is cast before a standalone Early exists.
  Late late;
  Early early;
  EXPECT_TRUE(late.mSeen) << "an Early part of a Late, being made";
  EXPECT_TRUE(early.mSeen);
  RndLight light;
  RndGroup group;
  RndDir dir;
  Cvn::Object plain;
  // late and light appear again at the end, so a repeated cast after other classes must still
  // agree with dynamic_cast.
  Cvn::Object* objects[] = {&late, &early, &light, &group, &dir, &plain, &late, &light};
  for (Cvn::Object* o : objects) {
    SCOPED_TRACE(o->ClassName().Str());
    EXPECT_EQ(RoleCast<RndDrawable>(o), dynamic_cast<RndDrawable*>(o));
    EXPECT_EQ(RoleCast<RndAnimatable>(o), dynamic_cast<RndAnimatable*>(o));
    EXPECT_EQ(RoleCast<RndPollable>(o), dynamic_cast<RndPollable*>(o));
    EXPECT_EQ(RoleCast<RndTransformable>(o), dynamic_cast<RndTransformable*>(o));
  }
  EXPECT_EQ(RoleCast<RndDrawable>(nullptr), nullptr);
}

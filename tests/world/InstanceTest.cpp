// World instances: one loaded instance file shared by every instance, each with its own copies
// (the costly objects shared), one shared group polled once a frame and drawn at each instance,
// the shared group's end, saving without the copies, and a file that would hold itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "WorldTestUtil.h"
#include "platform/Paths.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "world/Instance.h"

namespace {

// A prop's animated part: counts its polls and draws, and where it was drawn.
class InstanceSpinner : public RndDrawable, public RndTransformable, public RndPollable {
  OBJ_CLASS(InstanceSpinner)

 public:
  void Highlight() override {}
  void Poll() override { sPolls++; }
  // One spinner is drawn for several instances, so the position is noted at each draw; afterwards
  // it would tell just the last one.
  void DrawShowing() override { sDrawnAt.push_back(WorldXfm().v); }
  void Save(BinStream& s) override {
    Cvn::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
  }
  // Reads the parts in the order Save wrote them: object, transform, drawable. The stream has no
  // markers between them here, so the two must be changed together.
  void Load(BinStream& s) override {
    Cvn::Object::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
  }
  // Used when an instance makes its own copy. The two counters are static and are not part of what
  // is copied.
  void Copy(const Cvn::Object* from, CopyType type) override {
    Cvn::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
  }
  // Static, because the spinners that count are made by the loader and the test has no pointer to
  // them. The fixture resets both for each test.
  static inline int sPolls = 0;
  static inline std::vector<Vector3> sDrawnAt;
};

BEGIN_HANDLERS(InstanceSpinner)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(InstanceSpinner)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS

class InstanceTest : public WorldTest {
 protected:
  // The cache mode is read before the body switches it off, so the destructor can put back what
  // was there.
  InstanceTest() : mOldCache(DirLoader::CacheMode()) {
    // A file's objects are made by class name when it is loaded, so the classes in the rig have to
    // be registered first.
    REGISTER_OBJ_FACTORY(InstanceSpinner);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndDir);
    DirLoader::SetCacheMode(false);
    InstanceSpinner::sPolls = 0;
    InstanceSpinner::sDrawnAt.clear();
    // Makes both levels at once, so the directories are there before a test saves into props.
    std::filesystem::create_directories(mDisc.File("props") + "/gen");
    mWorld = MakeWorld();
  }
  ~InstanceTest() override {
    // The world, and with it every instance and the files they hold, goes first.
    mOwned.erase(std::find(mOwned.begin(), mOwned.end(), mWorld));
    delete mWorld;
    DirLoader::SetCacheMode(mOldCache);
    // With the world gone, no instance should hold its file any more; a loader still listed means
    // that one was not let go.
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }

  // props/rig.vesk: a speaker with its own material over a texture, and a shared group with
  // the spinner (shared.grp) or a plain group of that name.
  void WriteRig(bool shared = true) {
    // The rig is its own directory, as a loaded file's top object is.
    RndDir* rig = new RndDir;
    rig->SetName("rig", rig);
    RndTex* tex = Make<RndTex>("speaker.tex", rig);
    RndMat* mat = Make<RndMat>("speaker.mat", rig);
    mat->SetDiffuseTex(tex);
    RndMesh* mesh = Make<RndMesh>("speaker.mesh", rig);
    mesh->SetMat(mat);
    InstanceSpinner* spin = Make<InstanceSpinner>("spin", rig);
    RndGroup* g = Make<RndGroup>(shared ? "shared.grp" : "other.grp", rig);
    g->AddObject(spin);
    // The spinner is in the group and also moves with it, so placing the group elsewhere changes
    // where the spinner draws.
    spin->SetTransParent(g, false);
    EXPECT_TRUE(DirLoader::SaveObjects("props/rig.vesk", rig));
    // What the instances show afterwards has to come from the file, not from these objects.
    delete rig;
  }
  // The transform is set before the file, so the instance is already in place when its contents
  // are built.
  WorldInstance* Place(const char* name, float x) {
    WorldInstance* i = Make<WorldInstance>(name, mWorld);
    i->SetLocalXfm(WorldAt(x, 0, 0));
    i->SetProxyFile(FilePath("props/rig.vesk"), false);
    return i;
  }

  TempDisc mDisc;
  bool mOldCache;
  WorldDir* mWorld;
};

TEST_F(InstanceTest, TwoInstancesShareOneFileAndOneGroupPolledOnce) {
  WriteRig();
  WorldInstance* left = Place("left.inst", -5);
  WorldInstance* right = Place("right.inst", 5);
  ASSERT_NE(left->InstanceDir(), nullptr);
  EXPECT_EQ(left->InstanceDir(), right->InstanceDir()) << "one loaded directory";
  ASSERT_NE(left->GetSharedGroup(), nullptr);
  EXPECT_EQ(left->GetSharedGroup(), right->GetSharedGroup());
  // Both instances name the same group, and it is listed once, not once for each instance.
  EXPECT_EQ(SharedGroup::sGroups.size(), 1u);

  // Each has its own copies; the texture stays the file's.
  RndMesh* a = left->Find<RndMesh>("speaker.mesh", false);
  RndMesh* b = right->Find<RndMesh>("speaker.mesh", false);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // The mesh's material is the instance's own copy. A pointer left at the file's material would
  // let a change to one instance show in the other.
  EXPECT_EQ(a->Mat(), left->Find<RndMat>("speaker.mat", false)) << "copies refer to one another";
  RndTex* fileTex = left->InstanceDir()->Find<RndTex>("speaker.tex", false);
  // The copied material still points at the file's texture, which is what sharing the costly
  // objects means here.
  EXPECT_EQ(a->Mat()->GetDiffuseTex(), fileTex);
  EXPECT_EQ(left->FindEntry("speaker.tex", false), nullptr);
  EXPECT_EQ(left->FindEntry("shared.grp", false), nullptr);
  EXPECT_EQ(left->FindEntry("spin", false), nullptr) << "what the shared group holds is not copied";
  EXPECT_EQ(left->Property(Symbol("instance_file"), true)->Str(), std::string(FilePath("props/rig.vesk").c_str()));

  EXPECT_EQ(left->GetSharedGroup()->Polls().size(), 1u);
  Frame(mWorld);
  // The two instances lead to the same shared group, so polling it for each of them would have
  // counted 2.
  EXPECT_EQ(InstanceSpinner::sPolls, 1) << "polled once a frame for both";
  left->DrawShowing();
  right->DrawShowing();
  ASSERT_EQ(InstanceSpinner::sDrawnAt.size(), 2u);
  // The same spinner both times: the group is moved to each instance before it is drawn, and
  // nothing of the left position stays for the right one.
  ExpectNear(InstanceSpinner::sDrawnAt[0], Vector3(-5, 0, 0));
  ExpectNear(InstanceSpinner::sDrawnAt[1], Vector3(5, 0, 0));

  // The group goes: the shared group with it, and no instance keeps it.
  delete left->InstanceDir()->Find<RndGroup>("shared.grp", false);
  EXPECT_TRUE(SharedGroup::sGroups.empty());
  EXPECT_EQ(left->GetSharedGroup(), nullptr);
  EXPECT_EQ(right->GetSharedGroup(), nullptr);
  // A frame and a draw after the group's end, to show that neither still reaches for it.
  Frame(mWorld);
  left->DrawShowing();
  delete left;
  EXPECT_NE(right->InstanceDir(), nullptr) << "held while one instance uses it";
  delete right;
}

TEST_F(InstanceTest, WithoutASharedGroupEverythingButTheCostlyKindsIsCopied) {
  // The group is called "other.grp" this time. The name decides: it makes no shared group, so the
  // group and the spinner in it are copied like the rest.
  WriteRig(false);
  WorldInstance* one = Place("one.inst", 0);
  EXPECT_EQ(one->GetSharedGroup(), nullptr);
  EXPECT_NE(one->FindEntry("spin", false), nullptr);
  EXPECT_NE(one->FindEntry("other.grp", false), nullptr);
  EXPECT_EQ(one->FindEntry("speaker.tex", false), nullptr);
}

TEST_F(InstanceTest, AScaledInstanceWidensItsSpheresOnlyWhenGrown) {
  WriteRig();
  // A scale of 2 doubles the radius, while 0.5 leaves it at the file's size.
  for (auto [scale, factor] : {std::pair{2.0f, 2.0f}, {0.5f, 1.0f}}) {
    SCOPED_TRACE(scale);
    WorldInstance* i = Make<WorldInstance>("scaled.inst", mWorld);
    Transform t = WorldAt(0, 0, 0);
    // Just the x axis is scaled, so the largest stretch along one axis is enough to widen the
    // whole sphere.
    t.m.x.Set(scale, 0, 0);
    i->SetLocalXfm(t);
    i->SetProxyFile(FilePath("props/rig.vesk"), false);
    EXPECT_FLOAT_EQ(i->GetSphere().radius, i->InstanceDir()->GetSphere().radius * factor);
    // Removed before the next pass, which makes another instance of the same name.
    delete i;
  }
}

TEST_F(InstanceTest, SavingAWorldWritesNoCopiesAndRebuildsThem) {
  WriteRig();
  Place("left.inst", -5);
  // The copies are taken out for the save and must be back when it returns, since the world is
  // still in use.
  ASSERT_TRUE(DirLoader::SaveObjects("props/venue.vesk", mWorld));
  WorldInstance* left = mWorld->Find<WorldInstance>("left.inst", false);
  EXPECT_NE(left->FindEntry("speaker.mesh", false), nullptr) << "rebuilt after saving";

  ObjectDir* back = DirLoader::LoadObjects(FilePath("props/venue.vesk"), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  WorldInstance* loaded = back->Find<WorldInstance>("left.inst", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded->InstanceDir(), nullptr);
  // The file holds the instance and the name of its rig, so these copies were made again from the
  // rig while loading.
  EXPECT_NE(loaded->FindEntry("speaker.mesh", false), nullptr);
  EXPECT_EQ(back->FindEntry("speaker.mesh", false), nullptr) << "no copy was written into the world";
  // Deleted here, as the fixture does not own it and the check for leftover loaders would find the
  // file it holds.
  delete back;
}

TEST_F(InstanceTest, AFileThatWouldHoldItselfIsRefusedWithANotice) {
  // props/loop.vesk holds an instance of props/loop.vesk.
  RndDir* plain = new RndDir;
  plain->SetName("loop", plain);
  // Saved empty first, so that there is a file for the instance to name. Setting the proxy file
  // then loads this plain version and does not yet meet itself.
  ASSERT_TRUE(DirLoader::SaveObjects("props/loop.vesk", plain));
  WorldInstance* self = Make<WorldInstance>("self.inst", plain);
  self->SetProxyFile(FilePath("props/loop.vesk"), false);
  // Overwrites it with the version that holds the instance, which closes the loop.
  ASSERT_TRUE(DirLoader::SaveObjects("props/loop.vesk", plain));
  delete plain;

  // Placed after the files are written, so the count belongs to the load below.
  NoticeCatcher notices;
  WorldInstance* outer = Make<WorldInstance>("outer.inst", mWorld);
  // Loading loop.vesk makes self.inst, which asks for loop.vesk again while the first load is
  // under way. That inner request is the one refused.
  outer->SetProxyFile(FilePath("props/loop.vesk"), false);
  ASSERT_NE(outer->InstanceDir(), nullptr) << "the outer load finishes";
  EXPECT_GE(notices.Count(), 1);
  delete outer;
}

}  // namespace

// The world map: a globe of radius 100 at the origin with three towns, seen from y = -900. The
// first sync after entering turns the globe at once so the town's marker faces the camera and poses
// the zoom without its scripts, and a sync that changes nothing does nothing; later syncs ease the
// globe at 3 × the frame's seconds; towns behind the globe are culled; the stored form keeps the
// settings and the town.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bandobjects/WorldMapDir.h"
#include "math/Rot.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

namespace {

// A group over frames 0 to 40 that keeps where it was posed.
class PosedGroup : public RndGroup {
 public:
  float EndFrame() override { return 40; }
  void SetFrame(float frame, float blend) override {
    RndGroup::SetFrame(frame, blend);
    mPosed.push_back(frame);
  }
  std::vector<float> mPosed;
};

// Remembers what the map asked of the depth of field.
class RecordingDOF : public DOFProc {
 public:
  void Set(RndCam* cam, float focal, float blur, float maxBlur, float minBlur) override {
    mSet = {focal, blur, maxBlur, minBlur};
  }
  void UnSet() override { mSet.clear(); }
  std::vector<float> mSet;
};

class WorldMapDirTest : public testing::Test {
 protected:
  WorldMapDirTest()
      : mConfig(
            "(objects (WorldMapDir (types (map"
            "   (zoom_in_impl {set $zoom_ins {+ $zoom_ins 1}})"
            "   (zoom_out_impl {set $zoom_outs {+ $zoom_outs 1}}))))"
            " (Group (types)) (Mesh (types)) (Trans (types)) (Cam (types)))") {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    WorldMapDir::Init();
    mOldDOF = TheDOFProc;
    TheDOFProc = &mDOF;
    *DataVariable("zoom_ins") = DataNode(0);
    *DataVariable("zoom_outs") = DataNode(0);
    DataArray* towns = WorldMapDir::GetTownList();
    towns->Resize(3);
    const char* names[] = {"dustbowl", "harbour", "farside"};
    for (int i = 0; i < 3; i++) towns->Node(i) = DataNode(Symbol(names[i]));
    mMap = std::make_unique<WorldMapDir>();
    mMap->SetName("world_map", mMap.get());
    mMap->SetType(Symbol("map"));
    mCam = Add<RndCam>("map.cam");
    Transform eye;
    eye.Reset();
    eye.v.Set(0, -900, 0);
    mCam->SetLocalXfm(eye);
    mMap->SetCam(mCam);
    mGlobe = Add<RndTransformable>("world_all.trans");
    RndMesh* ocean = Add<RndMesh>("new_world_ocean.mesh");
    ocean->SetSphere(Sphere(Vector3(0, 0, 0), 100));
    // On the globe: one on the front, one on the side, one at the back.
    Marker("dustbowl", Vector3(0, -100, 0), Vector3(1, 0, 0));
    Marker("harbour", Vector3(100, 0, 0), Vector3(0, 1, 0));
    Marker("farside", Vector3(0, 100, 0), Vector3(1, 0, 0));
    mZoom = Add<PosedGroup>("zoom.grp");
  }
  ~WorldMapDirTest() override {
    mMap.reset();
    WorldMapDir::GetTownList()->Resize(0);
    TheDOFProc = mOldDOF;
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
  }
  template <class T>
  T* Add(const char* name) {
    T* t = new T;
    t->SetName(name, mMap.get());
    return t;
  }
  // The town's marker on the globe (its first axis along the surface), its group where the marker
  // is, its highlight.
  void Marker(const char* town, const Vector3& pos, const Vector3& along) {
    auto* marker = Add<RndMesh>(("marker_" + std::string(town) + ".mesh").c_str());
    Transform xfm;
    xfm.Reset();
    xfm.v = pos;
    xfm.m.x = along;
    xfm.m.z.Set(0, 0, 1);
    xfm.m.y = Cross(xfm.m.z, along);
    marker->SetLocalXfm(xfm);
    marker->SetTransParent(mGlobe, false);
    auto* group = Add<RndGroup>((std::string(town) + ".grp").c_str());
    group->SetSphere(Sphere(pos, 5));
    group->SetTransParent(mGlobe, false);
    Add<PosedGroup>((std::string(town) + "_anims.grp").c_str());
  }
  // The marker's direction from the globe's centre once the globe has turned.
  Vector3 MarkerDirection(const char* town) {
    auto* marker = mMap->Find<RndTransformable>(("marker_" + std::string(town) + ".mesh").c_str(), false);
    Vector3 d;
    Normalize(marker->WorldXfm().v, d);
    return d;
  }
  void Frame(float seconds) {
    TheTaskMgr.SetDeltaTime(kTaskSeconds, seconds);
    mMap->Poll();
  }
  static int Var(const char* name) { return DataVariable(name)->Int(); }

  ScopedConfig mConfig;
  RecordingDOF mDOF;
  DOFProc* mOldDOF;
  std::unique_ptr<WorldMapDir> mMap;
  RndCam* mCam;
  RndTransformable* mGlobe;
  PosedGroup* mZoom;
};

TEST_F(WorldMapDirTest, TheFirstSyncSnapsTheTownToTheFrontAndPosesTheZoomWithoutItsScripts) {
  mMap->SetProperty(Symbol("focal_distance"), DataNode(40.0f));
  mMap->Enter();
  EXPECT_EQ(mDOF.mSet, (std::vector<float>{40, 2, 1, 0}));
  EXPECT_EQ(mMap->TownDrawables().size(), 3);
  mMap->Handle(Message("sync", Symbol("harbour"), Symbol(), 1), true);
  // Toward the camera, at once.
  Vector3 d = MarkerDirection("harbour");
  EXPECT_NEAR(d.x, 0, 1e-4);
  EXPECT_NEAR(d.y, -1, 1e-4);
  EXPECT_NEAR(d.z, 0, 1e-4);
  EXPECT_EQ(mZoom->mPosed, std::vector<float>{40});
  EXPECT_EQ(Var("zoom_ins") + Var("zoom_outs"), 0);
  EXPECT_EQ(mMap->TownGroup(), mMap->Find<RndGroup>("harbour_anims.grp", false));
  EXPECT_TRUE(mMap->TownGroup()->IsAnimating());
  EXPECT_TRUE(mMap->FirstSync());
  Frame(0.1f);
  EXPECT_FALSE(mMap->FirstSync());
  // The same again changes nothing; a zoom out now runs its script.
  mMap->Handle(Message("sync", Symbol("harbour"), Symbol(), 1), true);
  EXPECT_EQ(Var("zoom_ins") + Var("zoom_outs"), 0);
  mMap->Handle(Message("sync", Symbol("harbour"), Symbol(), 0), true);
  EXPECT_EQ(Var("zoom_outs"), 1);
  EXPECT_EQ(mZoom->mPosed.size(), 1u);
  mMap->Exit();
  EXPECT_TRUE(mDOF.mSet.empty());
  EXPECT_EQ(mMap->TownDrawables().size(), 0);
}

TEST_F(WorldMapDirTest, LaterSyncsEaseTheGlobeAtThreeTimesTheFramesSeconds) {
  mMap->Enter();
  mMap->Sync(Symbol("dustbowl"), Symbol(), false);
  Frame(0.1f);
  mMap->Sync(Symbol("harbour"), Symbol(), false);
  Cvn::Quat before;
  before.Set(mGlobe->LocalXfm().m);
  const Cvn::Quat target = mMap->TargetRotation();
  Frame(0.1f);
  Cvn::Quat expected, now;
  Interp(before, target, 0.3f, expected);
  now.Set(mGlobe->LocalXfm().m);
  EXPECT_NEAR(Dot(now, expected), 1, 1e-4);
  EXPECT_LT(Dot(now, target), 1 - 1e-3) << "not there yet";
  for (int i = 0; i < 60; i++) Frame(0.1f);
  Vector3 d = MarkerDirection("harbour");
  EXPECT_NEAR(d.y, -1, 1e-3);
}

TEST_F(WorldMapDirTest, TownsBehindTheGlobeAreCulledUnlessCullingIsOff) {
  mMap->Enter();
  mMap->Sync(Symbol("dustbowl"), Symbol(), false);
  mMap->DrawShowing();
  auto showing = [&](const char* town) { return mMap->Find<RndGroup>(town, false)->Showing(); };
  EXPECT_TRUE(showing("dustbowl.grp"));
  EXPECT_TRUE(showing("harbour.grp"));
  EXPECT_FALSE(showing("farside.grp"));
  mMap->SetProperty(Symbol("do_culling"), DataNode(0));
  EXPECT_TRUE(showing("farside.grp"));
  mMap->DrawShowing();
  EXPECT_TRUE(showing("farside.grp"));
}

TEST_F(WorldMapDirTest, TheStoredFormKeepsTheSettingsAndTheTown) {
  mMap->SetProperty(Symbol("focus_scale"), DataNode(2.5f));
  mMap->SetProperty(Symbol("blur_depth"), DataNode(7.0f));
  mMap->SetProperty(Symbol("max_blur"), DataNode(0.75f));
  mMap->SetProperty(Symbol("do_culling"), DataNode(0));
  mMap->Sync(Symbol("farside"), Symbol(), false);
  MemStream saved(false);
  mMap->Save(saved);
  auto loaded = std::make_unique<WorldMapDir>();
  loaded->SetName("loaded", loaded.get());
  saved.Seek(0, BinStream::kSeekBegin);
  loaded->Load(saved);
  EXPECT_FALSE(saved.Fail());
  EXPECT_TRUE(saved.Eof());
  EXPECT_FLOAT_EQ(loaded->Property(Symbol("focus_scale"), true)->Float(), 2.5f);
  EXPECT_FLOAT_EQ(loaded->Property(Symbol("blur_depth"), true)->Float(), 7.0f);
  EXPECT_FLOAT_EQ(loaded->Property(Symbol("max_blur"), true)->Float(), 0.75f);
  EXPECT_FLOAT_EQ(loaded->Property(Symbol("focal_distance"), true)->Float(), 10.0f);
  EXPECT_FALSE(loaded->DoCulling());
  EXPECT_EQ(loaded->Town(), Symbol("farside"));
}

}  // namespace

// A track drawn on the software rasteriser as a player sees it: the surface, gems in five lanes
// through both drawing strategies (each lane's widget tinting the one white gem material in its
// lane's colour), and a sustain stretched over its duration, against a golden picture.
#include <gtest/gtest.h>

#include "math/Vec.h"
#include "render/Group.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/Task.h"
#include "track/Track.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"
#include "util/MakeString.h"

namespace {

class TrackPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TrackInit();
  }
  void TearDown() override {
    delete mTrack;
    mTrack = nullptr;
    RndPixelTest::TearDown();
  }

  // A flat rectangle on the track plane, w across and l along, from its near edge, z above it.
  WiiMesh* Quad(const char* name, float w, float l, const Cvn::Color& color, float z = 0) {
    auto* m = new WiiMesh;
    m->SetName(name, mTrack);
    m->Verts().resize(4, true);
    const float corners[4][2] = {{-0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {-0.5f, 1}};
    for (int i = 0; i < 4; i++) {
      m->Verts()[i].pos.Set(w * corners[i][0], l * corners[i][1], z);
      m->Verts()[i].norm.Set(0, 0, 1);
      m->Verts()[i].uv.Set(0, 0);
    }
    m->Faces().resize(2);
    m->Faces()[0].Set(0, 1, 2);
    m->Faces()[1].Set(0, 2, 3);
    auto* mat = new WiiMat;
    mat->SetName(MakeString("%s.mat", name), mTrack);
    mat->SetProperty(Symbol("use_environ"), DataNode(0));
    mat->SetProperty(Symbol("cull"), DataNode(0));
    mat->SetColor(color);
    m->SetMat(mat);
    m->Sync(RndMesh::kSyncAll);
    return m;
  }

  TrackDir* mTrack = nullptr;
};

TEST_F(TrackPixels, GemsInFiveTintedLanesAndASustainScrollTowardThePlayer) {
  mTrack = new TrackDir;
  mTrack->SetName("track", mTrack);
  mTrack->SetScrollSpeed(2);  // two seconds show: 5 units a second
  for (int i = 0; i < 5; i++) mTrack->SetSlotPosition(i, SlotPosition{float(i) - 2, 0.01f});
  // Seen from behind the now line and above it, down the track.
  auto* cam = new WiiCam;
  cam->SetName("track.cam", mTrack);
  Vector3 eye(0, -4, 3.2f), at(0, 5, 0), forward, side, up;
  Normalize(at - eye, forward);
  Normalize(Cross(forward, Vector3(0, 0, 1)), side);
  up = Cross(side, forward);
  cam->SetLocalXfm(Transform{Cvn::Matrix3(side, forward, up), eye});
  cam->SetFrustum(0.5f, 100, 0.9f);
  mTrack->SetCam(cam);

  auto* draw = new RndGroup;
  draw->SetName("draw.grp", mTrack);
  mTrack->SetDrawGroup(draw);
  draw->AddObject(Quad("surface", 5.2f, 14, Cvn::Color(0.16f, 0.15f, 0.2f)));
  WiiMesh* gem = Quad("gem", 0.8f, 0.3f, Cvn::Color(1, 1, 1));
  // The tail lies just under the gems.
  WiiMesh* tail = Quad("tail", 0.2f, 1, Cvn::Color(0.9f, 0.9f, 0.9f), -0.005f);
  // A sustain in the middle lane, drawn under its gem: one unit long at scale 1, stretched over
  // 0.4 s (2 units) up to the lane's next gem.
  auto* sustain = new TrackWidget;
  sustain->SetName("sustain", mTrack);
  sustain->Meshes().push_back(tail);
  draw->AddObject(sustain);
  sustain->Enter();
  Transform xfm;
  mTrack->MakeWidgetXfm(2, 0.95f, xfm);
  sustain->AddInstance(xfm, 0.4f);
  EXPECT_FLOAT_EQ(sustain->Instances().front().xfm.m.y.y, 2.0f);
  const Cvn::Color colors[5] = {{0.1f, 0.8f, 0.2f}, {0.9f, 0.1f, 0.1f}, {0.95f, 0.85f, 0.1f},
                                {0.15f, 0.35f, 0.95f}, {0.95f, 0.5f, 0.1f}};
  for (int lane = 0; lane < 5; lane++) {
    auto* w = new TrackWidgetColored;
    w->SetName(MakeString("gem_lane%d", lane), mTrack);
    w->Meshes().push_back(gem);
    w->TintMats().push_back(gem->Mat());
    w->SetColor(colors[lane]);
    w->SetMultiMesh(lane % 2 == 1);
    draw->AddObject(w);
    w->Enter();
    for (int k = 0; k < 4; k++) {
      mTrack->MakeWidgetXfm(lane, 0.3f + 0.45f * float(k) + 0.1f * float(lane), xfm);
      w->AddInstance(xfm, 0);
    }
  }

  // Half a second on: the gems behind the cut-off are gone.
  TheTaskMgr.SetSecondsAndBeat(0.5f, 1, false);
  for (int lane = 0; lane < 5; lane++) mTrack->Find<TrackWidget>(MakeString("gem_lane%d", lane), false)->Poll();
  EXPECT_EQ(mTrack->Find<TrackWidget>("gem_lane0", false)->Instances().size(), 4) << "the near end is behind now";
  // The camera follows the now line along the track.
  Transform eyeNow = cam->LocalXfm();
  eyeNow.v.y += mTrack->SecondsToY(0.5f);
  cam->SetLocalXfm(eyeNow);
  TheWiiRnd.BeginDrawing();
  mTrack->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  EXPECT_EQ(gem->Mat()->GetColor(), Cvn::Color(1, 1, 1)) << "every tint was put back";
  EXPECT_TRUE(MatchesGolden("track_lanes", frame));
}

}  // namespace

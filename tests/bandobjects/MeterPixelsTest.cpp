// The crowd meter and the score display drawn on the software rasteriser as a player sees them:
// five meters, one at each excitement level, their gauges in the level's colour and the four
// icons at their players' values (the top meter's leaders stacked at the peak); and three score
// rows of seven-segment digit materials, against golden pictures.
#include <gtest/gtest.h>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "MeterTestUtil.h"
#include "render/Bitmap.h"
#include "render/Group.h"
#include "render/TransAnim.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiTex.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "render/FacingQuad.h"
#include "util/MakeString.h"

namespace {

class MeterPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    BandInit();
    // Looking along +y from in front: screen x is world x, screen up world z.
    mCam = Own(new WiiCam);
    mCam->SetFrustum(1, 100, 0.5f);
    Transform at;
    at.Reset();
    at.v.Set(0, -36, 0);
    mCam->SetWorldXfm(at);
  }
  // The frame begun, seen through the test's camera.
  void Begin() {
    TheWiiRnd.BeginDrawing();
    mCam->Select();
  }
  void TearDown() override {
    for (auto it = mRoots.rbegin(); it != mRoots.rend(); ++it) delete *it;
    mRoots.clear();
    RndPixelTest::TearDown();
  }

  // A flat material of one colour, or white over a texture.
  static WiiMat* FlatMat(const char* name, ObjectDir* in, const Cvn::Color& color, RndTex* tex = nullptr) {
    auto* mat = new WiiMat;
    mat->SetName(name, in);
    mat->SetProperty(Symbol("use_environ"), DataNode(0));
    mat->SetProperty(Symbol("cull"), DataNode(0));
    mat->SetColor(color);
    if (tex) mat->SetDiffuseTex(tex);
    return mat;
  }
  // A w by h rectangle facing the camera, centred on its transform, under parent.
  static WiiMesh* Quad(const char* name, ObjectDir* in, RndTransformable* parent, float w, float h, RndMat* mat) {
    auto* m = new WiiMesh;
    m->SetName(name, in);
    MakeFacingQuad(m, 0, 0, w, h, mat);
    m->SetTransParent(parent, false);
    return m;
  }
  static void Place(RndTransformable* t, float x, float z) {
    Transform xfm;
    xfm.Reset();
    xfm.v.Set(x, 0, z);
    t->SetLocalXfm(xfm);
  }

  WiiCam* mCam = nullptr;
  std::vector<RndDir*> mRoots;
};

const char* const kPixelInstNames[] = {"guitar", "drum", "bass", "vocals"};

TEST_F(MeterPixels, TheCrowdMeterAtEachExcitementLevel) {
  const Cvn::Color levels[5] = {{0.85f, 0.1f, 0.1f}, {0.95f, 0.5f, 0.1f}, {0.95f, 0.85f, 0.15f},
                                {0.55f, 0.9f, 0.2f}, {0.1f, 0.85f, 0.3f}};
  const Cvn::Color iconColors[4] = {{0.95f, 0.95f, 0.95f}, {0.3f, 0.5f, 1}, {0.9f, 0.3f, 0.9f}, {0.3f, 0.95f, 0.95f}};
  // Guitar and bass climb the left side, drum and vocals the right.
  const float vals[5][4] = {{0.1f, 0.3f, 0.25f, 0.1f},
                            {0.45f, 0.2f, 0.3f, 0.4f},
                            {0.5f, 0.7f, 0.65f, 0.55f},
                            {0.8f, 0.7f, 0.95f, 0.85f},
                            {1.0f, 0.95f, 1.0f, 0.7f}};
  MeterTestPanel panel;
  std::vector<BandCrowdMeter*> meters;
  for (int level = 0; level < 5; level++) {
    auto* m = new BandCrowdMeter;
    m->SetName(MakeString("crowd%d", level), m);
    mRoots.push_back(m);
    Place(m, -8 + 4 * float(level), 0);
    Quad("gauge", m, m, 0.6f, 6, FlatMat("crowd_meter.mat", m, Cvn::Color(1, 1, 1)));
    for (int i = 0; i < 4; i++) {
      auto* icon = new CrowdMeterIcon;
      icon->SetName(kPixelInstNames[i], m);
      icon->SetTransParent(m, false);
      Quad("icon", icon, icon, 0.6f, 0.6f, FlatMat("icon.mat", icon, iconColors[i]));
      icon->RndDir::SyncObjects();
      // The slot path: up the gauge on the player's side for frames 0 to 1, then across the
      // peak row above it, a place a frame from 2.
      auto* path = new RndTransAnim;
      path->SetName(MakeString("%s.tnm", kPixelInstNames[i]), m);
      path->SetTrans(icon);
      const float side = i % 2 == 0 ? -0.75f : 0.75f;
      path->TransKeys().Add(Vector3(side, 0, -3), 0, false);
      path->TransKeys().Add(Vector3(side, 0, 3), 1, false);
      for (int k = 0; k < 4; k++) path->TransKeys().Add(Vector3(-1.2f + 0.8f * float(k), 0, 3.9f), float(2 + k), false);
      auto* slot = new RndGroup;
      slot->SetName(MakeString("%s.grp", kPixelInstNames[i]), m);
      slot->AddObject(path);
      m->SetProperty(Symbol(MakeString("%s_slot_anim", kPixelInstNames[i])), DataNode(slot));
    }
    m->SyncObjects();
    for (int l = 0; l < 5; l++) {
      m->InsertProperty(DataArrayPtr(Symbol("level_colors"), DataNode(l)).Ptr(), DataNode(PackColor(levels[l])));
    }
    for (int l = 0; l < 5; l++) m->RemoveProperty(DataArrayPtr(Symbol("level_colors"), DataNode(5)).Ptr());
    m->SetProperty(Symbol("peak_value"), DataNode(0.9f));
    m->SetTrackPanel(&panel);
    panel.mExcitement = level;
    m->SetCrowd(0.5f);
    m->SetTrackPanel(nullptr);
    for (int i = 0; i < 4; i++) m->SetVal(TrackInstrument(i), vals[level][i]);
    meters.push_back(m);
  }
  // Enough polls for the leaders to settle in their places at the peak.
  for (int poll = 0; poll < 40; poll++) {
    for (BandCrowdMeter* m : meters) m->Poll();
  }
  EXPECT_EQ(meters[4]->PeakMask(), 0b0111);
  // Guitar and bass reach 1.0 on the first poll; drum joins on the next, once the threshold is 0.9.
  EXPECT_EQ(meters[4]->SlotAnim(kInstBass)->GetFrame(), 3.0f);
  EXPECT_EQ(meters[4]->SlotAnim(kInstDrum)->GetFrame(), 4.0f);
  Begin();
  for (BandCrowdMeter* m : meters) m->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  EXPECT_TRUE(MatchesGolden("crowd_meter_levels", frame));
}

// A 16 by 24 seven-segment digit, lit segments white on clear.
WiiTex* SegmentDigit(int digit) {
  // Segments a (top), b, c (right, top to bottom), d (bottom), e, f (left, bottom to top), g.
  static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  struct Rect {
    int x0, y0, x1, y1;
  } rects[7] = {{3, 1, 13, 4}, {12, 3, 15, 12}, {12, 12, 15, 21}, {3, 20, 13, 23},
                {1, 12, 4, 21}, {1, 3, 4, 12}, {3, 10, 13, 14}};
  RndBitmap bm;
  bm.Create(16, 24, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 16; x++) {
      bool lit = false;
      for (int s = 0; s < 7; s++) {
        const Rect& r = rects[s];
        lit |= (kSegments[digit] >> s & 1) && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
      }
      bm.SetPixelColor(x, y, lit ? 255 : 30, lit ? 240 : 30, lit ? 200 : 40, 255);
    }
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}

TEST_F(MeterPixels, ScoresAsRowsOfDigitMeshes) {
  const int scores[3] = {1234, 907, 0};
  for (int row = 0; row < 3; row++) {
    auto* d = new BandScoreDisplay;
    d->SetName(MakeString("score%d", row), d);
    mRoots.push_back(d);
    Place(d, 0, 3 - 3 * float(row));
    for (int k = 0; k < 10; k++) {
      WiiTex* tex = SegmentDigit(k);
      tex->SetName(MakeString("%d.tex", k), d);
      d->SetProperty(DataArrayPtr(Symbol("digit_mats"), DataNode(k)).Ptr(),
                     DataNode(FlatMat(MakeString("%d.mat", k), d, Cvn::Color(1, 1, 1), tex)));
    }
    d->SetProperty(Symbol("blank_mat"), DataNode(FlatMat("blank.mat", d, Cvn::Color(0.12f, 0.12f, 0.16f))));
    for (int k = 0; k < 5; k++) {
      WiiMesh* m = Quad(MakeString("digit%d.mesh", k), d, d, 1.4f, 2.1f, nullptr);
      Place(m, -3.2f + 1.6f * float(k), 0);
      d->InsertProperty(DataArrayPtr(Symbol("display_meshs"), DataNode(k)).Ptr(), DataNode(m));
    }
    d->SetProperty(Symbol("score"), DataNode(scores[row]));
    d->SyncObjects();
  }
  Begin();
  for (RndDir* d : mRoots) d->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  EXPECT_TRUE(MatchesGolden("score_display", frame));
}

}  // namespace

// A small venue drawn on the software rasteriser through two of its camera shots, a wide shot
// from the audience and a close shot of the singer, against one golden picture holding both.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/Task.h"
#include "support/Messages.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/World.h"

namespace {

// Draws a small stage of coloured boxes through camera shots and compares the result with golden
// pictures. BuildVenue makes the world and must run first; BuildLights then adds spotlights to it
// and records two looks as light presets. Through forces a shot, enters and polls the world, draws
// one frame and returns it at half size. Both tests join two such frames side by side, so one
// golden picture covers the pair.
int Rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

Transform WorldPixelsAt(const Vector3& v) {
  Transform t;
  t.Reset();
  t.v = v;
  return t;
}

// A box from lo to hi, each face its own four vertices with the face's normal.
void WorldPixelsBox(RndMesh* m, const Vector3& lo, const Vector3& hi) {
  // Normals go in pairs, plus then minus for x, y and z, because the loop takes face / 2 as the
  // axis and gives even faces the hi side.
  const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  RndMesh::VertVector& v = m->Verts();
  v.resize(24, true);
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int face = 0; face < 6; face++) {
    // The two axes across the face.
    int a = (face / 2 + 1) % 3, b = (face / 2 + 2) % 3, k = face / 2;
    for (int c = 0; c < 4; c++) {
      float p[3];
      // Reads x, y and z as an array, so they must lie next to each other in Vector3. Face 3, for
      // example, has k = 1, a = 2 and b = 0: its y is lo.y, matching the normal (0, -1, 0).
      p[k] = (face % 2 == 0) ? (&hi.x)[k] : (&lo.x)[k];
      // In a and b the corners go round the edge as (lo, lo), (hi, lo), (hi, hi), (lo, hi), so the
      // triangles 0-1-2 and 0-2-3 fill the face without overlap.
      p[a] = (c == 1 || c == 2) ? (&hi.x)[a] : (&lo.x)[a];
      p[b] = (c >= 2) ? (&hi.x)[b] : (&lo.x)[b];
      RndMesh::Vert& vert = v[face * 4 + c];
      vert.pos.Set(p[0], p[1], p[2]);
      vert.norm = n[face];
      vert.uv.Set(0, 0);
    }
    RndMesh::Face f1, f2;
    uint16_t base = uint16_t(face * 4);
    f1.Set(base, uint16_t(base + 1), uint16_t(base + 2));
    f2.Set(base, uint16_t(base + 2), uint16_t(base + 3));
    f.push_back(f1);
    f.push_back(f2);
  }
}

class WorldPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the world classes are set up.
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TheTaskMgr.SetUISeconds(0, true);
    WorldInit();
  }
  void TearDown() override {
    // After a skip the pointers are still null and the deletes do nothing. The can is never named
    // in the world, so it needs a delete of its own, after the spotlights that use it have gone
    // with the world.
    delete mWorld;
    mWorld = nullptr;
    delete mCan;
    mCan = nullptr;
    RndPixelTest::TearDown();
  }

  RndMesh* Box(const char* name, const Vector3& lo, const Vector3& hi, int color) {
    auto* m = new WiiMesh;
    m->SetName(name, mWorld);
    WorldPixelsBox(m, lo, hi);
    auto* mat = new WiiMat;
    mat->SetName(MakeString("%s.mat", name), mWorld);
    mat->SetProperty(Symbol("use_environ"), DataNode(1));
    // Opposite faces share one corner order and so wind opposite ways seen from outside; culling
    // is off so that neither is dropped.
    mat->SetProperty(Symbol("cull"), DataNode(0));
    mat->SetProperty(Symbol("color"), DataNode(color));
    m->SetMat(mat);
    m->Sync(RndMesh::kSyncAll);
    return m;
  }

  // A stage seen from the audience: floor, back wall, a drum riser, and the band in their colours.
  void BuildVenue() {
    mWorld = new WorldDir;
    mWorld->SetName("venue", mWorld);
    auto* cam = new WiiCam;
    cam->SetName("cam", mWorld);
    mWorld->SetCam(cam);
    auto* env = new WiiEnviron;
    env->SetName("venue.env", mWorld);
    env->SetAmbientColor(Cvn::Color(0.2f, 0.18f, 0.26f, 1));
    auto* key = new WiiLight;
    key->SetName("key.lit", mWorld);
    key->SetLightType(RndLight::kDirectional);
    key->SetColor(Cvn::Color(1, 0.92f, 0.8f, 1));
    // Shining from the audience's upper left, down onto the stage.
    Vector3 dir(0.35f, 0.75f, -0.55f), side, up;
    Normalize(dir, dir);
    // side is normalised because dir is not at right angles to z; up needs no such step, being the
    // cross product of two perpendicular unit vectors.
    Normalize(Cross(dir, Vector3(0, 0, 1)), side);
    up = Cross(side, dir);
    key->SetLocalXfm(Transform{Cvn::Matrix3(side, dir, up), Vector3(0, 0, 0)});
    env->AddLight(key);
    mWorld->SetEnv(env);

    // In the venue x runs across the stage, y away from the audience and z up. Rgb puts red in the
    // lowest byte: this floor colour is 88 + 80 * 256 + 74 * 65536 = 4870232.
    Box("floor", Vector3(-12, -12, -0.2f), Vector3(12, 6, 0), Rgb(88, 80, 74));
    Box("wall", Vector3(-12, 6, 0), Vector3(12, 6.4f, 9), Rgb(90, 24, 36));
    Box("riser", Vector3(-1.6f, 3, 0), Vector3(1.6f, 5, 0.5f), Rgb(36, 36, 90));
    Box("guitarist", Vector3(-3.3f, 1.2f, 0), Vector3(-2.7f, 1.8f, 1.8f), Rgb(240, 144, 24));
    Box("singer", Vector3(-0.3f, -0.3f, 0), Vector3(0.3f, 0.3f, 1.8f), Rgb(248, 210, 64));
    Box("mic", Vector3(-0.05f, -0.75f, 0), Vector3(0.05f, -0.65f, 1.5f), Rgb(200, 200, 200));
    Box("bassist", Vector3(2.7f, 1.2f, 0), Vector3(3.3f, 1.8f, 1.8f), Rgb(48, 208, 96));
    // Drummer and kit start at z 0.5, the top of the riser, so all three heights have to change
    // together.
    Box("drummer", Vector3(-0.3f, 3.7f, 0.5f), Vector3(0.3f, 4.3f, 2.1f), Rgb(192, 64, 176));
    Box("kit", Vector3(-0.9f, 3.0f, 0.5f), Vector3(0.9f, 3.5f, 1.2f), Rgb(32, 176, 224));

    auto* centre = new RndTransformable;
    centre->SetName("stage_centre", mWorld);
    centre->SetLocalXfm(WorldPixelsAt(Vector3(0, 2, 1.2f)));
    auto* head = new RndTransformable;
    head->SetName("singer_head", mWorld);
    head->SetLocalXfm(WorldPixelsAt(Vector3(0, 0, 1.6f)));

    mWide = Shot("wide.shot", "wide", Vector3(0, -10, 3.5f), centre, 48);
    mClose = Shot("close.shot", "close", Vector3(1.6f, -3.2f, 1.9f), head, 28);
    // Shot stores a copy of its one keyframe, so index 0 exists and the change has to be made on
    // the stored one.
    mClose->Keyframes()[0].mScreenOffset.Set(-0.3f, 0);
    mWorld->SyncObjects();
    mWorld->Enter();
  }

  CamShot* Shot(const char* name, const char* category, const Vector3& at, RndTransformable* target, float fov) {
    auto* shot = new CamShot;
    shot->SetName(name, mWorld);
    shot->SetCategory(Symbol(category));
    CamShotFrame key(shot);
    key.mWorldOffset.m.Identity();
    key.mWorldOffset.v = at;
    key.mDuration = 60;
    // Turns degrees into radians, so 48 becomes about 0.838 and 28 about 0.489.
    key.mFieldOfView = fov * 0.01745329f;
    key.mTargets.push_back(ShotTarget(shot));
    key.mTargets.back().SetEntity(target);
    shot->Keyframes().push_back(key);
    shot->CacheFrames();
    shot->SetProperty(Symbol("far_plane"), DataNode(200.0f));
    return shot;
  }

  // Three spotlights on a truss over the stage, each aimed at a player, with cans and lenses, and
  // two looks captured as presets: a warm one and a cool one.
  void BuildLights() {
    mCan = new WiiMesh;
    WorldPixelsBox(mCan, Vector3(-0.25f, -0.5f, -0.25f), Vector3(0.25f, 0.3f, 0.25f));
    auto* canMat = new WiiMat;
    canMat->SetName("can.mat", mWorld);
    canMat->SetProperty(Symbol("use_environ"), DataNode(1));
    canMat->SetProperty(Symbol("color"), DataNode(Rgb(40, 40, 44)));
    mCan->SetMat(canMat);
    mCan->Sync(RndMesh::kSyncAll);
    auto glow = [&](const char* name) {
      auto* m = new WiiMat;
      m->SetName(name, mWorld);
      m->SetProperty(Symbol("use_environ"), DataNode(1));
      m->SetProperty(Symbol("prelit"), DataNode(1));
      m->SetProperty(Symbol("cull"), DataNode(0));
      m->SetProperty(Symbol("blend"), DataNode(int(RndMat::kSrcAlphaAdd)));
      m->SetZMode(RndMat::kZModeTransparent);
      return m;
    };
    RndMat* beamMat = glow("beam.mat");
    RndMat* lensMat = glow("lens.mat");
    const char* targets[] = {"guitarist", "singer", "bassist"};
    const Vector3 aims[] = {{-3, 1.5f, 1.2f}, {0, 0, 1.2f}, {3, 1.5f, 1.2f}};
    for (int k = 0; k < 3; k++) {
      auto* aim = new RndTransformable;
      aim->SetName(MakeString("%s_aim", targets[k]), mWorld);
      aim->SetLocalXfm(WorldPixelsAt(aims[k]));
      auto* s = new Spotlight;
      s->SetName(MakeString("spot%d", k), mWorld);
      s->SetLocalXfm(WorldPixelsAt(Vector3(-4.5f + 4.5f * k, 2.0f, 5.6f)));
      s->SetProperty(Symbol("material"), DataNode(beamMat));
      s->SetProperty(Symbol("lens_material"), DataNode(lensMat));
      s->SetProperty(Symbol("lens_size"), DataNode(0.5f));
      s->SetProperty(Symbol("lens_offset"), DataNode(0.35f));
      s->SetProperty(Symbol("top_radius"), DataNode(0.25f));
      s->SetProperty(Symbol("bottom_radius"), DataNode(k == 1 ? 0.9f : 1.3f));
      // Long enough to reach the floor: the singer's beam falls 4.4 over the 4.83 units to its
      // aim, so from z 5.6 it meets z 0 after about 6.15.
      s->SetProperty(Symbol("length"), DataNode(6.5f));
      s->SetProperty(Symbol("is_cone"), DataNode(k == 1));
      s->SetLightCan(mCan);
      s->SetTarget(aim);
      mSpots.push_back(s);
    }
    struct Look {
      const char* name;
      Cvn::Color colors[3];
      float intensity;
    };
    const Look looks[] = {
        {"warm.lp", {{1, 0.55f, 0.1f}, {0.6f, 0.45f, 0.25f}, {0.9f, 0.2f, 0.4f}}, 0.7f},
        {"cool.lp", {{0.1f, 0.4f, 1}, {0.2f, 0.4f, 0.5f}, {0.3f, 0.2f, 1}}, 0.6f},
    };
    for (const Look& l : looks) {
      // The colours follow the order of mSpots and are set before set_preset is sent, because the
      // preset records the spotlights as they stand. The loop ends on the cool look, so a warm
      // picture depends on the preset being applied.
      for (int k = 0; k < 3; k++) mSpots[k]->SetColorIntensity(l.colors[k], l.intensity);
      auto* p = new LightPreset;
      p->SetName(l.name, mWorld);
      p->SetCategory(Symbol("show"));
      Send(p, {S("set_preset")});
      mPresets.push_back(p);
    }
    mWorld->SyncObjects();
  }

  // The frame through the shot, halved in each direction; shown runs once the world is entered.
  GXHostImage Through(CamShot* shot, const std::function<void()>& shown = {}) {
    mWorld->GetCameraManager().ForceCameraShot(shot);
    // Entered, the world polls whatever this frame's work mask, and the next frame does it all.
    mWorld->Enter();
    // Runs after Enter so that entering cannot undo what it sets, and before Poll so that this
    // frame already shows it.
    if (shown) shown();
    mWorld->Poll();
    TheWiiRnd.BeginDrawing();
    mWorld->DrawShowing();
    GXHostImage full = Efb();
    TheWiiRnd.EndDrawing();
    return HalfSize(full);
  }

  // Side by side, a white bar between them.
  static GXHostImage Beside(const GXHostImage& a, const GXHostImage& b) { return Tiled({a, b}, 2); }

  WorldDir* mWorld = nullptr;
  RndMesh* mCan = nullptr;
  // Plain pointers to objects named in mWorld, which go with it; they must not be used once
  // TearDown has deleted the world.
  std::vector<Spotlight*> mSpots;
  std::vector<LightPreset*> mPresets;
  CamShot* mWide = nullptr;
  CamShot* mClose = nullptr;
};

TEST_F(WorldPixels, AVenueThroughAWideShotAndACloseShot) {
  BuildVenue();
  GXHostImage wide = Through(mWide);
  EXPECT_EQ(mWorld->GetCameraManager().CurrentShot(), mWide);
  GXHostImage close = Through(mClose);
  EXPECT_EQ(mWorld->GetCameraManager().CurrentShot(), mClose);
  GXHostImage both = Beside(wide, close);
  EXPECT_TRUE(MatchesGolden("world_two_shots", both));
}

// The venue lit by its spotlights, under a warm preset and then a cool one.
TEST_F(WorldPixels, TheVenueUnderTwoLightPresetsWithBeams) {
  BuildVenue();
  BuildLights();
  LightPresetManager& lights = mWorld->GetLightPresetManager();
  GXHostImage warm = Through(mWide, [&] { lights.ForcePreset(mPresets[0], 0.0f); });
  EXPECT_EQ(lights.NextPreset(), mPresets[0]);
  GXHostImage cool = Through(mWide, [&] { lights.ForcePreset(mPresets[1], 0.0f); });
  // The guitarist's spot has blue 0.1 in the warm look and 1 in the cool one, so this tells which
  // preset took hold. The intensity of 0.6 is expected to stay out of Color().
  EXPECT_NEAR(mSpots[0]->Color().b, 1, 1e-2);
  EXPECT_TRUE(MatchesGolden("world_light_presets", Beside(warm, cool)));
}

}  // namespace

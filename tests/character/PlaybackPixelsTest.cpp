// A skinned test character drawn on the software rasteriser in the middle of a cross-fade: an arm
// bent half way from one clip's pose to the other's, against its golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/Char.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/Character.h"
#include "render/Trans.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/Task.h"

namespace {
// An upright limb from z = -1.5 to 1.5, 0.5 wide, facing -y; the upper bone's weight rises from
// z = -0.3 to 0.3, about which the limb bends.
void PlaybackPixelsLimb(RndMesh* m, int segments = 24) {
  RndMesh::VertVector& v = m->Verts();
  // Two vertices a row and one row more than there are segments: 24 segments give 25 rows and 50
  // vertices.
  v.resize(2 * (segments + 1), true);
  for (int i = 0; i <= segments; i++) {
    // With 24 segments the rows are 0.125 apart, so row 0 is at -1.5, row 12 at 0 and row 24 at
    // 1.5.
    const float z = -1.5f + 3 * float(i) / float(segments);
    // The weight is 0 up to z = -0.3, 0.5 at z = 0 and 1 from z = 0.3; the clamp keeps the rows
    // outside that band rigid.
    const float w1 = std::clamp((z + 0.3f) / 0.6f, 0.0f, 1.0f);
    for (int k = 0; k < 2; k++) {
      RndMesh::Vert& vert = v[2 * i + k];
      vert.pos.Set(k ? 0.25f : -0.25f, 0, z);
      vert.norm.Set(0, -1, 0);
      vert.uv.Set(float(k), float(i) / float(segments));
      // The colour carries the skin weights, red for bone 0 and green for bone 1. They add up to 1
      // in every row, so no vertex shrinks towards the origin.
      vert.color = Cvn::Color(1 - w1, w1, 0, 0);
    }
  }
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int i = 0; i < segments; i++) {
    // a and b are the left and right of this row, c and d those of the row above: 0, 1, 2 and 3
    // for the first segment.
    const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
    RndMesh::Face f1, f2;
    // Both triangles share the edge from b to c and wind the same way, clockwise as seen from -y.
    f1.Set(a, c, b);
    f2.Set(b, c, d);
    f.push_back(f1);
    f.push_back(f2);
  }
}

class PlaybackPixels : public RndPixelTest {
 protected:
  PlaybackPixels()
      : mCharConfig("(rnd (gpu_queue 4096) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
                    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types))"
                    " (Trans (types)) (Mesh (types)) (CharDriver (types)) (CharServoBone (types)) (CharClipSet (types))"
                    " (CharWeightable (types)) (CharClipSamples (types)))") {}
  void SetUp() override {
    RndPixelTest::SetUp();
    // The base may skip the test during its own set-up, and a skip doesn't leave this function, so
    // it has to be asked for.
    if (IsSkipped()) return;
    RndTransformable::Init();
    CharClipSamples::Init();
    CharInit();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  void TearDown() override {
    RndPixelTest::TearDown();
    TheTaskMgr.Terminate();
  }

  // A clip holding the upper bone at a bend about the screen's depth axis.
  CharClipSamples* Pose(const char* name, ObjectDir* set, float bend) {
    // Both channels are held, so the pose is the same at whatever beat the clip is sampled. The
    // arm's angle in a fade then depends on the weights alone.
    CharClipBuilder b(2);
    b.Hold(Symbol("bone_arm.roty"), bend);
    b.Hold(Symbol("bone_pelvis.pos"), Vector3(0, 0, 0));
    auto* c = new CharClipSamples;
    c->SetName(name, set);
    c->SetEnd(8);
    b.Build(*c, CharBones::kCompressionRotations);
    // A fade into this clip takes two beats, which is four calls of the test's frame step.
    c->SetBlendWidth(2);
    return c;
  }

  ScopedConfig mCharConfig;
};

TEST_F(PlaybackPixels, ASkinnedCharacterHalfWayThroughACrossFade) {
  auto* chr = Own(new Character);
  chr->SetName("char", chr);
  auto* pelvis = new RndTransformable;
  pelvis->SetName("bone_pelvis.trans", chr);
  pelvis->SetTransParent(chr, false);
  auto* arm = new RndTransformable;
  arm->SetName("bone_arm.trans", chr);
  arm->SetTransParent(pelvis, false);
  auto* limb = new WiiMesh;
  limb->SetName("limb.mesh", chr);
  PlaybackPixelsLimb(limb);
  limb->Bones().resize(2);
  // The indices must match the weights in the vertex colours: bone 0 is the lower half, bone 1 the
  // upper.
  limb->SetBone(0, pelvis, true);
  limb->SetBone(1, arm, true);
  limb->SetMat(Mat({{"use_environ", DataNode(1)}, {"color", DataNode(0x60C0F0)}, {"cull", DataNode(0)}}));
  limb->Sync(RndMesh::kSyncAll);

  auto* set = new CharClipSet;
  set->SetName("clips.set", chr);
  CharClip* straight = Pose("straight", set, 0);
  CharClip* bent = Pose("bent", set, 1.4f);
  auto* servo = new CharServoBone;
  servo->SetName("servo", chr);
  // These are the two channels that the clips from Pose hold.
  servo->AddBones(std::vector<CharBones::Bone>{Symbol("bone_pelvis.pos"), Symbol("bone_arm.roty")});
  auto* driver = new CharDriver;
  driver->SetName("main.drv", chr);
  driver->SetClips(set);
  driver->SetBones(servo);
  driver->Play(straight, 0, CharDriver::kNoBeat, 0);
  float beat = 0;
  // Each frame moves on half a beat. The driver goes first because it fills the servo's bones,
  // which the servo then puts on the transforms; the other way round the limb would lag a frame
  // behind.
  auto frame = [&] {
    beat += 0.5f;
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false);
    driver->Poll();
    servo->Poll();
  };
  // Gets the straight clip playing before the second request, so there is a pose to fade from.
  frame();
  CharClipDriver* fade = driver->Play(bent, 0, CharDriver::kNoBeat, 0);
  frame();
  frame();
  // The bent clip was requested at beat 0.5 and the clock now reads 1.5, so one of its two beats
  // of blending is done.
  ASSERT_FLOAT_EQ(fade->Weight(), 0.5f);
  // A turn about y tilts the z axis towards x, and atan2 reads the angle back: half of 1.4 is 0.7.
  const Cvn::Matrix3& m = arm->LocalXfm().m;
  EXPECT_NEAR(std::atan2(m.z.x, m.z.z), 0.7f, 1e-3f) << "half of each pose";

  auto* env = Own(new WiiEnviron);
  env->SetAmbientColor(Cvn::Color(0.2f, 0.2f, 0.25f, 1));
  auto* light = Own(new WiiLight);
  light->SetLightType(RndLight::kDirectional);
  light->SetColor(Cvn::Color(1, 0.95f, 0.85f, 1));
  light->SetWorldXfm(Transform{Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3(0, 0, 0)});
  env->AddLight(light);
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(1, 100, 0.2f);
  // A quarter of the 608 by 456 screen each way, which is the 152 by 114 block compared below.
  cam->SetScreenRect(Cvn::Rect(0, 0, 0.25f, 0.25f));
  Transform at;
  at.Reset();
  // Six units in front of the limb, on the side its normals face.
  at.v.Set(0, -6, 0);
  cam->SetWorldXfm(at);

  TheWiiRnd.BeginDrawing();
  // Fills the screen with black so that pixels the limb doesn't cover have a known value.
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0, 0, 0, 1), nullptr, nullptr, nullptr);
  cam->Select();
  env->Select(nullptr);
  limb->DrawShowing();
  // Read while the frame is still open, before EndDrawing.
  EXPECT_TRUE(MatchesGolden("char_crossfade", Efb(0, 0, 152, 114)));
  TheWiiRnd.EndDrawing();
}
}  // namespace

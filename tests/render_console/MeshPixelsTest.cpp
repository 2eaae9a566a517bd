// Console meshes drawn on the software rasteriser against their golden pictures: a lit sphere, a
// bar bent by two bones, fur shells and an environment-mapped pass, each in a quarter of the
// screen under its own camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/Env.h"
#include "render/Fur.h"
#include "render/Lit.h"
#include "math/Rand.h"
#include "render/Trans.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiMultiMesh.h"
#include "render_console/WiiTex.h"
#include "support/NoticeCatcher.h"

namespace {

constexpr float kMeshPixelsPi = 3.14159265f;

// A sphere of radius 1 about the origin: rings from the top, uv its longitude and latitude.
void MakeSphere(RndMesh* m, int around = 16, int rings = 10) {
  RndMesh::VertVector& v = m->Verts();
  v.resize((around + 1) * (rings + 1), true);
  for (int j = 0; j <= rings; j++) {
    float th = kMeshPixelsPi * float(j) / float(rings);
    for (int i = 0; i <= around; i++) {
      float ph = 2 * kMeshPixelsPi * float(i) / float(around);
      RndMesh::Vert& vert = v[j * (around + 1) + i];
      vert.pos.Set(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
      vert.norm = vert.pos;
      vert.uv.Set(float(i) / float(around), float(j) / float(rings));
    }
  }
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int j = 0; j < rings; j++) {
    for (int i = 0; i < around; i++) {
      uint16_t a = uint16_t(j * (around + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + around + 1), d = uint16_t(c + 1);
      RndMesh::Face f1, f2;
      f1.Set(a, c, b);
      f2.Set(b, c, d);
      f.push_back(f1);
      f.push_back(f2);
    }
  }
}

// A strip along x from -1.5 to 1.5, 0.5 high in z, facing -y; its second bone's weight rises from
// x = -0.5 to 0.5.
void MakeBar(RndMesh* m, int segments = 16) {
  RndMesh::VertVector& v = m->Verts();
  v.resize(2 * (segments + 1), true);
  for (int i = 0; i <= segments; i++) {
    float x = -1.5f + 3 * float(i) / float(segments);
    float w1 = std::clamp(x + 0.5f, 0.0f, 1.0f);
    for (int k = 0; k < 2; k++) {
      RndMesh::Vert& vert = v[2 * i + k];
      vert.pos.Set(x, 0, k ? 0.25f : -0.25f);
      vert.norm.Set(0, -1, 0);
      vert.uv.Set(float(i) / float(segments), float(k));
      vert.color = Cvn::Color(1 - w1, w1, 0, 0);
    }
  }
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int i = 0; i < segments; i++) {
    uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
    RndMesh::Face f1, f2;
    f1.Set(a, b, c);
    f2.Set(c, b, d);
    f.push_back(f1);
    f.push_back(f2);
  }
}

// 8 x 8 texels: a colour gradient, or white with alpha in a scattered pattern (hairs).
WiiTex* PatternTexture(bool hairs) {
  RndBitmap bm;
  bm.Create(8, 8, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      if (hairs) {
        int a = ((x * 5 + y * 3) % 8) * 18 + 120;
        bm.SetPixelColor(x, y, 230, 190, 120, uint8_t(a));
      } else {
        bm.SetPixelColor(x, y, uint8_t(32 * x), uint8_t(255 - 32 * y), uint8_t(100 + 16 * x), 255);
      }
    }
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}

class MeshPixels : public RndPixelTest {
 protected:
  // A camera 6 units in front of the origin (looking along +y) drawing into a quarter of the
  // screen's width and height: cells 0 to 3 left to right along the top, 4 to 7 below.
  void Cell(int cell) {
    auto* cam = Own(new WiiCam);
    cam->SetFrustum(1, 100, 0.18f);
    cam->SetScreenRect(Cvn::Rect(0.25f * float(cell % 4), 0.25f * float(cell / 4), 0.25f, 0.25f));
    Transform at;
    at.Reset();
    at.v.Set(0, -6, 0);
    cam->SetWorldXfm(at);
    cam->Select();
    if (mEnv) mEnv->Select(nullptr);
  }

  static GXHostImage CellImage(int cell) { return Efb(152 * (cell % 4), 114 * (cell / 4), 152, 114); }

  // An environment with a little ambient light and a white light from the upper left front.
  void LightUp() {
    mEnv = Own(new WiiEnviron);
    mEnv->SetAmbientColor(Cvn::Color(0.15f, 0.15f, 0.2f, 1));
    auto* light = Own(new WiiLight);
    light->SetLightType(RndLight::kDirectional);
    light->SetColor(Cvn::Color(1, 0.95f, 0.85f, 1));
    // A directional light shines along its y axis: here into the scene, down and to the right.
    Vector3 dir(0.5f, 0.7f, -0.5f);
    Normalize(dir, dir);
    Vector3 side(1, -dir.x / dir.y, 0);
    Normalize(side, side);
    Vector3 up(side.y * dir.z - side.z * dir.y, side.z * dir.x - side.x * dir.z, side.x * dir.y - side.y * dir.x);
    light->SetWorldXfm(Transform{Cvn::Matrix3(side, dir, up), Vector3(0, 0, 0)});
    mEnv->AddLight(light);
  }

  WiiEnviron* mEnv = nullptr;
};

TEST_F(MeshPixels, LitSkinnedFurredAndEnvironmentMappedMeshesLookAsTheyShould) {
  LightUp();
  TheWiiRnd.BeginDrawing();
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0, 0, 0, 1), nullptr, nullptr, nullptr);

  // A static lit sphere, tilted.
  Cell(0);
  auto* sphere = Own(new WiiMesh);
  MakeSphere(sphere);
  sphere->SetMat(Mat({{"use_environ", DataNode(1)}, {"color", DataNode(0xF0A060)}}));
  sphere->Sync(RndMesh::kSyncAll);
  ASSERT_TRUE(sphere->Verts().empty()) << "a static mesh keeps no processor copy";
  sphere->DrawShowing();
  EXPECT_TRUE(MatchesGolden("wii_mesh_lit", CellImage(0)));

  // A bar bent by its second bone, 50 degrees about the screen's depth axis at x = 0.
  Cell(1);
  auto* bar = Own(new WiiMesh);
  MakeBar(bar);
  auto* b0 = Own(new RndTransformable);
  auto* b1 = Own(new RndTransformable);
  bar->Bones().resize(2);
  bar->SetBone(0, b0, true);
  bar->SetBone(1, b1, true);
  bar->SetMat(Mat({{"use_environ", DataNode(1)}, {"color", DataNode(0x60C0F0)}, {"cull", DataNode(0)}}));
  bar->Sync(RndMesh::kSyncAll);
  float a = 50 * kMeshPixelsPi / 180;
  b1->SetLocalXfm(Transform{Cvn::Matrix3(Vector3(std::cos(a), 0, std::sin(a)), Vector3(0, 1, 0),
                                         Vector3(-std::sin(a), 0, std::cos(a))),
                            Vector3(0, 0, 0)});
  bar->DrawShowing();
  EXPECT_TRUE(MatchesGolden("wii_mesh_skinned", CellImage(1)));
  // A skinned mesh whose vertices the frame's GPU memory cannot hold is not drawn at all (its
  // bind pose would be a wrong picture), and the queue says so.
  {
    auto* big = Own(new WiiMesh);
    MakeBar(big, 400);
    big->Bones().resize(2);
    big->SetBone(0, b0, true);
    big->SetBone(1, b1, true);
    big->SetMat(bar->Mat());
    big->Sync(RndMesh::kSyncAll);
    const GXHostImage before = CellImage(1);
    NoticeCatcher notices;
    big->DrawShowing();
    EXPECT_TRUE(notices.Saw("are not drawn; raise gpu_queue"));
    EXPECT_EQ(CellImage(1).rgba, before.rgba) << "nothing of it drawn";
  }

  // Fur: nine shells of a sphere, thicker towards their tips.
  Cell(2);
  auto* fur = Own(new RndFur);
  fur->SetProperty(Symbol("layers"), DataNode(10));
  fur->SetProperty(Symbol("thickness"), DataNode(30.0f));
  auto* furry = Own(new WiiMesh);
  MakeSphere(furry);
  furry->SetMat(Mat({{"use_environ", DataNode(1)}, {"diffuse_tex", DataNode(Own(PatternTexture(true)))}, {"fur", DataNode(fur)}}));
  Transform small;
  small.Reset();
  small.m.x.x = small.m.y.y = small.m.z.z = 0.8f;
  furry->SetLocalXfm(small);
  furry->Sync(RndMesh::kSyncAll);
  furry->DrawShowing();
  EXPECT_TRUE(MatchesGolden("wii_mesh_fur", CellImage(2)));

  // A pass of reflection texture coordinates from the binormals the mesh sends.
  Cell(3);
  auto* shiny = Own(new WiiMesh);
  MakeSphere(shiny);
  shiny->SetMat(Mat({{"tex_gen", DataNode(int(RndMat::kTexGenEnviron))}, {"diffuse_tex", DataNode(Own(PatternTexture(false)))}}));
  shiny->Sync(RndMesh::kSyncAll);
  EXPECT_TRUE(shiny->EnvMapped());
  EXPECT_FALSE(shiny->Verts().empty()) << "reflections need the processor copy";
  shiny->DrawShowing();
  EXPECT_TRUE(MatchesGolden("wii_mesh_envmap", CellImage(3)));

  // 23 camera-facing instances of a textured quad, whatever their own rotations: two batches of
  // ten and three alone.
  Cell(4);
  auto* quad = Own(new WiiMesh);
  quad->Verts().resize(4, true);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) {
    quad->Verts()[i].pos.Set(0.22f * corners[i][0], 0, 0.22f * corners[i][1]);
    quad->Verts()[i].norm.Set(0, -1, 0);
    quad->Verts()[i].uv.Set(0.5f + 0.5f * corners[i][0], 0.5f - 0.5f * corners[i][1]);
  }
  quad->Faces().resize(2);
  quad->Faces()[0].Set(0, 1, 2);
  quad->Faces()[1].Set(0, 2, 3);
  quad->SetMat(Mat({{"use_environ", DataNode(0)}, {"cull", DataNode(0)}, {"diffuse_tex", DataNode(Own(PatternTexture(false)))}}));
  quad->SetTransConstraint(RndTransformable::kFastBillboardXYZ, nullptr, false);
  quad->Sync(RndMesh::kSyncAll);
  auto* crowd = Own(new WiiMultiMesh);
  crowd->SetMesh(quad);
  Rand r(23);
  for (int i = 0; i < 23; i++) {
    // One draw a statement: a call's arguments run in the compiler's order.
    const float lean = r.Float(-1, 1), turn = r.Float(-1, 1), depth = r.Float(-1, 1);
    Transform t = {Cvn::Matrix3(Vector3(0, 0, 1), Vector3(lean, 1, 0), Vector3(1, turn, 0)),
                   Vector3(-1.75f + 0.7f * float(i % 6), depth, 1.05f - 0.7f * float(i / 6))};
    crowd->mInstances.push_back(RndMultiMesh::Instance(t));
  }
  crowd->DrawShowing();
  EXPECT_TRUE(MatchesGolden("wii_multimesh_billboards", CellImage(4)));

  TheWiiRnd.EndDrawing();
}

}  // namespace

// A point light and its camera riding a moving transform, as a gem track's do, on the software
// rasteriser: a lit square ahead of them takes the light's range / (4 x distance) times the cosine
// of its angle, however far the transform has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/Trans.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMesh.h"

namespace {

class LitDistancePixels : public RndPixelTest {};

TEST_F(LitDistancePixels, APointLightAlongAMovingTransformFallsOffWithDistanceOnly) {
  auto* scroll = Own(new RndTransformable);
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(0.5f, 100, 0.5f);
  cam->SetTransParent(scroll, false);
  // One above the camera, which looks along +y.
  auto* light = Own(new WiiLight);
  light->SetLightType(RndLight::kPoint);
  light->SetRange(60);
  light->SetColor(Cvn::Color(1, 1, 1, 1));
  light->SetTransParent(scroll, false);
  Transform above;
  above.Reset();
  above.v.Set(0, 0, 1);
  light->SetLocalXfm(above);
  auto* env = Own(new WiiEnviron);
  env->AddLight(light);
  // A white square of side 2 facing the camera.
  auto* square = Own(new WiiMesh);
  square->Verts().resize(4, true);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) {
    square->Verts()[i].pos.Set(corners[i][0], 0, corners[i][1]);
    square->Verts()[i].norm.Set(0, -1, 0);
  }
  square->Faces().resize(2);
  square->Faces()[0].Set(0, 1, 2);
  square->Faces()[1].Set(0, 2, 3);
  square->SetMat(Mat({{"use_environ", DataNode(1)}, {"color", DataNode(0xFFFFFF)}}));
  square->Sync(RndMesh::kSyncAll);
  for (float travel : {0.0f, 100000.0f}) {
    for (float ahead : {10.0f, 20.0f, 40.0f}) {
      SCOPED_TRACE(testing::Message() << travel << " along, " << ahead << " ahead");
      Transform t;
      t.Reset();
      t.v.Set(0, travel, 0);
      scroll->SetLocalXfm(t);
      t.v.Set(0, travel + ahead, 0);
      square->SetLocalXfm(t);
      TheWiiRnd.BeginDrawing();
      TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0, 0, 0, 1), nullptr, nullptr, nullptr);
      cam->Select();
      env->Select(nullptr);
      square->DrawShowing();
      const GXHostImage img = Efb();
      TheWiiRnd.EndDrawing();
      const float d = std::hypot(ahead, 1.0f);
      const float want = 255 * std::min(1.0f, 60 / (4 * d) * (ahead / d));
      EXPECT_NEAR(At(img, 304, 228)[0], want, 2);
    }
  }
  RndEnviron::sCurrent = nullptr;
  RndCam::sCurrent = nullptr;
}

}  // namespace

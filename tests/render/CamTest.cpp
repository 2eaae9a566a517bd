/*
 * Checks a camera's lens limits, its mapping between world and screen, its aspect, its script
 * messages and its stored form. The tests set a camera up through its setters, messages or a
 * stream and read the result back through its accessors and projection matrices. Streams of old
 * revisions are written by hand, field by field, so the loader is checked apart from Save; the
 * current revision is checked by a round trip. Where a test runs several steps on one camera, each
 * step starts from what the last one left, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "RenderTestUtil.h"
#include "render/Cam.h"
#include "render/Utl.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {
Transform Placed() {
  // Turned a quarter about z (looking along -x) at (3, 4, 5).
  return Turned(3, 4, 5);
}
}  // namespace

TEST_F(SceneTest, FarIsHeldToAThousandTimesNear) {
  RndCam* cam = Make<RndCam>("cam");
  struct Step {
    float nearPlane, farPlane;
    float expectNear, expectFar;
  };
  // The order of the steps counts, as they share one camera. The third passes the far plane of
  // 1000 that the second left, so near alone has changed; 0.5 would allow a far plane of 500 at
  // most, and near is raised to 1000 / 1000 = 1.
  const Step steps[] = {
      {1, 5000, 1, 1000},    // a new far is lowered
      {2, 1000, 2, 1000},    // within the cap
      {0.5f, 1000, 1, 1000}, // only near changed: near is raised
  };
  for (const Step& s : steps) {
    cam->SetFrustum(s.nearPlane, s.farPlane, cam->YFov());
    EXPECT_FLOAT_EQ(cam->NearPlane(), s.expectNear);
    EXPECT_FLOAT_EQ(cam->FarPlane(), s.expectFar);
  }
}

TEST_F(SceneTest, WorldAndScreenPointsRoundTrip) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetLocalXfm(Placed());
  cam->SetFrustum(1, 500, 0.8f);
  struct Case {
    const char* name;
    Cvn::Rect rect;
    Vector3 camSpace;  // x right, y forward, z up
    // A negative x marks a case whose exact screen point is not given; the test then checks just
    // the side of the centre on which it lands.
    float x, y;        // screen, when known
  };
  // A point straight ahead falls on the centre of the screen rectangle. For the corner rectangle
  // that is 0.5 + 0.5 / 2 = 0.75 across and 0 + 0.5 / 2 = 0.25 down.
  const Case cases[] = {
      {"straight ahead", {0, 0, 1, 1}, {0, 10, 0}, 0.5f, 0.5f},
      {"straight ahead in a corner rectangle", {0.5f, 0, 0.5f, 0.5f}, {0, 10, 0}, 0.75f, 0.25f},
      {"right and up", {0, 0, 1, 1}, {2, 10, 1}, -1, -1},
      {"left and down, far", {0.1f, 0.2f, 0.6f, 0.7f}, {-30, 200, -12}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->SetScreenRect(c.rect);
    Vector3 world;
    // The point is given in camera space and carried into the world by the camera's own transform,
    // so the depth expected back is simply its y, whatever the camera's place and turn.
    Multiply(c.camSpace, cam->WorldXfm(), world);
    Vector2 screen;
    float depth = cam->WorldToScreen(world, screen);
    EXPECT_NEAR(depth, c.camSpace.y, 1e-3);
    if (c.x >= 0) {
      EXPECT_NEAR(screen.x, c.x, 1e-5);
      EXPECT_NEAR(screen.y, c.y, 1e-5);
    } else {
      // Right lands right of the centre, up above it (screen y grows downwards).
      float cx = c.rect.x + c.rect.w / 2, cy = c.rect.y + c.rect.h / 2;
      EXPECT_EQ(screen.x > cx, c.camSpace.x > 0);
      EXPECT_EQ(screen.y < cy, c.camSpace.z > 0);
    }
    // A screen point alone stands for a whole line of world points; the depth WorldToScreen
    // returned picks the one to go back to.
    Vector3 back;
    cam->ScreenToWorld(screen, depth, back);
    ExpectVec(back, world.x, world.y, world.z, 1e-3f);
  }
}

TEST_F(SceneTest, AnOrthographicCameraIgnoresDepth) {
  RndCam* cam = Make<RndCam>("cam");
  // A vertical angle of 0 makes the camera orthographic. The depth returned is then 0, and x = 0.5
  // lands at 0.75 both at distance 2 and at distance 50.
  cam->SetFrustum(1, 100, 0);
  for (float depth : {2.0f, 50.0f}) {
    Vector2 screen;
    EXPECT_FLOAT_EQ(cam->WorldToScreen(Vector3(0.5f, depth, 0), screen), 0);
    EXPECT_FLOAT_EQ(screen.x, 0.75f);
    EXPECT_FLOAT_EQ(screen.y, 0.5f);
  }
}

TEST_F(SceneTest, TheAspectFollowsTheScreenRectangleAndTheTargetTexture) {
  RndCam* cam = Make<RndCam>("cam");
  float plain = cam->LocalProjectXfm().m.x.x;
  // Halving the width doubles height over width, and the horizontal scale of the projection
  // doubles with it.
  cam->SetScreenRect(Cvn::Rect(0, 0, 0.5f, 1));  // twice as tall for its width
  EXPECT_NEAR(cam->LocalProjectXfm().m.x.x, plain * 2, 1e-4);
  // The full rectangle is put back so that the texture's shape is the one thing that differs from
  // the first measurement.
  cam->SetScreenRect(Cvn::Rect(0, 0, 1, 1));
  Cvn::Object* tex = Make<Cvn::Object>("tex");
  tex->SetProperty(Symbol("width"), DataNode(200));
  tex->SetProperty(Symbol("height"), DataNode(300));
  cam->SetTargetTex(tex);
  // The texture's 300 / 200 = 1.5 takes the place of the 0.75 that the plain camera used, hence
  // the division before the multiplication.
  EXPECT_NEAR(cam->LocalProjectXfm().m.x.x, plain / 0.75f * 1.5f, 1e-4);
  // The camera does not own its target texture, and deleting the texture must clear the reference
  // rather than leave it pointing at freed memory.
  delete tex;
  EXPECT_EQ(cam->TargetTex(), nullptr);
}

TEST_F(SceneTest, TheCurrentCameraGoesWithIt) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetLocalXfm(At(0, 0, 3));
  cam->Select();
  EXPECT_EQ(RndCam::sCurrent, cam);
  EXPECT_FALSE(cam->Dirty()) << "selecting brings the world transform up to date";
  // The view transform is the inverse of the camera's world transform, so a camera at z = 3 moves
  // the world by -3.
  ExpectVec(cam->ViewXfm().v, 0, 0, -3);
  // The current camera is a static pointer, so the destructor has to clear it for code that runs
  // after the camera is gone.
  delete cam;
  EXPECT_EQ(RndCam::sCurrent, nullptr);
}

TEST_F(SceneTest, CameraMessagesAndProperties) {
  RndCam* cam = Make<RndCam>("cam");
  DataArrayPtr nearPlane(S("near_plane"), 2.0f), fov(S("y_fov"), 90.0f);
  // The message takes name and value pairs, and a part not named keeps its value: far stays at
  // 1000. Scripts give the angle in degrees while YFov is in radians, so 90 comes back as
  // 1.5707964.
  Send(cam, {S("set_frustum"), DataNode(nearPlane), DataNode(fov)});
  EXPECT_FLOAT_EQ(cam->NearPlane(), 2);
  EXPECT_FLOAT_EQ(cam->FarPlane(), 1000);
  EXPECT_NEAR(cam->YFov(), 1.5707964f, 1e-5);
  EXPECT_NEAR(cam->Property(Symbol("y_fov"), true)->Float(), 90, 1e-3);
  Send(cam, {S("set_z_range"), 0.25f, 0.75f});
  EXPECT_EQ(cam->ZRange(), Vector2(0.25f, 0.75f));
  EXPECT_FLOAT_EQ(Send(cam, {S("far_plane")}).Float(), 1000);
  Send(cam, {S("set_screen_rect"), 0.0f, 0.0f, 0.5f, 0.5f});
  EXPECT_EQ(cam->ScreenRect(), Cvn::Rect(0, 0, 0.5f, 0.5f));
  // The property goes through the same cap as SetFrustum: with near at 2, far is lowered from 5000
  // to 2 * 1000.
  cam->SetProperty(Symbol("far_plane"), DataNode(5000.0f));
  EXPECT_FLOAT_EQ(cam->FarPlane(), 2000);
  // A property path reaches into the rectangle and writes w alone, here from 0.5 to 1. The
  // projection depends on it, so it has to be worked out again.
  DataArrayPtr width(S("screen_rect"), S("w"));
  float before = cam->LocalProjectXfm().m.x.x;
  cam->SetProperty(width.Ptr(), DataNode(1.0f));
  EXPECT_NE(cam->LocalProjectXfm().m.x.x, before) << "the rectangle's write reaches the projection";
  // The transform role's messages come next.
  Send(cam, {S("set_local_pos"), 1.0f, 2.0f, 3.0f});
  ExpectVec(cam->LocalXfm().v, 1, 2, 3);
}

TEST_F(SceneTest, CamerasOfEveryRevisionLoad) {
  Cvn::Object* tex = Make<Cvn::Object>("tex");
  const float fov = 1.2f;
  // Each condition below adds a field for just the revisions that stored it. The check that the
  // stream was read to its end catches a loader that skips one of them or reads one too many.
  for (uint32_t rev = 0; rev <= 12; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev;
    if (rev > 10) Cvn::Object().Save(s);
    {
      RndCam part;
      part.SetLocalXfm(At(1, 2, 3));
      // The qualified call passes by the camera's own Save and writes the transform part alone,
      // which is what the stream needs at this place.
      part.RndTransformable::Save(s);
    }
    if (rev < 10) s << uint32_t(3) << uint8_t(1) << 0.0f << 0.0f << 0.0f << 1.0f << 0.0f;
    if (rev == 8) s << uint32_t(7) << int32_t(0);
    s << 2.0f << 300.0f << fov;
    if (rev < 2) s << uint32_t(0);
    s << 0.0f << 0.0f << 0.5f << 0.5f;
    if (rev == 1 || rev == 2) s << uint32_t(0);
    if (rev > 3) s << 0.1f << 0.9f;
    if (rev > 4) s << "tex";
    if (rev == 6) s << uint32_t(0);

    RndCam* cam = Make<RndCam>("cam");
    s.Seek(0, BinStream::kSeekBegin);
    cam->Load(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
    ExpectVec(cam->LocalXfm().v, 1, 2, 3);
    EXPECT_FLOAT_EQ(cam->NearPlane(), 2);
    EXPECT_FLOAT_EQ(cam->FarPlane(), 300);
    EXPECT_NEAR(cam->YFov(), rev < 12 ? ConvertFov(fov, 0.75f) : fov, 1e-6) << "older files kept a 4:3 width";
    EXPECT_EQ(cam->ScreenRect(), Cvn::Rect(0, 0, 0.5f, 0.5f));
    // Revisions without a stored depth range must end up with the full range of 0 to 1.
    EXPECT_EQ(cam->ZRange(), rev > 3 ? Vector2(0.1f, 0.9f) : Vector2(0, 1));
    EXPECT_EQ(cam->TargetTex(), rev > 4 ? tex : nullptr);
    delete cam;
  }
}

TEST_F(SceneTest, ACameraSavesAtTheCurrentRevisionAndCopies) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetLocalXfm(Placed());
  cam->SetFrustum(3, 900, 0.5f);
  cam->SetZRange(Vector2(0.2f, 0.8f));
  cam->SetScreenRect(Cvn::Rect(0.1f, 0.1f, 0.8f, 0.8f));
  MemStream s;
  cam->Save(s);
  RndCam* loaded = Make<RndCam>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(loaded->LocalXfm(), cam->LocalXfm());
  EXPECT_FLOAT_EQ(loaded->YFov(), 0.5f);
  EXPECT_EQ(loaded->ScreenRect(), cam->ScreenRect());
  EXPECT_EQ(loaded->ZRange(), cam->ZRange());

  RndCam* copy = Make<RndCam>("copy");
  copy->Copy(cam, Cvn::Object::kCopyFull);
  EXPECT_FLOAT_EQ(copy->NearPlane(), 3);
  EXPECT_EQ(copy->WorldProjectXfm(), cam->WorldProjectXfm());
  RndCam* content = Make<RndCam>("content");
  // The source has near at 3; a new camera starts at 1, and that 1 is what must still be there
  // after this copy.
  content->Copy(cam, Cvn::Object::kCopyContentOnly);
  EXPECT_FLOAT_EQ(content->NearPlane(), 1) << "the restricted copy keeps its own lens";
}

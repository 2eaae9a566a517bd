/*
 * Checks what a drawable does with its bounding sphere, showing flag and draw order: culling,
 * plane and segment tests, script access, loading, saving and copying. The fixture selects one
 * camera through the static RndCam::sCurrent, and Draw culls against whatever that points to. The
 * stream tests write bytes, seek back to the start, load, and compare both the values and the
 * position where reading stopped.
 */
#include <gtest/gtest.h>

#include "RenderTestUtil.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {
// A camera at the origin looking along +y, near 1, far 100, and drawables placed around it.
class DrawTest : public SceneTest {
 protected:
  // Selecting the camera is what turns culling on; merely creating it would leave Draw with
  // nothing to test against.
  DrawTest() {
    mCam = Make<RndCam>("cam");
    mCam->SetFrustum(1, 100, 1.0f);
    mCam->Select();
  }
  // sCurrent is static and outlives the fixture, so a later test could otherwise find a camera
  // from this scene.
  ~DrawTest() override { RndCam::sCurrent = nullptr; }

  // The sphere is centred on the drawable's own origin, so its world position follows x, y, z. A
  // radius of 0 stands for no sphere.
  TestDrawable* At(const char* name, float x, float y, float z, float radius) {
    TestDrawable* d = Make<TestDrawable>(name);
    d->SetLocalPos(Vector3(x, y, z));
    d->SetSphere(Sphere(Vector3(), radius));
    return d;
  }

  RndCam* mCam;
};
}  // namespace

TEST_F(DrawTest, DrawingCullsTheWorldSphereAgainstTheCurrentCamera) {
  struct Case {
    const char* name;
    Vector3 pos;
    float radius;
    bool showing;
    bool drawn;
  };
  // The near plane lies at y = 1: centre -10 with radius 12 reaches y = 2 and is drawn, while
  // radius 1 ends at -9 and is culled.
  const Case cases[] = {
      {"ahead", {0, 10, 0}, 1, true, true},
      {"behind", {0, -10, 0}, 1, true, false},
      {"behind but reaching past the near plane", {0, -10, 0}, 12, true, true},
      {"beyond the far plane", {0, 200, 0}, 1, true, false},
      {"far off to the side", {100, 10, 0}, 1, true, false},
      {"no sphere: never culled", {0, -10, 0}, 0, true, true},
      {"hidden", {0, 10, 0}, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDrawable* d = At("d", c.pos.x, c.pos.y, c.pos.z, c.radius);
    d->SetShowing(c.showing);
    d->Draw();
    EXPECT_EQ(d->mDraws, c.drawn ? 1 : 0);
    // Hidden or culled counts as done without drawing.
    EXPECT_TRUE(d->DrawBudget(1.0f));
    // Draw and DrawBudget each add one for a drawable in view, so the count goes from 1 to 2;
    // otherwise it stays at 0.
    EXPECT_EQ(d->mDraws, c.drawn ? 2 : 0);
    delete d;
  }
  // Without a current camera nothing is culled.
  RndCam::sCurrent = nullptr;
  TestDrawable* d = At("d", 0, -10, 0, 1);
  d->Draw();
  EXPECT_EQ(d->mDraws, 1);
}

TEST_F(DrawTest, PlaneAndSegmentTests) {
  TestDrawable* d = At("d", 0, 0, 0, 1);
  struct Case {
    Plane plane;
    int side;
  };
  // The centre is at the origin, so its signed distance is the plane's last number. Distance 1
  // with radius 1 counts as in front, but -1 counts as across, so the two limits differ.
  const Case cases[] = {
      {{0, 0, 1, -5}, -1},  // wholly behind
      {{0, 0, 1, 5}, 1},    // wholly in front
      {{0, 0, 1, 1}, 1},    // in front at exactly its radius
      {{0, 0, 1, -1}, 0},   // behind at exactly its radius: across
      {{0, 0, 1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(d->CollidePlane(c.plane), c.side) << c.plane.d;

  EXPECT_TRUE(d->CollideSphere({{-5, 0, 0}, {5, 0, 0}}));
  EXPECT_FALSE(d->CollideSphere({{-5, 3, 0}, {5, 3, 0}}));
  std::list<RndDrawable::Collision> hits;
  d->CollideList({{-5, 0, 0}, {5, 0, 0}}, hits);
  EXPECT_TRUE(hits.empty()) << "the role itself hits nothing inside its sphere";
  d->SetShowing(false);
  EXPECT_FALSE(d->CollideSphere({{-5, 0, 0}, {5, 0, 0}}));
  // Hidden, or without a sphere, the drawable reports -1 even for a plane through its centre.
  EXPECT_EQ(d->CollidePlane({0, 0, 1, 0}), -1);
  d->SetSphere(Sphere());
  d->SetShowing(true);
  EXPECT_TRUE(d->CollideSphere({{-5, 3, 0}, {5, 3, 0}})) << "without a sphere anything may hit";
  EXPECT_EQ(d->CollidePlane({0, 0, 1, 0}), -1);
}

TEST_F(DrawTest, DrawableMessagesAndProperties) {
  TestDrawable* d = At("d", 0, 0, 0, 2);
  TestDrawable* other = At("other", 0, 0, 0, 7);
  Send(d, {S("set_showing"), 0});
  EXPECT_EQ(Send(d, {S("showing")}).Int(), 0);
  Send(d, {S("copy_sphere"), DataNode(static_cast<Cvn::Object*>(other))});
  EXPECT_FLOAT_EQ(d->GetSphere().radius, 7);
  DataNode x, y, z, r;
  // The message writes its results through these pointers, so the four nodes must outlive the
  // call.
  Send(d, {S("get_sphere"), DataNode(&x), DataNode(&y), DataNode(&z), DataNode(&r)});
  EXPECT_FLOAT_EQ(r.Float(), 7);
  Send(d, {S("zero_sphere")});
  EXPECT_FLOAT_EQ(d->GetSphere().radius, 0);
  d->SetProperty(Symbol("draw_order"), DataNode(2.5f));
  EXPECT_FLOAT_EQ(d->GetOrder(), 2.5f);
  d->SetProperty(Symbol("showing"), DataNode(5));
  EXPECT_EQ(d->Property(Symbol("showing"), true)->Int(), 1);
  DataArrayPtr path(S("sphere"), S("radius"));
  d->SetProperty(path.Ptr(), DataNode(3.0f));
  EXPECT_FLOAT_EQ(d->GetSphere().radius, 3);
}

TEST_F(DrawTest, DrawablePartsOfEveryRevisionLoad) {
  TestDrawable* group = At("child", 0, 0, 0, 0);
  (void)group;
  for (uint32_t rev = 0; rev <= 4; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev << uint8_t(0);
    if (rev < 2) s << int32_t(1) << "child";
    if (rev > 0) s << 1.0f << 2.0f << 3.0f << 4.0f;
    if (rev > 2) s << 9.0f;
    // Load must stop here; at revision 4 the string that follows is left for DumpLoad to consume.
    const int part = s.BufferSize();
    if (rev > 3) s << "dumped";  // only the dumping reader knows this one

    TestDrawable* d = Make<TestDrawable>("d");
    s.Seek(0, BinStream::kSeekBegin);
    d->RndDrawable::Load(s);
    EXPECT_EQ(s.Tell(), part);
    EXPECT_FALSE(d->Showing());
    EXPECT_EQ(d->GetSphere(), rev > 0 ? Sphere(Vector3(1, 2, 3), 4) : Sphere());
    EXPECT_FLOAT_EQ(d->GetOrder(), rev > 2 ? 9 : 0);
    delete d;

    s.Seek(0, BinStream::kSeekBegin);
    RndDrawable::DumpLoad(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
  }
}

TEST_F(DrawTest, DrawablesSaveAndCopy) {
  TestDrawable* d = At("d", 0, 0, 0, 2);
  d->SetOrder(4);
  d->SetShowing(false);
  MemStream s;
  d->RndDrawable::Save(s);
  TestDrawable* e = Make<TestDrawable>("e");
  s.Seek(0, BinStream::kSeekBegin);
  e->RndDrawable::Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_FALSE(e->Showing());
  EXPECT_FLOAT_EQ(e->GetOrder(), 4);
  EXPECT_EQ(e->GetSphere(), d->GetSphere());

  // The restricted copy takes the sphere only between two drawables that both have one.
  TestDrawable* f = Make<TestDrawable>("f");
  f->RndDrawable::Copy(d, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(f->GetSphere().radius, 0);
  EXPECT_TRUE(f->Showing());
  f->SetSphere(Sphere(Vector3(), 1));
  f->RndDrawable::Copy(d, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(f->GetSphere().radius, 2);
  // Unlike the restricted copy above, the full one also carries the hidden state.
  f->RndDrawable::Copy(d, Cvn::Object::kCopyFull);
  EXPECT_FALSE(f->Showing());
  EXPECT_FLOAT_EQ(f->GetOrder(), 4);
}

// Lens flares on the null back-end, whose point tests a test answers: the rectangle and its size
// by the angle to the camera, the fade over the results (fresh results at once, later ones a step
// a frame), off-screen resets, the depth range, the area on screen, the material's colour and
// texture turn, point tests that outlive their flare, the steps, and the saved form of every
// revision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {

// The default camera at the origin looks down +y; a flare ten units ahead is at the screen's
// centre. Every frame does all its work, so each frame's tests are answered at its end.
class FlareTest : public RndSceneTest {
 protected:
  FlareTest() : mMat(Make<RndMat>("flare.mat")), mFlare(Make<RndFlare>("flare")) {
    mMat->SetProperty(Symbol("use_environ"), DataNode(0));
    mFlare->SetMat(mMat);
    Place(Vector3(0, 10, 0));
    mRnd.GetProcCounter().SetEvenOddDisabled(true);
    mRnd.SetPointTestAnswer([this](const Rnd::PointTest&) { return mAnswer; });
  }

  void Place(const Vector3& pos) { mFlare->SetLocalXfm(At(pos.x, pos.y, pos.z)); }
  // One frame drawing the flare: the intensity it was drawn with (the material's colour), or -1
  // when it drew nothing.
  float Frame() {
    mRnd.BeginDrawing();
    mFlare->Draw();
    mRnd.EndDrawing();
    if (mRnd.Last().rects.empty()) return -1;
    EXPECT_EQ(mRnd.Last().rects[0].color, Cvn::Color(1, 1, 1, 1));
    EXPECT_EQ(mRnd.Last().rects[0].mat, mMat);
    return mMat->GetColor().r;
  }

  RndMat* mMat;
  RndFlare* mFlare;
  bool mAnswer = true;  // what the depth buffer says of every queued test
};

}  // namespace

TEST_F(FlareTest, TheRectangleIsSquareOnTheScreenAndSizedByTheAngleToTheCamera) {
  float area = 0;
  mRnd.DefaultCam()->Select();
  EXPECT_EQ(mFlare->CalcRect(Vector2(0.5f, 0.5f), area), Cvn::Rect(288, 208, 64, 64));
  EXPECT_FLOAT_EQ(area, 64 * 64);
  mFlare->CalcRect(Vector2(0, 0.5f), area);
  EXPECT_FLOAT_EQ(area, 32 * 64) << "half of it off the left edge";

  mFlare->SetProperty(DataArrayPtr(S("sizes"), S("y")).Ptr(), DataNode(0.2f));
  struct Case {
    const char* facing;
    Transform xfm;
    float width;
  };
  Transform back = At(0, 10, 0), side = Turned(0, 10, 0);
  back.m.Set(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  for (const Case& c : {Case{"away from the camera", At(0, 10, 0), 64}, Case{"straight at it", back, 128},
                        Case{"across it", side, 64}}) {
    mFlare->SetLocalXfm(c.xfm);
    EXPECT_FLOAT_EQ(mFlare->CalcRect(Vector2(0.5f, 0.5f), area).w, c.width) << c.facing;
  }

  struct Off {
    Cvn::Rect rect;
    bool off;
  };
  for (const Off& o : {Off{{-10, 0, 5, 5}, true}, Off{{-10, 0, 10, 5}, false}, Off{{641, 0, 5, 5}, true},
                       Off{{640, 480, 5, 5}, false}, Off{{0, -6, 5, 5}, true}, Off{{0, 481, 5, 5}, true}}) {
    EXPECT_EQ(mFlare->RectOffscreen(o.rect), o.off) << o.rect.x << " " << o.rect.y;
  }
}

TEST_F(FlareTest, APointComingIntoViewFadesInAStepAFrame) {
  mFlare->SetSteps(10);
  mAnswer = false;
  // Hidden: the first result applies at once, and it is nothing to draw.
  for (int i = 0; i < 3; i++) EXPECT_EQ(Frame(), -1) << i;
  EXPECT_TRUE(mFlare->TestDone());
  EXPECT_FALSE(mFlare->Visible());
  mAnswer = true;
  EXPECT_EQ(Frame(), -1) << "the answer arrives at the frame's end";
  std::vector<float> drawn;
  for (int i = 0; i < 10; i++) drawn.push_back(Frame());
  for (int i = 0; i < 10; i++) EXPECT_NEAR(drawn[i], float(i + 1) / 10, 1e-6f) << i;
  EXPECT_EQ(mFlare->Step(), 10);
  EXPECT_FLOAT_EQ(Frame(), 1.0f);
  // Hidden again: a step a frame back down.
  mAnswer = false;
  Frame();
  EXPECT_NEAR(Frame(), 0.9f, 1e-6f);
  EXPECT_NEAR(Frame(), 0.8f, 1e-6f);
}

TEST_F(FlareTest, TheFirstResultOnScreenAppliesAtOnceAndLeavingTheScreenResets) {
  mFlare->SetSteps(10);
  EXPECT_EQ(Frame(), -1) << "no result yet";
  EXPECT_FLOAT_EQ(Frame(), 1.0f) << "a fresh result snaps to full";
  for (Vector3 gone : {Vector3(0, 0, 0), Vector3(0, -10, 0), Vector3(100, 10, 0), Vector3(NAN, 10, 0),
                     Vector3(0, NAN, 0)}) {
    Place(gone);
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(mFlare->Step(), 0);
    EXPECT_FALSE(mFlare->TestDone());
    EXPECT_FLOAT_EQ(mFlare->VisibleArea(), 0);
    EXPECT_TRUE(mRnd.PointTests().empty()) << "nothing queued";
    Place(Vector3(0, 10, 0));
    EXPECT_EQ(Frame(), -1) << "back on screen: waits for its first result again";
    EXPECT_FLOAT_EQ(Frame(), 1.0f);
  }
}

TEST_F(FlareTest, WithoutPointTestingTheFlareIsVisibleAndDimmedByItsPartOnScreen) {
  Send(mFlare, {S("set_point_test"), 0});
  EXPECT_FALSE(mFlare->PointTest());
  EXPECT_FLOAT_EQ(Frame(), 1.0f);
  EXPECT_TRUE(mRnd.Last().rects.size() == 1 && mRnd.PointTests().empty());
  // Half off the left edge: half the intensity.
  RndCam* cam = mRnd.DefaultCam();
  cam->SetFrustum(1, 1000, 1.0f);
  Place(Vector3(-10 * std::tan(0.5f) / 0.75f, 10, 0));
  EXPECT_NEAR(Frame(), 0.5f, 1e-4f);
}

TEST_F(FlareTest, TheRangeFadesByDepth) {
  mFlare->SetPointTest(false);
  mFlare->SetProperty(DataArrayPtr(S("range"), S("x")).Ptr(), DataNode(10.0f));
  mFlare->SetProperty(DataArrayPtr(S("range"), S("y")).Ptr(), DataNode(100.0f));
  for (auto [depth, want] : std::vector<std::pair<float, float>>{{10, 1}, {55, 0.5f}, {100, 0}, {200, 0}, {5, 1}}) {
    Place(Vector3(0, depth, 0));
    float got = Frame();
    EXPECT_NEAR(got, want, 1e-5f) << depth;
  }
}

TEST_F(FlareTest, TheMaterialTakesTheAmbientLightAndTurnsItsTexture) {
  mFlare->SetPointTest(false);
  mMat->SetProperty(Symbol("use_environ"), DataNode(1));
  mRnd.DefaultEnv()->SetAmbientColor(Cvn::Color(0.5f, 0.25f, 1));
  Frame();
  EXPECT_EQ(mMat->GetColor(), Cvn::Color(0.5f, 0.25f, 1));

  mMat->SetProperty(Symbol("tex_gen"), DataNode(RndMat::kTexGenXfm));
  Transform xfm = At(0.25f, 0.5f, 0);
  mMat->SetTexXfm(xfm);
  RndCam* cam = mRnd.DefaultCam();
  cam->SetFrustum(1, 1000, 1.0f);
  // A quarter of the screen right of the centre: a turn of 0.25 radians.
  Place(Vector3(0.5f * 10 * std::tan(0.5f) / 0.75f, 10, 0));
  Frame();
  const Transform& t = mMat->TexXfm();
  EXPECT_NEAR(t.m.x.x, std::cos(0.25f), 1e-4f);
  EXPECT_NEAR(t.m.x.y, std::sin(0.25f), 1e-4f);
  EXPECT_NEAR(t.m.y.x, -std::sin(0.25f), 1e-4f);
  EXPECT_EQ(t.m.z, Vector3(0, 0, 1));
  EXPECT_EQ(t.v, xfm.v) << "the translation stays";

  std::list<RndMat*> mats;
  mFlare->Mats(mats, false);
  EXPECT_EQ(mats, std::list<RndMat*>{mMat});
  EXPECT_EQ(mMat->ShaderOptions().ShaderType(), kDrawRectShader);
}

TEST_F(FlareTest, ACameraDrawingIntoATextureFindsTheFlareHidden) {
  RndTex* tex = Make<RndTex>("t.tex");
  tex->SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
  mRnd.BeginDrawing();
  RndCam* cam = mRnd.DefaultCam();
  cam->SetTargetTex(tex);
  mFlare->SetVisible(true);
  mFlare->Draw();
  EXPECT_TRUE(mFlare->TestDone());
  EXPECT_FALSE(mFlare->Visible());
  EXPECT_TRUE(mRnd.PointTests().empty());
  cam->SetTargetTex(nullptr);
  mRnd.EndDrawing();
}

TEST_F(FlareTest, APointTestResolvedAfterItsFlareIsGoneReachesOnlyItsState) {
  mRnd.BeginDrawing();
  mFlare->Draw();
  ASSERT_EQ(mRnd.PointTests().size(), 1u);
  // What the back-end copies for its graphics thread.
  Rnd::PointTest held = mRnd.PointTests().front();
  EXPECT_TRUE(held.For(mFlare));
  delete mFlare;
  EXPECT_TRUE(mRnd.PointTests().empty()) << "the renderer's list lets the flare's tests go";
  held.flare->Resolve(true);
  EXPECT_TRUE(held.flare->TestDone());
  EXPECT_TRUE(held.flare->Visible());
  EXPECT_FLOAT_EQ(held.flare->VisibleArea(), 64 * 64);
  mRnd.EndDrawing();

  // Turning testing off drops the pending test; so does writing the property, either way.
  mFlare = Make<RndFlare>("flare");
  Place(Vector3(0, 10, 0));
  mRnd.BeginDrawing();
  mFlare->Draw();
  mFlare->SetPointTest(false);
  EXPECT_TRUE(mRnd.PointTests().empty());
  mFlare->SetPointTest(true);
  mFlare->Draw();
  mFlare->SetProperty(Symbol("point_test"), DataNode(1));
  EXPECT_TRUE(mRnd.PointTests().empty());
  EXPECT_TRUE(mFlare->PointTest());
  mRnd.EndDrawing();
}

TEST_F(FlareTest, StepsKeepAFullFadeFullAndScaleAnyOther) {
  constexpr int kNoProperty = -100;
  struct Case {
    int steps, frames;  // the fade reached: a step a frame, untested
    int property;       // then "steps" written, which keeps any value and leaves the step
    int set;
    int wantSteps, wantStep;
  };
  const Case cases[] = {
      {10, 10, kNoProperty, 5, 5, 5},  // fully faded in stays so
      {10, 4, kNoProperty, 20, 20, 8},
      {10, 5, kNoProperty, 5, 5, 0},   // the ratio is a whole number
      {10, 3, kNoProperty, 35, 35, 9},
      {1, 1, kNoProperty, 0, 1, 1},    // 0 is taken as 1
      {10, 2, 0, 4, 4, 0},             // no ratio to a count of none
      {10, 2, -5, 4, 4, 0},
      {10, 0, 0, 4, 4, 4},             // step and count both 0: full
  };
  mFlare->SetPointTest(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " " << c.frames << " " << c.property << " " << c.set);
    Place(Vector3(0, 0, 0));
    Frame();  // off screen: the fade starts again
    Place(Vector3(0, 10, 0));
    mFlare->SetSteps(c.steps);
    for (int i = 0; i < c.frames; i++) Frame();
    ASSERT_EQ(mFlare->Step(), c.frames);
    if (c.property != kNoProperty) mFlare->SetProperty(Symbol("steps"), DataNode(c.property));
    EXPECT_EQ(mFlare->Steps(), c.property != kNoProperty ? c.property : c.steps);
    mFlare->SetSteps(c.set);
    EXPECT_EQ(mFlare->Steps(), c.wantSteps);
    EXPECT_EQ(mFlare->Step(), c.wantStep);
  }
  // A count below 1 from the property fades at once rather than dividing by it.
  mFlare->SetProperty(Symbol("steps"), DataNode(0));
  EXPECT_FLOAT_EQ(Frame(), 1.0f);
  Send(mFlare, {S("set_steps"), 3});
  EXPECT_EQ(mFlare->Steps(), 3);
}

TEST_F(FlareTest, EveryRevisionLoadsWhatItStored) {
  auto write = [](int rev) {
    MemStream s;
    s << int32_t(rev);
    if (rev >= 4) ObjectPart(s);
    TransPart(s, Vector3(1, 2, 3));
    DrawPart(s);
    if (rev >= 1) s << "flare.mat";
    if (rev >= 3) {
      s << Vector2(0.2f, 0.3f);
    } else {
      s << 0.25f;
    }
    if (rev >= 2) s << Vector2(5, 50) << int32_t(8);
    if (rev >= 5) s << false;
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  for (int rev = 0; rev <= RndFlare::kRev + 1; rev++) {
    SCOPED_TRACE(rev);
    RndFlare f;
    f.SetName("loaded", mDir);
    f.SetTestDone(true);
    LoadPart(&f, write(rev));
    EXPECT_EQ(f.LocalXfm().v, Vector3(1, 2, 3));
    EXPECT_EQ(f.GetMat(), rev >= 1 ? mMat : nullptr);
    EXPECT_EQ(f.Sizes(), rev >= 3 ? Vector2(0.2f, 0.3f) : Vector2(0.25f, 0.25f));
    EXPECT_EQ(f.Range(), rev >= 2 ? Vector2(5, 50) : Vector2(0, 0));
    EXPECT_EQ(f.Steps(), rev >= 2 ? 8 : 1);
    EXPECT_EQ(f.PointTest(), rev < 5);
    EXPECT_FALSE(f.TestDone()) << "loading clears the test flags";
  }
  RndFlare f;
  f.SetName("current", mDir);
  const std::string current = write(RndFlare::kRev);
  LoadPart(&f, current);
  MemStream s;
  f.Save(s);
  EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())), current);

  RndFlare copy;
  f.SetVisible(true);
  f.SetTestDone(true);
  copy.Copy(&f, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.Sizes(), f.Sizes());
  EXPECT_EQ(copy.GetMat(), mMat);
  EXPECT_EQ(copy.Range(), f.Range());
  EXPECT_EQ(copy.Steps(), 8);
  EXPECT_FALSE(copy.PointTest());
  EXPECT_TRUE(copy.Visible());
  EXPECT_FALSE(copy.TestDone());
  EXPECT_EQ(copy.LocalXfm().v, Vector3(1, 2, 3));
}

// Screen masks through the null back-end's record: the rectangle of the whole screen, of the
// current camera's rectangle and of a camera's target texture, the camera each is drawn through;
// their saved form at every revision, copying and properties. Distortion pulses: the settings
// they hold, their saved form, their messages, and the drawables they keep out of a directory's
// drawing.
#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "render/Dir.h"
#include "render/Distort.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {

// Holds one camera and one mask for each test. Tests that look at a finished frame go through
// Drawn(); those that draw outside a frame read Current() instead.
class ScreenMaskTest : public RndSceneTest {
 protected:
  ScreenMaskTest() : mCam(Make<RndCam>("cam")), mMask(Make<RndScreenMask>("mask")) {}

  // The mask drawn in a frame through the camera: what the back-end was asked for.
  const NullRnd::Rect& Drawn() {
    mRnd.BeginDrawing();
    mCam->Select();
    mMask->Draw();
    EXPECT_EQ(RndCam::sCurrent, mCam) << "the camera is current again after the mask";
    mRnd.EndDrawing();
    EXPECT_EQ(mRnd.Last().rects.size(), 1u);
    // The size check above does not stop the test, so a missing rectangle still needs something to
    // refer to; being static, it outlives the call. The other result refers into the renderer's
    // record, so read it before drawing again.
    static const NullRnd::Rect kNone{};
    return mRnd.Last().rects.empty() ? kNone : mRnd.Last().rects[0];
  }

  RndCam* mCam;
  RndScreenMask* mMask;
};


}  // namespace

TEST_F(ScreenMaskTest, ADefaultMaskCoversTheWholeScreenWhateverTheCamerasRectangle) {
  mCam->SetScreenRect(Cvn::Rect(0.5f, 0, 0.5f, 1));
  mMask->SetColor(Cvn::Color(0, 0, 0, 0.5f));
  const NullRnd::Rect& r = Drawn();
  EXPECT_EQ(r.rect, Cvn::Rect(0, 0, 640, 480));
  EXPECT_EQ(r.color, Cvn::Color(0, 0, 0, 0.5f));
  EXPECT_EQ(r.cam, mRnd.DefaultCam()) << "drawn through the renderer's own camera";
  EXPECT_EQ(r.mat, nullptr);

  // Fractions of the 640 x 480 screen: x 0.25 x 640 = 160, y 0.5 x 480 = 240, width 320, height
  // 120.
  mMask->SetScreenRect(Cvn::Rect(0.25f, 0.5f, 0.5f, 0.25f));
  EXPECT_EQ(Drawn().rect, Cvn::Rect(160, 240, 320, 120));
}

TEST_F(ScreenMaskTest, WithTheCameraRectangleTheMaskLiesWithinIt) {
  mCam->SetScreenRect(Cvn::Rect(0.5f, 0, 0.5f, 1));
  mMask->SetProperty(Symbol("use_cam_rect"), DataNode(1));
  const NullRnd::Rect& r = Drawn();
  EXPECT_EQ(r.rect, Cvn::Rect(320, 0, 320, 480)) << "the right half";
  EXPECT_EQ(r.cam, mCam);
  // The mask's fractions now apply to the camera's rectangle, which starts at 320 and is 320 wide:
  // x stays 320, the width is 0.5 x 320 = 160, and y and height are each half of 480.
  mMask->SetScreenRect(Cvn::Rect(0, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(Drawn().rect, Cvn::Rect(320, 240, 160, 240));
}

TEST_F(ScreenMaskTest, ACameraDrawingIntoATextureTakesTheTexturesSize) {
  RndTex* tex = Make<RndTex>("target.tex");
  // use_cam_rect is not set here, yet the mask must keep this camera: the target's 256 x 256
  // pixels replace the screen's size, and the default camera is not used.
  tex->SetBitmap(256, 256, 32, RndTex::kRendered, false, nullptr);
  mCam->SetTargetTex(tex);
  const NullRnd::Rect& r = Drawn();
  EXPECT_EQ(r.rect, Cvn::Rect(0, 0, 256, 256));
  EXPECT_EQ(r.cam, mCam) << "through the camera drawing into the texture";
}

TEST_F(ScreenMaskTest, WithoutACameraOrWhenHiddenNothingIsDrawn) {
  RndCam::sCurrent = nullptr;
  // DrawShowing is called directly, so it is the missing camera and not the showing flag that
  // stops the drawing. The second half goes through Draw with a camera selected, which leaves the
  // flag as the only reason.
  mMask->DrawShowing();
  EXPECT_TRUE(mRnd.Current().rects.empty());
  mCam->Select();
  mMask->SetShowing(false);
  mMask->Draw();
  EXPECT_TRUE(mRnd.Current().rects.empty());
}

TEST_F(ScreenMaskTest, PropertiesAndCopies) {
  RndMat* mat = Make<RndMat>("m.mat");
  mMask->SetProperty(Symbol("mat"), DataNode(static_cast<Cvn::Object*>(mat)));
  // The lowest byte of the packed number is red, so 0x0000FF gives (1, 0, 0). Alpha is not part of
  // it and is set by its own property.
  mMask->SetProperty(Symbol("color"), DataNode(0x0000FF));
  mMask->SetProperty(Symbol("alpha"), DataNode(0.25f));
  // A path of two symbols reaches one field of the rectangle; x, y and height keep their defaults
  // of 0, 0 and 1.
  DataArrayPtr w(S("screen_rect"), S("w"));
  mMask->SetProperty(w.Ptr(), DataNode(0.5f));
  EXPECT_EQ(mMask->GetMat(), mat);
  EXPECT_EQ(mMask->GetColor(), Cvn::Color(1, 0, 0, 0.25f));
  EXPECT_EQ(mMask->ScreenRect(), Cvn::Rect(0, 0, 0.5f, 1));
  EXPECT_EQ(*mMask->Property(Symbol("showing"), true), DataNode(1)) << "and the drawable's";
  EXPECT_EQ(Drawn().mat, mat);

  RndScreenMask copy;
  // Both flags are moved off their defaults first, so a copy that skipped them would show.
  mMask->SetUseCamRect(true);
  mMask->SetShowing(false);
  copy.Copy(mMask, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.GetMat(), mat);
  EXPECT_EQ(copy.GetColor(), mMask->GetColor());
  EXPECT_EQ(copy.ScreenRect(), mMask->ScreenRect());
  EXPECT_TRUE(copy.UseCamRect());
  EXPECT_FALSE(copy.Showing());
}

TEST_F(ScreenMaskTest, EveryRevisionLoadsWhatItStored) {
  // Lays out the bytes a given revision stores. Fields are only added at the end: the rectangle
  // from revision 1, the camera flag from 2. The order must match what the mask reads.
  auto write = [](int rev) {
    MemStream s;
    s << int32_t(rev);
    ObjectPart(s);
    DrawPart(s);
    s << "m.mat" << Cvn::Color(0.5f, 0.25f, 0.125f, 0.75f);
    if (rev >= 1) s << 0.1f << 0.2f << 0.3f << 0.4f;
    if (rev >= 2) s << true;
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  RndMat* mat = Make<RndMat>("m.mat");
  // Runs one past kRev: a stream marked one revision newer, with no further fields, is expected to
  // load like the current one.
  for (int rev = 0; rev <= RndScreenMask::kRev + 1; rev++) {
    SCOPED_TRACE(rev);
    RndScreenMask m;
    m.SetName("loaded", mDir);
    LoadPart(&m, write(rev));
    EXPECT_EQ(m.GetMat(), mat);
    EXPECT_EQ(m.GetColor(), Cvn::Color(0.5f, 0.25f, 0.125f, 0.75f));
    // What a revision did not store keeps its default: the whole screen before revision 1, and no
    // camera rectangle before 2.
    EXPECT_EQ(m.ScreenRect(), rev >= 1 ? Cvn::Rect(0.1f, 0.2f, 0.3f, 0.4f) : Cvn::Rect(0, 0, 1, 1));
    EXPECT_EQ(m.UseCamRect(), rev >= 2);
  }
  RndScreenMask m;
  m.SetName("current", mDir);
  const std::string current = write(RndScreenMask::kRev);
  LoadPart(&m, current);
  // Saving what was just loaded must give back the same bytes, which ties the writer's field order
  // to the reader's.
  EXPECT_EQ(SavedPart(&m), current);
}

// ---- Distortion pulses ----------------------------------------------------------------------

TEST_F(ScreenMaskTest, ADistortionHoldsItsSettingsAndDrawsNothing) {
  RndDistort d;
  EXPECT_EQ(d.Center(), Vector2(0.5f, 0.75f));
  EXPECT_TRUE(d.Single());
  EXPECT_FLOAT_EQ(d.Shine(), 0.5f);
  EXPECT_FLOAT_EQ(d.XScale(), 3.0f);
  for (const char* pulse : {"fire_pulse", "fire_random"}) EXPECT_EQ(Send(&d, {S(pulse)}), DataNode(0));
  d.SetProperty(Symbol("strength"), DataNode(2.0f));
  d.SetProperty(Symbol("single"), DataNode(0));
  // Only y is replaced, so the centre goes from (0.5, 0.75) to (0.5, 0.25).
  DataArrayPtr y(S("center"), S("y"));
  d.SetProperty(y.Ptr(), DataNode(0.25f));
  EXPECT_FLOAT_EQ(d.Strength(), 2.0f);
  EXPECT_FALSE(d.Single());
  EXPECT_EQ(d.Center(), Vector2(0.5f, 0.25f));
  mCam->Select();
  d.Draw();
  EXPECT_TRUE(mRnd.Current().rects.empty());

  RndDistort copy;
  copy.Copy(&d, Cvn::Object::kCopyContentOnly);
  EXPECT_FLOAT_EQ(copy.Strength(), 2.0f);
  EXPECT_EQ(copy.Center(), d.Center());
}

TEST_F(ScreenMaskTest, ADistortionsPartOfEitherRevision) {
  TestDrawable* a = Make<TestDrawable>("a");
  Make<TestDrawable>("b");
  // The drawables are stored as a count and then their names, which loading must resolve to the
  // objects made above. Revision 0 ends after the shine, 0.9.
  auto write = [](int rev) {
    MemStream s;
    s << int32_t(rev);
    DrawPart(s);
    s << int32_t(2) << "a" << "b" << 0.9f;
    if (rev >= 1) s << Vector2(0.1f, 0.2f) << 1.5f << 2.5f << 0.5f << 4.0f << 0.2f << 0.3f << false;
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  for (int rev : {0, 1}) {
    SCOPED_TRACE(rev);
    RndDistort* d = Make<RndDistort>("distort");
    LoadPart(d, write(rev));
    ASSERT_EQ(d->Drawables().size(), 2);
    EXPECT_EQ(d->Drawables().front(), a);
    EXPECT_FLOAT_EQ(d->Shine(), 0.9f);
    EXPECT_EQ(d->Center(), rev >= 1 ? Vector2(0.1f, 0.2f) : Vector2(0.5f, 0.75f));
    EXPECT_FLOAT_EQ(d->Glint(), rev >= 1 ? 0.3f : 0.7f);
    EXPECT_EQ(d->Single(), rev < 1);
    // Only revision 1 is compared, since saving writes that form and a distortion loaded from
    // revision 0 would not give its own bytes back.
    if (rev == 1) { EXPECT_EQ(SavedPart(d), write(1)); }
    // The next pass makes another object under the same name.
    delete d;
  }
}

TEST(DistortDir, TheDrawablesADistortionListsAreLeftOutOfTheDirectorysDrawing) {
  ScopedConfig config("(objects (Object (types)) (RndDir (types)) (Trans (types)) (Distort (types)))");
  NullRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  {
    // The inner block destroys the directory while TheRnd still points to this test's renderer.
    RndDir dir;
    dir.SetName("dir", &dir);
    auto* mesh = new TestDrawable;
    mesh->SetName("mesh", &dir);
    auto* other = new TestDrawable;
    other->SetName("other", &dir);
    auto* d = new RndDistort;
    d->SetName("distort", &dir);
    d->InsertProperty(DataArrayPtr(S("drawables"), 0).Ptr(), DataNode(static_cast<Cvn::Object*>(mesh)));
    ASSERT_EQ(d->Drawables().size(), 1);
    // The distortion's list is filled before the sync, and the draw after it must pass over mesh
    // and reach other once.
    dir.SyncObjects();
    dir.DrawShowing();
    EXPECT_EQ(mesh->mDraws, 0) << "listed by the distortion, which draws nothing";
    EXPECT_EQ(other->mDraws, 1);
    // Though the directory skips mesh, the distortion must still report it as its child.
    std::list<RndDrawable*> children;
    d->ListDrawChildren(children);
    EXPECT_EQ(children, std::list<RndDrawable*>{mesh});
  }
  TheRnd = old;
}

// The patch renderer: what one render draws and in which order (background, patch, overlay), the
// environment put back, the blank patch, the test mode, and the stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColoursTestUtil.h"
#include "bandobjects/PatchRenderer.h"
#include "util/MemStream.h"

namespace {

// A patch that notes when it is drawn (after how many rectangles) and selects its own environment.
class LoggedPatch : public RndDir {
 public:
  void DrawShowing() override {
    if (sLog) sLog->push_back("patch after " + std::to_string(sRnd->Current().rects.size()) + " rects");
    if (mEnv) mEnv->Select(nullptr);
  }
  RndEnviron* mEnv = nullptr;
  static inline std::vector<std::string>* sLog = nullptr;
  static inline NullRnd* sRnd = nullptr;
};

class PatchRendererTest : public ColoursTest {
 protected:
  PatchRendererTest() {
    LoggedPatch::sLog = &mLog;
    LoggedPatch::sRnd = &mRnd;
    mOut = Make<RndTex>("patch.tex");
    mOut->SetBitmap(64, 32, 32, RndTex::kRendered, false, nullptr);
    mRenderer = Make<PatchRenderer>("shirt.patch");
    mRenderer->SetProperty(Symbol("output_texture"), DataNode(mOut));
    mPatch = MakeRoot<LoggedPatch>("patch");
    mBack = Make<RndMat>("back.mat");
    mOverlay = Make<RndMat>("overlay.mat");
  }
  ~PatchRendererTest() override { LoggedPatch::sLog = nullptr; }

  std::vector<std::string> mLog;
  RndTex* mOut;
  PatchRenderer* mRenderer;
  LoggedPatch* mPatch;
  RndMat* mBack;
  RndMat* mOverlay;
};

TEST_F(PatchRendererTest, ARenderDrawsTheBackgroundThePatchThenTheOverlay) {
  const struct {
    bool back, overlay;
    std::vector<RndMat*> rects;
    const char* patch;
  } cases[] = {
      {true, true, {mBack, mOverlay}, "patch after 1 rects"},
      {false, true, {mOverlay}, "patch after 0 rects"},
      {true, false, {mBack}, "patch after 1 rects"},
      {false, false, {}, "patch after 0 rects"},
  };
  for (const auto& c : cases) {
    mRnd.BeginDrawing();
    mLog.clear();
    mRenderer->SetBackMat(c.back ? mBack : nullptr);
    mRenderer->SetOverlayMat(c.overlay ? mOverlay : nullptr);
    mRenderer->SetPatch(mPatch);
    // It renders in the renderer's pass before the clear, not among the drawables.
    mRenderer->DrawShowing();
    EXPECT_TRUE(mLog.empty());
    mRenderer->DrawToTexture();
    const auto& rects = mRnd.Current().rects;
    ASSERT_EQ(rects.size(), c.rects.size());
    for (size_t k = 0; k < rects.size(); k++) {
      EXPECT_EQ(rects[k].mat, c.rects[k]);
      // The whole target: the screen's span, which the target takes while it is drawn.
      EXPECT_EQ(rects[k].rect, Cvn::Rect(0, 0, float(mRnd.Width()), float(mRnd.Height())));
      EXPECT_EQ(rects[k].color, Cvn::Color(1, 1, 1, 1));
    }
    EXPECT_EQ(mLog, std::vector<std::string>{c.patch});
    // Drawn once: nothing changed since, so nothing more is drawn.
    mRenderer->DrawToTexture();
    EXPECT_EQ(mLog.size(), 1u);
    mRnd.EndDrawing();
  }
}

TEST_F(PatchRendererTest, TheEnvironmentIsPutBackOnlyWhenThePatchChangedIt) {
  RndEnviron* before = Make<RndEnviron>("before.env");
  RndEnviron* patchEnv = Make<RndEnviron>("patch.env");
  mPatch->mEnv = patchEnv;
  before->Select(nullptr);
  mRenderer->SetPatch(mPatch);
  mRenderer->DrawToTexture();
  EXPECT_EQ(RndEnviron::sCurrent, before);
  // A patch that leaves the environment alone: still the same.
  mPatch->mEnv = nullptr;
  mRenderer->SetPatch(mPatch);
  mRenderer->DrawToTexture();
  EXPECT_EQ(RndEnviron::sCurrent, before);
}

TEST_F(PatchRendererTest, WithoutAPatchTheSharedBlankPatchIsDrawn) {
  ASSERT_NE(PatchRenderer::sBlankPatch, nullptr);
  EXPECT_EQ(mRenderer->Drawn(), nullptr);  // nothing until told
  mRenderer->SetPatch(mPatch);
  mRenderer->SetPatch(nullptr);
  EXPECT_EQ(mRenderer->Drawn(), PatchRenderer::sBlankPatch);
  EXPECT_TRUE(mRenderer->IsDirty());
  mRenderer->SetPatch(mPatch);
  mRenderer->SetProperty(Symbol("test_mode"), DataNode(Symbol("test")));  // no test patch exists
  EXPECT_EQ(mRenderer->Drawn(), PatchRenderer::sBlankPatch);
  EXPECT_EQ(*mRenderer->Property(Symbol("test_mode"), true), DataNode(Symbol("test")));
  RndDir* test = new RndDir;
  PatchRenderer::sTestPatch = test;
  mRenderer->SetProperty(Symbol("test_mode"), DataNode(Symbol("test")));
  EXPECT_EQ(mRenderer->Drawn(), test);
  mRenderer->SetProperty(Symbol("test_mode"), DataNode(Symbol("blank")));
  EXPECT_EQ(mRenderer->Drawn(), PatchRenderer::sBlankPatch);
  PatchRenderer::sTestPatch = nullptr;
  delete test;
}

TEST_F(PatchRendererTest, TheStoredFormRoundTripsAndRevisionZeroHasNoMaterials) {
  mRenderer->SetBackMat(mBack);
  mRenderer->SetOverlayMat(mOverlay);
  mRenderer->SetProperty(Symbol("position"), DataNode(Symbol("back")));
  mRenderer->SetProperty(Symbol("test_mode"), DataNode(Symbol("test")));
  const std::string bytes = SavedPart(mRenderer);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\1\0\0\0\x09", 8));
  const std::string tail = std::string("\0\0\0\4test\0\0\0\4back\0\0\0\x08" "back.mat\0\0\0\x0boverlay.mat", 8 + 8 + 12 + 15);
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  PatchRenderer* back = Make<PatchRenderer>("back.patch");
  LoadPart(back, bytes);
  EXPECT_EQ(back->BackMat(), mBack);
  EXPECT_EQ(back->OverlayMat(), mOverlay);
  EXPECT_EQ(back->TestMode(), Symbol("test"));
  EXPECT_EQ(back->Position(), Symbol("back"));
  EXPECT_EQ(back->OutputTexture(), mOut);
  EXPECT_EQ(back->Drawn(), nullptr);  // loading does not apply the test mode
  EXPECT_EQ(SavedPart(back), bytes);

  // Revision 0: no materials, which stay as they were.
  std::string old = std::string("\0\0\0\0", 4) + bytes.substr(4, bytes.size() - 4 - 12 - 15);
  PatchRenderer* older = Make<PatchRenderer>("older.patch");
  older->SetBackMat(mOverlay);
  LoadPart(older, old);
  EXPECT_EQ(older->BackMat(), mOverlay);
  EXPECT_EQ(older->Position(), Symbol("back"));

  PatchRenderer* copy = Make<PatchRenderer>("copy.patch");
  copy->Copy(back, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->BackMat(), mBack);
  EXPECT_EQ(copy->TestMode(), Symbol("test"));
  EXPECT_EQ(copy->OutputTexture(), mOut);
}

}  // namespace

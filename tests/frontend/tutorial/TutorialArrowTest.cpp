// The tutorial arrows' bookkeeping: each transform arrow's draw callback named after the lowest
// free number in its target's directory, the camera its target's pass drew with handed to it, a
// removed arrow shrinking out and deleted (its name free again) only once done, remove_arrow taking
// the first arrow of a target, and clear_all_arrows deleting every arrow at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tutorial/TutorialArrow.h"
#include "frontend/tutorial/TutorialFixture.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "script/Task.h"

namespace {
class TutorialArrowTest : public TutorialFixture {
 protected:
  TutorialArrowTest() {
    // The arrows keep the task manager's tutorial clock.
    TheTaskMgr.Init();
    mA = new RndMesh;
    mA->SetName("a.mesh", &mScene);
    mB = new RndMesh;
    mB->SetName("b.mesh", &mScene);
    mPanel.Enter();
    mPanel.SetTutorialState(TutorialPanel::kScript);
  }
  ~TutorialArrowTest() override {
    mPanel.Exit();
    TheTaskMgr.Terminate();
  }
  std::vector<std::string> Callbacks() const {
    std::vector<std::string> names;
    for (const auto& a : mPanel.Arrows()) names.push_back(a.mCallback->Name());
    return names;
  }
  // A frame: the clock on, each target's pass drawing through the camera, then the panel.
  void Frame(int ms) {
    AdvanceMs(ms);
    mPanel.Poll();
    for (const auto& a : mPanel.Arrows()) a.mCallback->DrawShowing();
    mPanel.Draw();
  }
  static TransformTutorialArrow* ArrowOf(const TutorialPanel& p, size_t i) { return p.Arrows()[i].mArrow; }

  RndDir mScene;
  RndMesh* mA;
  RndMesh* mB;
  RndCam mCam;
  TutorialPanel mPanel;
};
}  // namespace

TEST_F(TutorialArrowTest, CallbacksTakeTheLowestFreeNumberOnceAnArrowIsDone) {
  mPanel.PointArrow(kArrowUp, mA, 0.1f);
  mPanel.PointArrow(kArrowLeft, mB, 0.1f);
  mPanel.PointArrow(kArrowDown, mA, 0.2f);
  EXPECT_EQ(Callbacks(), (std::vector<std::string>{"callback0", "callback1", "callback2"}));
  EXPECT_EQ(mScene.FindObject("callback1", false), mPanel.Arrows()[1].mCallback) << "in the target's directory";
  // Without a camera an arrow neither advances nor shows.
  Frame(1000);
  EXPECT_EQ(ArrowOf(mPanel, 0)->GetState(), TutorialArrow::kGrowing);
  RndCam::sCurrent = &mCam;
  Frame(16);
  EXPECT_EQ(ArrowOf(mPanel, 0)->GetState(), TutorialArrow::kShown) << "no animation: grown at once";
  // The first arrow of a target shrinks out; it keeps its name until it is done.
  mPanel.RemoveArrow(mA);
  EXPECT_EQ(ArrowOf(mPanel, 0)->GetState(), TutorialArrow::kShrinking);
  EXPECT_EQ(ArrowOf(mPanel, 2)->GetState(), TutorialArrow::kShown);
  Frame(16);
  EXPECT_TRUE(ArrowOf(mPanel, 0)->IsDone());
  EXPECT_EQ(mPanel.GetLowestCallbackId(), 3) << "done, but not deleted until the next draw";
  Frame(16);
  EXPECT_EQ(Callbacks(), (std::vector<std::string>{"callback1", "callback2"}));
  EXPECT_EQ(mScene.FindObject("callback0", false), nullptr);
  mPanel.PointArrow(kArrowRight, mB, 0.1f);
  EXPECT_EQ(Callbacks(), (std::vector<std::string>{"callback1", "callback2", "callback0"}));
  // Cleared at once, growing or not, gem arrows too; a target that draws nothing gets none.
  mPanel.PointGemArrow(kArrowUp, 3, 1, 0.1f);
  mPanel.Handle(Message(Symbol("clear_all_arrows")), true);
  EXPECT_TRUE(mPanel.Arrows().empty());
  EXPECT_TRUE(mPanel.GemArrows().empty());
  EXPECT_EQ(mScene.FindObject("callback2", false), nullptr);
  RndCam::sCurrent = nullptr;
}

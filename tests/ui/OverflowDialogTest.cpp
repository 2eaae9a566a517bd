// The platform manager's overflow dialog over the UI: the panel found by name is loaded and set
// up (never during a screen transition), entered and drawn while more controllers than the game
// takes are on, and left when they are gone, when the UI manager hears "overflow_gone".
#include "UITestUtil.h"

#include "platform/PlatformMgr.h"

namespace {
// A panel that counts its set-ups and draws.
class DialogPanel : public UIPanel {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == "setup_overflow") {
      mSetups++;
      return DataNode(0);
    }
    return UIPanel::Handle(msg, warn);
  }
  void Draw() override {
    mDraws++;
    UIPanel::Draw();
  }
  int mSetups = 0;
  int mDraws = 0;
};

TEST_F(UITest, ThePanelIsSetUpEnteredDrawnAndLeftWhileTheOverflowLasts) {
  MakeFlow();
  DataArray* type = DataReadString("(ui (overflow_gone {set $overflow_gone {+ $overflow_gone 1}}))");
  mUI.SetTypeDef(type->Array(0));
  type->Release();
  *DataVariable("overflow_gone") = DataNode(0);
  DialogPanel* panel = new DialogPanel;
  panel->SetName("overflow_dialog_panel", ObjectDir::sMainDir);
  // No dialog during a screen transition.
  mUI.GotoScreen(mScreenA, false, false);
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.OverflowDialogUp());
  Frame();
  ThePlatformMgr.Poll();
  EXPECT_TRUE(ThePlatformMgr.OverflowDialogUp());
  EXPECT_EQ(panel->mSetups, 1);
  EXPECT_EQ(panel->GetState(), UIPanel::kDown);
  ThePlatformMgr.Draw();
  ThePlatformMgr.Draw();
  EXPECT_EQ(panel->GetState(), UIPanel::kUp);
  EXPECT_EQ(panel->mDraws, 2);
  ThePlatformMgr.Poll();
  EXPECT_EQ(panel->mSetups, 1);
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.OverflowDialogUp());
  EXPECT_EQ(panel->GetState(), UIPanel::kDown);
  EXPECT_EQ(Var("overflow_gone"), 1);
  // A panel deleted meanwhile is not reached.
  delete panel;
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  ThePlatformMgr.Draw();
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_EQ(Var("overflow_gone"), 2);
}
}  // namespace

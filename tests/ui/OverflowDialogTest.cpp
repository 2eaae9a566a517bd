// The platform manager's overflow dialog over the UI's least forms: the panel found by name is
// loaded and set up, entered and drawn while more controllers than the game takes are on, and
// left when they are gone, when the UI manager hears "overflow_gone".
#include <gtest/gtest.h>

#include "platform/PlatformMgr.h"
#include "script/Dir.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"

namespace {
// A panel that counts its set-ups.
class DialogPanel : public UIPanel {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == "setup_overflow") {
      mSetups++;
      return DataNode(0);
    }
    return UIPanel::Handle(msg, warn);
  }
  int mSetups = 0;
};

class RecordingUI : public UIManager {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    mHeard.push_back(Cvn::MsgSelector(msg).Str());
    return UIManager::Handle(msg, warn);
  }
  bool InTransition() const override { return mTransition; }
  std::vector<std::string> mHeard;
  bool mTransition = false;
};
}  // namespace

TEST(OverflowDialog, ThePanelIsSetUpEnteredDrawnAndLeftWhileTheOverflowLasts) {
  RecordingUI ui;
  ui.Init();
  DialogPanel* panel = new DialogPanel;
  panel->SetName("overflow_dialog_panel", ObjectDir::sMainDir);
  // No dialog during a screen transition.
  ui.mTransition = true;
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.OverflowDialogUp());
  ui.mTransition = false;
  ThePlatformMgr.Poll();
  EXPECT_TRUE(ThePlatformMgr.OverflowDialogUp());
  EXPECT_EQ(panel->mSetups, 1);
  EXPECT_EQ(panel->GetState(), PlatformPanel::kUnentered);
  ThePlatformMgr.Draw();
  ThePlatformMgr.Draw();
  EXPECT_EQ(panel->GetState(), PlatformPanel::kEntered);
  EXPECT_EQ(panel->Draws(), 2);
  ThePlatformMgr.Poll();
  EXPECT_EQ(panel->mSetups, 1);
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.OverflowDialogUp());
  EXPECT_EQ(panel->GetState(), PlatformPanel::kUnentered);
  EXPECT_EQ(ui.mHeard, std::vector<std::string>{"overflow_gone"});
  // A panel deleted meanwhile is not reached.
  delete panel;
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  ThePlatformMgr.Draw();
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_EQ(ui.mHeard.size(), 2u);
  SetPlatformUI(nullptr);
}

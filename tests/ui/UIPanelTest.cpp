// Panels: the counted load of their scene, what a lent directory is spared, the focus remembered
// across an exit, loading at once by script, an asynchronous unload, files that are refused; and
// screens' entries that are inactive or load only what is loaded already.
#include "UITestUtil.h"

#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/TextStream.h"

namespace {

TEST_F(UITest, APanelLoadsWithItsFirstReferenceAndUnloadsWithItsLast) {
  MakeFlow();
  EXPECT_EQ(mA->GetState(), UIPanel::kUnloaded);
  mA->CheckLoad();
  mA->CheckLoad();
  EXPECT_TRUE(mA->Loading());
  EXPECT_FALSE(mA->CheckIsLoaded());
  TheLoadMgr.Poll();
  EXPECT_TRUE(mA->CheckIsLoaded());
  EXPECT_EQ(mA->GetState(), UIPanel::kDown);
  ASSERT_NE(mA->LoadedDir(), nullptr);
  EXPECT_EQ(mA->LoadedDir()->Components().size(), 2);
  // The panel's scripts resolve names in its scene.
  EXPECT_EQ(mA->DataDir(), mA->LoadedDir());
  // Dropped while down: "exit_complete" each time.
  mA->CheckUnload();
  EXPECT_EQ(Var("a_exit_completes"), 1);
  EXPECT_EQ(mA->GetState(), UIPanel::kDown);
  mA->CheckUnload();
  EXPECT_EQ(Var("a_exit_completes"), 2);
  EXPECT_EQ(mA->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mA->LoadedDir(), nullptr);
  // None held: nothing.
  mA->CheckUnload();
  EXPECT_EQ(mA->LoadCount(), 0);
  EXPECT_EQ(Var("a_exit_completes"), 2);
}

TEST_F(UITest, LoadWithATrueArgumentFinishesTheSceneAtOnceButLeavesThePanelUnloaded) {
  MakeFlow();
  EXPECT_EQ(Send(mB, {S("load"), DataNode(1)}).Int(), 0);
  EXPECT_FALSE(mB->Loading());
  EXPECT_NE(mB->LoadedDir(), nullptr);
  EXPECT_EQ(mB->GetState(), UIPanel::kUnloaded);
  EXPECT_TRUE(mB->CheckIsLoaded());
  EXPECT_EQ(mB->GetState(), UIPanel::kDown);
  Send(mB, {S("enter")});
  EXPECT_EQ(Send(mB, {S("is_up")}).Int(), 1);
  Send(mB, {S("unload")});
  EXPECT_EQ(mB->GetState(), UIPanel::kUnloaded);
}

TEST_F(UITest, AnExitedPanelFocusesAgainTheComponentThatHadFocusUnlessItResetsFocus) {
  MakeFlow();
  mA->CheckLoad();
  TheLoadMgr.Poll();
  mA->CheckIsLoaded();
  mA->Enter();
  EXPECT_STREQ(mA->FocusComponent()->Name(), "a2");
  Send(mA, {S("set_focus"), DataNode(static_cast<Cvn::Object*>(mA->LoadedDir()->FindComponent("a1")))});
  mA->Exit();
  EXPECT_EQ(mA->FocusName(), String("a1"));
  mA->Enter();
  EXPECT_STREQ(mA->FocusComponent()->Name(), "a1");
  // With reset_focus the configured component every time.
  DataArray* reset = DataReadString("(a (file \"a.vesk\") (focus a2) (reset_focus 1))");
  mA->SetTypeDef(reset->Array(0));
  reset->Release();
  mA->Exit();
  mA->Enter();
  EXPECT_STREQ(mA->FocusComponent()->Name(), "a2");
  mA->Exit();
}

TEST_F(UITest, ALentDirectoryIsNeitherDrivenNorDeletedByThePanel) {
  MakeFlow();
  PanelDir* lent = NewScene("ui/lent.vesk", {"x"});
  lent->SyncObjects();
  UIPanel* panel = Make<UIPanel>("borrower", "plain");
  Send(panel, {S("set_loaded_dir_shared"), DataNode(static_cast<Cvn::Object*>(lent))});
  EXPECT_EQ(Send(panel, {S("loaded_dir")}).GetObj(), lent);
  EXPECT_TRUE(panel->Shared());
  EXPECT_TRUE(panel->CheckIsLoaded());
  panel->Enter();
  UIComponent* x = lent->FindComponent("x");
  x->SendSelect(nullptr);
  // Not polled: its component's countdown stands still; not asked whether it holds the exit.
  panel->Poll();
  EXPECT_EQ(x->SelectCountdown(), 3);
  EXPECT_FALSE(panel->Exiting());
  panel->Unload();
  EXPECT_EQ(panel->LoadedDir(), nullptr);
  EXPECT_FALSE(panel->Shared());
  // Still the lender's: its objects are whole.
  EXPECT_EQ(lent->FindComponent("x"), x);
  delete lent;
}

TEST_F(UITest, AnAsynchronousUnloadLastsWhileTheLoadManagerStillHoldsTheFile) {
  SaveScene("ui/a.vesk", NewScene("ui/a.vesk", {"a1", "a2"}));
  UIPanel* panel = Make<UIPanel>("async_panel", "async");
  panel->CheckLoad();
  TheLoadMgr.Poll();
  ASSERT_TRUE(panel->CheckIsLoaded());
  panel->CheckUnload();
  EXPECT_EQ(panel->GetState(), UIPanel::kUnloaded);
  EXPECT_TRUE(panel->Unloading());
  for (int i = 0; i < 10 && panel->Unloading(); i++) TheLoadMgr.Poll();
  EXPECT_FALSE(panel->Unloading());
}

TEST_F(UITest, APanelFileOutsideTheDataRootOrNotAPanelDirectoryGivesNoDirectory) {
  NoticeCatcher notices;
  UIPanel* outside = Make<UIPanel>("outside_panel", "outside");
  outside->CheckLoad();
  EXPECT_FALSE(outside->Loading());
  EXPECT_TRUE(notices.Saw("outside.vesk lies outside the data root"));
  EXPECT_TRUE(outside->CheckIsLoaded());
  EXPECT_EQ(outside->LoadedDir(), nullptr);
  // A render directory where a panel directory belongs.
  RndDir* other = new RndDir;
  other->SetName("c", other);
  SaveScene("ui/c.vesk", other);
  UIPanel* c = Make<UIPanel>("plain_dir", "c");
  c->CheckLoad();
  TheLoadMgr.Poll();
  EXPECT_TRUE(c->CheckIsLoaded());
  EXPECT_EQ(c->LoadedDir(), nullptr);
  EXPECT_TRUE(notices.Saw("not a panel directory"));
  c->Enter();
  c->Poll();
  c->Draw();
  EXPECT_EQ(c->FocusComponent(), nullptr);
}

TEST_F(UITest, InactiveEntriesAndOnesThatLoadOnlyWhatIsLoadedAreNotLive) {
  MakeFlow();
  UIScreen* screen = Make<UIScreen>("screen_inactive", "inactive");
  ASSERT_EQ(screen->Panels().size(), 2u);
  EXPECT_EQ(screen->FocusPanel(), mC);
  EXPECT_TRUE(screen->HasPanel(mA));
  mUI.GotoScreen(screen, false, false);
  Settle();
  // a is loaded by the screen but, inactive, neither finished nor entered; c, loaded by nobody
  // else, is left out.
  EXPECT_EQ(mA->LoadCount(), 1);
  EXPECT_EQ(mA->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mC->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mC->LoadCount(), 0);
  struct Collect : public TextStream {
    void Print(const char* text) override { mText += text; }
    std::string mText;
  } out;
  screen->Print(out);
  EXPECT_EQ(out.mText,
            "{UIScreen screen_inactive\n   Panels:\n      panel_a (active false) (a.vesk) \n"
            "      panel_c (always_load false) (c.vesk) (focus)\n}\n");
}

}  // namespace

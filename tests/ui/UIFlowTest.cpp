// The screen stack on scenes saved by the engine's own PanelDir code: going to a screen, to one
// that shares a panel, pushing and popping, with the exact UI messages, panel states and load
// counts; transitions cancelled and forced; input held back while a transition runs; the back
// button; the HOME menu; the UI clock.
#include "UITestUtil.h"

#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {

using Log = std::vector<std::string>;

DataNode Press(UIManager& ui, JoypadAction action, JoypadButton button = kPadFaceBottom) {
  return ui.Handle(ButtonDownMsg(nullptr, button, action, 0), false);
}

TEST_F(UITest, AGotoThenAScreenSharingAPanelThenAPushAndAPop) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_a null 0"}));
  EXPECT_TRUE(mUI.InTransition());
  // The scenes load in the frame the load manager runs.
  Frame(false);
  EXPECT_EQ(mUI.GetTransitionState(), UIManager::kLeaving);
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"component_focus a2 a1 a ", "transition_complete screen_a null"}));
  EXPECT_EQ(mUI.CurrentScreen(), mScreenA);
  EXPECT_TRUE(mA->IsUp());
  EXPECT_TRUE(mP->IsUp());
  EXPECT_EQ(mA->LoadedDir()->FocusComponent()->Name(), std::string("a2"));
  EXPECT_TRUE(mUI.GetHomeMenuAllowed());

  // P is shared: B's reference is taken before A's is dropped, and P never leaves.
  mUI.GotoScreen(mScreenB, false, false);
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_b screen_a 0"}));
  EXPECT_EQ(mA->GetState(), UIPanel::kDown);
  EXPECT_TRUE(mP->IsUp());
  EXPECT_EQ(mP->LoadCount(), 2);
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"transition_complete screen_b screen_a"}));
  EXPECT_EQ(mA->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mA->LoadCount(), 0);
  EXPECT_EQ(mA->LoadedDir(), nullptr);
  EXPECT_EQ(Var("a_exit_completes"), 1);
  EXPECT_TRUE(mB->IsUp());
  EXPECT_EQ(mP->LoadCount(), 1);
  EXPECT_EQ(Var("p_loads"), 1);
  EXPECT_EQ(Var("p_enters"), 1);
  EXPECT_EQ(Var("p_exits"), 0);

  // B stays up under C, polled and drawn, and is not exited.
  mUI.PushScreen(mScreenC);
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_c null 0", "transition_complete screen_c null"}));
  EXPECT_EQ(mUI.PushedScreens(), std::vector<UIScreen*>({mScreenB}));
  EXPECT_EQ(mUI.BottomScreen(), mScreenB);
  EXPECT_TRUE(mC->IsUp());
  EXPECT_TRUE(mB->IsUp());
  EXPECT_TRUE(mP->IsUp());
  EXPECT_FALSE(mUI.GetHomeMenuAllowed());
  EXPECT_EQ(Send(&mUI, {S("pushed_screens")}).Int(), 1);

  // Back on B without entering it again.
  Send(&mUI, {S("pop_screen")});
  EXPECT_EQ(mUI.Take(), Log({"screen_change null screen_c 0"}));
  EXPECT_EQ(mUI.GetTransitionState(), UIManager::kPopping);
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"transition_complete screen_b screen_c"}));
  EXPECT_EQ(mUI.CurrentScreen(), mScreenB);
  EXPECT_TRUE(mUI.PushedScreens().empty());
  EXPECT_EQ(mC->GetState(), UIPanel::kUnloaded);
  EXPECT_TRUE(mB->IsUp());
  EXPECT_EQ(Var("p_loads"), 1);
  EXPECT_EQ(Var("p_enters"), 1);
  EXPECT_EQ(Var("p_exits"), 0);
  EXPECT_EQ(mP->LoadCount(), 1);
  EXPECT_TRUE(mUI.GetHomeMenuAllowed());
  EXPECT_FALSE(mUI.InTransition());
}

TEST_F(UITest, DuringATransitionPressesAndKeysAreHeldBackButTheFocusPanelsAllowedActions) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  mUI.GotoScreen(mScreenB, false, false);
  mUI.Take();
  // No loads run: the transition stays open. P, A's focus panel, lets confirm through.
  Frame(false);
  ASSERT_EQ(Send(&mUI, {S("in_transition")}).Int(), 1);
  struct Case {
    const char* what;
    DataNode (*send)(UIManager&);
    bool through;
  };
  const Case cases[] = {
      {"confirm", [](UIManager& ui) { return Press(ui, kActionConfirm); }, true},
      {"cancel", [](UIManager& ui) { return Press(ui, kActionCancel); }, false},
      {"down", [](UIManager& ui) { return Press(ui, kActionNavDown, kPadDDown); }, false},
      {"confirm released", [](UIManager& ui) { return ui.Handle(ButtonUpMsg(nullptr, kPadFaceBottom, 1, 0), false); },
       true},
      {"a key", [](UIManager& ui) { return Send(&ui, {S("key"), DataNode(65)}, false); }, false},
      {"another message", [](UIManager& ui) { return Send(&ui, {S("current_screen")}, false); }, true},
  };
  for (const Case& c : cases) {
    DataNode r = c.send(mUI);
    // Held back: answered 0 and gone nowhere.
    bool heldBack = r.Type() == kDataInt && r.LiteralInt() == 0;
    EXPECT_EQ(heldBack, !c.through) << c.what;
  }
  Frame();
  EXPECT_FALSE(mUI.InTransition());
  // Idle again: a cancel reaches B, whose back entry goes to A.
  EXPECT_EQ(Press(mUI, kActionCancel).Type(), kDataUnhandled);
  EXPECT_EQ(mUI.Take(), Log({"transition_complete screen_b screen_a", "go_back_screen screen_a null",
                             "screen_change screen_a screen_b 1"}));
  EXPECT_TRUE(mUI.GoingBack());
}

TEST_F(UITest, ABackEntryThatNamesNoScreenIsReportedAndTheScreenStays) {
  MakeFlow();
  UIScreen* lost = Make<UIScreen>("screen_lost", "lost");
  mUI.GotoScreen(lost, false, false);
  Frame();
  mUI.Take();
  NoticeCatcher notices;
  EXPECT_EQ(Press(mUI, kActionCancel).Type(), kDataUnhandled);
  EXPECT_EQ(mUI.Take(), Log({"go_back_screen no_such_screen null"}));
  EXPECT_TRUE(notices.Saw("no_such_screen is no screen"));
  EXPECT_EQ(mUI.CurrentScreen(), lost);
  EXPECT_FALSE(mUI.InTransition());
  EXPECT_TRUE(mA->IsUp());
}

TEST_F(UITest, GotoTheCurrentScreenDoesNothingUnlessForcedAndANewTargetCancelsTheFirst) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  mUI.Take();
  mUI.GotoScreen(mScreenA, false, false);
  EXPECT_TRUE(mUI.Take().empty());
  EXPECT_FALSE(mUI.InTransition());

  // Forced, the screen exits and re-enters: A's own panels stay up for itself.
  mUI.GotoScreen(mScreenA, true, false);
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_a screen_a 0", "transition_complete screen_a screen_a"}));
  EXPECT_TRUE(mA->IsUp());
  EXPECT_EQ(mA->LoadCount(), 1);

  // Going again where a leaving transition goes changes nothing; elsewhere, A comes back and C's
  // loads are let go of.
  mUI.GotoScreen(mScreenB, false, false);
  mUI.GotoScreen(mScreenB, false, false);
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_b screen_a 0"}));
  EXPECT_EQ(mA->GetState(), UIPanel::kDown);
  mUI.GotoScreen(mScreenC, false, false);
  EXPECT_EQ(mUI.Take(), Log({"screen_change screen_c screen_a 0"}));
  EXPECT_EQ(mB->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mB->LoadCount(), 0);
  EXPECT_EQ(mP->LoadCount(), 1);
  EXPECT_EQ(mC->LoadCount(), 1);
  Frame();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenC);
  EXPECT_EQ(mA->GetState(), UIPanel::kUnloaded);
  EXPECT_EQ(mP->GetState(), UIPanel::kUnloaded);
}

TEST_F(UITest, APopToAScreenBelowTheTopPopsTheTopThenGoesOn) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  mUI.PushScreen(mScreenB);
  Frame();
  mUI.PushScreen(mScreenC);
  Frame();
  mUI.Take();
  ASSERT_EQ(mUI.PushedScreens(), std::vector<UIScreen*>({mScreenA, mScreenB}));
  mUI.PopScreen(mScreenA);
  Frame();
  // B becomes current without a message, then a normal transition runs from it to A.
  Settle();
  EXPECT_EQ(mUI.Take(), Log({"screen_change null screen_c 0", "screen_change screen_a screen_b 0",
                             "transition_complete screen_a screen_b"}));
  EXPECT_EQ(mUI.CurrentScreen(), mScreenA);
  EXPECT_EQ(mUI.PushedScreens(), std::vector<UIScreen*>({mScreenA}));
}

TEST_F(UITest, WhileTheHomeMenuIsOpenScreensArePolledButNoTransitionMoves) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(true);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(mUI.GetTransitionState(), UIManager::kLeaving);
  ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(false);
  Frame();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenA);
  EXPECT_FALSE(mUI.InTransition());
}

TEST_F(UITest, TheHomeMenuIsAllowedOnlyWhenEveryPanelOfTheScreenAllowsIt) {
  MakeFlow();
  EXPECT_FALSE(mUI.GetHomeMenuAllowed());
  struct Case {
    UIScreen* screen;
    bool allowed;
  };
  // An inactive entry counts too: c does not allow it.
  UIScreen* inactive = Make<UIScreen>("screen_inactive", "inactive");
  for (const Case& c : {Case{mScreenA, true}, Case{mScreenB, true}, Case{mScreenC, false}, Case{inactive, false}}) {
    mUI.GotoScreen(c.screen, false, false);
    Settle();
    EXPECT_EQ(mUI.GetHomeMenuAllowed(), c.allowed) << c.screen->Name();
  }
}

TEST_F(UITest, TheUIClockStartsAgainOnlyOnEnteringAScreenWhosePanelsWereAllDown) {
  MakeFlow();
  OSSleepTicks(OSTime(2) * OS_TIMER_CLOCK);
  Frame();
  EXPECT_NEAR(TheTaskMgr.UISeconds(), 2.0f, 0.001f);
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  EXPECT_NEAR(TheTaskMgr.UISeconds(), 0.0f, 0.001f);
  EXPECT_NEAR(TheTaskMgr.DeltaUISeconds(), 0.0f, 0.001f);
  OSSleepTicks(OSTime(1) * OS_TIMER_CLOCK);
  // P is up when B enters: the clock runs on.
  mUI.GotoScreen(mScreenB, false, false);
  Frame();
  EXPECT_NEAR(TheTaskMgr.UISeconds(), 1.0f, 0.001f);
  Frame();
  EXPECT_NEAR(TheTaskMgr.UISeconds(), 1.0f, 0.001f);
}

TEST_F(UITest, ScriptsDriveTheStackAndAskAboutIt) {
  MakeFlow();
  RunScript("{ui goto_screen screen_a}");
  Frame();
  RunScript("{ui push_screen screen_c}");
  Frame();
  EXPECT_EQ(Send(&mUI, {S("current_screen")}).GetObj(), mScreenC);
  EXPECT_EQ(Send(&mUI, {S("bottom_screen")}).GetObj(), mScreenA);
  EXPECT_EQ(Send(&mUI, {S("focus_panel")}).GetObj(), mC);
  EXPECT_EQ(Send(&mUI, {S("in_transition")}).Int(), 0);
  *DataVariable("s") = DataNode(7);
  RunScript("{set $seen 0} {ui foreach_screen $s {if {== $s screen_c} {set $seen {+ $seen 10}}} {set $seen {+ $seen 1}}}");
  EXPECT_EQ(Var("seen"), 12);
  EXPECT_EQ(Var("s"), 7);
  // With a screen pushed, a reset pops to the top one, then goes on to the screen asked for.
  Send(&mUI, {S("reset_screen"), DataNode(static_cast<Cvn::Object*>(mScreenB))});
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenB);
  EXPECT_TRUE(mUI.PushedScreens().empty());
}

}  // namespace

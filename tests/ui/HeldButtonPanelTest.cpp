// The held-button panel on the screen that focuses it: a press of a held action is held back
// until it is let go (replayed as an ordinary press) or has stayed down for its hold time
// ("on_button_held", once), every other press of the local players is swallowed meanwhile, and a
// press from a pad that is no pad is not held back, with a notice. Presses the panel does not
// take reach its type's "button_down" at once, as replays do later.
#include "UITestUtil.h"

#include "platform/JoypadTestUtil.h"
#include "support/NoticeCatcher.h"
#include "ui/HeldButtonPanel.h"

namespace {

// The held screen focuses the held panel; confirm (1) is held for 0.5 s and cancel (2) for 1 s;
// a hold time of 0 leaves page up (10) an ordinary button. The handlers count what reaches the
// type and keep the last action and pad; "rebuild" has the held handler rebuild the list.
const char* kHeldConfig = R"(
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))
   (Environ (types)) (Mesh (types)) (Mat (types)) (PanelDir (types)) (UITrigger (types))
   (UIComponent (select_frames 3) (types))
   (UIScreen (types (held (panels panel_held) (focus panel_held)) (plain (panels panel_plain) (focus panel_plain))))
   (UIPanel (types (plain)))
   (HeldButtonPanel
      (types
         (held
            (held_buttons (1 0.5) (10 0) (2 1.0))
            (on_button_held ($user $button $action $pad)
               {set $held {+ $held 1}} {set $held_action $action} {set $held_pad $pad}
               {if {== $rebuild 1} {$this update_held_buttons}})
            (button_down ($user $button $action $pad)
               {set $downs {+ $downs 1}} {set $down_action $action} {set $down_pad $pad})))))
(ui
   (enable_auto_repeat 0)
   (use_joypad 0)
   (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)))
(joypad
   (hold_ms 400.0)
   (repeat_ms 120.0)
   (controllers (none (lefty_flip 0)) (guitar (lefty_flip 1)))
   (button_meanings (none) (guitar (6 1) (5 2) (12 6) (4 10))))
(rnd (shadow_plane 0 0 1 0))
)";

class HeldButtonTest : public UITest {
 protected:
  HeldButtonTest() : UITest(kHeldConfig) {
    REGISTER_OBJ_FACTORY(HeldButtonPanel);
    SetTheUserMgr(&mUsers);
    for (int pad = 0; pad < 2; pad++) {
      JoypadData* d = JoypadGetPadData(pad);
      d->mConnected = true;
      d->mControllerType = Symbol("guitar");
    }
    for (const char* v : {"held", "held_action", "held_pad", "downs", "down_action", "down_pad", "rebuild"}) {
      *DataVariable(v) = DataNode(0);
    }
    mHeld = Make<HeldButtonPanel>("panel_held", "held");
    mPlain = Make<UIPanel>("panel_plain", "plain");
    mScreenHeld = Make<UIScreen>("screen_held", "held");
    mScreenPlain = Make<UIScreen>("screen_plain", "plain");
    mUI.GotoScreen(mScreenHeld, false, false);
    Settle();
  }
  ~HeldButtonTest() override {
    for (int pad = 0; pad < kNumJoypads; pad++) *JoypadGetPadData(pad) = JoypadData();
    TheUserMgr = nullptr;
  }

  // A press of the pad's user, as the joypad layer sends it; the button stays down.
  DataNode Press(int pad, JoypadButton button, JoypadAction action) {
    JoypadGetPadData(pad)->mButtons |= 1u << button;
    return mHeld->Handle(ButtonDownMsg(JoypadGetUserFromPadNum(pad), button, action, pad), false);
  }
  void Release(int pad, JoypadButton button) { JoypadGetPadData(pad)->mButtons &= ~(1u << button); }
  // The panel's poll with the UI clock at t seconds.
  void PollAt(float t) {
    TheTaskMgr.SetUISeconds(t, false);
    mHeld->Poll();
  }
  static bool Handled(const DataNode& r) { return r.Type() == kDataInt && r.LiteralInt() == 1; }
  // The press reached the type's handler at once.
  bool PassesOn(int pad, JoypadButton button, JoypadAction action) {
    const int before = Var("downs");
    Press(pad, button, action);
    return Var("downs") == before + 1 && Var("down_action") == action;
  }

  TestUserMgr mUsers;
  HeldButtonPanel* mHeld = nullptr;
  UIPanel* mPlain = nullptr;
  UIScreen *mScreenHeld = nullptr, *mScreenPlain = nullptr;
};

TEST_F(HeldButtonTest, AReleaseBeforeTheHoldTimeReplaysThePressOnTheFrameOfTheRelease) {
  ASSERT_EQ(mHeld->HeldActions().size(), 2u);  // the hold time of 0 is no held action
  // The UI clock stands at 0 on the screen's first frame: the press is held all the same.
  ASSERT_EQ(TheTaskMgr.UISeconds(), 0.0f);
  EXPECT_TRUE(Handled(Press(0, kPadFaceBottom, 1)));
  PollAt(0.25f);
  EXPECT_EQ(Var("downs"), 0);
  // Down on the frame before the hold time is reached: still held back.
  PollAt(0.0f + 0.4375f);
  EXPECT_EQ(Var("downs"), 0);
  Release(0, kPadFaceBottom);
  PollAt(0.46875f);
  EXPECT_EQ(Var("downs"), 1);
  EXPECT_EQ(Var("down_action"), 1);
  EXPECT_EQ(Var("down_pad"), 0);
  EXPECT_EQ(Var("held"), 0);
  PollAt(1.0f);
  EXPECT_EQ(Var("downs"), 1);
}

TEST_F(HeldButtonTest, HoldingExactlyTheHoldTimeFiresOnceAndItsReleaseSendsNothing) {
  TheTaskMgr.SetUISeconds(2.0f, false);
  Press(1, kPadFaceRight, 2);
  PollAt(2.5f);
  EXPECT_EQ(Var("held"), 0);
  PollAt(3.0f);
  EXPECT_EQ(Var("held"), 1);
  EXPECT_EQ(Var("held_action"), 2);
  EXPECT_EQ(Var("held_pad"), 1);
  for (float t = 3.25f; t < 6.0f; t += 0.25f) PollAt(t);
  Release(1, kPadFaceRight);
  PollAt(6.0f);
  PollAt(6.25f);
  EXPECT_EQ(Var("held"), 1);
  EXPECT_EQ(Var("downs"), 0);
  // Idle again: the next press is held back afresh.
  EXPECT_TRUE(Handled(Press(1, kPadFaceRight, 2)));
}

TEST_F(HeldButtonTest, WhileAPressIsPendingEveryOtherPressIsSwallowedAndNeverReplayed) {
  // Nothing pending: the ordinary presses pass, a hold time of 0 among them.
  EXPECT_TRUE(PassesOn(1, kPadDUp, 6));
  EXPECT_TRUE(PassesOn(1, kPadFaceTop, 10));
  Release(1, kPadDUp);
  Release(1, kPadFaceTop);
  TheTaskMgr.SetUISeconds(1.0f, false);
  Press(0, kPadFaceBottom, 1);
  EXPECT_TRUE(Handled(Press(1, kPadDUp, 6)));
  EXPECT_TRUE(Handled(Press(1, kPadFaceTop, 10)));
  EXPECT_EQ(Var("downs"), 2);
  Release(0, kPadFaceBottom);
  Release(1, kPadDUp);
  Release(1, kPadFaceTop);
  PollAt(1.125f);
  // Only the held-back press came back.
  EXPECT_EQ(Var("downs"), 3);
  EXPECT_EQ(Var("down_action"), 1);
  PollAt(1.25f);
  EXPECT_EQ(Var("downs"), 3);
  EXPECT_TRUE(PassesOn(1, kPadDUp, 6));
}

TEST_F(HeldButtonTest, WithoutTheFocusNothingFiresUntilThePanelHasItAgain) {
  TheTaskMgr.SetUISeconds(1.0f, false);
  Press(0, kPadFaceBottom, 1);
  mUI.PushScreen(mScreenPlain);
  Settle();
  ASSERT_NE(mUI.FocusPanel(), mHeld);
  PollAt(5.0f);
  Release(0, kPadFaceBottom);
  PollAt(5.5f);
  EXPECT_EQ(Var("held"), 0);
  EXPECT_EQ(Var("downs"), 0);
  mUI.PopScreen(nullptr);
  Settle();
  ASSERT_EQ(mUI.FocusPanel(), mHeld);
  // The press is still pending; let go meanwhile, it is replayed now.
  PollAt(6.0f);
  EXPECT_EQ(Var("downs"), 1);
}

TEST_F(HeldButtonTest, AHandlerThatRebuildsTheListKeepsTheFiredState) {
  *DataVariable("rebuild") = DataNode(1);
  TheTaskMgr.SetUISeconds(0.25f, false);
  Press(0, kPadFaceBottom, 1);
  PollAt(0.75f);
  EXPECT_EQ(Var("held"), 1);
  // Still fired: no second hold, and the release replays nothing.
  PollAt(1.5f);
  Release(0, kPadFaceBottom);
  PollAt(1.75f);
  EXPECT_EQ(Var("held"), 1);
  EXPECT_EQ(Var("downs"), 0);
  // A rebuild from outside the poll drops a pending press.
  Press(0, kPadFaceBottom, 1);
  mHeld->Handle(Message(Symbol("update_held_buttons")), false);
  Release(0, kPadFaceBottom);
  PollAt(2.0f);
  EXPECT_EQ(Var("downs"), 0);
}

TEST_F(HeldButtonTest, APressFromAPadOutsideTheEightIsNotHeldBackButPassesOnWithANotice) {
  NoticeCatcher notices;
  TheTaskMgr.SetUISeconds(1.0f, false);
  for (int pad : {8, -1, 1000}) {
    mHeld->Handle(ButtonDownMsg(nullptr, kPadFaceBottom, 1, pad), false);
    EXPECT_EQ(Var("down_pad"), pad);
  }
  EXPECT_TRUE(notices.Saw("is not a pad"));
  EXPECT_EQ(Var("downs"), 3);
  PollAt(3.0f);
  EXPECT_EQ(Var("held"), 0);
  EXPECT_EQ(Var("downs"), 3);
  // Nothing was left pending: the next press of a real pad passes.
  EXPECT_TRUE(PassesOn(1, kPadDUp, 6));
}

}  // namespace

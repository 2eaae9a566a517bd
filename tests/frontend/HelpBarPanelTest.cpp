// The help bar's items frame by frame: a changed text lands exactly when the swap frame reaches
// 50, two texts alternate every switch_frames polls, the bar's height follows the fullest column
// and a minimum height, the icons follow the kinds of controller in play, an online band's
// cancel legend turns into leaving the session; steps that do not divide the scales still settle;
// a configuration that lacks its keys gives notices and shows nothing, without a crash.
#include "ShellFixture.h"

#include "support/NoticeCatcher.h"

namespace {

class HelpBarTest : public ShellTest {
 protected:
  // A guitar in play: without an instrument every item fades out.
  HelpBarTest() {
    MakeShell();
    Plug(0, 22);
    Goto(mScreenMain);
  }
  HelpBarWidget& W(const char* name) {
    HelpBarWidget* w = mHelpBar->FindWidget(Symbol(name));
    EXPECT_NE(w, nullptr) << name;
    return *w;
  }
  // The token the item's label shows.
  std::string Shown(const char* name) { return W(name).TextLabel()->TextToken().Str(); }
  void Polls(int n) {
    for (int i = 0; i < n; i++) mHelpBar->Poll();
  }
  // A message to the bar, written as its selector and arguments.
  DataNode Send(const std::string& text) {
    DataArrayPtr msg(DataReadString(("(helpbar " + text + ")").c_str()));
    msg->Release();
    return mHelpBar->Handle(msg->Array(0), true);
  }
  // A label's x.
  static float X(UILabel* l) { return l->LocalXfm().v.x; }
};

TEST_F(HelpBarTest, AChangedTextLandsExactlyAtSwapFrame50AndTheNewestTextWins) {
  Polls(30);
  ASSERT_EQ(W("confirm").FadeFrame(), -5);
  ASSERT_EQ(Shown("confirm"), "helpbar_select");
  Send("set_widget confirm helpbar_choose");
  // The update animation runs; the old text shows until frame 50 (ten polls of 5).
  Polls(6);
  EXPECT_EQ(W("confirm").SwapFrame(), 30);
  EXPECT_EQ(Shown("confirm"), "helpbar_select");
  // Changed again before the swap: the animation goes on and shows the newest text at 50.
  Send("set_widget confirm helpbar_ok");
  Polls(3);
  EXPECT_EQ(W("confirm").SwapFrame(), 45);
  EXPECT_EQ(Shown("confirm"), "helpbar_select");
  Polls(1);
  EXPECT_EQ(W("confirm").SwapFrame(), 50);
  EXPECT_EQ(Shown("confirm"), "helpbar_ok");
  Polls(10);
  EXPECT_EQ(W("confirm").SwapFrame(), 0);
  // A change past frame 50 turns back to 100 minus the frame, so the text swaps again at 50.
  Send("set_widget confirm helpbar_back");
  Polls(12);
  Send("set_widget confirm helpbar_choose");
  EXPECT_EQ(W("confirm").SwapFrame(), 40);
  Polls(2);
  EXPECT_EQ(Shown("confirm"), "helpbar_choose");
}

TEST_F(HelpBarTest, WithTheBarFadedOutATextAppliesAtOnce) {
  mHelpBar->FadeOut();
  Polls(12);
  ASSERT_EQ(mHelpBar->BarFade(), 0.0f);
  Send("set_widget confirm helpbar_choose");
  EXPECT_EQ(Shown("confirm"), "helpbar_choose");
  EXPECT_EQ(W("confirm").SwapFrame(), 0);
  Polls(20);
  EXPECT_EQ(W("confirm").SwapFrame(), 0);
  // An item emptied then jumps out at once.
  Send("set_widget confirm");
  EXPECT_EQ(W("confirm").FadeFrame(), 100);
  EXPECT_EQ(Shown("confirm"), "");
}

TEST_F(HelpBarTest, TwoTextsAlternateEverySwitchFramesPollsUntilTheAlternateIsEmpty) {
  Send("set_widget cancel helpbar_back helpbar_choose");
  std::vector<std::string> current;
  for (int i = 0; i < 3; i++) {
    Polls(99);
    current.push_back(W("cancel").CurrentText().ForceSym().Str());
    Polls(1);
    current.push_back(W("cancel").CurrentText().ForceSym().Str());
  }
  // The 100th poll since the text was given or last switched brings the other.
  EXPECT_EQ(current, (std::vector<std::string>{"helpbar_back", "helpbar_choose", "helpbar_choose", "helpbar_back",
                                               "helpbar_back", "helpbar_choose"}));
  Send("set_widget cancel helpbar_back");
  Polls(450);
  EXPECT_EQ(W("cancel").CurrentText().ForceSym(), Symbol("helpbar_back"));
}

TEST_F(HelpBarTest, StepsThatDoNotDivideTheScalesStillSwapAt50AndSettle) {
  mHelpBar->SetType(Symbol("helpbar_odd"));
  ASSERT_EQ(mHelpBar->AnimSpeed(), 7);
  Send("set_widget confirm helpbar_choose helpbar_ok");
  // 7, 14 ... 49, then 50 (the swap), then on to 99, 100 and back to 0.
  std::vector<int> frames;
  for (int i = 0; i < 16; i++) {
    mHelpBar->Poll();
    frames.push_back(W("confirm").SwapFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{7, 14, 21, 28, 35, 42, 49, 50, 57, 64, 71, 78, 85, 92, 99, 0}));
  EXPECT_EQ(Shown("confirm"), "helpbar_choose");
  EXPECT_EQ(W("confirm").FadeFrame(), -5);
  // The alternation every 40 polls of that type.
  Polls(40 - 16 - 1);
  EXPECT_EQ(W("confirm").CurrentText().ForceSym(), Symbol("helpbar_choose"));
  Polls(1);
  EXPECT_EQ(W("confirm").CurrentText().ForceSym(), Symbol("helpbar_ok"));
  // A minimum height between two steps of 10 is reached and held.
  Send("set_config ((confirm helpbar_ok) (min_height 255))");
  Polls(40);
  EXPECT_EQ(mHelpBar->GetHeightFrame(), 255);
  Polls(3);
  EXPECT_EQ(mHelpBar->GetHeightFrame(), 255);
}

TEST_F(HelpBarTest, TheHeightFollowsTheFullestColumnAndAMinimumHeightInForce) {
  struct Case {
    const char* config;
    int height;
  };
  const Case cases[] = {
      {"((confirm helpbar_ok) (option helpbar_choose) (cancel helpbar_back))", 200},
      {"((confirm helpbar_ok) (option helpbar_choose) (cancel helpbar_back) (min_height 250))", 250},
      {"((confirm helpbar_ok) (min_height 50))", 100},
      {"((cancel helpbar_back) (play helpbar_start) (waiting helpbar_ok))", 100},
      // No item with a text: the minimum height is not in force.
      {"((min_height 300))", 0},
  };
  for (const Case& c : cases) {
    mHelpBar->Exit();
    mHelpBar->Enter();
    Send(std::string("set_config ") + c.config);
    Polls(40);
    EXPECT_EQ(mHelpBar->TargetHeight(), c.height) << c.config;
    EXPECT_EQ(mHelpBar->GetHeightFrame(), c.height) << c.config;
  }
}

TEST_F(HelpBarTest, TheIconsFollowTheKindsOfControllerInPlay) {
  HelpBarWidget& play = W("play");
  UILabel* fret = play.IconLabel(HelpBarWidget::kIconFret);
  UILabel* drum = play.IconLabel(HelpBarWidget::kIconDrum);
  UILabel* vocal = play.IconLabel(HelpBarWidget::kIconVocal);
  UILabel* text = play.TextLabel();
  fret->DirtyLocalXfm().v.x = 10;
  text->SetAlignment(RndText::kMiddleLeft);
  Send("set_config ((play helpbar_start))");
  struct Case {
    int guitarPad, drumPad;  // -1: none plugged
    bool align_right;
    bool fretShown, drumShown;
    float drumX, textX;
  };
  const Case cases[] = {
      {0, -1, false, true, false, 0, 10 + 22 + 3},
      {0, 1, false, true, true, 32, 10 + 22 + 20 + 3},
      {-1, 1, false, false, true, 10, 10 + 20 + 3},
      // Right-aligned: the icons and the text go leftwards from the first icon.
      {0, 1, true, true, true, -12, 10 - 22 - 20 - 3},
  };
  for (const Case& c : cases) {
    for (int pad = 0; pad < 2; pad++) Plug(pad, 0);
    if (c.guitarPad >= 0) Plug(c.guitarPad, 22);
    if (c.drumPad >= 0) Plug(c.drumPad, 23);
    text->SetAlignment(c.align_right ? RndText::kMiddleRight : RndText::kMiddleLeft);
    Send("update_icons");
    SCOPED_TRACE(testing::Message() << "guitar " << c.guitarPad << " drums " << c.drumPad);
    EXPECT_EQ(fret->Showing(), c.fretShown);
    EXPECT_EQ(drum->Showing(), c.drumShown);
    EXPECT_FALSE(vocal->Showing());
    if (c.drumShown) { EXPECT_EQ(X(drum), c.drumX); }
    EXPECT_EQ(X(text), c.textX);
    EXPECT_TRUE(play.Enabled());
  }
  // A configuration may forbid a kind.
  text->SetAlignment(RndText::kMiddleLeft);
  Send("set_config ((play helpbar_start) (no_drum_icon))");
  Send("update_icons");
  EXPECT_FALSE(drum->Showing());
  EXPECT_EQ(X(text), 10 + 22 + 3);
  // With no instrument in play every item fades out.
  for (int pad = 0; pad < 2; pad++) Plug(pad, 0);
  Send("update_icons");
  Polls(30);
  EXPECT_FALSE(play.Enabled());
  EXPECT_EQ(play.FadeFrame(), 100);
  EXPECT_EQ(W("confirm").FadeFrame(), 100);
}

TEST_F(HelpBarTest, WhileARemotePlayerMayLeaveTheCancelLegendLeavesTheSession) {
  Sync().mUIState = 1;
  Join(Remote(0));
  TheInputMgr->SetUser(Remote(0));
  ASSERT_TRUE(TheInputMgr->AllowRemoteExit());
  Send("set_config ((confirm helpbar_ok) (cancel helpbar_back))");
  EXPECT_EQ(HelpText("cancel"), "endgame_hb_leave_session");
  EXPECT_EQ(HelpText("confirm"), "helpbar_ok");
  DataNode waiting = mHelpBar->WidgetText(Symbol("waiting"));
  ASSERT_EQ(waiting.Type(), kDataArray);
  EXPECT_EQ(waiting.LiteralArray()->Sym(0), Symbol("helpbar_waiting_for"));
  EXPECT_EQ(std::string(waiting.LiteralArray()->Str(1)), std::string(Remote(0)->UserName().c_str()));
  // The configuration kept for later is the one shown; the screen's own is untouched.
  DataArray* last = mHelpBar->LastConfig();
  ASSERT_NE(last, nullptr);
  EXPECT_NE(last->FindArray(Symbol("waiting"), false), nullptr);
  EXPECT_EQ(mScreenMain->TypeDef()->FindArray(Symbol("helpbar"))->Array(1)->FindArray(Symbol("waiting"), false),
            nullptr);
  // No entry to change: both are added; a local user waits for the others.
  TheInputMgr->SetUser(nullptr);
  TheInputMgr->SetLimit(InputMgr::kLimitLocalParticipantsLeaderLocal);
  mSessionMgr.mLeader = Remote(0)->GetUserGuid();
  ASSERT_TRUE(TheInputMgr->AllowRemoteExit());
  Send("set_config");
  EXPECT_EQ(HelpText("cancel"), "endgame_hb_leave_session");
  waiting = mHelpBar->WidgetText(Symbol("waiting"));
  ASSERT_EQ(waiting.Type(), kDataArray);
  mSessionMgr.mLeader = Local(0)->GetUserGuid();
  TheInputMgr->SetUser(Local(0));
  Sync().mUIState = 0;
  Send("set_config ((cancel helpbar_back))");
  EXPECT_EQ(HelpText("cancel"), "helpbar_back");
  EXPECT_EQ(HelpText("waiting"), "");
}

TEST(HelpBarPanel, AConfigurationThatLacksItsKeysGivesNoticesAndShowsNothing) {
  const char* configs[] = {
      "(helpbar (anim_speed 0) (widgets ((confirm 0 1) (cancel) 7)))",
      "(helpbar (switch_frames 5))",
      "(other 1)",
  };
  for (const char* text : configs) {
    SCOPED_TRACE(text);
    ScopedConfig config(text);
    NoticeCatcher notices;
    HelpBarPanel bar;
    EXPECT_GE(bar.AnimSpeed(), 1);
    bar.Enter();
    EXPECT_TRUE(bar.Widgets().empty());
    bar.SetConfig(nullptr, true);
    bar.Handle(Message(Symbol("set_widget")), false);
    bar.Handle(Message(Symbol("set_widget"), Symbol("confirm"), Symbol("x")), false);
    for (int i = 0; i < 30; i++) bar.Poll();
    bar.Draw();
    bar.Exit();
    EXPECT_GT(notices.Count(), 0);
  }
}

}  // namespace

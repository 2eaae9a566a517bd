// The front end's UI manager over screens and panels written by the engine's own save code: screen
// changes checked and announced, the help bar brought back when a pop is refused, the shared
// panels polled and drawn by the manager, and the session's, the connection's, the disc's and
// the content reads' troubles turned into UI events.
#include "ShellFixture.h"

#include "support/NoticeCatcher.h"

namespace {

TEST_F(ShellTest, ARefusedChangeIsDroppedAndARefusedPopStillBringsTheHelpBarBack) {
  MakeShell();
  Goto(mScreenMain);
  EXPECT_EQ(mUI.CurrentScreen(), mScreenMain);
  EXPECT_EQ(HelpText("confirm"), "helpbar_select");
  EXPECT_EQ(HelpText("cancel"), "helpbar_back");
  mUI.PushScreen(mScreenOptions);
  Settle();
  ASSERT_EQ(mUI.CurrentScreen(), mScreenOptions);
  // A pushed screen's configuration is not remembered.
  EXPECT_EQ(HelpText("confirm"), "helpbar_choose");
  EXPECT_EQ(HelpText("cancel"), "");

  Sync().mAllow = false;
  mUI.GotoScreen(mScreenBare, false, false);
  EXPECT_EQ(mUI.GetTransitionState(), UIManager::kIdle);
  mUI.PopScreen(nullptr);
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenOptions);
  EXPECT_EQ(mUI.PushedScreens().size(), 1u);
  EXPECT_EQ(HelpText("confirm"), "helpbar_select");
  EXPECT_EQ(HelpText("cancel"), "helpbar_back");

  Sync().mAllow = true;
  mUI.PopScreen(nullptr);
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenMain);
  // Only the changes made were announced, each as it started.
  using S = NetSyncDouble::Sent;
  EXPECT_EQ(Sync().mSent, (std::vector<S>{{NetSync::kGotoScreen, "screen_main", false, false},
                                           {NetSync::kPushScreen, "screen_options", false, false},
                                           {NetSync::kPopScreen, "", false, false}}));
}

TEST_F(ShellTest, TheBottomScreenFadesTheHelpBarOutAsItLeavesUnlessItKeepsItUp) {
  MakeShell();
  Goto(mScreenMain);
  EXPECT_GT(mHelpBar->BarFade(), 1.0f);
  // Leaving a pushed screen keeps the bar; a screen without a type's help bar leaves it as it is.
  mUI.PushScreen(mScreenOptions);
  Settle();
  mUI.PopScreen(nullptr);
  Settle(3);
  EXPECT_GT(mHelpBar->BarFade(), 1.0f);
  // The bar's own step, before the next screen may have entered and faded it in again.
  mUI.GotoScreen(mScreenBare, false, false);
  mHelpBar->Poll();
  EXPECT_LT(mHelpBar->BarFade(), 1.1f);
  Settle();
  // A type without a help bar hides every item.
  EXPECT_EQ(HelpText("confirm"), "");
  // The options screen as the bottom one keeps the bar up while it leaves.
  Goto(mScreenOptions);
  mUI.GotoScreen(mScreenBare, false, false);
  mHelpBar->Poll();
  EXPECT_GT(mHelpBar->BarFade(), 1.0f);
}

TEST_F(ShellTest, TheBackgroundMovesToTheNextScreensViewSnappingFromAScreenWithoutIt) {
  MakeShell();
  auto* background = dynamic_cast<BackgroundDir*>(mBackground->LoadedDir());
  ASSERT_NE(background, nullptr);
  Goto(mScreenBare);
  Goto(mScreenMain);
  EXPECT_EQ(background->CurrentView(), Symbol("main_view"));
  EXPECT_EQ(background->PreviousView(), Symbol());
  Goto(mScreenOther);
  EXPECT_EQ(background->CurrentView(), Symbol("other_view"));
  EXPECT_EQ(background->PreviousView(), Symbol("main_view"));
}

TEST_F(ShellTest, TheDisbandStatusAndTheErrorChooseTheEvent) {
  MakeShell();
  // Per status (0 none, 1 the error event, 2 the disband event), the event each error 0 to 5 raises.
  const struct {
    int status;
    const char* events[6];
  } kCases[] = {
      {0, {"", "", "", "disband", "", ""}},
      {1, {"disband_error", "disband_error", "disband_error", "disband", "disband_error", "disband_error"}},
      {2, {"disband", "disband", "disband", "disband", "disband", "disband"}},
  };
  for (const auto& c : kCases) {
    for (int error = 0; error <= 5; error++) {
      while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
      *DataVariable("disband_error") = DataNode(-1);
      mUI.Handle(Message(Symbol("set_disband_status"), c.status), true);
      mUI.Handle(Message(Symbol("trigger_disband_event"), error), true);
      std::string raised = TheUIEventMgr->CurrentEvent().Str();
      EXPECT_EQ(raised, c.events[error]) << "status " << c.status << ", error " << error;
      if (!raised.empty()) {
        EXPECT_EQ(Var("disband_error"), error) << "status " << c.status << ", error " << error;
      }
    }
  }
}

TEST_F(ShellTest, APlayerLeavingBreaksTheBandUpByTheModeAndTheLeader) {
  MakeShell();
  RemoteBandUser* leader = Remote(0);
  RemoteBandUser* other = Remote(1);
  const struct {
    const char* mode;
    RemoteBandUser* leader;
    RemoteBandUser* left;
    bool disabled;
    int error;  // -1: nothing raised
  } kCases[] = {
      {"quickplay", leader, leader, false, BandUI::kDisbandLeaderLeft},
      {"quickplay", leader, other, false, -1},
      {"quickplay", nullptr, other, false, BandUI::kDisbandLeaderLeft},
      {"h2h", leader, other, false, BandUI::kDisbandH2HUnranked},
      {"h2h_ranked", leader, other, false, BandUI::kDisbandH2HRanked},
      {"quickplay", leader, leader, true, -1},
  };
  for (const auto& c : kCases) {
    while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
    *DataVariable("disband_error") = DataNode(-1);
    mMode->SetMode(Symbol(c.mode));
    mSessionMgr.mLeader = c.leader ? c.leader->GetUserGuid() : UserGuid();
    mSession.mDisabled = c.disabled;
    Message left(Symbol("remote_user_left"), static_cast<Cvn::Object*>(c.left));
    mSession.Export(left, true);
    EXPECT_EQ(Var("disband_error"), c.error) << c.mode << (c.disabled ? " without a session" : "");
  }
  // Nothing while a transition event runs.
  mSession.mDisabled = false;
  while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
  TheUIEventMgr->TriggerEvent(Symbol("go_b"), nullptr);
  mSession.Export(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(leader)), true);
  EXPECT_EQ(Events(), std::vector<std::string>{"go_b"});
}

TEST_F(ShellTest, DiscErrorsLeaveTheSessionAndRaiseTheDiscErrorEvent) {
  MakeShell();
  const struct {
    int code;
    const char* mode;
    bool disabled;
    bool raised;
    int disconnects;
  } kCases[] = {
      {0, "quickplay", false, true, 1},   {0, "lan_play", false, true, 0}, {0, "quickplay", true, false, 0},
      {1, "quickplay", false, false, 1},  {1, "lan_play", false, false, 0}, {1, "quickplay", true, false, 0},
      {2, "quickplay", false, true, 0},   {2, "quickplay", true, true, 0},  {3, "quickplay", false, false, 0},
      {-1, "quickplay", false, false, 0},
  };
  for (const auto& c : kCases) {
    while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
    mMode->SetMode(Symbol(c.mode));
    mSession.mDisabled = c.disabled;
    mSession.mDisconnects = 0;
    sServerLogouts = 0;
    ThePlatformMgr.Export(Message(Symbol("disk_error"), c.code), true);
    std::string where = std::to_string(c.code) + " " + c.mode + (c.disabled ? " without a session" : "");
    EXPECT_EQ(TheUIEventMgr->CurrentEvent() == Symbol("disc_error"), c.raised) << where;
    EXPECT_EQ(mSession.mDisconnects, c.disconnects) << where;
    EXPECT_EQ(sServerLogouts, c.disconnects) << where;
  }
}

TEST_F(ShellTest, ALostConnectionRaisesItsEventWhereALoginIsNeededAndAlwaysLogsOut) {
  MakeShell();
  const struct {
    int connected;
    bool mandatory;
    const char* current;  // the event up before
    const char* after;
    int logouts;
  } kCases[] = {
      {1, true, "", "", 0},
      {0, true, "", "lost_connection", 1},
      {0, false, "", "", 1},
      {0, true, "sign_out", "sign_out", 1},
  };
  for (const auto& c : kCases) {
    while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
    if (*c.current) TheUIEventMgr->TriggerEvent(Symbol(c.current), nullptr);
    sLoginMandatory = c.mandatory;
    sLogouts = 0;
    *DataVariable("lost_connection_arg") = DataNode(-1);
    ThePlatformMgr.Export(Message(Symbol("connection_status_changed"), c.connected), true);
    EXPECT_EQ(std::string(TheUIEventMgr->CurrentEvent().Str()), c.after) << c.connected << " " << c.current;
    EXPECT_EQ(sLogouts, c.logouts) << c.connected << " " << c.current;
  }
  // The cable is in on this console.
  EXPECT_EQ(Var("lost_connection_arg"), -1);
  while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
  sLoginMandatory = true;
  ThePlatformMgr.Export(Message(Symbol("connection_status_changed"), 0), true);
  EXPECT_EQ(Var("lost_connection_arg"), 0);
}

TEST_F(ShellTest, AFailedContentReadRaisesTheDataErrorWithTheFileItNames) {
  MakeShell();
  EXPECT_EQ(mUI.Handle(Message(Symbol("content_file_read_failed"), "songs/x/x.mid", 1), true).Int(), 1);
  EXPECT_EQ(TheUIEventMgr->CurrentEvent(), Symbol("data_error"));
  EXPECT_EQ(Var("data_error_a"), 1);
  EXPECT_STREQ(DataVariable("data_error_b")->Str(), "songs/x/x.mid");
  mUI.Handle(Message(Symbol("content_file_read_failed"), "songs/y.mid", 0), true);
  EXPECT_EQ(Var("data_error_a"), 0);
  EXPECT_STREQ(DataVariable("data_error_b")->Str(), "");
}

TEST_F(ShellTest, ATransitionEventEndsWhenItsDestinationComesUp) {
  MakeShell();
  Goto(mScreenMain);
  TheUIEventMgr->TriggerEvent(Symbol("go_b"), Message(Symbol("init"), 7));
  EXPECT_EQ(Var("go_b_arg"), 7);
  Settle();
  ASSERT_EQ(mUI.CurrentScreen(), mScreenB);
  EXPECT_TRUE(TheUIEventMgr->HasActiveTransitionEvent());
  EXPECT_TRUE(TheUIEventMgr->IsTransitionEventStarted());
  // On its way the front end goes nowhere else.
  Goto(mScreenMain);
  EXPECT_EQ(mUI.CurrentScreen(), mScreenB);
  Goto(mScreenC);
  EXPECT_EQ(mUI.CurrentScreen(), mScreenC);
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
}

TEST_F(ShellTest, TheSharedPanelsDrawOverTheScreensByTheDialogAndTheTransition) {
  MakeShell();
  Goto(mScreenMain);
  ASSERT_TRUE(mUI.PanelsFound());
  mPassive->Enter();
  // The passive messages keep their time while up or fading out.
  EXPECT_FALSE(mUI.IsTimelineResetAllowed());
  mPassive->Exit();
  EXPECT_TRUE(mUI.IsTimelineResetAllowed());

  // A dialog raised during a screen change enters once the change is over.
  mUI.GotoScreen(mScreenBare, false, false);
  TheUIEventMgr->TriggerEvent(Symbol("alert"), nullptr);
  ASSERT_NE(mUI.GetTransitionState(), UIManager::kIdle);
  mUI.Draw();
  EXPECT_EQ(mDialog->GetState(), UIPanel::kDown);
  Settle();
  EXPECT_EQ(mDialog->GetState(), UIPanel::kUp);
  // The dialog's own legend shows while it is up; the next screens' configurations wait for the
  // dismissal.
  EXPECT_EQ(HelpText("confirm"), "helpbar_ok");
  Goto(mScreenMain);
  EXPECT_EQ(HelpText("confirm"), "helpbar_ok");
  Goto(mScreenB);
  EXPECT_EQ(HelpText("confirm"), "helpbar_ok");
  EXPECT_EQ(HelpText("cancel"), "");
  TheUIEventMgr->DismissEvent();
  EXPECT_EQ(mDialog->GetState(), UIPanel::kDown);
  EXPECT_EQ(HelpText("confirm"), "");
  EXPECT_EQ(HelpText("cancel"), "helpbar_back");
}

TEST_F(ShellTest, ADialogTakesTheScreensInputOnceItIsUp) {
  MakeShell();
  Goto(mScreenMain);
  TheUIEventMgr->TriggerEvent(Symbol("alert"), Message(Symbol("init"), 3));
  EXPECT_EQ(Var("alert_arg"), 3);
  // Not up yet: the press is swallowed and reaches nobody.
  EXPECT_EQ(Press(0, kPadFaceBottom, kActionConfirm).Int(), 1);
  EXPECT_EQ(Var("dialog_presses"), 0);
  EXPECT_EQ(Var("screen_presses"), 0);
  Frame();
  ASSERT_EQ(mDialog->GetState(), UIPanel::kUp);
  EXPECT_TRUE(mScreenMain->IsEventDialogOnTop());
  EXPECT_EQ(Press(0, kPadFaceBottom, kActionConfirm).Int(), 1);
  EXPECT_EQ(Var("dialog_presses"), 1);
  EXPECT_EQ(Var("screen_presses"), 0);
  // The component messages go the same way; the dialog's component answers for the selection.
  EXPECT_EQ(mScreenMain->Handle(UIComponentSelectMsg(nullptr, nullptr), false).Int(), 1);
  UIComponent* focus = mDialog->FocusComponent();
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(mScreenMain->InComponentSelect());
  focus->SetState(UIComponent::kSelecting);
  EXPECT_TRUE(mScreenMain->InComponentSelect());
  focus->SetState(UIComponent::kFocused);
  // A screen pushed under another drops it.
  EXPECT_EQ(mScreenOther->OnEventMsgCommon(ButtonDownMsg(Local(0), kPadFaceBottom, kActionConfirm, 0)).Int(), 1);
  EXPECT_EQ(Var("dialog_presses"), 1);
  TheUIEventMgr->DismissEvent();
  Press(0, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(Var("screen_presses"), 1);
}

TEST_F(ShellTest, ADismissalBeforeTheFirstDrawOnlyClearsTheDialogsType) {
  MakeShell();
  Goto(mScreenMain);
  TheUIEventMgr->TriggerEvent(Symbol("alert"), nullptr);
  EXPECT_NE(mDialog->TypeDef(), nullptr);
  EXPECT_TRUE(mHelpBar->BlockedOnEvent());
  TheUIEventMgr->DismissEvent();
  EXPECT_EQ(mDialog->TypeDef(), nullptr);
  EXPECT_EQ(mDialog->GetState(), UIPanel::kDown);
  EXPECT_FALSE(mHelpBar->BlockedOnEvent());
}

TEST_F(ShellTest, WithoutADialogPanelADialogEventIsKeptAndNothingBreaks) {
  NoticeCatcher notices;
  MakeShell(false);
  Goto(mScreenMain);
  EXPECT_TRUE(notices.Saw("no shared panel event_dialog_panel"));
  TheUIEventMgr->TriggerEvent(Symbol("alert"), nullptr);
  EXPECT_TRUE(TheUIEventMgr->HasActiveDialogEvent());
  Settle(2);
  EXPECT_EQ(Press(0, kPadFaceBottom, kActionConfirm).Int(), 1);
  EXPECT_EQ(Var("screen_presses"), 0);
  TheUIEventMgr->DismissEvent();
  Press(0, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(Var("screen_presses"), 1);
}

// The lookup of an accepted invitation may answer at any moment: the script that takes the
// player to the invited session hears it only at the menus with nothing under way, so a song
// (paused or not), a screen change or a dialog is never left for it.
TEST_F(ShellTest, AnAcceptedInvitationsAnswerWaitsForTheMenusToBeFree) {
  MakeShell();
  UIScreen* song = MakeSongScreen();
  Goto(mScreenMain);
  auto answer = [&](int failure) {
    *DataVariable("invite_answer") = DataNode(-1);
    // As the invitations service tells its subscribers.
    mUI.Handle(Message(Symbol("invite_accepted"), 0, 0, failure), false);
  };
  answer(0);
  EXPECT_EQ(Var("invite_answer"), 0) << "at the menus at once";

  Goto(song);
  answer(1);
  Settle();
  EXPECT_EQ(Var("invite_answer"), -1) << "in a song";
  mUI.PushScreen(mScreenOptions);
  Settle();
  ASSERT_EQ(mUI.CurrentScreen(), mScreenOptions);
  EXPECT_EQ(Var("invite_answer"), -1) << "in a song's menu";
  mUI.PopScreen(nullptr);
  Settle();
  ASSERT_EQ(mUI.CurrentScreen(), song);
  EXPECT_EQ(Var("invite_answer"), -1) << "in a song";
  mUI.GotoScreen(mScreenMain, false, false);
  EXPECT_EQ(Var("invite_answer"), -1) << "on the way out";
  Settle();
  EXPECT_EQ(Var("invite_answer"), 1) << "back at the menus";

  TheUIEventMgr->TriggerEvent(Symbol("alert"), Message(Symbol("init"), 0));
  answer(0);
  Settle();
  EXPECT_EQ(Var("invite_answer"), -1) << "over a dialog";
  TheUIEventMgr->DismissEvent();
  Frame();
  EXPECT_EQ(Var("invite_answer"), 0) << "the dialog answered";

  // The connection gone, the invited session cannot be joined: the answer goes with it.
  Goto(song);
  answer(0);
  ThePlatformMgr.Export(Message(Symbol("connection_status_changed"), 0), true);
  while (!TheUIEventMgr->Queue().empty()) TheUIEventMgr->DismissEvent();
  Goto(mScreenMain);
  EXPECT_EQ(Var("invite_answer"), -1);
}

TEST_F(ShellTest, TheUIsOwnMessagesAreNotTheInputManagersOrTheSynchronisers) {
  MakeShell();
  // The messages every object answers reach the UI manager itself.
  EXPECT_EQ(mUI.Handle(Message(Symbol("class_name")), true).Sym(), Symbol("BandUI"));
  EXPECT_EQ(mUI.Handle(Message(Symbol("name")), true).Str(), std::string("ui"));
  // Its script messages are the input manager's.
  mUI.Handle(Message(Symbol("set_limit"), 1), true);
  EXPECT_EQ(TheInputMgr->GetLimit(), InputMgr::kLimitLocalParticipants);
  mUI.Handle(Message(Symbol("set_invite_accepted"), 5), true);
  EXPECT_EQ(mUI.Handle(Message(Symbol("get_invite_accepted")), true).Int(), 1);
}

}  // namespace

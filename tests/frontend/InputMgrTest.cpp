// The input gate: who may act under each limit and user, the double-strum filter on the frozen
// clock, the lefty flip of the directions, the pad swaps that mend a wrong controller, "pad_lost"
// for a pulled one and "remote_exit" for an online player's cancel.
#include "ShellFixture.h"

#include "support/NoticeCatcher.h"

namespace {

class InputTest : public ShellTest {
 protected:
  InputTest() {
    // The strum clock is far past its start.
    OSAdvanceClock(OSMillisecondsToTicks(1000));
  }
  InputMgr& Gate() { return *TheInputMgr; }
  // The UI's handlers from script text.
  void SetUIType(const char* text) {
    DataArrayPtr read(DataReadString(text));
    read->Release();
    mUI.SetTypeDef(read->Array(0));
  }
  static void Advance(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }
};

TEST_F(InputTest, ASecondStrumOfAPadWithinFiftyMillisecondsIsDropped) {
  LocalBandUser* a = Local(0);
  LocalBandUser* b = Local(1);
  const struct {
    int afterMs;
    LocalBandUser* user;
    int button;
    bool dropped;
  } kSteps[] = {
      {0, a, kPadDUp, false},   {49, a, kPadDDown, true},  // either direction shares the pad's time
      {50, a, kPadDUp, false},  {10, b, kPadDUp, false},   // another pad's strum is its own
      {10, a, kPadDRight, false},                          // not a strum: untouched
      {29, a, kPadDDown, true},                            // 49 since a's last strum, which was dropped too
      {50, a, kPadDUp, false},
  };
  for (const auto& s : kSteps) {
    Advance(s.afterMs);
    EXPECT_EQ(Gate().IsDoubleStrum(s.user, s.button), s.dropped) << s.afterMs << " ms, button " << s.button;
  }
  // Through the UI a dropped strum is answered 1.
  Advance(100);
  EXPECT_EQ(Press(0, kPadDUp, kActionNavUp).Type(), kDataUnhandled);
  Advance(20);
  EXPECT_EQ(Press(0, kPadDUp, kActionNavUp).Int(), 1);
}

TEST_F(InputTest, ALeftyGuitaristsDirectionsArriveFlipped) {
  MakeShell();
  Goto(mScreenMain);
  const struct {
    int type;
    bool lefty;
    JoypadAction in, out;
  } kCases[] = {
      {22, true, kActionNavUp, kActionNavDown},   {22, true, kActionNavDown, kActionNavUp},
      {22, true, kActionNavRight, kActionNavLeft}, {22, true, kActionNavLeft, kActionNavRight},
      {22, true, kActionConfirm, kActionConfirm},  {22, false, kActionNavUp, kActionNavUp},
      {18, true, kActionNavUp, kActionNavUp},      {0, true, kActionNavRight, kActionNavRight},
  };
  for (const auto& c : kCases) {
    Plug(0, c.type);
    Local(0)->GetGameplayOptions()->SetLefty(c.lefty);
    *DataVariable("last_action") = DataNode(-1);
    Advance(100);
    Press(0, kPadFaceBottom, c.in);
    EXPECT_EQ(Var("last_action"), c.out) << "type " << c.type << (c.lefty ? " lefty" : "") << ", action " << c.in;
  }
}

TEST_F(InputTest, WhoMayActByTheLimitTheSetUserAndTheLeader) {
  LocalBandUser* seated = Local(0);
  LocalBandUser* seated2 = Local(1);
  LocalBandUser* standing = Local(2);
  RemoteBandUser* remote = Remote(0);
  Seat(seated, 0);
  Seat(seated2, 1);
  Seat(remote, 2);
  // Every watched player holds a controller: no dialog lets everybody act.
  Plug(0, 18);
  Plug(1, 18);
  const struct {
    int limit;
    BandUser* set;
    BandUser* leader;
    BandUser* asking;
    bool allowed;
  } kCases[] = {
      {0, nullptr, nullptr, standing, true},
      {0, nullptr, nullptr, remote, true},
      {1, nullptr, nullptr, seated, true},
      {1, nullptr, nullptr, standing, false},
      {1, nullptr, nullptr, remote, false},
      {2, nullptr, nullptr, seated, true},
      {2, nullptr, seated2, seated, true},
      {2, nullptr, remote, seated, false},
      {3, nullptr, nullptr, seated, false},
      {0, seated, nullptr, seated, true},
      {0, seated, nullptr, seated2, false},
      {1, seated, nullptr, seated2, false},
      {3, seated, nullptr, seated2, true},
      {3, seated, nullptr, standing, false},
      {3, remote, nullptr, seated, false},
      {3, remote, nullptr, remote, false},
  };
  for (const auto& c : kCases) {
    mSessionMgr.mLeader = c.leader ? c.leader->GetUserGuid() : UserGuid();
    Gate().SetLimit(InputMgr::InputLimitType(c.limit));
    if (c.set) Gate().SetUser(c.set);
    EXPECT_EQ(Gate().AllowInput(c.asking), c.allowed)
        << "limit " << c.limit << ", user " << Cvn::SafeName(c.set) << ", leader " << Cvn::SafeName(c.leader)
        << ", asking " << Cvn::SafeName(c.asking);
    EXPECT_TRUE(TheUIEventMgr->Queue().empty());
    Gate().Reset();
  }
  // Anybody answers an event's dialog; nobody acts while the consoles agree on a screen change.
  Gate().SetLimit(InputMgr::kLimitLocalParticipants);
  TheUIEventMgr->TriggerEvent(Symbol("alert"), nullptr);
  EXPECT_TRUE(Gate().AllowInput(standing));
  Sync().mBlocking = true;
  EXPECT_FALSE(Gate().AllowInput(seated));
  Sync().mBlocking = false;
  // Clearing the user lowers the limit of the set user's band to the leader's.
  Gate().SetLimit(InputMgr::kLimitSetUserLocal);
  Gate().SetUser(nullptr);
  EXPECT_EQ(Gate().GetLimit(), InputMgr::kLimitLocalParticipantsLeaderLocal);
}

TEST_F(InputTest, ANonLeadersOptionButtonPassesOnlyWhenTheScreenSaysSo) {
  MakeShell();
  Goto(mScreenMain);
  LocalBandUser* seated = Local(0);
  Seat(seated, 0);
  Join(seated);
  Plug(0, 18);
  mSessionMgr.mLeader = Remote(0)->GetUserGuid();
  Gate().SetLimit(InputMgr::kLimitLocalParticipantsLeaderLocal);
  EXPECT_EQ(Press(0, kPadR1, 3).Int(), 0);
  EXPECT_EQ(Var("screen_presses"), 0);
  SetUIType("(ui (allow_non_leader_option_button_down 1))");
  Press(0, kPadR1, 3);
  EXPECT_EQ(Var("screen_presses"), 1);
  EXPECT_EQ(Press(0, kPadFaceBottom, kActionConfirm).Int(), 0);
  EXPECT_EQ(Var("screen_presses"), 1);
}

TEST_F(InputTest, AWrongControllerIsMendedBySwappingPads) {
  LocalBandUser* guitarist = Local(0);
  LocalBandUser* drummer = Local(1);
  LocalBandUser* other = Local(2);
  guitarist->SetControllerType(kControllerGuitar);
  drummer->SetControllerType(kControllerDrum);
  Seat(guitarist, 0);
  Plug(0, 23);  // the guitarist holds the drums
  Plug(1, 22);  // and the drummer the guitar
  EXPECT_FALSE(Gate().HasValidController(guitarist, kControllerGuitar, false));
  EXPECT_TRUE(Gate().HasValidController(guitarist, kControllerGuitar, true));
  EXPECT_EQ(guitarist->GetPadNum(), 1);
  EXPECT_EQ(drummer->GetPadNum(), 0);

  // Another guitarist's guitar stays theirs: a free guitar pad is taken instead.
  JoypadSwapUsers(guitarist, drummer);
  drummer->SetControllerType(kControllerGuitar);
  Plug(4, 22);
  other->SetControllerType(kControllerDrum);
  EXPECT_TRUE(Gate().HasValidController(guitarist, kControllerGuitar, true));
  EXPECT_EQ(guitarist->GetPadNum(), 4);
  EXPECT_EQ(drummer->GetPadNum(), 1);

  // A locked pad, or a singer, is never swapped.
  JoypadSwapPads(4, 0);
  ASSERT_EQ(guitarist->GetPadNum(), 0);
  drummer->SetControllerType(kControllerDrum);
  guitarist->SetJoypadLocked(true);
  EXPECT_FALSE(Gate().HasValidController(guitarist, kControllerGuitar, true));
  EXPECT_EQ(guitarist->GetPadNum(), 0);
  guitarist->SetJoypadLocked(false);
  guitarist->SetControllerType(kControllerVocals);
  EXPECT_FALSE(Gate().HasValidController(guitarist, kControllerVocals, true));
  EXPECT_EQ(guitarist->GetPadNum(), 0);
}

TEST_F(InputTest, APulledControllerOfAPlayerTheGateWatchesRaisesPadLost) {
  MakeShell();
  Goto(mScreenMain);
  Plug(0, 18);
  // Nobody is watched with no user and no limit.
  Plug(0, 0);
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
  Plug(0, 18);
  Gate().SetUser(Local(0));
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
  // Other local users are not watched unless they are in the session.
  Plug(0, 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"pad_lost"});
  EXPECT_EQ(DataVariable("pad_lost_user")->GetObj(), static_cast<Cvn::Object*>(Local(0)));
  // It is not raised again while it shows; connected again, the controllers check out.
  Plug(1, 18);
  EXPECT_EQ(Events(), std::vector<std::string>{"pad_lost"});
  EXPECT_EQ(mUI.Handle(Message(Symbol("check_controllers")), true).Int(), 0);
  Plug(0, 18);
  EXPECT_EQ(mUI.Handle(Message(Symbol("check_controllers")), true).Int(), 1);
  TheUIEventMgr->DismissEvent();
  // A session member without a pad is watched under a limit; one the synchroniser's script
  // marks (net UI state 2) is not.
  Gate().Reset();
  Join(Local(2));
  Gate().SetLimit(InputMgr::kLimitLocalParticipants);
  EXPECT_EQ(Events(), std::vector<std::string>{"pad_lost"});
  EXPECT_EQ(DataVariable("pad_lost_user")->GetObj(), static_cast<Cvn::Object*>(Local(2)));
  TheUIEventMgr->DismissEvent();
  Local(2)->SetNetUIState(2);
  EXPECT_EQ(Gate().GetUserWithInvalidController(false), nullptr);
}

TEST_F(InputTest, AnOnlinePlayersCancelBecomesRemoteExit) {
  MakeShell();
  Goto(mScreenMain);
  Join(Local(0));
  Plug(0, 18);
  // Synchronised, with a remote player driving the menus.
  Sync().mUIState = 1;
  Gate().SetUser(Remote(0));
  EXPECT_TRUE(Gate().AllowRemoteExit());
  EXPECT_EQ(Press(0, kPadFaceRight, kActionCancel).Int(), 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"remote_exit"});
  TheUIEventMgr->DismissEvent();
  // A local driver, or synchronisation off, leaves the cancel to the gate.
  Gate().SetUser(Local(0));
  EXPECT_FALSE(Gate().AllowRemoteExit());
  Sync().mUIState = 0;
  Gate().SetUser(Remote(0));
  EXPECT_FALSE(Gate().AllowRemoteExit());
  EXPECT_EQ(Press(0, kPadFaceRight, kActionCancel).Int(), 0);
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
}

TEST_F(InputTest, ABusySessionHoldsPressesBackUnlessTheUISaysOtherwise) {
  MakeShell();
  Goto(mScreenMain);
  mSession.mBusy = true;
  mSession.Export(Message(Symbol("session_busy")), true);
  EXPECT_TRUE(Gate().NetworkBusy());
  EXPECT_EQ(Press(0, kPadFaceBottom, kActionConfirm).Int(), 0);
  EXPECT_EQ(Var("screen_presses"), 0);
  SetUIType("(ui (allow_input_while_network_busy 1))");
  Press(0, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(Var("screen_presses"), 1);
}

TEST_F(InputTest, ButtonsForTheShellAndPadsOutsideTheRange) {
  const struct {
    int button;
    ControllerType type;
    bool valid;
  } kCases[] = {
      {0, kControllerGuitar, true},  {3, kControllerGuitar, false}, {3, kControllerVocals, true},
      {10, kControllerDrum, false},  {11, kControllerDrum, true},   {20, kControllerNone, true},
      {23, kControllerGuitar, false}, {24, kControllerNone, false}, {-1, kControllerNone, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(InputMgr::IsValidButtonForShell(c.button, c.type), c.valid) << c.button << " " << c.type;
  }
  NoticeCatcher notices;
  ResetAllUsersPads();
  EXPECT_FALSE(Gate().IsDoubleStrum(Local(0), kPadDUp));
  EXPECT_TRUE(notices.Saw("on pad -1, which is not 0 to 7"));
  EXPECT_FALSE(Gate().IsDoubleStrum(Remote(0), kPadDUp));
  mUI.Handle(Message(Symbol("set_limit"), 9), true);
  EXPECT_TRUE(notices.Saw("set_limit 9 is not a limit"));
  EXPECT_EQ(Gate().GetLimit(), InputMgr::kLimitEverybody);
}

}  // namespace

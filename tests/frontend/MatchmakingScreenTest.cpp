// The matchmaking screen and its slots: what each option shows, joining to ready, the help bar's
// legend, queued pads joining one at a time, the continue lock and a pulled-out controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellFixture.h"
#include "frontend/shell/ShellNet.h"
#include "platform/PlatformMgr.h"
#include "frontend/matchmaking/MatchmakingNet.h"
#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/matchmaking/MatchmakingSlot.h"
#include "bandobjects/MicInputArrow.h"
#include "frontend/matchmaking/MicInputPanel.h"
#include "frontend/matchmaking/SessionFindingPanel.h"
#include "frontend/matchmaking/SessionPanels.h"
#include "script/DataRead.h"

namespace {

// Every group a slot names, one RndGroup each, in the order of the slot's properties.
const char* const kGroups[] = {"single.grp", "multi.grp", "top.grp", "bottom.grp", "remote_only.grp",
                               "no_instrument.grp", "name_list.grp", "sign_in.grp", "guest.grp", "join.grp",
                               "name_joined.grp", "choose_part.grp", "finding.grp", "mic_arrows.grp"};

std::string ScreenType(const char* slots) {
  return std::string(R"((mm
   (panels mm_panel)
   (back screen_main)
   (allow_leader_to_continue 1)
   (releasing_lock_step ($agreed) {set $mm_released $agreed})
   (on_start {set $mm_starts {+ $mm_starts 1}})
   (player_panels
      (panel mm_panel)
      (type
         ((ui_single_inst "single.grp") (ui_multi_inst "multi.grp") (ui_top "top.grp") (ui_bottom "bottom.grp")
          (ui_remote_only "remote_only.grp") (ui_no_instrument "no_instrument.grp")
          (ui_user_name_list "name_list.grp") (ui_sign_in "sign_in.grp") (ui_guest_not_first "guest.grp")
          (ui_join "join.grp") (ui_user_name_joined "name_joined.grp") (ui_bottom_choose_part "choose_part.grp")
          (ui_finding "finding.grp") (ui_mic_arrows "mic_arrows.grp")
          (on_state_changed ($old $new) {set $mm_changes {+ $mm_changes 1}})
          (on_user_joined ($user) {matchmaking_screen add_to_slot $this $user})))
      (slots )") + slots + R"()
      (options
         (ready (is_ready {if_else $mm_hold_ready 0 kDataUnhandled}))))))";
}

class MatchmakingTest : public ShellTest {
 protected:
  void SetUp() override {
    REGISTER_OBJ_FACTORY(MatchmakingScreen);
    MakeShell();
    for (const char* v : {"mm_changes", "mm_released", "mm_starts", "mm_hold_ready"}) *DataVariable(v) = DataNode(0);
  }

  // The screen with its slots' panel of n slot directories, each holding every group.
  MatchmakingScreen* MakeScreen(const char* slots, int n) {
    PanelDir* dir = new PanelDir;
    dir->SetName("mm", dir);
    for (int i = 0; i < n; i++) {
      PanelDir* sub = new PanelDir;
      sub->SetName(MakeString("slot%d", i), dir);
      for (const char* g : kGroups) (new RndGroup)->SetName(g, sub);
    }
    UIPanel* panel = Make<UIPanel>("mm_panel", "plain");
    panel->SetLoadedDir(dir, false);
    auto* screen = Make<MatchmakingScreen>("matchmaking_screen");
    DataArray* def = DataReadString(ScreenType(slots).c_str());
    screen->SetTypeDef(def->Array(0));
    def->Release();
    return screen;
  }

  static bool Shown(MatchmakingSlot* s, MatchmakingSlot::Group g) { return s->GetGroup(g)->Showing(); }
  // The slot's groups that show, by name.
  static std::vector<std::string> ShownGroups(MatchmakingSlot* s) {
    std::vector<std::string> out;
    for (int g = 0; g < MatchmakingSlot::kNumGroups; g++) {
      if (g == MatchmakingSlot::kTop || g == MatchmakingSlot::kBottom) continue;
      if (Shown(s, MatchmakingSlot::Group(g))) out.push_back(kGroups[g]);
    }
    return out;
  }
  static std::vector<std::string> Legend(MatchmakingScreen* screen) {
    DataArray* legend = screen->BuildHelpbarLegend();
    std::vector<std::string> out;
    for (int i = 0; i < legend->Size(); i++) {
      DataArray* e = legend->Array(i);
      std::string text = e->Sym(0).Str();
      if (e->Size() > 1) text += std::string(" ") + (e->Type(1) == kDataSymbol ? e->Sym(1).Str() : "(text)");
      out.push_back(text);
    }
    legend->Release();
    return out;
  }
};

using Groups = std::vector<std::string>;

TEST_F(MatchmakingTest, EachOptionShowsItsRowOfTheVisibilityTable) {
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum mic guitar)", 4);
  Goto(screen);
  ASSERT_EQ(screen->Slots().size(), 4u);
  MatchmakingSlot* guitar = screen->GetSlotObj(0);
  MatchmakingSlot* drum = screen->GetSlotObj(1);
  MatchmakingSlot* mic = screen->GetSlotObj(2);
  // One guitar player and both guitar slots free: slot 0 offers him, slot 3 nobody.
  EXPECT_EQ(guitar->GetOption(), Symbol("join"));
  EXPECT_EQ(ShownGroups(guitar), (Groups{"single.grp", "name_list.grp", "join.grp"}));
  EXPECT_EQ(screen->GetSlotObj(3)->GetOption(), Symbol("no_instrument"));
  EXPECT_EQ(drum->GetOption(), Symbol("no_instrument"));
  EXPECT_EQ(ShownGroups(drum), (Groups{"single.grp", "no_instrument.grp"}));
  EXPECT_TRUE(guitar->IsAllowed(kActionConfirm));
  EXPECT_FALSE(drum->IsAllowed(kActionConfirm));

  // A local player in a slot: ready, his name shown; a remote one: the remote status too unless
  // his console's UI is in state 2.
  Seat(Local(0), 0);
  Seat(Remote(0), 1);
  Remote(0)->SetNetUIState(1);
  screen->UpdateAll();
  EXPECT_EQ(guitar->GetOption(), Symbol("ready"));
  EXPECT_EQ(ShownGroups(guitar), (Groups{"single.grp", "name_joined.grp"}));
  EXPECT_EQ(drum->GetOption(), Symbol("ready"));
  EXPECT_EQ(ShownGroups(drum), (Groups{"single.grp", "name_joined.grp"}));
  EXPECT_TRUE(guitar->IsAllowed(kActionCancel));
  EXPECT_FALSE(drum->IsAllowed(kActionCancel));
  // The vocal slot's arrows show only for a local singer.
  Seat(Local(1), 2);
  screen->UpdateAll();
  EXPECT_EQ(ShownGroups(mic), (Groups{"single.grp", "name_joined.grp", "mic_arrows.grp"}));
}

TEST_F(MatchmakingTest, OnlineHeadToHeadLeavesSlotOneToTheOpponentAndRankedPlayersChooseAPart) {
  mMode->SetMode(Symbol("h2h_ranked"));
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(none none)", 2);
  Goto(screen);
  MatchmakingSlot* mine = screen->GetSlotObj(0);
  MatchmakingSlot* theirs = screen->GetSlotObj(1);
  EXPECT_EQ(theirs->GetOption(), Symbol("remote_only"));
  EXPECT_EQ(ShownGroups(theirs), (Groups{"multi.grp", "remote_only.grp"}));
  EXPECT_EQ(mine->GetOption(), Symbol("join"));
  // Joined, a guitar player's part is reset to none: he chooses guitar or bass next.
  Press(0, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(mine->GetOption(), Symbol("choose_part"));
  EXPECT_TRUE(Shown(mine, MatchmakingSlot::kBottomChoosePart));
  EXPECT_TRUE(Shown(mine, MatchmakingSlot::kUserNameJoined));
  EXPECT_FALSE(screen->IsEveryoneReady());
  UIComponent bass;
  bass.SetName("part_bass.btn", ObjectDir::sMainDir);
  mine->Handle(Message(Symbol("component_select"), DataNode(static_cast<Cvn::Object*>(&bass)),
                       DataNode(static_cast<Cvn::Object*>(Local(0)))),
               false);
  EXPECT_EQ(Local(0)->GetTrackType(), kTrackBass);
  EXPECT_EQ(mine->GetOption(), Symbol("ready"));
  EXPECT_TRUE(screen->IsEveryoneReady());
}

TEST_F(MatchmakingTest, APlayerJoinsToReadyAndStartsOnceEveryoneIsReady) {
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum mic guitar)", 4);
  Goto(screen);
  MatchmakingSlot* slot = screen->GetSlotObj(0);
  int changes = Var("mm_changes");
  Press(0, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(slot->GetOption(), Symbol("ready"));
  EXPECT_EQ(TheBandUserMgr->GetSlot(Local(0)->GetUserGuid()), 0);
  EXPECT_GT(Var("mm_changes"), changes);
  EXPECT_EQ(TheSessionMgr->GetLeaderUser(), Local(0));
  EXPECT_EQ(Legend(screen), (std::vector<std::string>{"cancel helpbar_back", "option1 mm_hb_fmp",
                                                      "option2 mm_hb_net_options", "no_drum_icon", "no_vocal_icon"}));
  // A drummer takes the drum slot; start is the leader's, once everyone is ready.
  Plug(1, 23);
  screen->UpdateAll();
  Press(1, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(screen->GetSlotObj(1)->GetOption(), Symbol("ready"));
  *DataVariable("mm_hold_ready") = DataNode(1);
  Press(0, kPadStart, MatchmakingSlot::kActionStart);
  EXPECT_EQ(Var("mm_starts"), 0);
  *DataVariable("mm_hold_ready") = DataNode(0);
  Press(0, kPadStart, MatchmakingSlot::kActionStart);
  EXPECT_EQ(Var("mm_starts"), 1);
  // Cancel takes the player out again and the slot offers him once more.
  Press(0, kPadFaceRight, kActionCancel);
  EXPECT_EQ(slot->GetOption(), Symbol("join"));
  // With nobody left in a slot, cancel goes back.
  Press(1, kPadFaceRight, kActionCancel);
  Press(0, kPadFaceRight, kActionCancel);
  Settle();
  EXPECT_EQ(TheUI->CurrentScreen(), mScreenMain);
}

// A console that joined another's band hears the seating from the leader's configuration, which
// tells the UI "game_changed" once it is loaded: its own player shows ready in the place given.
TEST_F(MatchmakingTest, TheLeadersSeatingFromAnotherConsoleShowsInTheSlots) {
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum mic guitar)", 4);
  Goto(screen);
  Join(Local(0));
  Join(Remote(0));
  ASSERT_NE(screen->GetSlotObj(3)->GetOption(), Symbol("ready"));
  Seat(Remote(0), 0);
  Seat(Local(0), 3);
  TheSessionMgr->SetLeader(Remote(0)->GetUserGuid());
  TheUI->Handle(Message(Symbol("game_changed")), false);
  EXPECT_EQ(screen->GetSlotObj(0)->GetOption(), Symbol("ready"));
  EXPECT_EQ(screen->GetSlotObj(0)->GetUser(), Remote(0));
  EXPECT_EQ(screen->GetSlotObj(3)->GetOption(), Symbol("ready"));
  EXPECT_EQ(screen->GetSlotObj(3)->GetUser(), Local(0));
}

TEST_F(MatchmakingTest, TheLegendFollowsWhatTheSlotsAllow) {
  MatchmakingScreen* screen = MakeScreen("(guitar drum mic guitar)", 4);
  Goto(screen);
  // Nobody can act: every instrument's icon is hidden.
  EXPECT_EQ(Legend(screen), (std::vector<std::string>{"no_guitar_icon", "no_drum_icon", "no_vocal_icon"}));
  // A remote leader with everyone ready: the waiting entry; no local slot allows anything.
  Seat(Remote(0), 1);
  TheSessionMgr->SetLeader(Remote(0)->GetUserGuid());
  Seat(Local(0), 0);
  screen->UpdateAll();
  std::vector<std::string> legend = Legend(screen);
  EXPECT_EQ(legend.front(), "cancel helpbar_back");
  EXPECT_EQ(legend.back(), "waiting (text)");
  EXPECT_EQ(std::count(legend.begin(), legend.end(), "option1 mm_hb_fmp"), 0) << "only the leader's console finds players";
  // On the local network there are no net options.
  mMode->SetMode(Symbol("lan_play"));
  TheSessionMgr->SetLeader(UserGuid());
  screen->UpdateAll();
  EXPECT_EQ(Legend(screen), (std::vector<std::string>{"cancel helpbar_back", "no_drum_icon", "no_vocal_icon"}));
}

TEST_F(MatchmakingTest, QueuedPadsJoinOneAtATimeAndTheOneWithoutASlotIsTold) {
  struct Add {
    LocalBandUser* user;
    Cvn::Object* caller;
  };
  static std::vector<Add> sAdds;
  sAdds.clear();
  TheShellNetServices.addLocalUser = [](LocalBandUser* u, Cvn::Object* c) { sAdds.push_back({u, c}); };
  Plug(0, 22);
  Plug(1, 23);
  Plug(2, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum)", 2);
  Goto(screen);
  mm::PossibleAutoJoinPads() = {0, 2, 1};
  screen->Handle(Message(Symbol("transition_complete")), false);
  // The first guitar is being added; the others wait for its result.
  ASSERT_EQ(sAdds.size(), 1u);
  EXPECT_EQ(sAdds[0].user, Local(0));
  EXPECT_EQ(screen->PendingAutoJoinSlot(), 0);
  EXPECT_EQ(screen->AutoJoinPads(), (std::vector<int>{2, 1}));
  EXPECT_TRUE(mm::PossibleAutoJoinPads().empty());
  screen->Handle(Message(Symbol("add_local_user_result_msg"), 1, DataNode(static_cast<Cvn::Object*>(Local(0)))), false);
  EXPECT_EQ(screen->GetSlotObj(0)->GetOption(), Symbol("ready"));
  // The second guitar finds no free guitar slot and is dropped with a notice; the drummer is added.
  ASSERT_EQ(sAdds.size(), 2u);
  EXPECT_EQ(sAdds[1].user, Local(1));
  EXPECT_EQ(screen->PendingAutoJoinSlot(), 1);
  EXPECT_TRUE(screen->AutoJoinPads().empty());
  // A failed add leaves the slot empty.
  screen->Handle(Message(Symbol("add_local_user_result_msg"), 0, DataNode(static_cast<Cvn::Object*>(nullptr))), false);
  EXPECT_EQ(screen->GetSlotObj(1)->GetOption(), Symbol("join"));
  EXPECT_EQ(screen->PendingAutoJoinSlot(), -1);

  // While the session is busy nothing is placed, until it says it is not.
  mm::PossibleAutoJoinPads() = {1};
  mSession.mBusy = true;
  screen->Handle(Message(Symbol("transition_complete")), false);
  EXPECT_EQ(sAdds.size(), 2u);
  mSession.mBusy = false;
  screen->Handle(Message(Symbol("session_busy")), false);
  EXPECT_EQ(sAdds.size(), 3u);
}

TEST_F(MatchmakingTest, TheContinueLockIsAgreedOnlyWhenEveryoneIsReady) {
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum)", 2);
  Goto(screen);
  Seat(Local(0), 0);
  screen->UpdateAll();
  *DataVariable("mm_released") = DataNode(-1);
  screen->Handle(Message(Symbol("start_continue_lock")), false);
  EXPECT_EQ(Var("mm_released"), 1);
  EXPECT_FALSE(TheInputMgr->BlockAllInput());
  *DataVariable("mm_hold_ready") = DataNode(1);
  screen->Handle(Message(Symbol("start_continue_lock")), false);
  EXPECT_EQ(Var("mm_released"), 0);
}

TEST_F(MatchmakingTest, APulledOutGuitarTakesItsPlayerOutOrAsksWhenOthersDependOnHim) {
  Plug(0, 22);
  MatchmakingScreen* screen = MakeScreen("(guitar drum)", 2);
  Goto(screen);
  Press(0, kPadFaceBottom, kActionConfirm);
  ASSERT_EQ(screen->GetSlotObj(0)->GetOption(), Symbol("ready"));
  Plug(0, 0);
  EXPECT_EQ(screen->Handle(Message(Symbol("get_user_with_invalid_controller")), false).GetObj(), Local(0));
  screen->Handle(Message(Symbol("session_busy")), false);
  EXPECT_EQ(TheBandUserMgr->GetSlot(Local(0)->GetUserGuid()), -1);
  EXPECT_EQ(screen->GetSlotObj(0)->GetOption(), Symbol("no_instrument"));
}

}  // namespace

namespace {

class OnlinePanelsTest : public MatchmakingTest {
 protected:
  void Ms(int ms) {
    for (int i = 0; i < ms; i++) {
      OSAdvanceClock(OS_TIMER_CLOCK / 1000);
    }
    mIndicator->Poll();
  }
  NetworkBusyPanel* mIndicator = nullptr;
};

TEST_F(OnlinePanelsTest, TheBusyIndicatorStaysUpItsMinimumFromTheLastBusyReport) {
  mIndicator = new NetworkBusyPanel;
  mMade.push_back(mIndicator);
  DataArray* def = DataReadString("((min_duration 1000))");
  mIndicator->SetTypeDef(def->Array(0));
  def->Release();
  EXPECT_EQ(NetworkBusyPanel::sInstance, mIndicator);
  mIndicator->Handle(Message(Symbol("set_busy"), 1), false);
  EXPECT_TRUE(mIndicator->IsUp());
  EXPECT_TRUE(TheInputMgr->NetworkBusy());
  Ms(100);
  mIndicator->Handle(Message(Symbol("set_busy"), 0), false);
  Ms(850);
  EXPECT_TRUE(mIndicator->IsUp());
  // A second report restarts the minimum.
  mIndicator->SetBusy(true);
  mIndicator->SetBusy(false);
  Ms(990);
  EXPECT_TRUE(mIndicator->IsUp());
  Ms(20);
  EXPECT_FALSE(mIndicator->IsUp());
  EXPECT_FALSE(TheInputMgr->NetworkBusy());
  // While busy it never comes down.
  mIndicator->SetBusy(true);
  Ms(5000);
  EXPECT_TRUE(mIndicator->IsUp());
}

TEST_F(OnlinePanelsTest, ASessionPanelSwallowsPressesOnlyWhileItWaits) {
  auto* panel = new SessionPanel;
  mMade.push_back(panel);
  panel->Enter();
  ButtonDownMsg press(Local(0), kPadFaceBottom, kActionConfirm, 0);
  EXPECT_EQ(panel->Handle(press, false).Type(), kDataUnhandled);
  panel->Handle(Message(Symbol("wait_for_session_ready")), false);
  EXPECT_EQ(panel->Handle(press, false).Int(), 1);
  panel->Handle(Message(Symbol("session_ready_complete_msg")), false);
  EXPECT_FALSE(panel->Waiting());
  EXPECT_EQ(panel->Handle(press, false).Type(), kDataUnhandled);
  panel->Exit();
}

}  // namespace

namespace {

// The singers' arrows: a panel of two slot directories, each with an arrow per microphone.
class MicPanelTest : public MatchmakingTest {
 protected:
  MicInputPanel* MakeMicPanel(const char* type) {
    PanelDir* dir = new PanelDir;
    dir->SetName("mics", dir);
    for (int s : {0, 1, 2}) {
      PanelDir* slot = new PanelDir;
      slot->SetName(MakeString("slot%d", s), dir);
      for (int m = 0; m < 3; m++) (new MicInputArrow)->SetName(MakeString("arrow%d.mia", m), slot);
    }
    auto* panel = new MicInputPanel;
    mMade.push_back(panel);
    DataArray* def = DataReadString(type);
    panel->SetTypeDef(def->Array(0));
    def->Release();
    panel->SetLoadedDir(dir, false);
    return panel;
  }
  static MicInputArrow* Arrow(MicInputPanel* p, int slot, int mic) {
    return p->LoadedDir()->Find<PanelDir>(MakeString("slot%d", slot), false)->Find<MicInputArrow>(MakeString("arrow%d.mia", mic), false);
  }
};

TEST_F(MicPanelTest, WithoutALocalSingerEveryArrowShowsConnectedAndTheLevelReachesTheShownSlot) {
  REGISTER_OBJ_FACTORY(MicInputArrow);
  // A drummer takes part, nobody sings: no wrapper is made, every microphone shows connected.
  Plug(0, 23);
  Seat(Local(0), 1);
  Local(0)->SetControllerType(kControllerDrum);
  MicInputPanel* panel = MakeMicPanel("((needs_vocals_user 0))");
  panel->Enter();
  EXPECT_EQ(panel->ClientIDs(), (std::vector<int>{2}));
  EXPECT_TRUE(panel->PanelMics().empty());
  for (int m = 0; m < 3; m++) EXPECT_TRUE(Arrow(panel, 2, m)->MicConnected()) << m;
  // Only the band's slot (slot2) shows; the level follows what it is given.
  for (float level : {0.25f, 0.75f, 0.0f}) {
    panel->UpdateArrow(2, level);
    EXPECT_FLOAT_EQ(Arrow(panel, 2, 2)->MicLevel(), level);
    EXPECT_FLOAT_EQ(Arrow(panel, 0, 2)->MicLevel(), 0.0f);
  }
  // Head to head: a microphone counts on a slot only when the mapper gives it to that player.
  mMode->SetMode(Symbol("h2h"));
  MicInputPanel* duel = MakeMicPanel("((needs_vocals_user 1))");
  duel->Enter();
  EXPECT_EQ(duel->ClientIDs(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(duel->MicBelongsToPlayer(0, 0)) << "no mapper, no microphone of his";
  panel->Exit();
  duel->Exit();
}

}  // namespace

namespace {

class FindingTest : public MatchmakingTest {
 protected:
  // A finding panel answering its questions by the script `def`, its counters at 0.
  SessionFindingPanel* MakeFindingPanel(const char* def) {
    for (const char* v : {"finding_retries", "finding_searches"}) *DataVariable(v) = DataNode(0);
    auto* panel = new SessionFindingPanel;
    mMade.push_back(panel);
    DataArray* d = DataReadString(def);
    panel->SetTypeDef(d->Array(0));
    d->Release();
    return panel;
  }
};

TEST_F(FindingTest, PresenceTokensFollowTheJoinResult) {
  struct Case {
    int info, code, custom;
    bool withResult;
    const char* token;
  } cases[] = {
      {0, 0, 0, false, "finding_presence_searching"},
      {1, 0, 0, false, "finding_presence_cannot_connect"},
      {1, 5, 0, true, "finding_presence_cannot_connect"},
      {1, 3, 0, true, "finding_presence_no_room"},
      {1, 4, 0, true, "finding_presence_wrong_mode"},
      {1, 7, 0, true, ""},
      {1, 9, 0, true, ""},
      {1, 10, 2, true, "finding_presence_no_joining_allowed"},
      {1, 10, 3, true, "finding_presence_not_band_member"},
      {1, 10, 4, true, "finding_presence_band_instrument_mismatch"},
      {1, 10, 5, true, ""},
      {1, 11, 0, true, ""},
      {6, 0, 0, false, "finding_presence_missing_mic"},
      {9, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    Message result(Symbol("join_result"), c.code, c.custom);
    Symbol token = SessionFindingPanel::GetPresenceToken(c.info, c.withResult ? static_cast<DataArray*>(result) : nullptr);
    EXPECT_STREQ(token.Str(), c.token) << c.info << " " << c.code << " " << c.custom;
  }
  mMode->SetMode(Symbol("h2h"));
  EXPECT_EQ(SessionFindingPanel::GetPresenceToken(1, Message(Symbol("join_result"), 10, 4)),
            Symbol("finding_presence_h2h_instrument_mismatch"));
}

bool gServerUp = false;

// Without the online server, going online brings the console's connection up, sets the connected
// flag the log-in waits for, and builds the session once logged in; a connection that fails, or a
// log-in that drops it again, is told as the service out of reach.
TEST_F(FindingTest, GoingOnlineBringsTheConnectionUpAndBuildsTheSessionOnceLoggedIn) {
  const char* def = R"(((set_presence ($t) {set $finding_token $t}) (manual_retry 1)
     (enable_retry {set $finding_retries {+ $finding_retries 1}}) (save_user_settings 1)
     (join_invited_session 0) (force_non_leader {set $finding_searches {+ $finding_searches 1}} 0)
     (check_disconnect 0)))";
  SessionFindingPanel* panel = MakeFindingPanel(def);
  TheShellNetServices.isServerConnected = [] { return gServerUp; };
  const Message started(Symbol("net_start_utility_finished"), 1), failed(Symbol("net_start_utility_finished"), 0);
  Plug(0, 22);
  mSession.mDisabled = true;
  struct Case {
    const char* what;
    bool connects, logsIn;
  } cases[] = {{"logged in", true, true}, {"connection failed", false, false}, {"log-in refused", true, false}};
  for (const Case& c : cases) {
    gServerUp = false;
    ThePlatformMgr.SetConnected(false);
    panel->SetJoiningUser(Local(0));
    panel->Enter();
    EXPECT_TRUE(panel->Connecting()) << c.what;
    EXPECT_EQ(TheBandUserMgr->GetSlot(Local(0)->GetUserGuid()), -1) << c.what;
    ThePlatformMgr.Handle(c.connects ? started : failed, false);
    EXPECT_EQ(ThePlatformMgr.IsConnected(), c.connects) << c.what;
    panel->Poll();
    if (c.logsIn) {
      EXPECT_EQ(Var("finding_searches"), 0) << "nothing is built before the log-in";
      gServerUp = true;
      panel->Poll();
      EXPECT_FALSE(panel->Connecting()) << c.what;
      EXPECT_EQ(TheBandUserMgr->GetSlot(Local(0)->GetUserGuid()), 0) << c.what;
      EXPECT_EQ(Var("finding_searches"), 1) << c.what;
    } else {
      // A refused log-in closes the console's connection again.
      if (c.connects) ThePlatformMgr.SetConnected(false);
      panel->Poll();
      EXPECT_FALSE(panel->Connecting()) << c.what;
      EXPECT_EQ(DataVariable("finding_token")->Sym(), Symbol("finding_presence_cannot_connect")) << c.what;
    }
    panel->Exit();
    TheBandUserMgr->ResetSlots();
  }
  EXPECT_EQ(Var("finding_retries"), 2);
  TheShellNetServices.isServerConnected = nullptr;
  ThePlatformMgr.SetConnected(false);
}

// An accepted invitation's session is joined as the session is built, never searched for; the
// join's success moves the screen on.
TEST_F(FindingTest, AnAcceptedInvitationIsJoinedInsteadOfSearched) {
  const char* def = R"(((set_presence ($t) {set $finding_token $t}) (manual_retry 1) (enable_retry 0)
     (save_user_settings 1) (join_invited_session {$this get invited}) (check_disconnect 0)
     (force_non_leader {set $finding_searches {+ $finding_searches 1}} 0)
     (matchmaker_update {set $finding_updates {+ $finding_updates 1}})
     (advance_when_joined 0) (advance {set $finding_advanced 1})))";
  SessionFindingPanel* panel = MakeFindingPanel(def);
  static int sJoins = 0;
  TheShellNetServices.joinInvite = [] { sJoins++; };
  Plug(0, 22);
  mSession.mDisabled = true;
  for (int invited : {1, 0}) {
    sJoins = 0;
    for (const char* v : {"finding_searches", "finding_updates", "finding_advanced"}) *DataVariable(v) = DataNode(0);
    panel->SetProperty(Symbol("invited"), DataNode(invited));
    panel->SetJoiningUser(Local(0));
    panel->Enter();
    EXPECT_EQ(sJoins, invited) << invited;
    EXPECT_EQ(Var("finding_updates"), invited) << invited;
    EXPECT_EQ(Var("finding_searches"), 1 - invited) << invited;
    panel->Handle(Message(Symbol("join_result"), 0, 0), false);
    EXPECT_EQ(Var("finding_advanced"), 1) << invited;
    panel->Exit();
    TheBandUserMgr->ResetSlots();
  }
  TheShellNetServices.joinInvite = nullptr;
}

TEST_F(FindingTest, GoingOnlineSeatsThePlayerOnHisConnectedInstrumentAndSearches) {
  const char* def = R"(((set_presence ($t) {set $finding_token $t})
     (manual_retry {$this get retry}) (enable_retry {set $finding_retries {+ $finding_retries 1}})
     (exit_due_to_error ($t) {set $finding_exit $t}) (save_user_settings 1) (join_invited_session 0)
     (force_non_leader {set $finding_searches {+ $finding_searches 1}} 0) (check_disconnect 0)))";
  SessionFindingPanel* panel = MakeFindingPanel(def);
  // No instrument: told so; with no retry offered the screen is asked to leave.
  panel->SetProperty(Symbol("retry"), DataNode(0));
  panel->Handle(Message(Symbol("set_joining_user"), DataNode(static_cast<Cvn::Object*>(Local(0)))), false);
  mSession.mDisabled = true;
  panel->Enter();
  EXPECT_EQ(DataVariable("finding_exit")->Sym(), Symbol("finding_presence_no_instrument"));
  panel->Exit();
  // A guitar player who chose the drums goes online as the guitarist; the session seats him and
  // the search starts.
  Plug(0, 22);
  panel->SetProperty(Symbol("retry"), DataNode(1));
  Local(0)->SetTrackType(kTrackDrum);
  panel->SetJoiningUser(Local(0));
  panel->Enter();
  EXPECT_EQ(TheBandUserMgr->GetSlot(Local(0)->GetUserGuid()), 0);
  EXPECT_EQ(Local(0)->GetTrackType(), kTrackGuitar);
  EXPECT_EQ(Var("finding_searches"), 1);
  EXPECT_EQ(DataVariable("finding_token")->Sym(), Symbol("finding_presence_searching"));
  // The other local players' pads are left to join by themselves, never the player's own.
  Seat(Local(1), 1);
  panel->Handle(Message(Symbol("set_joining_pads_from_session")), false);
  panel->Handle(Message(Symbol("set_session_mgr_auto_join_candidates")), false);
  EXPECT_EQ(mm::PossibleAutoJoinPads(), (std::vector<int>{Local(1)->GetPadNum()}));
  // A failed join with a retry offered shows why.
  panel->Handle(Message(Symbol("join_result"), 3, 0), false);
  EXPECT_EQ(DataVariable("finding_token")->Sym(), Symbol("finding_presence_no_room"));
  EXPECT_EQ(Var("finding_retries"), 1);
  panel->Exit();
  mm::PossibleAutoJoinPads().clear();
  // With a session already there the panel goes straight to searching.
  mSession.mDisabled = false;
  panel->SetJoiningUser(Local(0));
  panel->Enter();
  EXPECT_EQ(Var("finding_searches"), 2);
  panel->Exit();
}

}  // namespace

namespace {

TEST_F(MatchmakingTest, TheLeaderLeavingBreaksTheBandUpAndTheSlotsShowTheLocalPlayers) {
  struct Case {
    const char* mode;
    int error;
  } cases[] = {{"quickplay", 2}, {"h2h", 0}};
  for (const Case& c : cases) {
    mMode->SetMode(Symbol(c.mode));
    Plug(0, 22);
    MatchmakingScreen* screen = MakeScreen("(guitar drum mic guitar)", 4);
    Goto(screen);
    Seat(Local(0), 0);
    Seat(Remote(0), 1);
    TheSessionMgr->SetLeader(Remote(0)->GetUserGuid());
    int disconnects = mSession.mDisconnects;
    // Another player leaving changes nothing but the slots.
    screen->Handle(Message(Symbol("remote_user_left"), DataNode(static_cast<Cvn::Object*>(Remote(1)))), false);
    EXPECT_EQ(mSession.mDisconnects, disconnects) << c.mode;
    TheBandUserMgr->ClearSlot(Remote(0)->GetUserGuid());
    screen->Handle(Message(Symbol("remote_user_left"), DataNode(static_cast<Cvn::Object*>(Remote(0)))), false);
    EXPECT_EQ(mSession.mDisconnects, disconnects + 1) << c.mode;
    ASSERT_FALSE(Events().empty()) << c.mode;
    EXPECT_EQ(Events().front(), "disband") << c.mode;
    Settle();
    EXPECT_EQ(Var("disband_error"), c.error) << c.mode;
    EXPECT_EQ(screen->GetSlotObj(0)->GetOption(), Symbol("ready")) << c.mode;
    TheUIEventMgr->DismissEvent();
    Settle();
    TheBandUserMgr->ResetSlots();
    TheSessionMgr->SetLeader(UserGuid());
    // The next case's screen takes the same names.
    for (Cvn::Object* o : {static_cast<Cvn::Object*>(screen), ObjectDir::sMainDir->FindObject("mm_panel", false)}) {
      o->SetName(MakeString("%s_%s", o->Name(), c.mode), ObjectDir::sMainDir);
    }
  }
}

}  // namespace

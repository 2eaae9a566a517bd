// Passive messages over the menus: at most four wait behind the one on screen, each shows for the
// type's time, a held queue keeps filling while the shown one still leaves; the messenger raises
// players' joins and leaves only where they belong and one notice per game invitation; messages
// that name no text are refused with a notice.
#include "ShellFixture.h"

#include "frontend/shell/PassiveMessenger.h"
#include "sdk/netkit/Services.h"
#include "support/NoticeCatcher.h"

namespace {

// A screen of the matchmaking front end's class, which the notices of joins and leaves avoid.
class MatchmakingScreenDouble : public UIScreen {
  OBJ_CLASS_NAMED("MatchmakingScreen")
  static Cvn::Object* NewObject() { return new MatchmakingScreenDouble; }
};
DataNode MatchmakingScreenDouble::Handle(DataArray* msg, bool warn) { return UIScreen::Handle(msg, warn); }
bool MatchmakingScreenDouble::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return UIScreen::SyncProperty(v, p, i, op);
}

class PassiveTest : public ShellTest {
 protected:
  PassiveTest() {
    MakeShell();
    Goto(mScreenMain);
  }
  void AdvanceMs(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }
  // The token the message label shows; "-" while the panel is down.
  std::string OnScreen() const {
    if (!mPassive->IsUp()) return "-";
    return mPassive->LoadedDir()->Find<UILabel>("message.lbl", true)->TextToken().Str();
  }
  void Queue(const char* token) {
    mPassive->Handle(Message(Symbol("queue_message"), Symbol(token)), true);
  }
  std::string QueuedToken(int i) const { return mPassive->Queue()[size_t(i)]->ForceSym(0).Str(); }
  // The invitations service reports one invitation from Sam a poll, to each game of sGames in turn.
  static inline std::vector<const char*> sGames;
  static void ReportInvitations() {
    sGames.clear();
    TheShellNetServices.inviteReceived = [](netkit::TextMessage& invite) {
      if (sGames.empty()) return false;
      invite.senderId = 5;
      invite.sender = invite.subject = "Sam";
      invite.body = std::string("h2h;") + sGames.front();
      sGames.erase(sGames.begin());
      return true;
    };
  }
  DataArrayPtr JoinMsg(User* u) {
    DataArrayPtr m(DataNode(0), DataNode(Symbol("new_remote_user")), DataNode(static_cast<Cvn::Object*>(u)));
    return m;
  }
};

TEST_F(PassiveTest, FourMessagesShowOneAfterAnotherEachForItsTimeAndAFifthIsDropped) {
  for (const char* t : {"msg_a", "msg_b", "msg_c", "msg_d", "msg_e"}) Queue(t);
  ASSERT_EQ(mPassive->Queue().size(), 4u);
  EXPECT_EQ(QueuedToken(3), "msg_d");
  std::vector<std::string> seen;
  // A few milliseconds either side of each 3 s, clear of the clock's rounding.
  for (int step = 0; step < 6; step++) {
    Frame();
    seen.push_back(OnScreen());
    AdvanceMs(2990);
    Frame();
    seen.push_back(OnScreen());
    AdvanceMs(20);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"msg_a", "msg_a", "msg_b", "msg_b", "msg_c", "msg_c", "msg_d", "msg_d", "-",
                                           "-", "-", "-"}));
  EXPECT_TRUE(mPassive->Queue().empty());
}

TEST_F(PassiveTest, AHeldQueueKeepsFillingWhileTheShownMessageStillLeaves) {
  Queue("msg_a");
  Frame();
  ASSERT_EQ(OnScreen(), "msg_a");
  mPassive->Handle(Message(Symbol("set_allow_messages"), 0), true);
  for (const char* t : {"msg_b", "msg_c", "msg_d", "msg_e", "msg_f"}) Queue(t);
  AdvanceMs(3010);
  Frame();
  EXPECT_EQ(OnScreen(), "-");
  AdvanceMs(10000);
  Frame();
  EXPECT_EQ(OnScreen(), "-");
  EXPECT_EQ(mPassive->Queue().size(), 4u);
  mPassive->Handle(Message(Symbol("set_allow_messages"), 1), true);
  Frame();
  EXPECT_EQ(OnScreen(), "msg_b");
}

TEST_F(PassiveTest, JoinsAndLeavesShowOnlyOutOfGamesMatchmakingAndHeadToHead) {
  ASSERT_NE(ThePassiveMessenger, nullptr);
  // Held, so that what is raised stays in the queue to be read.
  mPassive->SetAllowMessages(false);
  RemoteBandUser* user = Remote(0);
  REGISTER_OBJ_FACTORY(MatchmakingScreenDouble);
  auto* matchmaking = Make<MatchmakingScreenDouble>("screen_matchmaking");
  struct Case {
    const char* what;
    bool inGame;
    const char* mode;
    UIScreen* screen;
    bool shown;
  };
  const Case cases[] = {
      {"in the menus", false, "quickplay", mScreenMain, true},
      {"during a game", true, "quickplay", mScreenMain, false},
      {"head to head", false, "h2h", mScreenMain, false},
      {"a ranked head to head", false, "h2h_ranked", mScreenMain, false},
      {"matchmaking", false, "quickplay", matchmaking, false},
  };
  for (const Case& c : cases) {
    mSession.mInGame = c.inGame;
    mMode->SetMode(Symbol(c.mode));
    if (mUI.CurrentScreen() != c.screen) Goto(c.screen);
    EXPECT_EQ(PassiveMessenger::ShouldDisplaySessionMessages(user), c.shown) << c.what;
    const size_t before = mPassive->Queue().size();
    ThePassiveMessenger->ProcessNewRemoteUserMsg(JoinMsg(user).Ptr());
    ThePassiveMessenger->ProcessRemoteUserLeftMsg(JoinMsg(user).Ptr());
    EXPECT_EQ(mPassive->Queue().size(), before + (c.shown ? 2 : 0)) << c.what;
  }
  EXPECT_EQ(QueuedToken(0), "passive_message_new_remote_user");
  EXPECT_EQ(QueuedToken(1), "passive_message_remote_user_left");
  mSession.mInGame = false;
}

TEST_F(PassiveTest, EachGameInvitationRaisesOneNoticeWithItsSender) {
  static int sPending = 0;
  ShellNetServices saved = TheShellNetServices;
  TheShellNetServices.inviteReceived = [](netkit::TextMessage& invite) {
    if (sPending == 0) return false;
    sPending--;
    invite.sender = "Sam";
    return true;
  };
  sPending = 1;
  mPassive->SetAllowMessages(false);
  Frame();
  Frame();
  ASSERT_EQ(mPassive->Queue().size(), 1u);
  DataArray* msg = mPassive->Queue()[0].Ptr();
  EXPECT_EQ(msg->ForceSym(0), Symbol("string_container"));
  ASSERT_EQ(msg->Size(), 2);
  const std::string text = msg->Str(1);
  EXPECT_EQ(text.substr(text.size() - 4), " Sam") << text;
  sPending = 2;
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(mPassive->Queue().size(), 3u);
  TheShellNetServices = saved;
}

// Outside a session an invitation is offered in its dialog, but never in place of a dialog the
// player has yet to answer: the notice alone then. A newer invitation replaces the one offered.
TEST_F(PassiveTest, AnInvitationsDialogNeverTakesThePlaceOfAnotherDialog) {
  ShellNetServices saved = TheShellNetServices;
  ReportInvitations();
  mSession.mDisabled = true;
  mPassive->SetAllowMessages(false);
  TheUIEventMgr->TriggerEvent(Symbol("alert"), Message(Symbol("init"), "disc"));
  sGames = {"77"};
  Frame();
  EXPECT_EQ(Events(), std::vector<std::string>{"alert"}) << "the player's dialog stays";
  EXPECT_EQ(mPassive->Queue().size(), 1u) << "the notice still comes";
  TheUIEventMgr->DismissEvent();
  sGames = {"78", "79"};
  Frame();
  EXPECT_EQ(Events(), std::vector<std::string>{"game_invite"});
  EXPECT_STREQ(DataVariable("invite_game")->Str(), "78");
  Frame();
  EXPECT_EQ(Events(), std::vector<std::string>{"game_invite"});
  EXPECT_STREQ(DataVariable("invite_game")->Str(), "79");
  TheUIEventMgr->DismissEvent();
  mSession.mDisabled = false;
  TheShellNetServices = saved;
}

// In a song, paused or not, an invitation gets its notice alone: taking it would leave the song.
TEST_F(PassiveTest, AnInvitationInASongIsNoticedButNotOffered) {
  ShellNetServices saved = TheShellNetServices;
  ReportInvitations();
  mSession.mDisabled = true;
  mPassive->SetAllowMessages(false);
  Goto(MakeSongScreen());
  sGames = {"77"};
  Frame();
  mUI.PushScreen(mScreenOptions);
  Settle();
  ASSERT_EQ(mUI.CurrentScreen(), mScreenOptions);
  sGames = {"78"};
  Frame();
  EXPECT_EQ(mPassive->Queue().size(), 2u);
  EXPECT_TRUE(Events().empty());
  // Back at the menus the next one is offered.
  mUI.PopScreen(nullptr);
  Settle();
  Goto(mScreenMain);
  sGames = {"79"};
  Frame();
  EXPECT_EQ(Events(), std::vector<std::string>{"game_invite"});
  TheUIEventMgr->DismissEvent();
  mSession.mDisabled = false;
  TheShellNetServices = saved;
}

TEST_F(PassiveTest, MessagesThatNameNoTextAreRefusedWithANotice) {
  NoticeCatcher notices;
  mPassive->Handle(Message(Symbol("queue_message")), true);
  mPassive->Handle(Message(Symbol("queue_message"), 7), true);
  mPassive->Handle(Message(Symbol("queue_message"), Symbol()), true);
  EXPECT_TRUE(mPassive->Queue().empty());
  EXPECT_EQ(notices.CountOf("queue_message"), 3);
  // An empty array from code is queued and shows nothing, without a crash.
  mPassive->QueueMessage(nullptr);
  mPassive->Handle(Message(Symbol("queue_message"), DataArrayPtr(DataNode(Symbol("msg_a")), DataNode(3))), true);
  ASSERT_EQ(mPassive->Queue().size(), 2u);
  Frame();
  EXPECT_EQ(OnScreen(), "");
  AdvanceMs(3010);
  Frame();
  EXPECT_EQ(OnScreen(), "msg_a");
  mPassive->Handle(Message(Symbol("set_allow_messages")), true);
  EXPECT_FALSE(mPassive->AllowMessages());
  // A type without a time shows each message for the default.
  mPassive->SetType(Symbol("passive_untimed"));
  EXPECT_EQ(mPassive->MessageDurationMs(), PassiveMessagesPanel::kDefaultDurationMs);
  EXPECT_TRUE(notices.Saw("msg_duration"));
}

}  // namespace

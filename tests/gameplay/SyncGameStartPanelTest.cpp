// The synchronised start: the panel's steps on the leader's console and on another, the reports
// of ready users (checked against the console that sent them), the external block, a UI
// transition, a user who leaves, and the report's wire form.
#include <gtest/gtest.h>

#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/NetBytes.h"
#include "gameplay/SeatingFixture.h"
#include "gameplay/SyncGameStartPanel.h"
#include "render/Rnd.h"

namespace {

class SyncGameStartPanelTest : public Seating {
 protected:
  void SetUp() override {
    Seating::SetUp();
    TheGame = new Game(Game::BandsByHand());
    mPanel = std::make_unique<SyncGameStartPanel>();
  }
  void TearDown() override {
    mPanel.reset();
    delete TheGame;
    TheGame = nullptr;
    Seating::TearDown();
  }
  // Polls as the UI would, n times; the states passed through.
  std::vector<int> Steps(int n) {
    std::vector<int> states;
    for (int i = 0; i < n; i++) {
      mPanel->IsSynced();
      states.push_back(mPanel->SyncState());
    }
    return states;
  }
  void Report(const std::vector<BandUser*>& users, int station) {
    StartGameReadyMsg msg(users);
    msg.SetSender(station);
    msg.Dispatch();
  }

  std::unique_ptr<SyncGameStartPanel> mPanel;
};

TEST_F(SyncGameStartPanelTest, ItTakesCodeFortySevenAndStartsSynced) {
  EXPECT_EQ(StartGameReadyMsg::StaticByteCode(), 47);
  EXPECT_TRUE(TheNetMessageFactory.IsRegistered(47));
  EXPECT_EQ(SyncGameStartPanel::Current(), mPanel.get());
  EXPECT_EQ(mPanel->SyncState(), SyncGameStartPanel::kSynced);
  EXPECT_TRUE(mPanel->IsSynced());
}

TEST_F(SyncGameStartPanelTest, ALeaderWhoseUsersAreTheOnlyMembersStartsTheGameItself) {
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  Join(Local(0));
  Join(Local(1));
  mPanel->StartSync(false);
  EXPECT_EQ(Steps(3), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(mSession.mInGame) << "the session's start was asked for";
  EXPECT_FALSE(mPanel->IsSynced());
  EXPECT_EQ(mPanel->Handle(Message(Symbol("sync_start_game")), true).Int(), 1);
  EXPECT_TRUE(mPanel->IsSynced());
  EXPECT_TRUE(mSession.mSent.empty());
}

TEST_F(SyncGameStartPanelTest, TheGameTheExternalBlockAndATransitionHoldOrReleaseThePanel) {
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  Join(Local(0));
  // No game yet: it waits for one.
  Game* game = TheGame;
  TheGame = nullptr;
  mPanel->Handle(Message(Symbol("start_sync_with_external_block")), true);
  EXPECT_EQ(Steps(3), (std::vector<int>{1, 1, 1}));
  TheGame = game;
  EXPECT_EQ(Steps(3), (std::vector<int>{2, 2, 2}));
  mPanel->Handle(Message(Symbol("clear_external_block")), true);
  EXPECT_EQ(Steps(1), (std::vector<int>{4}));
  // During a transition of the UI's events the screen goes through whatever the state.
  TheFrontEndServices.hasActiveTransitionEvent = [] { return true; };
  EXPECT_EQ(mPanel->Handle(Message(Symbol("is_synced")), true).Int(), 1);
  TheFrontEndServices.hasActiveTransitionEvent = nullptr;
  EXPECT_EQ(mPanel->Handle(Message(Symbol("is_synced")), true).Int(), 0);
}

TEST_F(SyncGameStartPanelTest, TheLeaderWaitsForEveryRemoteUserReportedByItsOwnConsole) {
  const int kStation = 5;
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  Join(Local(0));
  Remote(0)->SetMachineID(kStation);
  Remote(1)->SetMachineID(kStation + 1);
  Join(Remote(0));
  Join(Remote(1));
  mPanel->StartSync(false);
  EXPECT_EQ(Steps(3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mPanel->NumWaitingUsers(), 2u);
  // Another console cannot report this one's user; the guid of no user matches nobody.
  Report({Remote(0)}, kStation + 1);
  Report({nullptr}, kStation);
  EXPECT_EQ(mPanel->NumWaitingUsers(), 2u);
  Report({Remote(0)}, kStation);
  EXPECT_EQ(mPanel->NumWaitingUsers(), 1u);
  EXPECT_FALSE(mSession.mInGame);
  // The last one waited for leaves: the start goes on without it.
  mPanel->Handle(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(Remote(1))), true);
  EXPECT_EQ(mPanel->SyncState(), SyncGameStartPanel::kStarting);
  EXPECT_TRUE(mSession.mInGame);
}

TEST_F(SyncGameStartPanelTest, AnotherConsoleReportsItsUsersToTheLeadersConsole) {
  const int kLeaderStation = 5;
  Remote(0)->SetMachineID(kLeaderStation);
  mSessionMgr.SetLeader(Remote(0)->GetUserGuid());
  Join(Remote(0));
  Join(Local(1));
  Join(Local(2));
  mPanel->StartSync(false);
  EXPECT_EQ(Steps(3), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(mSession.mSent.size(), 1u);
  // Waiting, it reports again on the frames the renderer counts in sixties.
  int frame = TheRnd ? TheRnd->FrameCount() : 1;
  Steps(1);
  EXPECT_EQ(mSession.mSent.size(), frame % 60 == 0 ? 2u : 1u);
  for (const SessionDouble::Sent& s : mSession.mSent) {
    EXPECT_EQ(s.name, "StartGameReadyMsg");
    EXPECT_EQ(s.to, Remote(0));
    EXPECT_EQ(s.type, kReliablePacket);
    StartGameReadyMsg sent = SessionDouble::Read<StartGameReadyMsg>(s);
    EXPECT_EQ(sent.mUsers, (std::vector<UserGuid>{Local(1)->GetUserGuid(), Local(2)->GetUserGuid()}));
  }
  EXPECT_FALSE(mSession.mInGame);
  mPanel->Handle(Message(Symbol("sync_start_game")), true);
  EXPECT_TRUE(mPanel->IsSynced());
}

TEST_F(SyncGameStartPanelTest, TheReportIsACountAndGuidsWithinItsBound) {
  StartGameReadyMsg msg({Local(0)});
  std::string hex = SavedHex(msg);
  EXPECT_EQ(hex.size(), 48u);
  EXPECT_EQ(hex.substr(0, 16), "0000000100000001");
  struct Case {
    std::string hex;
    bool whole;
  } cases[] = {{"00000000", true}, {hex.substr(0, 8) + hex.substr(8), true}, {"00000009", false}, {"ffffffff", false},
               {"00000002" + hex.substr(8), false}};
  for (const Case& c : cases) {
    std::string bytes;
    for (size_t i = 0; i + 1 < c.hex.size(); i += 2) bytes += char(std::stoi(c.hex.substr(i, 2), nullptr, 16));
    StartGameReadyMsg back;
    EXPECT_EQ(LoadsWhole(back, bytes), c.whole) << c.hex;
  }
}

}  // namespace

// The consoles of a session agreeing on their songs before song selection: the leader's go-ahead,
// the others' lists and the shared list in order (each message through its bytes, as another
// console would read it), a console that leaves, a leader that leaves, and one that never answers.
#include <gtest/gtest.h>

#include "frontend/SongSyncPanel.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/SeatingFixture.h"
#include "platform/ContentMgr.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"

namespace {

// A refresh that is done at once, or held until the test lets it end.
class RefreshDouble : public ContentMgr {
 public:
  void StartRefresh() override { SetState(mHold ? kDiscovering : kDone); }
  bool mHold = false;
};

class SongSyncPanelTest : public Seating {
 protected:
  void SetUp() override {
    Seating::SetUp();
    mOldContent = TheContentMgr;
    TheContentMgr = &mContent;
    SongSyncPanel::Init();
    TheTaskMgr.Init();
    TheTaskMgr.SetUISeconds(0.0f, true);
    mPanel = std::make_unique<SongSyncPanel>();
  }
  void TearDown() override {
    mPanel->Unload();
    mPanel.reset();
    TheContentMgr = mOldContent;
    TheTaskMgr.Terminate();
    Seating::TearDown();
  }
  // Users seated in the band's slots, in order.
  void SeatAll(std::initializer_list<BandUser*> users) {
    int slot = 0;
    for (BandUser* u : users) {
      Join(u);
      Seat(u, slot++);
    }
  }
  std::vector<std::string> SentNames() const {
    std::vector<std::string> names;
    for (const SessionDouble::Sent& s : mSession.mSent) names.push_back(s.name);
    return names;
  }
  // The message as it arrives from the console at that station: read from its bytes.
  template <class T>
  void Arrive(const T& sent, int station) {
    SessionDouble::Sent bytes;
    mSession.Keep(nullptr, const_cast<T&>(sent), kReliablePacket);
    bytes = mSession.mSent.back();
    mSession.mSent.pop_back();
    T msg = SessionDouble::Read<T>(bytes);
    msg.SetSender(station);
    msg.Dispatch();
  }
  void Leaves(User* u) {
    mPanel->Handle(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(u)), true);
  }

  RefreshDouble mContent;
  ContentMgr* mOldContent = nullptr;
  std::unique_ptr<SongSyncPanel> mPanel;
};

TEST_F(SongSyncPanelTest, TheLeaderSendsTheGoAheadWaitsForEachOtherConsoleAndSendsTheSharedList) {
  RemoteBandUser* a = RemoteAt(0, 5);
  RemoteBandUser* b = RemoteAt(1, 6);
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  SeatAll({Local(0), a, b});
  mContent.mHold = true;
  mPanel->Load();
  EXPECT_EQ(mPanel->NumUsersProcessing(), 2u);
  EXPECT_FALSE(mPanel->IsLoaded());
  EXPECT_TRUE(mSession.mSent.empty()) << "nothing while this console's content refreshes";
  mContent.SetState(ContentMgr::kDone);
  EXPECT_FALSE(mPanel->IsLoaded());
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"ReadyForSongsMsg"}));
  EXPECT_EQ(mSession.mSent[0].to, nullptr) << "to every other console";
  // A console answers only for its own users.
  Arrive(LocalSongsMsg({b->GetUserGuid()}, {}), 5);
  EXPECT_EQ(mPanel->NumUsersProcessing(), 2u);
  Arrive(LocalSongsMsg({a->GetUserGuid()}, {}), 5);
  EXPECT_EQ(mPanel->NumUsersProcessing(), 1u);
  EXPECT_FALSE(mPanel->IsLoaded());
  // The other console leaves before its list came: the shared list goes out without it.
  Leaves(b);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"ReadyForSongsMsg", "SharedSongsMsg"}));
  EXPECT_TRUE(mPanel->IsLoaded());
  // A go-ahead after the shared list changes nothing.
  Arrive(ReadyForSongsMsg(), 5);
  EXPECT_FALSE(mPanel->LeaderReady());
}

TEST_F(SongSyncPanelTest, AnotherConsoleWaitsForTheGoAheadSendsItsListThenWaitsForTheSharedOne) {
  RemoteBandUser* leader = RemoteAt(0, 5);
  mSessionMgr.SetLeader(leader->GetUserGuid());
  SeatAll({leader, Local(0)});
  mPanel->Load();
  EXPECT_FALSE(mPanel->IsLoaded());
  EXPECT_FALSE(mPanel->IsLoaded());
  EXPECT_TRUE(mSession.mSent.empty()) << "nothing before the go-ahead";
  Arrive(ReadyForSongsMsg(), 5);
  EXPECT_FALSE(mPanel->IsLoaded());
  ASSERT_EQ(SentNames(), (std::vector<std::string>{"LocalSongsMsg"}));
  EXPECT_EQ(mSession.mSent[0].to, leader);
  LocalSongsMsg mine = SessionDouble::Read<LocalSongsMsg>(mSession.mSent[0]);
  EXPECT_EQ(mine.mUsers, (std::vector<UserGuid>{Local(0)->GetUserGuid()}));
  EXPECT_FALSE(mPanel->IsLoaded());
  Arrive(SharedSongsMsg(std::vector<Symbol>{}), 5);
  EXPECT_TRUE(mPanel->IsLoaded());
  EXPECT_EQ(mSession.mSent.size(), 1u);
}

TEST_F(SongSyncPanelTest, TheLeaderLeavingOrNeverAnsweringEndsTheWait) {
  RemoteBandUser* leader = RemoteAt(0, 5);
  mSessionMgr.SetLeader(leader->GetUserGuid());
  SeatAll({leader, Local(0)});
  mPanel->Load();
  EXPECT_FALSE(mPanel->IsLoaded());
  // Another remote leaving is no reason to stop waiting; the leader leaving is.
  Leaves(Remote(1));
  EXPECT_FALSE(mPanel->IsLoaded());
  Leaves(leader);
  EXPECT_TRUE(mPanel->IsLoaded());

  // Loaded again, with a leader that never answers: given up after the time-out, with a notice.
  mPanel->Unload();
  mPanel->Load();
  NoticeCatcher notices;
  TheTaskMgr.SetUISeconds(SongSyncPanel::kTimeoutSecs - 1, false);
  EXPECT_FALSE(mPanel->IsLoaded());
  TheTaskMgr.SetUISeconds(SongSyncPanel::kTimeoutSecs + 1, false);
  EXPECT_TRUE(mPanel->IsLoaded());
  EXPECT_TRUE(notices.Saw("did not answer")) << notices.Last();
}

TEST_F(SongSyncPanelTest, ALeaderWhoseRemoteNeverAnswersSendsTheSharedListAtTheTimeOut) {
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  SeatAll({Local(0), RemoteAt(0, 5)});
  mPanel->Load();
  NoticeCatcher notices;
  EXPECT_FALSE(mPanel->IsLoaded());
  TheTaskMgr.SetUISeconds(SongSyncPanel::kTimeoutSecs, false);
  EXPECT_TRUE(mPanel->IsLoaded());
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"ReadyForSongsMsg", "SharedSongsMsg"}));
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(SongSyncPanelTest, ALeaderAloneSendsTheSharedListAtOnce) {
  mSessionMgr.SetLeader(Local(0)->GetUserGuid());
  SeatAll({Local(0)});
  mPanel->Load();
  EXPECT_TRUE(mPanel->IsLoaded());
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"ReadyForSongsMsg", "SharedSongsMsg"}));
}

}  // namespace

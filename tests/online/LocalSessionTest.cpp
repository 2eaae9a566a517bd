// The local session of a console playing alone: its members, its start and end, what it tells
// its subscribers, and the game configuration it lets end a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "online/LocalSession.h"
#include "online/Net.h"
#include "online/NetConsole.h"
#include "support/ScopedConfig.h"

namespace {

// Records "selector argument" for every message it is sent.
class Subscriber : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 2) text += " " + std::to_string(msg->Int(2));
    mSeen.push_back(text);
    return DataNode(0);
  }
  std::vector<std::string> mSeen;
};

class LocalSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(kNetTestConfig);
    BandUserMgrInit();
    TheNet.Init();
    mSession = TheNet.GetSession();
    mSession->AddSink(&mSubscriber);
  }
  void TearDown() override {
    mSession->RemoveSink(&mSubscriber);
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
  }

  std::unique_ptr<ScopedConfig> mConfig;
  LocalSession* mSession = nullptr;
  Subscriber mSubscriber;
};

TEST_F(LocalSessionTest, TheLocalUsersWhoJoinedAreItsMembersAndTheirDataGoesNowhere) {
  ASSERT_EQ(TheNetSession, mSession);
  EXPECT_TRUE(mSession->IsLocal());
  EXPECT_TRUE(mSession->IsDisabled());
  LocalBandUser* local = TheBandUserMgr->GetLocalBandUsers()[2];
  RemoteBandUser* remote = TheBandUserMgr->GetRemoteBandUsers()[0];
  EXPECT_FALSE(mSession->HasUser(local));
  mSession->AddLocalUser(local);
  mSession->AddLocalUser(local);
  mSession->Handle(Message(Symbol("add_local_user"), static_cast<Cvn::Object*>(remote)), true);
  EXPECT_TRUE(mSession->HasUser(local));
  EXPECT_FALSE(mSession->HasUser(TheBandUserMgr->GetLocalBandUsers()[1]));
  EXPECT_FALSE(mSession->HasUser(remote));
  EXPECT_FALSE(mSession->HasUser(nullptr));
  EXPECT_EQ(TheBandUserMgr->CountBandUsers(BandUserMgr::kFilterNotInSession), 1);
  local->SetTrackType(kTrackDrum);
  local->SetReadyToLoad(true);
  EXPECT_EQ(mSession->PendingUserData(local), BandUser::kSettingsMask | BandUser::kReadyMask);
  TheNet.Poll();
  EXPECT_EQ(mSession->PendingUserData(local), 0u);
}

TEST_F(LocalSessionTest, AStartedGameIsInGameFromTheNextPollAndEndsOnce) {
  GameConfig config;
  EXPECT_FALSE(mSession->IsInGame());
  EXPECT_FALSE(config.CanEndGame());
  mSession->StartGame();
  EXPECT_EQ(mSession->GetState(), LocalSession::kStateWaitingForStart);
  EXPECT_FALSE(config.CanEndGame());
  TheNet.Poll();
  EXPECT_EQ(mSession->GetState(), NetSession::kStateInGame);
  EXPECT_TRUE(config.CanEndGame());
  EXPECT_EQ(mSubscriber.mSeen, (std::vector<std::string>{"sync_start_game"}));
  // A local leader (who joined) may end it too; a leader who is not is not the one to.
  mSession->AddLocalUser(TheBandUserMgr->GetLocalBandUsers()[0]);
  TheSessionMgr->SetLeader(TheBandUserMgr->GetLocalBandUsers()[0]->GetUserGuid());
  EXPECT_TRUE(config.CanEndGame());
  TheSessionMgr->SetLeader(TheBandUserMgr->GetRemoteBandUsers()[0]->GetUserGuid());
  EXPECT_FALSE(config.CanEndGame());
  TheSessionMgr->SetLeader(UserGuid());

  mSession->EndGame(2, false);
  mSession->EndGame(2, false);
  EXPECT_EQ(mSubscriber.mSeen, (std::vector<std::string>{"sync_start_game", "game_ended 2"}));
  EXPECT_EQ(mSession->GetState(), LocalSession::kStateReady);
  EXPECT_FALSE(config.CanEndGame());
  // The next game starts from the lobby again; a start asked for twice waits once.
  mSession->StartGame();
  mSession->StartGame();
  TheNet.Poll();
  TheNet.Poll();
  EXPECT_EQ(mSubscriber.mSeen.size(), 3u);
}

TEST_F(LocalSessionTest, TheNetworkRootGivesTheSessionBackAtTheEnd) {
  TheNet.Terminate();
  EXPECT_EQ(TheNetSession, nullptr);
  EXPECT_EQ(TheSessionMgr, nullptr);
  // A user is nobody's member then, and setting it sends nothing.
  TheBandUserMgr->GetLocalBandUsers()[0]->SetTrackType(kTrackBass);
  TheNet.Init();
  mSession = TheNet.GetSession();
  mSession->AddSink(&mSubscriber);
  EXPECT_EQ(TheNetSession, mSession);
}

}  // namespace

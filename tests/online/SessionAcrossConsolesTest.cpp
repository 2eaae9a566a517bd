// A band across two consoles in two processes, with the back end running: net_session_peer hosts
// a public session and registers its gathering; this console finds it with the searcher, joins
// it through the handshake, hears of the host's player (and the host of its own), receives the
// host's synchronised object, starts the game in the first poll at or after the agreed time on
// the session clock as the host does, ends it from here, and hosts the session itself once the
// host's console is switched off. Every wait is bounded; nothing is timed on the wall clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <cstring>
#include <memory>
#include <string>

#include "gameplay/BandUserMgr.h"
#include "online/BandSessionMgr.h"
#include "online/Matchmaker.h"
#include "online/MatchmakingSettings.h"
#include "online/NetConsole.h"
#include "online/SessionConsole.h"
#include "online/UIConsole.h"
#include "online/SessionSearcher.h"
#include "sdk/nand/NAND.h"
#include "support/BackendProcess.h"
#include "support/ChildProcess.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"

namespace {

class SessionAcrossConsolesTest : public testing::Test {
 protected:
  void SetUp() override {
    mBackend = std::make_unique<BackendProcess>();
    ASSERT_TRUE(mBackend->Running());
    mOldNand = NANDRoot();
    NANDSetRoot(mFlash.Path().c_str());
    mConfig = std::make_unique<ScopedConfig>((ExtraConfig() + SessionConsoleConfig(mBackend->Port())).c_str());
    BandUserMgrInit();
    TheNet.Init();
    TheNet.SetGameData(&mData);
    mSession = TheNet.GetSession();
    std::vector<std::string> args = {ZORA_NET_SESSION_PEER, std::to_string(mBackend->Port()), "HostA", "90"};
    if (*PeerMode()) args.push_back(PeerMode());
    ASSERT_TRUE(mHost.Spawn(args));
    ASSERT_TRUE(HostSays("ready")) << "the host logs in and registers its gathering";
    ASSERT_TRUE(SessionConsoleLogIn("JoinerB", mEvents));
    mSession->AddSink(&mEvents);
    TheNet.GetSearcher()->AddSink(&mEvents);
  }
  void TearDown() override {
    if (mHost.Running()) {
      mHost.Send("quit");
      int status = 0;
      if (!mHost.Wait(10000, &status)) mHost.Kill();
    }
    TheNet.GetSearcher()->RemoveSink(&mEvents);
    mSession->RemoveSink(&mEvents);
    TheNet.SetGameData(nullptr);
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
    NANDSetRoot(mOldNand.c_str());
    EXPECT_TRUE(mBackend->Stop());
  }

  virtual std::string ExtraConfig() const { return ""; }
  virtual const char* PeerMode() const { return ""; }

  // Reads the host's lines, polling this console meanwhile, until one starts with the text.
  bool HostSays(const std::string& start, std::string* line = nullptr, int ms = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string l;
    while (std::chrono::steady_clock::now() < end) {
      if (mHost.ReadLine(l, 2)) {
        mHostLines.push_back(l);
        if (l.rfind(start, 0) == 0) {
          if (line) *line = l;
          return true;
        }
      } else if (TheNet.GetSession()) {
        mEvents.Poll();
      }
    }
    return false;
  }
  // What both consoles told, for a failure's message.
  std::string Heard() const {
    std::string text = "here:";
    for (const SessionEvents::Event& e : mEvents.mEvents) {
      text += " [" + e.text + " at=" + std::to_string(e.at) + " prev=" + std::to_string(e.prev) + "]";
    }
    text += "\nhost:";
    for (const std::string& l : mHostLines) text += " [" + l + "]";
    return text;
  }
  static uint64_t Field(const std::string& line, const char* key) {
    size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + std::strlen(key), nullptr, 10);
  }

  // This console hosts its own session, then finds the host's and joins it.
  void FindAndJoin() {
    LocalBandUser* me = TheBandUserMgr->GetLocalBandUsers()[0];
    mSession->Reset(me, true);
    ASSERT_TRUE(mEvents.Await("session_ready 1"));
    mSession->GetSettings().SetMode(Symbol("band"), kSessionTestMode);
    NetSearchResult* found = nullptr;
    // The host's advertisement turns public with its settings' first update.
    for (int tries = 0; tries < 50 && !found; tries++) {
      mEvents.mEvents.clear();
      TheNet.GetSearcher()->StartSearching(me, SearchSettings(kSessionTestMode, false, 0));
      ASSERT_TRUE(mEvents.Await("search_finished"));
      found = TheNet.GetSearcher()->GetNextResult();
      if (!found) HostSays("never", nullptr, 100);
    }
    ASSERT_TRUE(found) << "the searcher finds the host's public gathering";
    EXPECT_EQ(found->GetOpenSlots(), 3);
    mSession->Join(found);
    ASSERT_TRUE(mEvents.Await("join_result 0 0")) << Heard();
  }

  std::unique_ptr<BackendProcess> mBackend;
  TempDir mFlash;
  std::string mOldNand;
  std::unique_ptr<ScopedConfig> mConfig;
  OnlineGameData mData;
  TestSync mSync;
  SessionEvents mEvents;
  RVSession* mSession = nullptr;
  ChildProcess mHost;
  std::vector<std::string> mHostLines;
};

TEST_F(SessionAcrossConsolesTest, AJoinerFindsTheHostJoinsSharesTheStartAndTheEndAndHostsWhenTheHostGoes) {
  FindAndJoin();
  // Each console hears of the other's player.
  ASSERT_TRUE(mEvents.Await("new_remote_user"));
  ASSERT_TRUE(HostSays("event new_remote_user"));
  ASSERT_TRUE(HostSays("event processed_join_request 1"));
  EXPECT_EQ(mSession->NumUsers(), 2);
  EXPECT_FALSE(mSession->IsHost());
  EXPECT_FALSE(mSession->IsLocal());
  EXPECT_TRUE(mSession->JoinedAsClient());

  // The host's synchronised object reaches this console.
  mHost.Send("sync 42");
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mSync.mValue != 42 && std::chrono::steady_clock::now() < end) mEvents.Poll();
  EXPECT_EQ(mSync.mValue, 42);
  EXPECT_GE(mSync.mReceived, 1);

  // The start: each console in the first poll at or after the agreed time in which it knew the
  // time (a console told late starts as it hears).
  mHost.Send("start");
  std::string line;
  ASSERT_TRUE(HostSays("start_time", &line));
  uint64_t startTime = Field(line, "start_time ");
  ASSERT_NE(startTime, 0u);
  const SessionEvents::Event* here = mEvents.Await("sync_start_game");
  ASSERT_TRUE(here);
  EXPECT_EQ(mSession->GetStartTime(), startTime);
  if (here->known) { EXPECT_LT(here->prev, startTime) << Heard(); }
  EXPECT_GE(here->at, startTime);
  ASSERT_TRUE(HostSays("event sync_start_game", &line));
  EXPECT_EQ(Field(line, "known="), 1u);
  EXPECT_LT(Field(line, "prev="), startTime);
  EXPECT_GE(Field(line, "at="), startTime);
  EXPECT_TRUE(mSession->IsInGame());

  // The end asked for here ends the game on both, with the host's word.
  mSession->EndGame(2, false);
  EXPECT_TRUE(mSession->IsInGame());
  ASSERT_TRUE(mEvents.Await("game_ended 2"));
  ASSERT_TRUE(HostSays("event game_ended 2"));
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);

  // The host's console switched off: this one becomes the host and its player leaves.
  mHost.Kill();
  ASSERT_TRUE(mEvents.Await("remote_user_left", 30000));
  EXPECT_TRUE(mSession->IsHost());
  EXPECT_EQ(mSession->NumUsers(), 1);
  EXPECT_TRUE(mSession->IsLocal());
}

// A console's own session made at once around its player, as a song chosen in the menus makes
// it: its gathering is registered with the back end before Reset returns, the wait following the
// network thread's replies (it gave up at once, and the failure cleared the band's set).
TEST_F(SessionAcrossConsolesTest, AConsolesOwnSessionIsRegisteredWithTheBackEndBeforeResetReturns) {
  LocalBandUser* me = TheBandUserMgr->GetLocalBandUsers()[0];
  mSession->Reset(me, false);
  EXPECT_EQ(mSession->GetState(), RVSession::kReady) << Heard();
  EXPECT_TRUE(mEvents.Await("session_ready 1")) << Heard();
  EXPECT_TRUE(mSession->IsHost());
  EXPECT_EQ(mSession->NumUsers(), 1);
}

// The matchmaker on this console finds the host's advertised session and joins it by itself;
// the band leader's console kicks this console's player, a kick from here is refused.
TEST_F(SessionAcrossConsolesTest, TheMatchmakerFindsAndJoinsTheHostAndTheLeaderKicks) {
  NoticeCatcher notices;
  BandSessionMgr::Init();
  LocalBandUser* me = TheBandUserMgr->GetLocalBandUsers()[0];
  mSession->Reset(me, true);
  ASSERT_TRUE(mEvents.Await("session_ready 1"));
  mHost.Send("matchmake");
  ASSERT_TRUE(HostSays("matchmaking 1"));
  Matchmaker* mm = TheNet.GetSessionMgr()->GetMatchmakerObj();
  // Both consoles play the same mode: their settings say so.
  mm->UpdateMatchmakingSettings();
  mm->FindPlayers(false, false);
  EXPECT_TRUE(mm->Finding());
  // Searches that find nothing wait and search again; the host's settings reach the back end
  // with its next update.
  ASSERT_TRUE(mEvents.Await("join_result 0 0", 30000)) << Heard();
  EXPECT_FALSE(mm->Finding());
  ASSERT_TRUE(mEvents.Await("new_remote_user"));
  EXPECT_EQ(mSession->NumUsers(), 2);
  EXPECT_FALSE(mSession->IsHost());

  // The host's player leads the band on both consoles.
  RemoteBandUser* host = nullptr;
  for (RemoteBandUser* u : TheBandUserMgr->GetRemoteBandUsers()) {
    if (mSession->HasUser(u)) host = u;
  }
  ASSERT_TRUE(host);
  mHost.Send("lead");
  ASSERT_TRUE(HostSays("leading"));
  TheSessionMgr->SetLeaderUser(host);
  // This console does not lead: its kick goes nowhere.
  RemotePlayersProvider& remote = TheNet.GetSessionMgr()->RemotePlayers();
  remote.Refresh();
  ASSERT_EQ(remote.NumData(), 1);
  remote.KickPlayer(0);
  EXPECT_TRUE(notices.Saw("only the band leader's console removes players"));
  mHost.Send("kick");
  ASSERT_TRUE(HostSays("kicked 1"));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!notices.Saw("the band leader removed this console's players") && std::chrono::steady_clock::now() < end) {
    mEvents.Poll();
  }
  EXPECT_TRUE(notices.Saw("the band leader removed this console's players")) << Heard();
  EXPECT_FALSE(notices.Saw("KickPlayerMsg from station"));
}

// A third console breaks the protocol once it has joined: garbage, a gameplay message for this
// console's own player, and session messages out of its state. Each is refused here with a
// notice, and the session goes on: the host's synchronised object still arrives and all three
// stay members.
TEST_F(SessionAcrossConsolesTest, AHostilePeersMessagesAreEachRefusedAndTheSessionGoesOn) {
  NoticeCatcher notices;
  GameplayNetMsgsInit();
  NetTestDelegator delegator;
  FindAndJoin();
  ASSERT_TRUE(mEvents.Await("new_remote_user"));
  ChildProcess hostile;
  ASSERT_TRUE(hostile.Spawn({ZORA_NET_HOSTILE_PEER, std::to_string(mBackend->Port()), "MalloryC", "90", "3"}));
  std::string line;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && hostile.Running() && !hostile.ReadLine(line, 2)) mEvents.Poll();
  ASSERT_EQ(line, "sent 2") << Heard();
  // The hostile console's station, as this console knows it.
  int station = -1;
  std::vector<User*> users;
  mSession->GetUserList(users);
  for (User* u : users) {
    if (!u->IsLocal() && unsigned(u->GetMachineID()) != mSession->HostStation()) station = u->GetMachineID();
  }
  ASSERT_GE(station, 0) << Heard();
  // The messenger tells stations unsigned, the session and the relay as they hold them.
  const std::string raw = " from station " + std::to_string(unsigned(station)) + " ";
  const std::string from = " from station " + std::to_string(station) + " ";
  const std::vector<std::string> refusals = {
      raw + "is dropped: no message class of this build has it",
      "a PlayerGameplayMsg" + raw + "is refused: it is cut short",
      "a EndGameMsg" + raw + "is refused: it runs on past its fields",
      "a gameplay message 1" + from + "for " + TheBandUserMgr->GetLocalBandUsers()[0]->UserName().c_str() +
          " is refused: that console does not own the player",
      "a JoinResponseMsg" + from + "is refused: no join is awaiting an answer",
      "a StartGameOnTimeMsg" + from + "is refused: it may come only from the session's host",
  };
  auto allSeen = [&] {
    for (const std::string& r : refusals) {
      if (!notices.Saw(r)) return false;
    }
    return true;
  };
  end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!allSeen() && std::chrono::steady_clock::now() < end) mEvents.Poll();
  for (const std::string& r : refusals) EXPECT_TRUE(notices.Saw(r)) << r;
  EXPECT_TRUE(delegator.mSeen.empty()) << "nothing of it reached the game";
  mHost.Send("sync 77");
  end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mSync.mValue != 77 && std::chrono::steady_clock::now() < end) mEvents.Poll();
  EXPECT_EQ(mSync.mValue, 77);
  EXPECT_EQ(mSession->NumUsers(), 3);
  EXPECT_FALSE(mSession->IsHost());
  EXPECT_TRUE(mHost.Running());
  hostile.Send("quit");
  int status = -1;
  if (!hostile.Wait(10000, &status)) hostile.Kill();
  EXPECT_EQ(status, 0);
}

// Both consoles run the front end's UI manager. The host's player leads: its go-to makes this
// console go to the same screen, and each enters it in the frame its lock ends there (the host
// with this console's answer, this console with the host's end of the lock).
class ScreensAcrossConsolesTest : public SessionAcrossConsolesTest {
 protected:
  std::string ExtraConfig() const override { return kUIConsoleConfig; }
  const char* PeerMode() const override { return "ui"; }
  void TearDown() override {
    mUI.reset();
    SessionAcrossConsolesTest::TearDown();
  }
  void FrameUntil(const std::function<bool()>& done, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
      mUI->Frame(mEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::unique_ptr<UIConsole> mUI;
};

TEST_F(ScreensAcrossConsolesTest, TheLeadersGoToTakesTheFollowerAndBothEnterAsTheLockEnds) {
  mUI = std::make_unique<UIConsole>();
  FindAndJoin();
  ASSERT_TRUE(mEvents.Await("new_remote_user"));
  ASSERT_TRUE(HostSays("event processed_join_request 1"));
  RemoteBandUser* host = nullptr;
  for (RemoteBandUser* u : TheBandUserMgr->GetRemoteBandUsers()) {
    if (mSession->HasUser(u)) host = u;
  }
  ASSERT_TRUE(host);
  TheSessionMgr->SetLeaderUser(host);
  mUI->Sync().Enable();
  mHost.Send("lead");
  ASSERT_TRUE(HostSays("leading"));
  mHost.Send("sync");
  ASSERT_TRUE(HostSays("synchronised 1"));
  // This console does not lead: its own go-to is refused.
  mUI->mUI.GotoScreen(mUI->Screen("screen_c"), false, false);
  FrameUntil([] { return false; }, 100);
  EXPECT_STREQ(mUI->Current(), "screen_a");

  mHost.Send("goto screen_b");
  std::string line;
  ASSERT_TRUE(HostSays("going 1"));
  FrameUntil([&] { return std::string(mUI->Current()) == "screen_b"; });
  EXPECT_STREQ(mUI->Current(), "screen_b") << Heard();
  EXPECT_GT(mUI->mLockEndFrame, 0);
  EXPECT_EQ(mUI->mEnteredFrame, mUI->mLockEndFrame) << "this console enters in the frame the lock ends";
  ASSERT_TRUE(HostSays("entered screen_b", &line)) << Heard();
  EXPECT_GT(Field(line, "lockend="), 0u) << line;
  EXPECT_LT(Field(line, "lockend="), 1000000u) << line;
  EXPECT_EQ(Field(line, "frame="), Field(line, "lockend=")) << line;
  EXPECT_FALSE(mUI->Sync().LockStep().InLock());
  mUI.reset();
}

}  // namespace

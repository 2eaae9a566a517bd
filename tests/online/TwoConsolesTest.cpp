// Two consoles in two processes over loopback: this one hosts a session, net_peer joins it by
// URL, and game messages go both ways through the message broker's ProcessMessage, reliable and
// unreliable.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "online/DataArrayMsg.h"
#include "online/Net.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "sdk/netkit/NetKit.h"
#include "online/NetConsole.h"
#include "support/ScopedConfig.h"

extern char** environ;

namespace {

class TwoConsolesTest : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(kNetTestConfig);
    GameplayNetMsgsInit();
    BandUserMgrInit();
    TheNet.Init();
    mKit = TheNetMessenger.GetKit();
    ASSERT_TRUE(mKit->CreateSession());
    std::string url = mKit->GetLocalURL();
    // The peer leaves by itself after a minute at most.
    const char* argv[] = {ZORA_NET_PEER, url.c_str(), "60", nullptr};
    ASSERT_EQ(posix_spawn(&mPeer, ZORA_NET_PEER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(NetPollUntil([&] { return mKit->GetStations().size() == 2; })) << "the peer joins";
    for (const netkit::StationInfo& s : mKit->GetStations()) {
      if (!s.local) mPeerStation = s.id;
    }
  }
  void TearDown() override {
    if (mPeer > 0) {
      // Asked to leave; killed should it not within the bound.
      PlayerGameplayMsg bye(nullptr, kBye, 0, 0, 0);
      TheNetMessenger.DeliverMsg(mPeerStation, bye, kReliablePacket);
      int status = 0;
      bool ended = NetPollUntil([&] { return waitpid(mPeer, &status, WNOHANG) == mPeer; });
      if (!ended) {
        kill(mPeer, SIGKILL);
        waitpid(mPeer, &status, 0);
      }
      EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
  }

  int Count(int opcode) const {
    int n = 0;
    for (const NetTestSeen& s : mDelegator.mSeen) n += s.opcode == opcode;
    return n;
  }

  std::unique_ptr<ScopedConfig> mConfig;
  NetTestDelegator mDelegator;
  netkit::Kit* mKit = nullptr;
  pid_t mPeer = 0;
  uint32_t mPeerStation = 0;
};

TEST_F(TwoConsolesTest, ReliableMessagesComeBackCompleteAndInOrderUnreliableOnesNeverOutOfOrder) {
  const int kCount = 200;
  for (int i = 0; i < kCount; i++) {
    PlayerGameplayMsg reliable(nullptr, kAskReliable, i, i * 2, -i);
    TheNetMessenger.DeliverMsg(mPeerStation, reliable, kReliablePacket);
    PlayerGameplayMsg unreliable(nullptr, kAskUnreliable, i, 0, 0);
    TheNetMessenger.DeliverMsg(mPeerStation, unreliable, kUnreliablePacket);
  }
  ASSERT_TRUE(NetPollUntil([&] { return Count(kAnswerReliable) == kCount; }));
  int next = 0, last = -1;
  for (const NetTestSeen& s : mDelegator.mSeen) {
    EXPECT_EQ(s.sender, mPeerStation) << "the sender is the peer's station";
    if (s.opcode == kAnswerReliable) {
      EXPECT_EQ(s.args[0], next);
      EXPECT_EQ(s.args[1], next * 2);
      EXPECT_EQ(s.args[2], -next);
      next++;
    } else if (s.opcode == kAnswerUnreliable) {
      EXPECT_GT(s.args[0], last);
      last = s.args[0];
    }
  }
  EXPECT_LE(Count(kAnswerUnreliable), kCount);
}

TEST_F(TwoConsolesTest, AStationOfTheKitsSessionAnswersAndAnAllowedScriptArrayComesBack) {
  // The peer is a station of the kit's session without a player of the network session's, so
  // the messenger reaches it (the session's own sends go to the stations of its players).
  PlayerGameplayMsg toPeer(nullptr, kAskReliable, 42, 0, 0);
  TheNetMessenger.DeliverMsg(mPeerStation, toPeer, kReliablePacket);
  ASSERT_TRUE(NetPollUntil([&] { return Count(kAnswerReliable) == 1; }));
  EXPECT_EQ(mDelegator.mSeen.back().args[0], 42);
  // The peer may run net_echo, which sends its argument back as a script array of its own;
  // this console may run that one.
  static int sNotes = 0;
  DataRegisterFunc("net_note", [](DataArray* a) {
    sNotes += a->Int(1);
    return DataNode(0);
  });
  sNotes = 0;
  DataArray* echo = DataReadString("(net_echo (net_note 3))");
  DataArrayMsg ask(echo->Array(0));
  echo->Release();
  TheNetMessenger.DeliverMsg(mPeerStation, ask, kReliablePacket);
  ASSERT_TRUE(NetPollUntil([&] { return sNotes == 3; }));
}

}  // namespace

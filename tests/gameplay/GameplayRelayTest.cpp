// A player's gameplay event from another console reaches the delegator only when that console
// owns the player: a peer speaking for another console's player, or for one of this console's,
// is refused with a notice and nothing reaches the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/SeatingFixture.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"

namespace {

// Keeps the opcodes it hears.
class RecordingDelegator : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    mOpcodes.push_back(msg->Int(2));
    return DataNode(0);
  }
  std::vector<int> mOpcodes;
};

class GameplayRelayTest : public Seating {
 protected:
  void SetUp() override {
    Seating::SetUp();
    GameplayNetMsgsInit();
    mDelegator.SetName("net_gameplay_delegator", ObjectDir::sMainDir);
  }
  void TearDown() override {
    mDelegator.SetName(nullptr, nullptr);
    Seating::TearDown();
  }
  RecordingDelegator mDelegator;
};

TEST_F(GameplayRelayTest, OnlyThePlayersOwnConsoleMovesItsCopy) {
  const int kOwner = 5, kOther = 6;
  RemoteBandUser* remote = RemoteAt(0, kOwner);
  LocalBandUser* local = Local(0);
  struct Case {
    const User* user;
    int sender;
    bool taken;
  } cases[] = {
      {remote, kOwner, true},   // its own console
      {remote, kOther, false},  // another console speaking for it
      {local, kOwner, false},   // a peer speaking for this console's own player
      {nullptr, kOther, true},  // a guid naming nobody: the delegator gets the null user
  };
  int opcode = 0;
  for (const Case& c : cases) {
    NoticeCatcher notices;
    PlayerGameplayMsg msg(c.user, ++opcode, 1, 2, 3);
    msg.SetSender(c.sender);
    msg.Dispatch();
    const bool heard = !mDelegator.mOpcodes.empty() && mDelegator.mOpcodes.back() == opcode;
    EXPECT_EQ(heard, c.taken) << "case " << opcode;
    EXPECT_EQ(notices.Saw("does not own the player"), !c.taken) << "case " << opcode;
  }
}

}  // namespace

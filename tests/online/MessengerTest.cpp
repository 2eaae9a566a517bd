// The network root, the message broker and the messenger in one process: the stamp rule, the
// receive queue and its flushes, dispatch and its refusals, the script arrays other consoles may
// run, the emulator, and a second station of this process sending through the kit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/GameplayNetMsgs.h"
#include "online/DataArrayMsg.h"
#include "online/MessageBroker.h"
#include "online/Net.h"
#include "online/NetMessenger.h"
#include "online/NetworkEmulator.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "sdk/netkit/NetKit.h"
#include "online/NetConsole.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

namespace {

int gNotes = 0;
DataNode NetTestNote(DataArray* a) {
  gNotes += a->Size() > 1 ? a->Int(1) : 1;
  return DataNode(0);
}
int gMoves = 0;
DataNode NetTestMoves(DataArray*) {
  gMoves++;
  return DataNode(0);
}
DataNode NetTestFlush(DataArray*) {
  TheNetMessenger.FlushMessages();
  return DataNode(0);
}

// The framed bytes of a message: its code, then its Save.
std::string Framed(const NetMessage& msg) {
  MemStream s(false);
  s << uint8_t(msg.ByteCode());
  msg.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void Queue(MessageBroker& broker, uint32_t sender, const std::string& bytes, uint32_t stamp = 0) {
  broker.ProcessMessage(sender, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stamp);
}

class MessengerTest : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(kNetTestConfig);
    DataRegisterFunc("net_note", NetTestNote);
    DataRegisterFunc("net_test_flush", NetTestFlush);
    GameplayNetMsgsInit();
    BandUserMgrInit();
    TheNet.Init();
    gNotes = 0;
  }
  void TearDown() override {
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
  }

  std::unique_ptr<ScopedConfig> mConfig;
  NetTestDelegator mDelegator;
};

TEST_F(MessengerTest, StampedMessagesOlderThanTheSendersNewestAreDropped) {
  MessageBroker broker;
  struct Step {
    uint32_t sender;
    uint32_t stamp;
    bool kept;
  };
  const Step steps[] = {
      {1, 10, true}, {1, 12, true}, {1, 11, false},  // 11 after 12: stale
      {1, 12, true},                                 // an equal stamp is taken
      {2, 5000010, true}, {2, 9, true},              // 5,000,001 behind: a stamp that wrapped
      {3, 3, true},                                  // stamps are per sender
      {1, 3, false},
      {1, 0, true},                                  // reliable messages carry no stamp
  };
  std::string msg = Framed(ChapterSelectMsg(1));
  size_t queued = 0;
  for (const Step& s : steps) {
    Queue(broker, s.sender, msg, s.stamp);
    queued += s.kept;
    EXPECT_EQ(MessageBroker::QueuedMessages(), queued) << s.sender << " " << s.stamp;
  }
  // An empty buffer holds no code: dropped.
  Queue(broker, 1, "");
  EXPECT_EQ(MessageBroker::QueuedMessages(), queued);
}

TEST_F(MessengerTest, DispatchRefusesWhatNoClassMakesOrWhatDoesNotLoadWholeAndGoesOn) {
  MessageBroker broker;
  PlayerGameplayMsg good(nullptr, kAnswerReliable, 1, 2, 3);
  std::string longer = Framed(good) + "x";
  std::string shorter = Framed(good).substr(0, 10);
  Queue(broker, 5, std::string(1, char(48)));
  Queue(broker, 5, std::string(1, char(200)));
  Queue(broker, 5, Framed(good).replace(0, 1, 1, char(NetMessageFactory::kNumCodes - 5)));  // placed, not built yet
  Queue(broker, 5, longer);
  Queue(broker, 5, shorter);
  Queue(broker, 5, Framed(good));
  NoticeCatcher notices;
  TheNet.Poll();
  EXPECT_EQ(notices.CountOf("code 48"), 1);
  EXPECT_EQ(notices.CountOf("code 200"), 1);
  EXPECT_EQ(notices.CountOf("code 43"), 1);
  EXPECT_TRUE(notices.Saw("runs on past its fields"));
  EXPECT_TRUE(notices.Saw("cut short"));
  // A station that is not in the session is sent nothing, and nothing is said.
  TheNetMessenger.DeliverMsg(4242, good, kReliablePacket);
  ASSERT_EQ(mDelegator.mSeen.size(), 1u) << "the good message after them is dispatched";
  EXPECT_EQ(mDelegator.mSeen[0].sender, 5u);
  EXPECT_EQ(mDelegator.mSeen[0].args[2], 3);
}

TEST_F(MessengerTest, AFlushedStationsMessagesAndEverythingAfterAFlushOfAllAreDropped) {
  MessageBroker broker;
  PlayerGameplayMsg msg(nullptr, kAnswerReliable, 0, 0, 0);
  Queue(broker, 5, Framed(msg));
  Queue(broker, 6, Framed(msg));
  // Queued before the flush, dropped all the same.
  MessageBroker::FlushClient(5);
  TheNet.Poll();
  ASSERT_EQ(mDelegator.mSeen.size(), 1u);
  EXPECT_EQ(mDelegator.mSeen[0].sender, 6u);
  // A message whose dispatch ends the session stops the rest of its batch.
  DataArray* flush = DataReadString("(net_test_flush)");
  Queue(broker, 6, Framed(DataArrayMsg(flush->Array(0))));
  flush->Release();
  Queue(broker, 6, Framed(msg));
  TheNet.Poll();
  EXPECT_EQ(mDelegator.mSeen.size(), 1u);
  Queue(broker, 6, Framed(msg));
  TheNet.Poll();
  EXPECT_EQ(mDelegator.mSeen.size(), 1u) << "until the next broker";
  MessageBroker next;
  Queue(next, 6, Framed(msg));
  TheNet.Poll();
  EXPECT_EQ(mDelegator.mSeen.size(), 2u);
}

TEST_F(MessengerTest, ARestrictedCommandRunsOnlyItsMessagesOnTheLeaderForAPlayerOfTheSession) {
  // net_moves may be sent only "go" or "back".
  ScopedConfig restricted("(net (remote_commands net_note (net_moves go back)))");
  DataRegisterFunc("net_moves", NetTestMoves);
  SessionDouble session;
  SessionMgrDouble leaders;
  NetSession* oldSession = TheNetSession;
  SessionMgr* oldLeaders = TheSessionMgr;
  TheNetSession = &session;
  TheSessionMgr = &leaders;
  LocalBandUser* me = TheBandUserMgr->GetLocalBandUsers()[0];
  RemoteBandUser* peer = TheBandUserMgr->GetRemoteBandUsers()[0];
  peer->SetMachineID(9);
  session.mMembers = {me, peer};
  leaders.mLeader = me->GetUserGuid();
  MessageBroker broker;
  NoticeCatcher notices;
  auto send = [&](const char* text, uint32_t station) {
    DataArray* read = DataReadString(text);
    DataArrayMsg msg(read->Array(0));
    read->Release();
    Queue(broker, station, Framed(msg));
    TheNet.Poll();
  };
  gMoves = 0;
  send("(net_moves go)", 9);
  send("(net_moves back)", 9);
  EXPECT_EQ(gMoves, 2);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  // Another message, more than the message, or none.
  send("(net_moves quit)", 9);
  send("(net_moves go 5)", 9);
  send("(net_moves)", 9);
  EXPECT_EQ(gMoves, 2);
  EXPECT_EQ(notices.CountOf("not one other consoles may run"), 3);
  // A station with no player of the session.
  send("(net_moves go)", 12);
  EXPECT_EQ(gMoves, 2);
  EXPECT_TRUE(notices.Saw("no player in the session"));
  // A console that does not lead.
  leaders.mLeader = peer->GetUserGuid();
  send("(net_moves go)", 9);
  EXPECT_EQ(gMoves, 2);
  EXPECT_TRUE(notices.Saw("does not lead the session"));
  // An unrestricted command runs as before.
  const int notes = gNotes;
  send("(net_note 1)", 12);
  EXPECT_EQ(gNotes, notes + 1);
  TheNetSession = oldSession;
  TheSessionMgr = oldLeaders;
}

TEST_F(MessengerTest, AnotherConsolesScriptArrayRunsOnlyWhenItsCommandIsAllowedAndItHoldsOnlyValues) {
  MessageBroker broker;
  struct Case {
    const char* text;
    int notes;      // what running it adds
    const char* refusal;
  };
  const Case cases[] = {
      {"(net_note 5)", 5, nullptr},
      {"(net_note 2 (1 (2)) \"text\" sym 2.5)", 2, nullptr},
      {"(print \"hello\")", 0, "not one other consoles may run"},
      {"(net_note {net_note 7})", 0, "more than values"},
      {"(net_note $x)", 0, "more than values"},
      {"(5 net_note)", 0, "not a command"},
  };
  NoticeCatcher notices;
  for (const Case& c : cases) {
    DataArray* read = DataReadString(c.text);
    ASSERT_TRUE(read) << c.text;
    DataArrayMsg msg(read->Array(0));
    read->Release();
    int before = gNotes, seen = notices.Count();
    Queue(broker, 9, Framed(msg));
    TheNet.Poll();
    if (c.refusal) {
      EXPECT_EQ(gNotes, before) << c.text;
      EXPECT_GT(notices.Count(), seen) << c.text;
      EXPECT_TRUE(notices.Saw(c.refusal)) << c.text;
    } else {
      EXPECT_EQ(gNotes, before + c.notes) << c.text;
      EXPECT_EQ(notices.Count(), seen) << c.text;
    }
  }
  EXPECT_EQ(gNotes, 7);
  // Bytes that are no array, or longer than a message may carry; arrays cut short after their
  // command: one that may not run is refused for its command, before the rest is read.
  DataArrayMsg garbage;
  garbage.mBytes = {'\x01', '\x02', '\x03'};
  auto cut = [](const char* text) {
    DataArray* read = DataReadString(text);
    DataArrayMsg msg(read->Array(0));
    read->Release();
    msg.mBytes.resize(msg.mBytes.size() - 3);
    return msg;
  };
  struct Bad {
    std::string framed;
    const char* refusal;
    int notices;  // the reader's own notice comes before the refusal of what it read
  };
  MemStream huge(false);
  huge << uint8_t(DataArrayMsg::StaticByteCode()) << uint32_t(kMaxDataArrayMsgBytes + 1);
  const Bad bad[] = {
      {Framed(garbage), "not a command", 1},
      {std::string(huge.Buffer(), size_t(huge.BufferSize())) + std::string(64, 'x'), "longer than a message may carry", 1},
      {Framed(cut("(print unheard_of_text 1)")), "not one other consoles may run", 1},
      {Framed(cut("(net_note unheard_of_text 1)")), "its bytes hold no array", 2},
  };
  for (const Bad& b : bad) {
    NoticeCatcher one;
    Queue(broker, 9, b.framed);
    TheNet.Poll();
    EXPECT_EQ(one.Count(), b.notices) << b.refusal;
    EXPECT_TRUE(one.Saw(b.refusal)) << one.Last();
  }
  EXPECT_EQ(gNotes, 7);
}

TEST_F(MessengerTest, AScriptArrayTravelsAsItsCodeAndTheLengthAndBytesOfItsBinaryForm) {
  DataArray* read = DataReadString("(net_note 5)");
  DataArrayMsg msg(read->Array(0));
  read->Release();
  // Code 15; 30 bytes: two nodes, line 1, then a symbol of 8 letters and an integer.
  const std::string golden("\x0f" "\x00\x00\x00\x1e"
                           "\x00\x02" "\x00\x01" "\x00\x00"
                           "\x00\x00\x00\x05" "\x00\x00\x00\x08" "net_note"
                           "\x00\x00\x00\x00" "\x00\x00\x00\x05",
                           35);
  EXPECT_EQ(Framed(msg), golden);
  MessageBroker broker;
  Queue(broker, 9, golden);
  TheNet.Poll();
  EXPECT_EQ(gNotes, 5);
}

TEST_F(MessengerTest, TheEmulatorAppliesItsValuesOnlyWhileEnabled) {
  NetworkEmulator* emulator = ObjectDir::sMainDir->Find<NetworkEmulator>("emulator", false);
  ASSERT_TRUE(emulator);
  netkit::EmulationDevice& in = TheNetMessenger.GetKit()->GetInputEmulationDevice();
  netkit::EmulationDevice& out = TheNetMessenger.GetKit()->GetOutputEmulationDevice();
  auto send = [&](const char* text) {
    DataArray* msg = DataReadString(text);
    DataNode r = emulator->Handle(msg->Array(0), true);
    msg->Release();
    EXPECT_EQ(r.Type(), kDataInt) << text;
  };
  send("(emulator set_latency 100 200)");
  EXPECT_EQ(in.GetLatency(), 0u);
  EXPECT_FALSE(in.IsActive());
  send("(emulator set_bandwidth 5000 6000)");
  send("(emulator enable)");
  EXPECT_TRUE(in.IsActive());
  EXPECT_TRUE(out.IsActive());
  EXPECT_EQ(in.GetLatency(), 100u);
  EXPECT_EQ(out.GetLatency(), 200u);
  EXPECT_EQ(in.GetBandwidth(), 5000u);
  send("(emulator set_dropprob 50 0)");
  EXPECT_FLOAT_EQ(in.GetDropProbability(), 0.5f);
  EXPECT_FLOAT_EQ(out.GetDropProbability(), 0.0f);
  send("(emulator set_jitter 7 8)");
  EXPECT_EQ(out.GetJitter(), 8u);
  send("(emulator disable)");
  EXPECT_EQ(in.GetBandwidth(), netkit::EmulationDevice::kNoLimit);
  EXPECT_EQ(in.GetLatency(), 0u);
  EXPECT_EQ(out.GetJitter(), 0u);
  EXPECT_FLOAT_EQ(in.GetDropProbability(), 0.0f);
  send("(emulator enable)");
  EXPECT_EQ(in.GetLatency(), 100u);
  EXPECT_EQ(out.GetJitter(), 8u);
  EXPECT_FLOAT_EQ(in.GetDropProbability(), 0.5f);
  DataArray* other = DataReadString("(emulator no_such_thing)");
  EXPECT_EQ(emulator->Handle(other->Array(0), false).Type(), kDataUnhandled);
  other->Release();
}

TEST_F(MessengerTest, TheNetLogSwitchesWithToggleLogging) {
  DataArray* msg = DataReadString("(net toggle_logging)");
  EXPECT_FALSE(NetLog.Active());
  TheNet.Handle(msg->Array(0), true);
  EXPECT_TRUE(NetLog.Active());
  TheNet.Handle(msg->Array(0), true);
  EXPECT_FALSE(NetLog.Active());
  msg->Release();
  // The broker's bandwidth log switches by script and answers 0 either way.
  for (const char* text : {"{set_bandwidth_logging 1}", "{set_bandwidth_logging 0}"}) {
    DataArray* cmd = DataReadString(text);
    EXPECT_EQ(cmd->Command(0)->Execute().Int(), 0) << text;
    cmd->Release();
  }
  EXPECT_TRUE(TheNet.ThreadRunning());
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("net", false), &TheNet);
}

// A second station in this process, joined to the root's session, sending to it through the kit
// as another console would (the root's network thread dispatches both).
class StationTest : public MessengerTest {
 protected:
  void SetUp() override {
    MessengerTest::SetUp();
    mRoot = TheNetMessenger.GetKit();
    ASSERT_TRUE(mRoot->CreateSession());
    netkit::KitSettings settings;
    settings.signature = TheNetMessenger.GetBuildSignature();
    mOther = std::make_unique<netkit::Kit>(settings);
    netkit::CallContext ctx;
    ASSERT_TRUE(mOther->JoinSession(&ctx, {mRoot->GetLocalURL()}));
    ASSERT_TRUE(NetPollUntil([&] { return ctx.GetState() != netkit::CallContext::kCallInProgress; }));
    ASSERT_EQ(ctx.GetState(), netkit::CallContext::kCallSuccess);
  }
  void TearDown() override {
    mOther.reset();
    MessengerTest::TearDown();
  }
  // A call of the root's ProcessMessage whose sender argument claims the given station.
  void Call(uint32_t claimedSender, const std::string& bytes, uint32_t stamp) {
    netkit::KitWriter args;
    args.U32(claimedSender);
    args.Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    args.U32(stamp);
    ASSERT_TRUE(mOther->CallOneWay(mRoot->GetLocalStationID(), gMessageBroker, MessageBroker::ProcessMessageID(),
                                   args.Out().data(), args.Out().size(), stamp ? 0 : netkit::Kit::kCallReliable));
  }

  netkit::Kit* mRoot = nullptr;
  std::unique_ptr<netkit::Kit> mOther;
};

TEST_F(StationTest, TheSenderIsTheStationOfTheConnectionNeverTheOneTheCallClaims) {
  Call(mRoot->GetLocalStationID(), Framed(PlayerGameplayMsg(nullptr, kAnswerReliable, 1, 0, 0)), 0);
  Call(12345, Framed(PlayerGameplayMsg(nullptr, kAnswerReliable, 2, 0, 0)), 0);
  ASSERT_TRUE(NetPollUntil([&] { return mDelegator.mSeen.size() == 2; }));
  for (const NetTestSeen& s : mDelegator.mSeen) EXPECT_EQ(s.sender, mOther->GetLocalStationID());
}

TEST_F(StationTest, AMessageLongerThanAnotherConsoleTakesInIsNotSentAndSaysSo) {
  DataArrayMsg tooLong;
  tooLong.mBytes.assign(64 * 1024, 'x');
  NoticeCatcher notices;
  TheNetMessenger.DeliverMsg(mOther->GetLocalStationID(), tooLong, kReliablePacket);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("is not sent")) << notices.Last();
  // One that fits goes.
  TheNetMessenger.DeliverMsg(mOther->GetLocalStationID(), PlayerGameplayMsg(nullptr, kAnswerReliable, 1, 0, 0),
                             kReliablePacket);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(StationTest, TheEmulatorsLossVisiblyDropsUnreliableMessagesAndReliableOnesStillArrive) {
  NetworkEmulator* emulator = ObjectDir::sMainDir->Find<NetworkEmulator>("emulator", false);
  auto run = [&](const char* text) {
    DataArray* cmd = DataReadString(text);
    emulator->Handle(cmd->Array(0), true);
    cmd->Release();
  };
  run("(emulator enable)");
  run("({emulator} set_dropprob 50 0)");
  ASSERT_FLOAT_EQ(mRoot->GetInputEmulationDevice().GetDropProbability(), 0.5f);
  // Room for the transport's resends before either side gives the link up.
  mOther->SetConnectionTimeout(15000);
  mRoot->SetConnectionTimeout(15000);
  const int kCount = 100;
  for (int i = 0; i < kCount; i++) {
    Call(0, Framed(PlayerGameplayMsg(nullptr, kAnswerReliable, i, 0, 0)), 0);
    Call(0, Framed(PlayerGameplayMsg(nullptr, kAnswerUnreliable, i, 0, 0)), uint32_t(i + 1));
    // Each pair goes on the wire in a datagram of its own, so the loss decides every pair apart,
    // however the network thread would have batched them.
    netkit::Scheduler::GetInstance()->Dispatch(2, 0);
  }
  // Every unreliable message has met the loss, once and for all. The reliable ones of the lost
  // datagrams come only when the transport sends them again: with the loss off that takes one
  // more round, where under loss it would back off longer and longer on a slow machine.
  run("(emulator disable)");
  auto count = [&](int op) {
    int n = 0;
    for (const NetTestSeen& s : mDelegator.mSeen) n += s.opcode == op;
    return n;
  };
  ASSERT_TRUE(NetPollUntil([&] { return count(kAnswerReliable) == kCount; }));
  EXPECT_LT(count(kAnswerUnreliable), kCount * 3 / 4);
  EXPECT_GT(count(kAnswerUnreliable), 0);
  // Each went out as it was made: the unreliable ones that came did so in their order.
  int next = 0, last = -1;
  for (const NetTestSeen& s : mDelegator.mSeen) {
    if (s.opcode == kAnswerReliable) { EXPECT_EQ(s.args[0], next++); }
    if (s.opcode == kAnswerUnreliable) {
      EXPECT_GT(s.args[0], last) << "a stamped message older than one dispatched is dropped";
      last = s.args[0];
    }
  }
}

}  // namespace

// The network session on one console: hosting a session of its own (the players, the start at
// the next poll, the end), the host's answers to join requests (a table of refusals), a join that
// gets no answer, and the session messages another console may and may not send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/SyncStore.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/NetConsole.h"
#include "online/NetGameData.h"
#include "online/RVSession.h"
#include "online/SessionData.h"
#include "online/SessionMsgs.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

namespace {

// Records "selector argument..." for every message it is sent.
class Subscriber : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      if (msg->Type(i) == kDataInt) text += " " + std::to_string(msg->Int(i));
    }
    mSeen.push_back(text);
    return DataNode(0);
  }
  int Count(const std::string& text) const { return int(std::count(mSeen.begin(), mSeen.end(), text)); }
  std::vector<std::string> mSeen;
};

// The game's answers, as a test sets them: local-network play unless told otherwise.
class TestGameData : public NetGameData {
 public:
  int GetNumPlayersAllowed() const override { return mAllowed; }
  bool IsLocalNetwork() const override { return mLocalNetwork; }
  bool AuthenticateJoin(BinStream&, int& customError, int players) const override {
    mPlayersAsked = players;
    if (mRefusal < 0) return true;
    customError = mRefusal;
    return false;
  }
  int mAllowed = 4;
  bool mLocalNetwork = true;
  int mRefusal = -1;
  mutable int mPlayersAsked = 0;
};

// A session whose sends are kept rather than sent, and whose connection to a host is left to
// the test.
class RecordingRVSession : public RVSession {
 public:
  struct Sent {
    unsigned int station;
    std::string name;
    std::vector<char> bytes;
  };
  void Deliver(unsigned int station, const NetMessage& msg, PacketType) override {
    MemStream s(false);
    msg.Save(s);
    mSent.push_back(Sent{station, msg.Name(), std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize())});
  }
  // A connection to the host that succeeds once the test says so.
  class Connecting : public Job {
   public:
    explicit Connecting(const bool* done) : mDone(done) {}
    void Start() override {}
    bool IsFinished() override { return *mDone; }
    void Cancel(Cvn::Object*) override {}
    void OnCompletion(Cvn::Object*) override { TheNetSession->OnConnectSessionJobComplete(true); }
    const bool* mDone;
  };
  Job* PrepareConnectSessionJob() override { return new Connecting(&mConnected); }
  bool mConnected = false;
  using RVSession::SetState;

  template <class T>
  T Read(size_t i) const {
    T msg;
    MemStream s(false);
    s.Write(mSent[i].bytes.data(), int(mSent[i].bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    msg.Load(s);
    return msg;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Sent& s : mSent) out.push_back(s.name + "@" + std::to_string(s.station));
    return out;
  }
  std::vector<Sent> mSent;
};

std::string SessionConfig(int joinWait) {
  std::string text = kNetTestConfig;
  size_t at = text.find("(join_wait_time 5000)");
  return text.replace(at, 21, "(join_wait_time " + std::to_string(joinWait) + ")");
}

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(SessionConfig(50).c_str());
    BandUserMgrInit();
    TheNet.Init();
    TheNet.SetGameData(&mGameData);
    mSession = std::make_unique<RecordingRVSession>();
    mSession->AddSink(&mSubscriber);
  }
  void TearDown() override {
    mSession->RemoveSink(&mSubscriber);
    mSession.reset();
    TheNet.SetGameData(nullptr);
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
  }

  LocalBandUser* Local(int i) const { return TheBandUserMgr->GetLocalBandUsers()[size_t(i)]; }
  RemoteBandUser* Remote(int i) const { return TheBandUserMgr->GetRemoteBandUsers()[size_t(i)]; }
  void Poll() {
    TheNetMessenger.Poll();
    mSession->Poll();
  }
  // A session of its own around the first local user, on the local network.
  void Host() {
    mSession->Reset(Local(0), false);
    ASSERT_EQ(mSession->GetState(), RVSession::kReady);
    mSubscriber.mSeen.clear();
  }
  // A join request of players with fresh guids, as the station sends it.
  void Request(unsigned int station, int players, int mode, std::vector<UserGuid> guids = {}) {
    JoinRequestMsg msg;
    for (int i = 0; i < players; i++) {
      UserGuid g;
      if (size_t(i) < guids.size()) {
        g = guids[size_t(i)];
      } else {
        g.Generate();
      }
      msg.mGuids.push_back(g);
      MemStream s(false);
      Local(3)->SyncSave(s, ~0u);
      msg.mUserData.emplace_back(s.Buffer(), s.Buffer() + s.BufferSize());
    }
    msg.mMode = mode;
    msg.SetSender(int(station));
    mSession->HandleSessionMsg(&msg);
  }

  std::unique_ptr<ScopedConfig> mConfig;
  TestGameData mGameData;
  std::unique_ptr<RecordingRVSession> mSession;
  Subscriber mSubscriber;
};

TEST_F(SessionTest, AConsoleHostsASessionOfItsOwnAndItsPlayersAreItsMembers) {
  EXPECT_TRUE(mSession->IsDisabled());
  EXPECT_TRUE(mSession->IsLocal());
  EXPECT_FALSE(mSession->IsHost());
  mSession->Reset(Local(0), false);
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
  EXPECT_EQ(mSubscriber.mSeen,
            (std::vector<std::string>{"session_disabled", "session_busy", "session_busy", "session_ready 1"}));
  EXPECT_TRUE(mSession->HasUser(Local(0)));
  EXPECT_TRUE(mSession->IsHost());
  EXPECT_TRUE(mSession->IsLocal());
  EXPECT_NE(Local(0)->GetMachineID(), -1);
  mSession->AddLocalUser(Local(1));
  mSession->Handle(Message(Symbol("add_local_user"), static_cast<Cvn::Object*>(Local(2))), true);
  EXPECT_EQ(mSession->Handle(Message(Symbol("num_users")), true).Int(), 3);
  EXPECT_EQ(mSession->NumOpenSlots(), 1);
  EXPECT_EQ(mSubscriber.Count("add_user_result 1"), 2);
  EXPECT_FALSE(mSession->HasUser(Remote(0)));
  // Alone, its data goes to nobody.
  Local(1)->SetTrackType(kTrackDrum);
  EXPECT_TRUE(mSession->mSent.empty());
  mSession->RemoveLocalUser(Local(1));
  EXPECT_FALSE(mSession->HasUser(Local(1)));
  EXPECT_EQ(Local(1)->GetMachineID(), -1);
  // Clear takes everyone out.
  mSession->Clear();
  EXPECT_TRUE(mSession->IsDisabled());
  EXPECT_EQ(mSession->NumUsers(), 0);
  EXPECT_EQ(mSubscriber.mSeen.back(), "session_disabled");
}

TEST_F(SessionTest, AGameOfLocalPlayersStartsAtTheNextPollAndEndsOnce) {
  Host();
  GameConfig config;
  EXPECT_FALSE(config.CanEndGame());
  mSession->StartGame();
  EXPECT_EQ(mSession->GetState(), RVSession::kWaitingForStart);
  Poll();
  EXPECT_EQ(mSession->GetState(), NetSession::kStateInGame);
  EXPECT_EQ(mSubscriber.mSeen, (std::vector<std::string>{"sync_start_game"}));
  TheSessionMgr->SetLeader(Local(0)->GetUserGuid());
  EXPECT_TRUE(config.CanEndGame());
  TheSessionMgr->SetLeader(UserGuid());
  mSession->Handle(Message(Symbol("end_game"), 2), true);
  mSession->EndGame(2, false);
  EXPECT_EQ(mSubscriber.mSeen, (std::vector<std::string>{"sync_start_game", "game_ended 2"}));
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
  EXPECT_EQ(mSession->GetStartTime(), 0u);
  // A ranked game has no arbitration to wait for: it starts the same way.
  mSession->GetSettings().SetRanked(true);
  mSession->StartGame();
  Poll();
  EXPECT_TRUE(mSession->IsInGame());
}

TEST_F(SessionTest, TheHostAnswersEveryJoinRequestWithItsCode) {
  struct Case {
    const char* what;
    int code, customError;
  } cases[] = {
      {"joined", 0, 0},
      {"a console that hosts nothing", 1, -1},
      {"a host still making its session", 2, -1},
      {"more players than open places", 3, -1},
      {"more players than remote users free to seat them", 3, -1},
      {"another mode", 4, -1},
      {"a player already a member", 9, -1},
      {"the game data refuses", 10, 2},
  };
  const unsigned int kJoiner = 0x1234;
  for (const Case& c : cases) {
    std::string what = c.what;
    mSession->Clear();
    mGameData = TestGameData();
    if (what != "a console that hosts nothing") Host();
    if (what == "a host still making its session") mSession->Reset(Local(0), true);
    mSession->GetSettings().SetMode(Symbol("band"), 7);
    mSession->mSent.clear();
    mSubscriber.mSeen.clear();
    int players = 1, mode = 7;
    std::vector<UserGuid> guids;
    if (what == "more players than open places") players = 4;
    if (what == "more players than remote users free to seat them") {
      mGameData.mAllowed = 8;
      players = 4;
    }
    if (what == "another mode") mode = 6;
    if (what == "a player already a member") guids = {Local(0)->GetUserGuid()};
    if (what == "the game data refuses") mGameData.mRefusal = 2;
    Request(kJoiner, players, mode, guids);
    ASSERT_FALSE(mSession->mSent.empty()) << what;
    EXPECT_EQ(mSession->mSent[0].name, "JoinResponseMsg") << what;
    EXPECT_EQ(mSession->mSent[0].station, kJoiner) << what;
    JoinResponseMsg answer = mSession->Read<JoinResponseMsg>(0);
    EXPECT_EQ(answer.mError, c.code) << what;
    EXPECT_EQ(answer.mCustomError, c.customError) << what;
    EXPECT_EQ(mSubscriber.Count(c.code == 0 ? "processed_join_request 1" : "processed_join_request 0"), 1) << what;
    if (c.code != 0) {
      EXPECT_EQ(mSession->mSent.size(), 1u) << what;
      EXPECT_FALSE(mSession->HasUser(Remote(0))) << what;
    }
  }
}

TEST_F(SessionTest, AJoinerIsSeatedOnItsStationAndToldOfTheOthersButNotOfItself) {
  Host();
  mSession->AddLocalUser(Local(1));
  mSubscriber.mSeen.clear();
  const unsigned int kJoiner = 0x1234;
  Request(kJoiner, 2, mSession->GetSettings().GetModeNumber());
  EXPECT_EQ(mGameData.mPlayersAsked, 2);
  EXPECT_TRUE(mSession->HasUser(Remote(0)));
  EXPECT_TRUE(mSession->HasUser(Remote(1)));
  // The data's station is the joiner's own claim: the host seats the player on the station the
  // request came from.
  EXPECT_EQ(Remote(0)->GetMachineID(), int(kJoiner));
  EXPECT_EQ(mSession->Names(), (std::vector<std::string>{"JoinResponseMsg@4660", "NewUserMsg@4660",
                                                         "NewUserMsg@4660", "SyncAllMsg@4660"}));
  EXPECT_EQ(mSubscriber.mSeen, (std::vector<std::string>{"new_remote_user", "new_remote_user",
                                                          "processed_join_request 1"}));
  EXPECT_FALSE(mSession->IsLocal());
  // A station with two players gets one copy of what goes to everyone.
  mSession->mSent.clear();
  Local(0)->SetTrackType(kTrackGuitar);
  EXPECT_EQ(mSession->Names(), (std::vector<std::string>{"UpdateUserDataMsg@4660"}));
  // The remote players' stations leave: the host takes them out and says so.
  mSubscriber.mSeen.clear();
  mSession->Clear();
  EXPECT_EQ(mSubscriber.Count("remote_user_left"), 2);
}

TEST_F(SessionTest, AJoinWithoutAnAnswerFailsWithFiveAndTheConsoleHostsAgain) {
  Host();
  NetSearchResult result;
  static_cast<RVSessionData*>(result.GetSessionData())->mGatheringID = 99;
  mSession->Join(&result);
  EXPECT_EQ(mSession->GetState(), RVSession::kCreatingJoin);
  EXPECT_TRUE(mSession->IsJoining());
  ASSERT_TRUE(NetPollUntil([&] {
    mSession->Poll();
    return mSession->GetState() == RVSession::kConnecting;
  }));
  mSession->mConnected = true;
  mSession->Poll();
  EXPECT_EQ(mSession->GetState(), RVSession::kAwaitingJoin);
  ASSERT_EQ(mSession->mSent.size(), 1u);
  EXPECT_EQ(mSession->mSent[0].name, "JoinRequestMsg");
  EXPECT_EQ(mSession->Read<JoinRequestMsg>(0).NumUsers(), 1);
  mSubscriber.mSeen.clear();
  ASSERT_TRUE(NetPollUntil([&] {
    mSession->Poll();
    return mSubscriber.Count("join_result 5 0") == 1;
  }));
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
  EXPECT_TRUE(mSession->IsHost());
  EXPECT_TRUE(mSession->HasUser(Local(0)));
  // The session it is in already: code 6, nothing changes.
  NetSearchResult same;
  mSession->GetSessionData()->CopyInto(same.GetSessionData());
  mSession->Join(&same);
  EXPECT_EQ(mSubscriber.mSeen.back(), "join_result 6 0");
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
}

TEST_F(SessionTest, AnotherConsoleChangesOnlyItsOwnPlayersAndTheWrongStateIsRefused) {
  Host();
  const unsigned int kJoiner = 0x1234, kOther = 0x4321;
  Request(kJoiner, 1, mSession->GetSettings().GetModeNumber());
  Request(kOther, 1, mSession->GetSettings().GetModeNumber());
  RemoteBandUser* joiner = Remote(0);
  ASSERT_EQ(joiner->GetMachineID(), int(kJoiner));
  NoticeCatcher notices;
  mSubscriber.mSeen.clear();
  // Another station's word about the joiner's player: refused, with a notice.
  UserLeftMsg left(joiner);
  left.SetSender(int(kOther));
  mSession->HandleSessionMsg(&left);
  EXPECT_TRUE(mSession->HasUser(joiner));
  UpdateUserDataMsg update(joiner, BandUser::kSettingsMask);
  update.SetSender(int(kOther));
  mSession->HandleSessionMsg(&update);
  EXPECT_EQ(notices.CountOf("is refused"), 2);
  // Its own word: its data changes, though not the station the data names.
  joiner->SetMachineID(777);
  UpdateUserDataMsg own(joiner, BandUser::kSettingsMask);
  joiner->SetMachineID(int(kJoiner));
  own.SetSender(int(kJoiner));
  mSession->mSent.clear();
  mSession->HandleSessionMsg(&own);
  EXPECT_EQ(joiner->GetMachineID(), int(kJoiner));
  EXPECT_EQ(mSubscriber.mSeen, std::vector<std::string>{"remote_user_updated"});
  EXPECT_EQ(mSession->Names(), std::vector<std::string>{"UpdateUserDataMsg@17185"});
  // The host introduces players itself, and awaits no answers.
  NewUserMsg intro(Local(3));
  intro.SetSender(int(kJoiner));
  mSession->HandleSessionMsg(&intro);
  JoinResponseMsg answer(0, 0);
  answer.SetSender(int(kJoiner));
  mSession->HandleSessionMsg(&answer);
  AddUserResponseMsg added(Local(3));
  added.SetSender(int(kJoiner));
  mSession->HandleSessionMsg(&added);
  EXPECT_EQ(notices.CountOf("is refused"), 5);
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
  // Its player leaves by its own word: taken out and passed on to the other station.
  mSession->mSent.clear();
  left.SetSender(int(kJoiner));
  mSession->HandleSessionMsg(&left);
  EXPECT_FALSE(mSession->HasUser(joiner));
  EXPECT_EQ(mSession->Names(), std::vector<std::string>{"UserLeftMsg@17185"});
  EXPECT_EQ(mSubscriber.mSeen.back(), "remote_user_left");
}

TEST_F(SessionTest, TheStartAndTheEndOfAGameWithOtherConsolesGoFromTheHost) {
  Host();
  const unsigned int kJoiner = 0x1234;
  Request(kJoiner, 1, mSession->GetSettings().GetModeNumber());
  mSession->GetSettings().SetRanked(true);
  mSession->mSent.clear();
  uint64_t before = mSession->SessionTime();
  mSession->StartGame();
  EXPECT_EQ(mSession->GetState(), RVSession::kWaitingForStart);
  ASSERT_EQ(mSession->Names(), std::vector<std::string>{"StartGameOnTimeMsg@4660"});
  StartGameOnTimeMsg start = mSession->Read<StartGameOnTimeMsg>(0);
  EXPECT_EQ(start.mStartTime, mSession->GetStartTime());
  // The configured delay: 500 ms on the session clock.
  EXPECT_GE(start.mStartTime, before + 500);
  ASSERT_TRUE(NetPollUntil([&] {
    mSession->Poll();
    return mSession->IsInGame();
  }));
  EXPECT_GE(mSession->SessionTime(), start.mStartTime);
  EXPECT_EQ(mSubscriber.Count("sync_start_game"), 1);
  // Another station's end is refused; the joiner's asks the host to end, whose flag is the
  // session's ranked flag.
  NoticeCatcher notices;
  EndGameMsg stranger(4, false);
  stranger.SetSender(0x999);
  mSession->HandleSessionMsg(&stranger);
  EXPECT_TRUE(mSession->IsInGame());
  EXPECT_TRUE(notices.Saw("is refused"));
  mSession->mSent.clear();
  EndGameMsg asked(3, false);
  asked.SetSender(int(kJoiner));
  mSession->HandleSessionMsg(&asked);
  EXPECT_EQ(mSession->GetState(), RVSession::kReady);
  EXPECT_EQ(mSubscriber.mSeen.back(), "game_ended 3");
  ASSERT_EQ(mSession->Names(), std::vector<std::string>{"EndGameMsg@4660"});
  EXPECT_TRUE(mSession->Read<EndGameMsg>(0).mFlag);
}

}  // namespace

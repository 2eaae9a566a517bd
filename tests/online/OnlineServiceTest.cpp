// The console against the back end on loopback: the online server's login and naming results,
// the gateway's state and its calls to the online service (scores, boards, the pool of 20, the
// 30 s time-out on the console's clock), friends and invitations, and a back end that stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/songselect/Instarank.h"
#include "gameplay/GameplayNetMsgs.h"
#include "online/CorvaneGathering.h"
#include "gameplay/BandUser.h"
#include "online/FriendsProvider.h"
#include "online/Invitations.h"
#include "online/LeaderboardsMgr.h"
#include "online/Job.h"
#include "online/LeaderboardResults.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/Server.h"
#include "online/SessionData.h"
#include "online/SessionJobs.h"
#include "online/SessionSearcher.h"
#include "online/SkyhallGateway.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "sdk/netkit/Matchmaking.h"
#include "sdk/nand/NAND.h"
#include "sdk/netkit/Services.h"
#include "sdk/os/OS.h"
#include "support/BackendProcess.h"
#include "RecordingSession.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/Locale.h"
#include "util/MemStream.h"

namespace {

// What a subscriber or a caller was told: the message's type and its first integer.
class Recorder : public Cvn::Object {
 public:
  // Arguments start at slot 2, after the selector that MsgSelector reads. A slot that is missing
  // or holds no integer is recorded as -1, so a message without arguments reads as "type -1" and a
  // real -1 can't be told from it. The size test comes before the type test, which keeps short
  // messages from being read past their end.
  DataNode Handle(DataArray* msg, bool) override {
    Seen s{Cvn::MsgSelector(msg).Str(), msg->Size() > 2 && msg->Type(2) == kDataInt ? msg->Int(2) : -1,
           msg->Size() > 3 && msg->Type(3) == kDataInt ? msg->Int(3) : -1,
           msg->Size() > 4 && msg->Type(4) == kDataInt ? msg->Int(4) : -1};
    mSeen.push_back(s);
    return DataNode(1);
  }
  struct Seen {
    std::string type;
    int arg, arg2, arg3;
  };
  // Compares the type and the first argument; the second and third have to be read from mSeen
  // directly. Passing -1 matches a message whose first argument is missing or not an integer,
  // which is how the searcher's "search_finished" is awaited.
  int Count(const std::string& type, int arg) const {
    int n = 0;
    for (const Seen& s : mSeen) n += s.type == type && s.arg == arg;
    return n;
  }
  // Gives the history in order of arrival, for example "naming_result_msg 4" then
  // "server_status_changed 0". Comparing the whole vector therefore checks the order and also that
  // nothing else was heard.
  std::vector<std::string> Types() const {
    std::vector<std::string> out;
    for (const Seen& s : mSeen) out.push_back(s.type + " " + std::to_string(s.arg));
    return out;
  }
  std::vector<Seen> mSeen;
};

// Built as text at run time because the back end's port is known only once its process runs. The
// remote_commands list is left without names here, unlike the one in kNetTestConfig.
std::string Config(int port, int loginTimeout = 3000) {
  return "(net (messenger (udp_port 0) (signature 77))"
         " (emulator (bandwidth -1 -1) (jitter 0 0) (latency 0 0) (dropprob 0 0))"
    " (session (join_wait_time 5000) (game_start_delay 500) (connection_timeout 3000) (max_connection_silence 500))"
         " (server (address \"127.0.0.1\") (port " +
         std::to_string(port) + ") (login_timeout " + std::to_string(loginTimeout) +
         ") (access_key \"\") (guest_password \"\"))"
         " (session_mgr (searching_interval 5000)) (remote_commands))"
         " (story (default_difficulty 0))";
}

class OnlineServiceTest : public testing::Test {
 protected:
  // The order matters: the flash folder is set before anything can read the console's id from it,
  // the back end runs before its port goes into the configuration, and the configuration is in
  // place before TheNet.Init reads it. The recorder is added last, so mStatus holds just what a
  // test itself causes.
  void SetUp() override {
    // The console's id is kept in the flash folder: the test's own, not the working directory.
    mOldNand = NANDRoot();
    NANDSetRoot(mFlash.Path().c_str());
    mBackend = std::make_unique<BackendProcess>();
    ASSERT_TRUE(mBackend->Running());
    mConfigText = Config(mBackend->Port());
    mConfig = std::make_unique<ScopedConfig>(mConfigText.c_str());
    ThePlatformMgr.SetUsername("Tester");
    ThePlatformMgr.SetConnected(false);  // the gateway asks for no login of its own
    GameplayNetMsgsInit();
    TheNet.Init();
    Skyhall.Init(false);
    // A login with a new name pending reports a naming result before its status. Clearing the name
    // here keeps that extra message out of the tests that log in as the platform's user.
    TheServer->Handle(Message(Symbol("clear_new_username")), true);
    TheServer->AddSink(&mStatus);
  }
  void TearDown() override {
    // The manual clock is a process-wide setting. Left on, it would stand still for the tests that
    // follow, and waits measured on the console's clock would not run out.
    if (mManualClock) OSSetManualClock(false);
    // mStatus dies with the fixture, so it has to leave the server's sinks while TheServer can
    // still be used. After that the gateway goes before the network root, the reverse of SetUp.
    TheServer->RemoveSink(&mStatus);
    Skyhall.Terminate();
    TheNet.Terminate();
    mConfig.reset();
    // Null when a test has killed the process itself and reset the pointer; otherwise the back end
    // has to stop in good order, or the test fails.
    if (mBackend) { EXPECT_TRUE(mBackend->Stop()); }
    NANDSetRoot(mOldNand.c_str());
  }

  // One frame's worth of work. Both are needed: the root carries the link and the server's status,
  // while the gateway moves its own state and its calls, and tells the callers how they ended.
  void Poll() {
    TheNet.Poll();
    Skyhall.Poll();
  }
  template <class Done>
  bool Until(Done done, int ms = 15000) {
    // The limit runs on real time, not on the console's clock, so waiting still ends in a test
    // that has frozen that clock. The condition is tested before the first poll: one that already
    // holds returns true without any polling. It is also tested again before the limit is looked
    // at.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Poll();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }
  void LogIn() {
    TheServer->Handle(Message(Symbol("login")), true);
    // Counts from the last time mStatus was cleared, so on a second login within one test an
    // earlier "up" message can satisfy this wait at once. The wait for the gateway below is then
    // the one that holds the test back, provided the gateway had left kConnected before.
    ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 1) > 0; })) << testing::PrintToString(mStatus.Types());
    ASSERT_TRUE(Until([&] { return Skyhall.GetState() == SkyhallGateway::kConnected; }));
  }
  // A second console's link, logged in under its own name and console.
  std::unique_ptr<netkit::BackEnd> OtherConsole(const std::string& name, uint64_t console, netkit::Credentials& c) {
    // The call context lives on this stack frame, so the function stays until the call is no
    // longer in progress; returning earlier would leave the call pointing at a dead object. The
    // checks are EXPECT because gtest's ASSERT can't be used in a function that returns a value.
    // The credentials are filled in by the login and are needed later to bind the service clients.
    auto b = std::make_unique<netkit::BackEnd>();
    netkit::CallContext ctx;
    EXPECT_TRUE(b->Login(&ctx, name, "127.0.0.1", uint16_t(mBackend->Port()), "testaccess42", "guestpass77", console, &c));
    EXPECT_TRUE(Until([&] { return ctx.GetState() != netkit::CallContext::kCallInProgress; }));
    EXPECT_EQ(ctx.GetState(), netkit::CallContext::kCallSuccess) << std::hex << ctx.GetOutcome();
    return b;
  }

  TempDir mFlash;
  std::string mOldNand;
  std::unique_ptr<BackendProcess> mBackend;
  // Kept as a member, declared before mConfig and so destroyed after it, because ScopedConfig is
  // given a pointer into this string.
  std::string mConfigText;
  std::unique_ptr<ScopedConfig> mConfig;
  Recorder mStatus;
  bool mManualClock = false;
};

TEST_F(OnlineServiceTest, ALoginConnectsTheServerAndTheGateway) {
  LogIn();
  EXPECT_EQ(mStatus.Count("user_login", 0), 1);
  unsigned pid = TheServer->GetPlayerID(0);
  EXPECT_NE(pid, 0u);
  // One login serves the whole console: asking for index 3 gives the same id as index 0.
  EXPECT_EQ(TheServer->GetPlayerID(3), pid);
  EXPECT_NE(mBackend->Control("dump").find("online Tester"), std::string::npos);
  // Logging in again says so again and does nothing else.
  mStatus.mSeen.clear();
  // Nothing is polled between this call and the check, so the repeated status has to be sent from
  // inside Login itself.
  TheServer->Login();
  EXPECT_EQ(mStatus.Types(), std::vector<std::string>{"server_status_changed 1"});
  // The online configuration, fetched once connected, is kept as data.
  TheServer->Logout();
  // Waiting for kLost first is what makes the next LogIn meaningful; with the gateway still
  // connected, both of its waits would pass on the old connection. The new configuration is set
  // while logged out because it is fetched on connecting.
  ASSERT_TRUE(Until([&] { return Skyhall.GetState() == SkyhallGateway::kLost; }));
  ASSERT_EQ(mBackend->Control("config default (motd \"hello\") {quit}"), "ok");
  LogIn();
  // The configuration comes by a call made after the gateway has connected, so kConnected alone
  // doesn't mean it is there yet.
  ASSERT_TRUE(Until([&] { return Skyhall.GetOnlineConfig() != nullptr; }));
  DataArray* motd = Skyhall.GetOnlineConfig()->FindArray("motd", false);
  ASSERT_TRUE(motd);
  EXPECT_STREQ(motd->Str(1), "hello");
}

TEST_F(OnlineServiceTest, NamingProblemsComeBeforeTheStatusAndClearTheNewName) {
  struct Case {
    const char* control;  // what the back end is told first
    const char* name;     // the new user name
    int naming;           // the naming result, -1 none
    int dwcError;
  } cases[] = {
      {"fail 10.1 0x80030065", "Taken", 1, 0x65},
      {"", "bad/name", 4, 0x64},
      {"deny rude", "so rude", 2, 0x4E20},
  };
  for (const Case& c : cases) {
    mStatus.mSeen.clear();
    // The fault is set just before the login it is meant for. The second case needs none:
    // "bad/name" is refused with result 4 without the back end being told anything.
    if (c.control[0]) { ASSERT_EQ(mBackend->Control(c.control), "ok"); }
    TheServer->Handle(Message(Symbol("set_new_username"), c.name), true);
    TheServer->Login();
    ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 0) > 0; })) << c.name;
    // The screen has to learn why the name failed before it hears that the server is down, so the
    // exact order is compared. For "Taken" that is "naming_result_msg 1", then
    // "server_status_changed 0".
    std::vector<std::string> expect = {"naming_result_msg " + std::to_string(c.naming), "server_status_changed 0"};
    EXPECT_EQ(mStatus.Types(), expect) << c.name;
    // A refused name is forgotten, or the next login would offer it again. The error code outlives
    // it: in the first case 0x65, the low part of the failure 0x80030065 that the back end was
    // told to give.
    EXPECT_EQ(TheServer->Handle(Message(Symbol("get_username")), true).Str(), std::string());
    EXPECT_EQ(TheServer->Handle(Message(Symbol("get_dwc_error")), true).Int(), c.dwcError);
    // Reading this flag clears it: the first call reports the error and the second, straight
    // after, finds nothing.
    EXPECT_TRUE(TheServer->ReturnedNamingError());
    EXPECT_FALSE(TheServer->ReturnedNamingError());
  }
  // A good new name is accepted, then the status.
  mStatus.mSeen.clear();
  TheServer->Handle(Message(Symbol("set_new_username"), "Fresh"), true);
  TheServer->Login();
  ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 1) > 0; }));
  // Just the first entry is looked at, since other messages, such as the login's own, may come
  // along with the status.
  EXPECT_EQ(mStatus.mSeen.front().type, "naming_result_msg");
  EXPECT_EQ(mStatus.mSeen.front().arg, 0);
}

TEST_F(OnlineServiceTest, ALogoutAskedDuringTheLoginWaitsForItAndNeverReportsUp) {
  TheServer->Login();
  // No poll runs between the two calls, so the login can't have been reported yet when the logout
  // is asked. The wait is for status 0, and the count below then proves that status 1 was not sent
  // on the way.
  TheServer->Logout();
  ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 0) > 0; }));
  EXPECT_EQ(mStatus.Count("server_status_changed", 1), 0);
  EXPECT_FALSE(TheServer->IsConnected());
}

TEST_F(OnlineServiceTest, AScoreIsStoredAndARankPageAsksForItsRanks) {
  LogIn();
  // Scores 1000 to 1190 in steps of 10. The 1105 submitted below has nine above it, 1110 to 1190,
  // and so ranks 10th.
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(mBackend->Control("score seed" + std::to_string(i) + " 0 song1 " + std::to_string(1000 + i * 10)), "ok");
  }
  Recorder caller;
  InstaRankResult rank;
  Skyhall.SubmitPlayerScore(Symbol("song1"), ScoreType(0), 2, 1105, 1105, {0}, 1, &caller, true, rank, false);
  ASSERT_TRUE(Until([&] { return caller.mSeen.size() == 1; }));
  EXPECT_EQ(caller.mSeen[0].type, "sky_hall_op_complete_msg");
  EXPECT_EQ(caller.mSeen[0].arg, 1);
  // Update has to run before Text is read, and after the completion message, when the reply has
  // come in.
  rank.Update(nullptr);
  // The instant rank among friends: the player, without friends, is first.
  EXPECT_STREQ(rank.Text(), "c|1|Tester|1105");
  EXPECT_NE(mBackend->Control("scores 0 song1").find("score 10 " + std::to_string(TheServer->GetPlayerID(0)) + " 1105 3 Tester"),
            std::string::npos);

  PlayerResultList list;
  caller.mSeen.clear();
  // Asks for five rows from rank 10, which gives ranks 10 to 14 with the score just submitted in
  // the first. The row's difficulty of 2 is the one passed to SubmitPlayerScore.
  Skyhall.GetPlayerStatsByRanking(10, Symbol("song1"), ScoreType(0), 5, list, &caller);
  ASSERT_TRUE(Until([&] { return caller.mSeen.size() == 1; }));
  ASSERT_EQ(caller.mSeen[0].arg, 1);
  // These are ASSERTs because the loop below indexes the rows; with a shorter list it would read
  // past the end.
  ASSERT_TRUE(list.Updated());
  ASSERT_EQ(list.Rows().size(), 5u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(list.Rows()[size_t(i)]->GetRanking(), 10 + i);
  EXPECT_STREQ(list.Rows()[0]->GetName(), "Tester");
  EXPECT_EQ(list.Rows()[0]->GetDifficulty(), 2);
}

// The instant rank the results screen tells: the service's reply to a ranked submission, read as
// one sentence of the player's language.
TEST_F(OnlineServiceTest, ARankedScoreIsAnsweredWithItsInstantRank) {
  // Has to come before LogIn, which uses the platform's name; SetUp had made it "Tester".
  ThePlatformMgr.SetUsername("Sam");
  LogIn();
  // Eleven scores from 40000 to 41000, each above 34567, so the player's score comes 12th.
  for (int i = 0; i < 11; i++) {
    ASSERT_EQ(mBackend->Control("score seed" + std::to_string(i) + " 0 song1 " + std::to_string(40000 + i * 100)), "ok");
  }
  DataArray* texts = DataReadString(
      "(locale_separator \",\") (ir_among_friends \"among friends\") (ir_among_all \"among all\")"
      " (ir_at_rank \"%s %s: %s with %s\") (ir_not_best \"Best %s %s: %s %s\")");
  // The sentences are put together from these texts. The separator "," is what turns 34567 into
  // "34,567", so the expected sentences hold whatever texts the game itself ships.
  TheLocale.Build(&texts, 1);
  texts->Release();
  const struct {
    uint32_t score;
    const char* reply;
    std::string sentence;
  } kCases[] = {
      {34567, "a|12|Sam|34567", std::string(LocalizeOrdinal(12, LocaleGenderMasculine, LocaleSingular)) + " among all: Sam with 34,567"},
      {900, "b|12|Sam|34567", std::string("Best ") + LocalizeOrdinal(12, LocaleGenderMasculine, LocaleSingular) + " among all: Sam 34,567"},
  };
  // The order of the cases matters. The first stores 34567; the second submits 900, which doesn't
  // beat it, so the reply changes its letter from "a" to "b" but still names rank 12 and the
  // stored 34567.
  for (const auto& c : kCases) {
    Recorder caller;
    InstaRankResult rank;
    Skyhall.SubmitPlayerScore(Symbol("song1"), ScoreType(0), 2, int(c.score), int(c.score), {0}, 1, &caller, false,
                              rank, true);
    ASSERT_TRUE(Until([&] { return caller.mSeen.size() == 1; }));
    ASSERT_EQ(caller.mSeen[0].arg, 1);
    rank.Update(nullptr);
    EXPECT_STREQ(rank.Text(), c.reply);
    EXPECT_EQ(std::string(Instarank(rank.Text(), false).Str()), c.sentence) << c.reply;
  }
  // TheLocale is global, so the texts of this test are taken down before another test runs.
  TheLocale.Terminate();
}

TEST_F(OnlineServiceTest, TheTwentyFirstCallFailsWithElevenAndTheTwentyGoOn) {
  LogIn();
  Recorder callers[21];
  PlayerResultList lists[21];
  // Nothing is polled inside the loop, so no call can finish and give its place back: calls 0 to
  // 19 fill the pool of 20 and the last finds none. Each call has a list and a caller of its own,
  // and these arrays outlive the calls.
  for (int i = 0; i < 21; i++) {
    Skyhall.GetPlayerStatsByRanking(1, Symbol("song1"), ScoreType(0), 5, lists[i], &callers[i]);
  }
  // The refusal is reported from inside the call, before any poll: success 0 in the first argument
  // and the reason, 11, in the second.
  ASSERT_EQ(callers[20].mSeen.size(), 1u);
  EXPECT_EQ(callers[20].mSeen[0].arg, 0);
  EXPECT_EQ(callers[20].mSeen[0].arg2, 11);
  ASSERT_TRUE(Until([&] {
    for (int i = 0; i < 20; i++) {
      if (callers[i].mSeen.empty()) return false;
    }
    return true;
  }));
  for (int i = 0; i < 20; i++) EXPECT_EQ(callers[i].Count("sky_hall_op_complete_msg", 1), 1) << i;
}

TEST_F(OnlineServiceTest, ACallUnansweredForThirtySecondsLogsOutAndFailsEveryCall) {
  LogIn();
  // Asked for twice because one hold covers one call; the "held 2" awaited below shows that both
  // calls have reached the back end and are waiting there.
  ASSERT_EQ(mBackend->Control("hold 104.2"), "ok");
  ASSERT_EQ(mBackend->Control("hold 104.2"), "ok");
  Recorder a, b;
  PlayerResultList la, lb;
  // The clock is frozen before the calls are made, so that their 30 seconds are measured from a
  // moment that moves only when the test advances it. It comes after LogIn, which runs on the
  // normal clock.
  OSSetManualClock(true);
  mManualClock = true;
  Skyhall.GetPlayerStatsByRanking(1, Symbol("song1"), ScoreType(0), 5, la, &a);
  Skyhall.GetPlayerStatsByRanking(1, Symbol("song2"), ScoreType(0), 5, lb, &b);
  ASSERT_TRUE(Until([&] { return mBackend->Control("dump").find("held 2") != std::string::npos; }));
  // At 29,000 ms neither call has run out. The 1,500 ms added further down bring the total to
  // 30,500, past the limit of 30,000.
  OSAdvanceClock(OSMillisecondsToTicks(29000));
  Poll();
  EXPECT_TRUE(a.mSeen.empty());
  EXPECT_EQ(Skyhall.GetState(), SkyhallGateway::kConnected);
  OSAdvanceClock(OSMillisecondsToTicks(1500));
  Poll();
  // One poll has to fail both calls: when time runs out the gateway gives up everything in flight
  // and the pool is empty again. The logout that follows takes more polls, which is why the state
  // is awaited.
  ASSERT_EQ(a.mSeen.size(), 1u);
  ASSERT_EQ(b.mSeen.size(), 1u);
  EXPECT_EQ(a.mSeen[0].arg, 0);
  EXPECT_EQ(b.mSeen[0].arg, 0);
  EXPECT_EQ(Skyhall.GetPool()->InUse(), 0);
  ASSERT_TRUE(Until([&] { return Skyhall.GetState() == SkyhallGateway::kIdle; }));
  EXPECT_FALSE(TheServer->IsConnected());
}

TEST_F(OnlineServiceTest, FriendsAreAddedListedAndAllRemovedWithTheirCompletionMessages) {
  LogIn();
  netkit::Credentials other;
  auto console = OtherConsole("Other", 0xBEEF, other);
  Recorder done;
  TheInvitations.AddSink(&done);
  char code[32];
  // The key is written as exactly 12 decimal digits with zeros in front: a key of 11 digits gets
  // one leading zero. The cast in the call below makes the array a plain string pointer for
  // Message.
  std::snprintf(code, sizeof(code), "%012llu", (unsigned long long)netkit::PrincipalIDToFriendKey(other.principalId));
  ASSERT_EQ(std::strlen(code), 12u);
  TheInvitations.Handle(Message(Symbol("add_friend"), static_cast<const char*>(code)), true);
  ASSERT_TRUE(Until([&] { return done.mSeen.size() == 1; }));
  EXPECT_EQ(done.Types(), std::vector<std::string>{"invitations_op_complete 1"});
  // The other console has not answered, so what the back end holds is a request and not yet a
  // friendship.
  EXPECT_NE(mBackend->Control("dump").find("request " + std::to_string(TheServer->GetPlayerID(0))), std::string::npos);

  // Removing one that is not a friend fails, and says so.
  done.mSeen.clear();
  TheInvitations.Handle(Message(Symbol("remove_friend"), "000000000128"), true);
  ASSERT_TRUE(Until([&] { return done.mSeen.size() == 1; }));
  EXPECT_EQ(done.Types(), std::vector<std::string>{"invitations_op_complete 0"});

  // All removed: the pending request counts too; a removal that fails makes the run fail.
  for (const char* control : {"fail 14.2 0x80030068", ""}) {
    done.mSeen.clear();
    if (control[0]) { ASSERT_EQ(mBackend->Control(control), "ok"); }
    TheInvitations.Handle(Message(Symbol("clear_all_friends")), true);
    // Waits for either result, so that a wrong one fails at once in the check below instead of
    // running into the time limit. In the first round the removal is refused and the request
    // stays; the second round needs it there to remove.
    ASSERT_TRUE(Until([&] { return done.Count("delete_op_complete", 0) + done.Count("delete_op_complete", 1) > 0; }));
    EXPECT_EQ(done.Count("delete_op_complete", control[0] ? 0 : 1), 1) << control;
  }
  EXPECT_EQ(mBackend->Control("dump").find("request "), std::string::npos);
  // The recorder is local while TheInvitations is global, so it must be taken off before the test
  // returns.
  TheInvitations.RemoveSink(&done);
}

TEST_F(OnlineServiceTest, AnInvitationFromAFriendSetsTheInviteFlagAndOneFromAStrangerIsRefused) {
  LogIn();
  netkit::Credentials friendly, stranger;
  auto console = OtherConsole("Inviter", 0xFEED, friendly);
  auto other = OtherConsole("Stranger", 0xFACE, stranger);
  // Only "Inviter" is made a friend; the two consoles are otherwise set up alike, so friendship is
  // what decides between their invitations.
  ASSERT_EQ(mBackend->Control("friends Tester Inviter"), "ok");
  netkit::MessagingClient messaging(console.get()), strangers(other.get());
  ASSERT_TRUE(messaging.Bind(friendly));
  ASSERT_TRUE(strangers.Bind(stranger));
  auto invite = [&](netkit::MessagingClient& from, const char* name, const char* body) {
    netkit::TextMessage m;
    m.recipient = TheServer->GetPlayerID(0);
    m.sender = m.subject = name;
    m.body = body;
    netkit::CallContext ctx;
    ASSERT_TRUE(from.DeliverMessage(&ctx, m, netkit::MessagingClient::kInstant, 0));
    ASSERT_TRUE(Until([&] { return ctx.GetState() != netkit::CallContext::kCallInProgress; }));
  };
  EXPECT_FALSE(TheInvitations.InviteReceived());
  {
    NoticeCatcher notices;
    invite(strangers, "Stranger", "h2h;78");
    // The notice shows that the stranger's message arrived and was judged. Without waiting for it,
    // the flag below could be false merely because the message was still on its way.
    ASSERT_TRUE(Until([&] { return notices.Saw("not a friend"); }));
    EXPECT_FALSE(TheInvitations.InviteReceived());
  }
  invite(messaging, "Inviter", "h2h;77");
  // InviteReceived clears the flag as it reads it. The successful read inside this wait uses it
  // up, which is why the same call two lines down returns false.
  ASSERT_TRUE(Until([&] { return TheInvitations.InviteReceived(); }));
  EXPECT_EQ(std::string(TheInvitations.LastInviteSender().c_str()), "Inviter");
  EXPECT_FALSE(TheInvitations.InviteReceived());

  // Accepted, the session it names is looked up; one that has ended (or never was) is said so.
  Recorder heard;
  TheInvitations.AddSink(&heard, Symbol("invite_accepted"));
  // The id 77 is known from the friend's invitation, so the lookup is made, but no such gathering
  // was registered here. The third argument tells the outcome: 1 for not found.
  ThePlatformMgr.AcceptInvite("77");
  ASSERT_TRUE(Until([&] { return !heard.mSeen.empty(); }));
  EXPECT_EQ(heard.mSeen[0].arg3, 1);
  // A session the console was never invited to is refused before any lookup.
  EXPECT_EQ(TheInvitations.Handle(Message(Symbol("invite_accepted"), 0, 78, 0), true).Int(), 0);
  TheInvitations.RemoveSink(&heard);
}

TEST_F(OnlineServiceTest, AnInvitationWaitingWhenTheConnectionDropsGoesWithIt) {
  LogIn();
  netkit::Credentials friendly;
  auto console = OtherConsole("Inviter", 0xFEED, friendly);
  ASSERT_EQ(mBackend->Control("friends Tester Inviter"), "ok");
  netkit::MessagingClient messaging(console.get());
  ASSERT_TRUE(messaging.Bind(friendly));
  auto message = [&](const char* body) {
    netkit::TextMessage m;
    m.recipient = TheServer->GetPlayerID(0);
    m.senderId = friendly.principalId;
    m.sender = m.subject = "Inviter";
    m.body = body;
    return m;
  };
  // One handed over by the network thread as the link went, before the main thread checked it.
  TheServer->Handle(Message(Symbol("logout")), true);
  ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 0) > 0; }));
  // Called directly, in place of the network thread, because the moment between the link going
  // down and the main thread's check can't be hit reliably from outside. The polls that follow run
  // while logged out and have to discard the message.
  Invitations::OnInstantMessage(&TheInvitations, message("h2h;77"));
  for (int i = 0; i < 5; i++) Poll();
  TheServer->Handle(Message(Symbol("login")), true);
  // The count is 2 because mStatus has not been cleared since LogIn, which left the first one.
  ASSERT_TRUE(Until([&] { return mStatus.Count("server_status_changed", 1) == 2; }));
  // Only the one sent on the new connection is offered.
  netkit::CallContext ctx;
  ASSERT_TRUE(messaging.DeliverMessage(&ctx, message("h2h;79"), netkit::MessagingClient::kInstant, 0));
  netkit::TextMessage offered;
  ASSERT_TRUE(Until([&] { return TheInvitations.TakeReceivedInvitation(offered); }));
  EXPECT_EQ(offered.body, "h2h;79");
  // Further polls give the old "h2h;77" time to turn up, should it have survived the reconnection.
  for (int i = 0; i < 20; i++) Poll();
  EXPECT_FALSE(TheInvitations.TakeReceivedInvitation(offered)) << offered.body;
}

TEST(InvitationFields, AnInvitationIsCheckedBeforeItIsOffered) {
  // The cases pin down the rules for the fields: the sender is neither empty nor too long and
  // equals the subject, and the body is a short plain token, a semicolon and a decimal id. The id
  // runs from 1 to 4294967295 without leading zeros or trailing characters, so 4294967296, one
  // more than 32 bits hold, is refused.
  struct Case {
    const char* sender;
    const char* subject;
    const char* body;
    uint32_t gathering;  // 0: refused
  } cases[] = {
      {"Inviter", "Inviter", "h2h;77", 77},
      {"Inviter", "Inviter", "band_coop;4294967295", 4294967295u},
      {"Inviter", "Someone Else", "h2h;77", 0},
      {"A name far longer than twenty", "A name far longer than twenty", "h2h;77", 0},
      {"", "", "h2h;77", 0},
      {"Inviter", "Inviter", "h2h;0", 0},
      {"Inviter", "Inviter", "h2h;077", 0},
      {"Inviter", "Inviter", "h2h;4294967296", 0},
      {"Inviter", "Inviter", "h2h;77x", 0},
      {"Inviter", "Inviter", "h2h;", 0},
      {"Inviter", "Inviter", "77", 0},
      {"Inviter", "Inviter", ";77", 0},
      {"Inviter", "Inviter", "H2H %s;77", 0},
      {"Inviter", "Inviter", "a_token_much_longer_than_thirty_two_chars;77", 0},
  };
  for (const Case& c : cases) {
    netkit::TextMessage m;
    m.senderId = 5;
    m.sender = c.sender;
    m.subject = c.subject;
    m.body = c.body;
    // Starts at 1 so that a refusal is seen to set it to 0 rather than leave it alone; the reason
    // likewise starts empty and must be filled in.
    uint32_t gathering = 1;
    const char* why = "";
    EXPECT_EQ(Invitations::CheckInvitation(m, gathering, why), c.gathering != 0) << c.body << " " << c.sender;
    EXPECT_EQ(gathering, c.gathering) << c.body;
    if (!c.gathering) { EXPECT_STRNE(why, "") << c.body; }
  }
}

TEST_F(OnlineServiceTest, TheBackEndRestartedKeepsAccountsFriendsAndScores) {
  LogIn();
  netkit::Credentials other;
  auto console = OtherConsole("Other", 0xBEEF, other);
  netkit::FriendsClient friends(console.get());
  ASSERT_TRUE(friends.Bind(other));
  netkit::CallContext ctx;
  ASSERT_TRUE(friends.AddFriend(&ctx, TheServer->GetPlayerID(0), ""));
  ASSERT_TRUE(Until([&] { return ctx.GetState() == netkit::CallContext::kCallSuccess; }));
  Recorder caller;
  InstaRankResult rank;
  Skyhall.SubmitPlayerScore(Symbol("song1"), ScoreType(0), 1, 777, 777, {0}, 1, &caller, true, rank, false);
  ASSERT_TRUE(Until([&] { return caller.Count("sky_hall_op_complete_msg", 1) == 1; }));
  // Taken while the consoles are still online; their links end afterwards, so the two dumps can
  // differ in who is online.
  std::string before = mBackend->Control("dump") + mBackend->Control("scores 0 song1");
  console.reset();
  ASSERT_TRUE(mBackend->Stop());
  mBackend->Start();
  ASSERT_TRUE(mBackend->Running());
  std::string after = mBackend->Control("dump") + mBackend->Control("scores 0 song1");
  // Nobody is online after the restart; all else is as it was.
  auto offline = [](std::string s) {
    // Each replacement removes one match, and " offline " doesn't contain " online ", so the loop
    // ends. The text after the restart is left as it is, which makes the comparison also prove
    // that nobody is online there.
    for (size_t at; (at = s.find(" online ")) != std::string::npos;) s.replace(at, 8, " offline ");
    return s;
  };
  EXPECT_EQ(offline(before), after);
  EXPECT_NE(after.find("request "), std::string::npos);
  EXPECT_NE(after.find(" 777 "), std::string::npos);
  netkit::Credentials again;
  auto back = OtherConsole("Other", 0xBEEF, again);
  // The same name and console have to get their old account back, not a new one.
  EXPECT_EQ(again.principalId, other.principalId);
}

TEST_F(OnlineServiceTest, TheBackEndStoppedMidCallTheGameGoesOnAndSaysSo) {
  LogIn();
  ASSERT_EQ(mBackend->Control("hold 104.2"), "ok");
  Recorder caller;
  PlayerResultList list;
  Skyhall.GetPlayerStatsByRanking(1, Symbol("song1"), ScoreType(0), 5, list, &caller);
  // Without this wait the process might be killed before the call reached it, and the test would
  // no longer cover a call in progress.
  ASSERT_TRUE(Until([&] { return mBackend->Control("dump").find("held 1") != std::string::npos; }));
  mBackend->Kill();
  // The link's silence ends it within the login time-out: the call fails, the server is down.
  ASSERT_TRUE(Until([&] { return caller.mSeen.size() == 1; }, 20000));
  EXPECT_EQ(caller.mSeen[0].arg, 0);
  ASSERT_TRUE(Until([&] { return Skyhall.GetState() == SkyhallGateway::kLost; }));
  EXPECT_EQ(mStatus.Count("server_status_changed", 0), 1);
  EXPECT_FALSE(TheServer->IsConnected());
  // The process is already gone; with the pointer null, TearDown doesn't expect it to stop in good
  // order.
  mBackend.reset();
}

// A gathering of the game's type that a second console hosts: its mode, flags, first custom
// value, and the free places its search result names.
struct Advert {
  uint32_t mode;
  bool open;
  uint32_t channel;
  int slots;
  // 0 leaves the gathering as it was registered; any other value is set by a call of its own after
  // registering.
  uint32_t state;
};

TEST_F(OnlineServiceTest, TheSearcherFindsTheOpenMatchingSessionsOfOthersFullestFirstAndAnInvitedOne) {
  LogIn();
  netkit::Credentials c;
  std::unique_ptr<netkit::BackEnd> other = OtherConsole("Host", 0x5151, c);
  netkit::MatchMakingClient mm(other.get());
  ASSERT_TRUE(mm.Bind(c));
  CorvaneGathering prototype;
  mm.RegisterGatheringPrototype(&prototype);
  // The first three match the search and differ in their free places alone. Each of the other four
  // misses one condition, so a filter that stops working adds a recognisable extra result.
  const Advert adverts[] = {
      {5, true, 7, 2, 0},  {5, true, 7, 0, 0},  {5, true, 7, 1, 0},
      {5, false, 7, 3, 0},  // not public
      {6, true, 7, 3, 0},   // another mode
      {5, true, 8, 3, 0},   // another channel
      {5, true, 7, 3, 2},   // started
  };
  std::vector<uint32_t> ids;
  for (const Advert& a : adverts) {
    netkit::GatheringHolder holder;
    auto* g = new CorvaneGathering;
    g->mMaxParticipants = 4;
    g->mGameMode = a.mode;
    g->mPublic = a.open;
    g->mCustomValues[0] = a.channel;
    NetSearchResult r;
    r.SetOpenSlots(a.slots);
    // The free places are not a field of the gathering: they travel inside a NetSearchResult
    // written out as bytes, which the searcher reads back to answer GetOpenSlots.
    MemStream s(true);
    r.Write(s);
    g->mSearchResult.assign(s.Buffer(), s.Buffer() + s.BufferSize());
    holder.Set(g);
    netkit::CallContext ctx;
    ASSERT_TRUE(mm.RegisterGathering(&ctx, &holder));
    ASSERT_TRUE(Until([&] { return ctx.GetState() != netkit::CallContext::kCallInProgress; }));
    ASSERT_EQ(ctx.GetState(), netkit::CallContext::kCallSuccess) << std::hex << ctx.GetOutcome();
    // The id is known only after registering has succeeded. The holder is still in scope here, so
    // the pointer to the gathering can be used.
    ids.push_back(g->mID);
    if (a.state) {
      netkit::CallContext set;
      ASSERT_TRUE(mm.SetState(&set, g->mID, a.state));
      ASSERT_TRUE(Until([&] { return set.GetState() != netkit::CallContext::kCallInProgress; }));
    }
  }
  SessionSearcher* searcher = TheNet.GetSearcher();
  ASSERT_NE(searcher, nullptr);
  Recorder heard;
  searcher->AddSink(&heard);
  // Asks for mode 5, and below for the value 7 that the matching adverts carry as their first
  // custom value.
  SearchSettings search(5, false, 1);
  search.AddCustomSetting(3, 7);
  auto searchOnce = [&]() -> std::vector<std::pair<uint32_t, int>> {
    // Cleared first, or the finish of an earlier search would end the wait at once. GetNextResult
    // hands out one result at a time and null at the end, and the pairs keep that order.
    heard.mSeen.clear();
    searcher->StartSearching(nullptr, search);
    EXPECT_TRUE(Until([&] { return heard.Count("search_finished", -1) > 0; }));
    std::vector<std::pair<uint32_t, int>> got;
    while (NetSearchResult* r = searcher->GetNextResult()) {
      got.push_back({static_cast<RVSessionData*>(r->GetSessionData())->mGatheringID, r->GetOpenSlots()});
      EXPECT_EQ(static_cast<RVSessionData*>(r->GetSessionData())->mHostID, c.principalId);
    }
    return got;
  };
  // The fewest free places come first: 0, 1, then 2, which is not the order in which the
  // gatherings were registered.
  std::vector<std::pair<uint32_t, int>> want = {{ids[1], 0}, {ids[2], 1}, {ids[0], 2}};
  EXPECT_EQ(searchOnce(), want);
  // An accepted invitation is looked up by its gathering's id; an unknown one is not found.
  searcher->AllocateNetSearchResults();
  heard.mSeen.clear();
  // ids[4] is of mode 6, which the search above passes over. Finding it shows that an invitation
  // is looked up by id alone, with no regard to the search's settings.
  ThePlatformMgr.AcceptInvite(std::to_string(ids[4]).c_str());
  ASSERT_TRUE(Until([&] { return heard.Count("invite_accepted", 0) > 0; }));
  EXPECT_EQ(heard.mSeen.back().arg3, 0);
  EXPECT_EQ(static_cast<RVSessionData*>(searcher->GetLastInviteResult()->GetSessionData())->mGatheringID, ids[4]);
  EXPECT_EQ(searcher->GetLastInviteResult()->GetOpenSlots(), 3);
  heard.mSeen.clear();
  ThePlatformMgr.AcceptInvite("999999");
  ASSERT_TRUE(Until([&] { return heard.Count("invite_accepted", 0) > 0; }));
  EXPECT_EQ(heard.mSeen.back().arg3, 1);
  // A lookup that finds nothing leaves the previous result in place, so the third argument has to
  // be checked before the result is used.
  EXPECT_EQ(static_cast<RVSessionData*>(searcher->GetLastInviteResult()->GetSessionData())->mGatheringID, ids[4]);
  // The host logged out, its gatherings go: a search finds nothing and still finishes.
  netkit::CallContext out;
  ASSERT_TRUE(other->Logout(&out));
  ASSERT_TRUE(Until([&] { return out.GetState() != netkit::CallContext::kCallInProgress; }));
  EXPECT_EQ(mBackend->Control("dump").find("gathering"), std::string::npos);
  EXPECT_TRUE(searchOnce().empty());
  // A failed custom find ends the search without results.
  ASSERT_EQ(mBackend->Control("fail 110.1 2147549185"), "ok");
  EXPECT_TRUE(searchOnce().empty());
  searcher->RemoveSink(&heard);
}

// The owner of the session's job queue in the tests: what its jobs sent it.
class JobOwner : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    // Reads an integer at slot 2 without checking for it, so it suits messages such as
    // "update_finished" that carry one there.
    mHeard.push_back(std::string(Cvn::MsgSelector(msg).Str()) + " " + std::to_string(msg->Int(2)));
    return DataNode(0);
  }
  std::vector<std::string> mHeard;
};

// A session installed for the scope, and a job queue whose owner records what it hears.
struct JobRig {
  // The order of the members matters: the session exists before it is installed and the owner
  // before the queue that points at it. Destruction runs backwards, so the queue goes first and
  // the session last.
  RecordingSession session;
  ScopedNetSession installed{&session};
  JobOwner owner;
  JobMgr jobs{&owner};
};

TEST_F(OnlineServiceTest, TheHostsJobsRegisterTakePartLaunchUpdateAndStartItsGathering) {
  LogIn();
  JobRig rig;
  RecordingSession& session = rig.session;
  JobOwner& owner = rig.owner;
  JobMgr& jobs = rig.jobs;
  // This queue belongs to the test and not to the gateway, so the fixture's Poll doesn't run it;
  // the condition polls it instead. An empty queue means that the jobs have ended, whether well or
  // not.
  auto run = [&] { return Until([&] { jobs.Poll(); return jobs.NumJobs() == 0; }); };
  netkit::GatheringHolder holder;
  auto* g = new CorvaneGathering;
  g->mMaxParticipants = 4;
  g->mGameMode = 3;
  g->mPublic = true;
  holder.Set(g);
  RVSessionData data;
  // The job is handed over to the queue and not touched by the test again, while the holder and
  // the data stay the test's and must outlive it.
  jobs.QueueJob(new MakeSessionJob(&holder, &data));
  ASSERT_TRUE(run());
  EXPECT_EQ(session.mHeard, std::vector<std::string>{"registered"});
  ASSERT_NE(data.mGatheringID, 0u);
  // The dump names the gathering's id, its host, its state and the number taking part: here state
  // 0 with one participant, the host itself. After the state change below the same line reads " 2
  // 1".
  std::string line = "gathering " + std::to_string(data.mGatheringID) + " " +
                     std::to_string(TheServer->GetPlayerID(0)) + " 0 1 CorvaneGathering";
  EXPECT_NE(mBackend->Control("dump").find(line), std::string::npos) << mBackend->Control("dump");
  g->mGameMode = 4;
  // Both jobs are queued before any poll and run one after the other. Just the update reports to
  // the owner, so the state change is checked in the back end's dump.
  jobs.QueueJob(new UpdateSettingsJob(&holder));
  jobs.QueueJob(new ChangeSessionStateJob(data.mGatheringID, 2));
  ASSERT_TRUE(run());
  EXPECT_EQ(owner.mHeard, std::vector<std::string>{"update_finished 1"});
  EXPECT_NE(mBackend->Control("dump").find("gathering " + std::to_string(data.mGatheringID) + " " +
                                           std::to_string(TheServer->GetPlayerID(0)) + " 2 1"),
            std::string::npos);
  // A step the back end refuses, and no server at all, end the job without success.
  struct Case {
    const char* fault;
    bool logOut;
  } cases[] = {{"fail 21.1 2147549185", false}, {"fail 21.2 2147549185", false}, {"fail 21.4 2147549185", false},
               {nullptr, true}};
  for (const Case& c : cases) {
    session.mHeard.clear();
    if (c.fault) { ASSERT_EQ(mBackend->Control(c.fault), "ok"); }
    // The logged-out case has to come last: nothing logs in again, and the faults of the other
    // cases need a working connection to be met.
    if (c.logOut) {
      TheServer->Logout();
      ASSERT_TRUE(Until([&] { return !TheServer->IsConnected(); }));
    }
    netkit::GatheringHolder another;
    another.Set(new CorvaneGathering);
    RVSessionData made;
    jobs.QueueJob(new MakeSessionJob(&another, &made));
    ASSERT_TRUE(run());
    EXPECT_EQ(session.mHeard, std::vector<std::string>{"not registered"}) << (c.fault ? c.fault : "logged out");
  }
  // A job cancelled says so, and the next one starts.
  owner.mHeard.clear();
  jobs.QueueJob(new MakeOfflineSessionJob);
  UpdateSettingsJob* update = new UpdateSettingsJob(&holder);
  jobs.QueueJob(update);
  // The update is still waiting behind the offline job when it is cancelled. It reports 0 to the
  // owner, and the offline job registers its session although the server is down.
  jobs.CancelJob(update->mID);
  ASSERT_TRUE(run());
  EXPECT_EQ(owner.mHeard, std::vector<std::string>{"update_finished 0"});
  EXPECT_EQ(session.mHeard.back(), "registered");
}

TEST_F(OnlineServiceTest, AJoinTakesPartInTheHostsGatheringAndAsksForItsStations) {
  LogIn();
  JobRig rig;
  RecordingSession& session = rig.session;
  JobMgr& jobs = rig.jobs;
  netkit::Credentials c;
  std::unique_ptr<netkit::BackEnd> other = OtherConsole("Host", 0x5151, c);
  netkit::MatchMakingClient mm(other.get());
  ASSERT_TRUE(mm.Bind(c));
  netkit::GatheringHolder holder;
  holder.Set(new CorvaneGathering);
  holder.Get()->mMaxParticipants = 4;
  netkit::CallContext ctx;
  ASSERT_TRUE(mm.RegisterGathering(&ctx, &holder));
  ASSERT_TRUE(Until([&] { return ctx.GetState() != netkit::CallContext::kCallInProgress; }));
  // Refused at each step: an unknown gathering, no stations for the host, a join that fails.
  struct Case {
    const char* what;
    // 999 was not registered by anyone, so this case fails at taking part without any fault being
    // set.
    uint32_t gathering;
    const char* fault;
    int step;
  } cases[] = {
      {"unknown gathering", 999, nullptr, JoinSessionJob::kParticipating},
      {"stations refused", holder.Get()->mID, "fail 11.1 2147549185", JoinSessionJob::kAskingURLs},
  };
  for (const Case& k : cases) {
    session.mHeard.clear();
    if (k.fault) { ASSERT_EQ(mBackend->Control(k.fault), "ok"); }
    RVSessionData data;
    data.mGatheringID = k.gathering;
    data.mHostID = c.principalId;
    auto* join = new JoinSessionJob(&data);
    jobs.QueueJob(join);
    int step = -1;
    ASSERT_TRUE(Until([&] {
      // The step is read before the poll and only while the queue isn't empty, since the job may
      // be gone once it has ended. The last value read is therefore the step at which the join
      // failed.
      if (jobs.NumJobs()) step = join->GetStep();
      jobs.Poll();
      return jobs.NumJobs() == 0;
    }));
    EXPECT_EQ(step, k.step) << k.what;
    EXPECT_EQ(session.mHeard, std::vector<std::string>{"not connected"}) << k.what;
  }
  // Taking part counts the joiner in the gathering.
  EXPECT_NE(mBackend->Control("dump").find("gathering " + std::to_string(holder.Get()->mID) + " " +
                                           std::to_string(c.principalId) + " 0 1"),
            std::string::npos);
}

// The leaderboard screen's three boards from the service's data: everyone's page centred on the
// player (rank 15 of 30, so ranks 10 to 19 with the player on row 5), the friends' board of the
// player's friends and the player, the local board without profiles empty; paging everyone's.
TEST_F(OnlineServiceTest, TheLeaderboardsShowEveryonesTheFriendsAndTheLocalBoardFromTheService) {
  LogIn();
  // Lets the jobs that the login put into the gateway's queue finish before scores and friends are
  // changed.
  ASSERT_TRUE(Until([&] { return Skyhall.GetJobs().NumJobs() == 0; }));
  // Scores 10000 to 12800 in steps of 100. The player's 11450 has fourteen above it, 11500 to
  // 12800, and so ranks 15th of 30.
  for (int i = 0; i < 29; i++) {
    ASSERT_EQ(mBackend->Control("score seed" + std::to_string(i) + " 2 song1 " + std::to_string(10000 + i * 100)), "ok");
  }
  for (const char* pal : {"seed3", "seed20"}) ASSERT_EQ(mBackend->Control(std::string("friends Tester ") + pal), "ok");
  Recorder caller;
  InstaRankResult rank;
  Skyhall.SubmitPlayerScore(Symbol("song1"), kScoreGuitar, 2, 11450, 11450, {0}, 1, &caller, false, rank, true);
  ASSERT_TRUE(Until([&] { return caller.mSeen.size() == 1; }));
  EXPECT_STREQ(rank.Text(), "a|15|Tester|11450");

  ASSERT_TRUE(TheLeaderboards);
  LeaderboardsMgr& m = *TheLeaderboards;
  LocalBandUser user;
  DataArray* limits = DataReadString("(0 0 0 0 1000)");
  m.SetSizeLimits(limits);
  limits->Release();
  m.Handle(Message(Symbol("set_page_size"), 10), true);
  m.Handle(Message(Symbol("set_offline"), 0), true);
  m.Handle(Message(Symbol("set_highlight_sym"), Symbol("song1")), true);
  m.Handle(Message(Symbol("set_score_type"), 2), true);
  m.SetBandUser(&user);
  // Everything set above has to be in place first, as it decides what is asked for. The boards are
  // fetched by calls to the service, so their rows can be read only after EnumComplete.
  m.Enumerate();
  ASSERT_TRUE(Until([&] { return m.EnumComplete(); }));
  ASSERT_TRUE(m.AllBoard() && m.FriendsBoard() && m.LocalBoard());
  LeaderboardLive& all = *m.AllBoard();
  EXPECT_EQ(all.GetShown(), 10);
  EXPECT_EQ(all.GetUserPos(), 5);
  EXPECT_EQ(all.GetLowScore(), 0);
  EXPECT_STREQ(all.GetDisplayRow(5)->GetName(), "Tester");
  EXPECT_EQ(all.GetDisplayRow(0)->GetRanking(), 10);
  EXPECT_EQ(all.GetChampNumPlayers(), 1);
  // Friends: the two pals and the player, in rank order; the champion (seed28) is no friend.
  LeaderboardFriends& friends = *m.FriendsBoard();
  ASSERT_EQ(friends.GetShown(), 3);
  // seed20 has 12000 points and seed3 has 10300, so the player's 11450 falls between them.
  EXPECT_STREQ(friends.GetDisplayRow(0)->GetName(), "seed20");
  EXPECT_STREQ(friends.GetDisplayRow(1)->GetName(), "Tester");
  EXPECT_STREQ(friends.GetDisplayRow(2)->GetName(), "seed3");
  EXPECT_EQ(friends.GetUserPos(), 1);
  EXPECT_EQ(all.GetShortcutProvider()->NumData(), 4);
  EXPECT_EQ(m.LocalBoard()->GetShown(), 0);
  // The filters in turn: friends, local, everyone.
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterFriends);
  EXPECT_EQ(m.NumData(), 3);
  m.RotateFilter();
  EXPECT_EQ(m.NumData(), 0);
  m.RotateFilter();
  EXPECT_EQ(m.GetCurrentBoard(), &all);
  // The next page of everyone's from the service, then one past the end that is not asked.
  all.RequestNewPage(true);
  ASSERT_TRUE(Until([&] { return m.EnumComplete(); }));
  EXPECT_EQ(all.GetDisplayRow(0)->GetRanking(), 20);
  EXPECT_EQ(all.GetShown(), 10);
  all.RequestNewPage(true);
  ASSERT_TRUE(Until([&] { return m.EnumComplete(); }));
  EXPECT_EQ(all.GetShown(), 1);
  all.RequestNewPage(true);
  EXPECT_TRUE(m.EnumComplete());
  EXPECT_EQ(all.GetDisplayRow(0)->GetRanking(), 30);
  // The manager holds a pointer to the local user, so it is taken down before that user goes out
  // of scope.
  m.Destroy();
}

// The friends-list upload never holds the gateway's queue: with the friends' fetch taken by the
// friends list, or with the server gone, the job ends at once.
TEST_F(OnlineServiceTest, TheFriendsListJobEndsWhenTheFetchIsBusyOrTheServerIsDown) {
  LogIn();
  ASSERT_TRUE(Until([&] { return Skyhall.GetJobs().NumJobs() == 0; }));
  ASSERT_TRUE(FriendsProvider::sFriendsProvider);
  // Takes the friends' fetch and leaves it running: nothing is polled before the job is queued, so
  // the job is sure to find it busy.
  FriendsProvider::sFriendsProvider->EnumerateFriends();
  Skyhall.GetJobs().QueueJob(new UpdateFriendsListJob(0));
  // A single poll is enough, which shows that the job gives up at once rather than waiting for the
  // fetch and holding back the jobs behind it.
  Skyhall.Poll();
  EXPECT_EQ(Skyhall.GetJobs().NumJobs(), 0u);
  // The list's own fetch still ends.
  Recorder sorted;
  FriendsProvider::sFriendsProvider->AddSink(&sorted);
  // The job that gave up must not have disturbed the fetch it found running, so the list still has
  // to report success.
  ASSERT_TRUE(Until([&] { return sorted.Count("sorting_op_complete", 1) == 1; }));
  FriendsProvider::sFriendsProvider->RemoveSink(&sorted);
  TheServer->Logout();
  ASSERT_TRUE(Until([&] { return !TheServer->IsConnected(); }));
  Skyhall.GetJobs().QueueJob(new UpdateFriendsListJob(0));
  Skyhall.Poll();
  EXPECT_EQ(Skyhall.GetJobs().NumJobs(), 0u);
}

}  // namespace

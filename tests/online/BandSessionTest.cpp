// The band's session manager and network game data over the network root's own session on
// one console: the first player creates the session, later ones join it, the host's player
// leaving rebuilds the session around the leader with the others' controllers and slots, and
// the host counts a joiner's controllers against the places it offers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "online/BandNetGameData.h"
#include "online/BandSessionMgr.h"
#include "online/Invitations.h"
#include "online/Matchmaker.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/NetConsole.h"
#include "online/RVSession.h"
#include "online/SessionData.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "sdk/os/OS.h"
#include "util/MemStream.h"

namespace {

// The session on the local network, so nothing is asked of a back end.
class LocalGameData : public NetGameData {
 public:
  int GetNumPlayersAllowed() const override { return 4; }
  bool IsLocalNetwork() const override { return true; }
};

class Heard : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 2 && msg->Type(2) == kDataInt) text += " " + std::to_string(msg->Int(2));
    mSeen.push_back(text);
    return DataNode(1);
  }
  bool Saw(const std::string& t) const {
    for (const std::string& s : mSeen) {
      if (s == t) return true;
    }
    return false;
  }
  std::vector<std::string> mSeen;
};

class BandSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(kNetTestConfig);
    BandUserMgrInit();
    TheNet.Init();
    TheNet.SetGameData(&mData);
    mMgr = TheNet.GetSessionMgr();
    mMgr->AddSink(&mHeard);
  }
  void TearDown() override {
    mMgr->RemoveSink(&mHeard);
    TheNet.GetSession()->Clear();
    TheNet.SetGameData(nullptr);
    TheNet.Terminate();
    BandUserMgrTerminate();
    mConfig.reset();
  }
  LocalBandUser* Local(int i) const { return TheBandUserMgr->GetLocalBandUsers()[size_t(i)]; }
  // The kit's session is made on the network thread: polls within a bound of real time.
  bool PollUntil(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mHeard.Saw(text) && std::chrono::steady_clock::now() < end) {
      TheNet.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return mHeard.Saw(text);
  }

  std::unique_ptr<ScopedConfig> mConfig;
  LocalGameData mData;
  BandSessionMgr* mMgr = nullptr;
  Heard mHeard;
};

TEST_F(BandSessionTest, TheHostLeavingRebuildsTheSessionAroundTheLeader) {
  RVSession* session = TheNet.GetSession();
  mMgr->AddLocalUser(Local(0));
  EXPECT_TRUE(mHeard.Saw("wait_for_session"));
  ASSERT_TRUE(PollUntil("add_local_user_result_msg 1"));
  EXPECT_TRUE(mHeard.Saw("session_ready_complete_msg"));
  EXPECT_EQ(mMgr->GetLeaderUser(), Local(0)) << "the first player leads outside story mode";
  for (int i : {1, 2}) {
    mHeard.mSeen.clear();
    mMgr->AddLocalUser(Local(i));
    ASSERT_TRUE(PollUntil("add_local_user_result_msg 1")) << i;
  }
  ASSERT_EQ(session->NumUsers(), 3);
  const ControllerType kTypes[] = {kControllerDrum, kControllerGuitar, kControllerVocals};
  for (int i = 0; i < 3; i++) {
    Local(i)->SetControllerType(kTypes[i]);
    TheBandUserMgr->SetSlot(Local(i)->GetUserGuid(), 3 - i);
  }
  mMgr->SetLeaderUser(Local(2));
  mHeard.mSeen.clear();
  mMgr->RemoveLocalUser(Local(0));
  EXPECT_TRUE(mMgr->IsPreservingSession());
  ASSERT_TRUE(PollUntil("session_ready_complete_msg"));
  EXPECT_FALSE(mMgr->IsPreservingSession());
  EXPECT_EQ(session->GetLocalHost(), Local(2)) << "rebuilt around the leader";
  EXPECT_EQ(mMgr->GetLeaderUser(), Local(2));
  EXPECT_FALSE(session->HasUser(Local(0)));
  for (int i : {1, 2}) {
    EXPECT_TRUE(session->HasUser(Local(i))) << i;
    EXPECT_EQ(Local(i)->GetControllerType(), kTypes[i]) << i;
    EXPECT_EQ(TheBandUserMgr->GetSlot(Local(i)->GetUserGuid()), 3 - i) << i;
  }
  // A non-host leader leaving: nobody leads.
  mMgr->RemoveLocalUser(Local(1));
  EXPECT_EQ(mMgr->GetLeaderUser(), Local(2));
  mMgr->SetLeaderUser(Local(1));
  mMgr->AddLocalUser(Local(1));
  ASSERT_TRUE(PollUntil("add_local_user_result_msg 1"));
  mMgr->RemoveLocalUser(Local(1));
  EXPECT_EQ(mMgr->GetLeaderUser(), nullptr);
}

TEST_F(BandSessionTest, AJoinersControllersAreCountedAgainstTheHostsPlaces) {
  GameConfig config;
  BandNetGameData* data = mMgr->GetGameData();
  SessionSettings& settings = TheNet.GetSession()->GetSettings();
  settings.ClearCustomSettings();
  settings.AddCustomSetting(BandNetGameData::kOpenDrums, 0);
  settings.AddCustomSetting(BandNetGameData::kOpenGuitars, 1);
  settings.AddCustomSetting(BandNetGameData::kOpenVocals, 1);
  auto join = [&](int invited, std::vector<int> types, int players, int& error) {
    MemStream s(false);
    s << uint8_t(invited) << uint32_t(types.size());
    for (int t : types) s << uint8_t(t);
    s.Seek(0, BinStream::kSeekBegin);
    error = -1;
    return data->AuthenticateJoin(s, error, players);
  };
  // The host's invitations sent to its session, as its record holds them; the joiner's invited
  // byte, its own word, changes nothing.
  auto* sessionData = dynamic_cast<RVSessionData*>(TheNet.GetSession()->GetSessionData());
  const uint32_t gathering = sessionData ? sessionData->mGatheringID : 0;
  const struct {
    bool joining, open;
    int invited, sent;
    std::vector<int> types;
    int players;
    bool accepted;
    int error;
  } kCases[] = {
      {false, true, 1, 0, {1}, 1, false, BandNetGameData::kJoiningNotAllowed},
      {true, false, 0, 0, {1}, 1, false, BandNetGameData::kNotInvited},
      {true, false, 1, 0, {1}, 1, false, BandNetGameData::kNotInvited},
      {true, false, 0, 1, {1}, 1, true, -1},
      // a refusal for the places spends no invitation: the next join takes it
      {true, false, 1, 1, {1, 1}, 2, false, BandNetGameData::kNoPlaceForController},
      {true, false, 0, 0, {1}, 1, true, -1},
      // one invitation, one join
      {true, false, 1, 0, {1}, 1, false, BandNetGameData::kNotInvited},
      {true, true, 0, 0, {1, 2}, 2, true, -1},
      {true, true, 0, 0, {1, 1}, 2, false, BandNetGameData::kNoPlaceForController},
      {true, true, 0, 0, {0}, 1, false, BandNetGameData::kNoPlaceForController},
      {true, true, 0, 0, {3}, 1, true, -1},  // no controller takes no place
      // more controllers than players, or one this game does not know
      {true, true, 0, 0, {3, 3}, 1, false, BandNetGameData::kNoPlaceForController},
      {true, true, 0, 0, {7}, 1, false, BandNetGameData::kNoPlaceForController},
  };
  for (size_t i = 0; i < std::size(kCases); i++) {
    const auto& c = kCases[i];
    config.SetJoiningAllowed(c.joining);
    settings.SetPublic(c.open);
    for (int n = 0; n < c.sent; n++) TheInvitations.NoteInvitationSent(gathering);
    int error = 0;
    EXPECT_EQ(join(c.invited, c.types, c.players, error), c.accepted) << i;
    EXPECT_EQ(error, c.error) << i;
  }
  // An invitation to another gathering, or one past its lifetime, admits nobody.
  settings.SetPublic(false);
  int error = 0;
  TheInvitations.NoteInvitationSent(gathering + 1);
  EXPECT_FALSE(join(1, {1}, 1, error));
  OSSetManualClock(true);
  TheInvitations.NoteInvitationSent(gathering);
  OSAdvanceClock(OSMillisecondsToTicks(901 * 1000));
  EXPECT_FALSE(join(1, {1}, 1, error));
  EXPECT_EQ(error, BandNetGameData::kNotInvited);
  OSSetManualClock(false);
}

// What the matchmaker advertises: the channel first, then the open places of a full band by
// controller type (drums, vocals, guitars) less the seated players when hosting, or the players
// it brings when searching; a ranked session carries the difficulty in their place.
TEST_F(BandSessionTest, TheMatchmakerAdvertisesPlacesByControllerType) {
  Matchmaker* mm = mMgr->GetMatchmakerObj();
  ASSERT_NE(mm, nullptr);
  EXPECT_EQ(mm->SearchingInterval(), 5000.0f);
  mm->SetChannel(7);
  auto custom = [](const MatchmakingSettings& m) {
    std::vector<int> v;
    for (int id : {Matchmaker::kChannelID, Matchmaker::kDrumsID, Matchmaker::kVocalsID, Matchmaker::kGuitarsID,
                   Matchmaker::kDifficultyID}) {
      v.push_back(m.GetCustomValueByID(id));
    }
    return v;
  };
  SearchSettings hosted(0, false, 0);
  EXPECT_EQ(mm->CurrentModeFilter(), 12) << "nobody seated";
  mm->AddCustomSettings(&hosted, false);
  EXPECT_EQ(custom(hosted), (std::vector<int>{7, 1, 1, 2, -1}));
  Local(0)->SetControllerType(kControllerGuitar);
  TheBandUserMgr->SetSlot(Local(0)->GetUserGuid(), 0);
  mm->AddCustomSettings(&hosted, false);
  EXPECT_EQ(custom(hosted), (std::vector<int>{7, 1, 1, 1, -1}));
  SearchSettings search(0, false, 0);
  mm->AddCustomSettings(&search, true);
  EXPECT_EQ(custom(search), (std::vector<int>{7, 0, 0, 1, -1}));
  SearchSettings ranked(0, true, 1);
  mm->AddCustomSettings(&ranked, true);
  EXPECT_EQ(custom(ranked), (std::vector<int>{7, -1, -1, -1, 4})) << "no main panel: no difficulty";
  // No mode of its own: the first participant's track picks the filter.
  Local(0)->SetTrackType(TrackType(1));
  EXPECT_EQ(mm->CurrentModeFilter(), 4);
  TheBandUserMgr->ClearSlot(Local(0)->GetUserGuid());
  EXPECT_EQ(mm->CurrentModeFilter(), 12) << "nobody seated";
}

// A player whose sign-in changes while the session is being made for them is dropped, and the
// session with them.
TEST_F(BandSessionTest, ASignInChangeWhileAddingDropsThePlayerAndTheSession) {
  mMgr->AddLocalUser(Local(0));
  ASSERT_EQ(mMgr->PendingUser(), Local(0));
  int pad = Local(0)->GetPadNum();
  ASSERT_GE(pad, 0);
  mMgr->Handle(Message(Symbol("signin_changed"), 0, 1 << pad), true);
  EXPECT_EQ(mMgr->PendingUser(), nullptr);
  for (int i = 0; i < 50; i++) TheNet.Poll();
  EXPECT_FALSE(mHeard.Saw("add_local_user_result_msg 1"));
  EXPECT_FALSE(TheNet.GetSession()->HasUser(Local(0)));
}

// The game modes' own numbers, as the shipped modes give them.
TEST_F(BandSessionTest, TheGameDataAnswersFromTheCurrentMode) {
  ScopedConfig modes(ShippedModesConfig().c_str());
  GameMode mode;
  TheGameMode = &mode;
  BandNetGameData* data = mMgr->GetGameData();
  const struct {
    const char* mode;
    int players;
    unsigned leaderboard;
  } kCases[] = {
      {"quickplay", 4, 0xFFFE0003u},
      {"h2h", 2, 0xFFFE0003u},
      {"h2h_duel", 2, 0xFFFE0002u},  // separate parts
  };
  for (const auto& c : kCases) {
    mode.SetMode(Symbol(c.mode));
    EXPECT_EQ(data->GetNumPlayersAllowed(), c.players) << c.mode;
    EXPECT_FALSE(data->IsRanked()) << c.mode;
    EXPECT_FALSE(data->IsLocalNetwork()) << c.mode;
    EXPECT_EQ(unsigned(data->LeaderboardID()), c.leaderboard) << c.mode;
  }
  EXPECT_EQ(data->PublicID(), 0x10000009);
  // The matchmaker filters by the first player's track when the mode names no filter.
  Local(0)->SetTrackType(TrackType(2));
  TheBandUserMgr->SetSlot(Local(0)->GetUserGuid(), 0);
  EXPECT_EQ(mMgr->GetMatchmakerObj()->CurrentModeFilter(), 9) << "h2h_duel: separate parts";
  mode.SetMode(Symbol("quickplay"));
  EXPECT_EQ(mMgr->GetMatchmakerObj()->CurrentModeFilter(), 5);
  TheGameMode = nullptr;
}

}  // namespace

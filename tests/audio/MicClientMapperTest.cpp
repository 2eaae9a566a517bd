// The mic client mapper over a synth whose microphones come and go as the test says: clients
// taking free microphones, players taking preferred then unlocked ones, locks, the number of
// players, the tables' queries, and the refresh's message to the sinks.
#include "audio/MicClientMapper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/AudioTestUtil.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Microphones 0 to 3, connected as the test says; the next available is the first connected one
// not captured.
class PluggedSynth : public Synth {
 public:
  bool IsMicConnected(int id) override { return mConnected.count(id) == 1; }
  int GetNextAvailableMicID() override {
    for (int id = 0; id < 4; id++) {
      if (mConnected.count(id) && !mCaptured.count(id)) return id;
    }
    return -1;
  }
  void CaptureMic(int id) override { mCaptured.insert(id); }
  void ReleaseMic(int id) override { mCaptured.erase(id); }
  std::set<int> mConnected;
  std::set<int> mCaptured;
};

class Sink : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    mGot.push_back(Cvn::MsgSelector(msg).Str());
    return DataNode(0);
  }
  std::vector<std::string> mGot;
};

class MicClientMapperTest : public testing::Test {
 protected:
  MicClientMapperTest() : mConfig(AudioTestConfig().Ptr()), mSynth(new PluggedSynth), mMapper(mSynth->GetMicClientMapper()) {
    TheSynth = mSynth;
  }
  ~MicClientMapperTest() override { delete mSynth; }

  std::vector<int> Clients() const {
    std::vector<int> out;
    for (int c = 0; c < 3; c++) out.push_back(mMapper->GetMicIDForClientID(MicClientID(c)));
    return out;
  }
  std::vector<int> Players() const {
    std::vector<int> out;
    for (int p = 0; p < mMapper->GetNumberOfPlayers(); p++) out.push_back(mMapper->GetMicIDForPlayerID(p));
    return out;
  }
  void Connect(std::set<int> mics) {
    mSynth->mConnected = mics;
    mMapper->RefreshMics();
  }

  ScopedConfig mConfig;
  PluggedSynth* mSynth;
  MicClientMapper* mMapper;
};

typedef std::vector<int> Ids;
}  // namespace

TEST_F(MicClientMapperTest, ClientsTakeFreeMicrophonesInOrderAndLetGoOfThoseThatGo) {
  EXPECT_EQ(Clients(), (Ids{-1, -1, -1}));
  EXPECT_EQ(Players(), (Ids{-1, -1}));
  Connect({0, 1, 2, 3});
  EXPECT_EQ(Clients(), (Ids{0, 1, 2}));
  EXPECT_EQ(mSynth->mCaptured, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(Players(), (Ids{0, 1}));
  EXPECT_TRUE(mMapper->IsMicIDLocked(0));
  EXPECT_TRUE(mMapper->IsMicIDLocked(1));
  EXPECT_FALSE(mMapper->IsMicIDLocked(2));

  // Microphone 1 goes: its part takes the free one, its player the first unlocked.
  Connect({0, 2, 3});
  EXPECT_EQ(Clients(), (Ids{0, 3, 2}));
  EXPECT_EQ(mSynth->mCaptured, (std::set<int>{0, 2, 3}));
  EXPECT_EQ(Players(), (Ids{0, 3}));
  EXPECT_TRUE(mMapper->IsMicIDLocked(3));

  // Nothing left: parts and players have none until one comes.
  Connect({});
  EXPECT_EQ(Clients(), (Ids{-1, -1, -1}));
  EXPECT_EQ(Players(), (Ids{-1, -1}));
  EXPECT_TRUE(mSynth->mCaptured.empty());
  Connect({2});
  EXPECT_EQ(Clients(), (Ids{2, -1, -1}));
  EXPECT_EQ(Players(), (Ids{2, -1}));
}

// A player whose microphone goes takes the first unlocked one left, if any, and gets its preferred
// one back when it returns.
TEST_F(MicClientMapperTest, PreferredMicrophonesComeBackToTheirPlayersUnlessLocked) {
  Connect({0, 1, 2});
  mMapper->RememberPreferredMicsForPlayers();
  Connect({1, 2});
  EXPECT_EQ(Clients(), (Ids{-1, 1, 2}));
  EXPECT_EQ(Players(), (Ids{2, 1}));
  Connect({0, 1, 2});
  EXPECT_EQ(Clients(), (Ids{0, 1, 2}));
  EXPECT_EQ(Players(), (Ids{0, 1}));
  EXPECT_FALSE(mMapper->IsMicIDLocked(2)) << "let go when the preferred one came back";

  // Both go; the second player's comes back first and is its own again at once.
  Connect({});
  Connect({1});
  EXPECT_EQ(Players(), (Ids{-1, 1}));
  Connect({0, 1});
  EXPECT_EQ(Players(), (Ids{0, 1}));

}

TEST_F(MicClientMapperTest, TheNumberOfPlayersRebuildsThePlayersOnlyWhenItChanges) {
  Connect({0, 1, 2});
  mMapper->LockMicID(2);
  mMapper->RememberPreferredMicsForPlayers();
  mMapper->SetNumberOfPlayers(2);
  EXPECT_EQ(Players(), (Ids{0, 1}));
  EXPECT_TRUE(mMapper->IsMicIDLocked(2)) << "the same number changes nothing";
  EXPECT_EQ(mMapper->Players()[0].mPreferredMicID, 0);

  mMapper->SetNumberOfPlayers(3);
  EXPECT_EQ(Players(), (Ids{0, 1, 2}));
  for (const auto& p : mMapper->Players()) EXPECT_EQ(p.mPreferredMicID, -1);
  mMapper->SetNumberOfPlayers(1);
  EXPECT_EQ(Players(), (Ids{0}));
  EXPECT_FALSE(mMapper->IsMicIDLocked(1));
  EXPECT_FALSE(mMapper->IsMicIDLocked(2));

  NoticeCatcher notices;
  mMapper->SetNumberOfPlayers(-2);
  EXPECT_EQ(mMapper->GetNumberOfPlayers(), 0);
  EXPECT_TRUE(notices.Saw("players"));
}

TEST_F(MicClientMapperTest, TheTablesAnswerForWhatTheyHoldAndNothingElse) {
  Connect({1, 3});
  EXPECT_EQ(mMapper->GetClientIDForMicID(3), MicClientID(1));
  EXPECT_EQ(mMapper->GetClientIDForMicID(0), sNullMicClientID);
  EXPECT_EQ(mMapper->GetMicIDForClientID(MicClientID(7)), -1);
  EXPECT_TRUE(mMapper->HasMicID(1));
  EXPECT_FALSE(mMapper->HasMicID(0));
  for (int p : {-1, 2, 100}) EXPECT_EQ(mMapper->GetMicIDForPlayerID(p), -1) << p;
  EXPECT_FALSE(mMapper->IsMicIDLocked(0));
  int mic = 99;
  EXPECT_FALSE(mMapper->GetFirstUnlockedMicID(mic)) << "both held by the players";
  mMapper->UnlockMicID(3);
  EXPECT_TRUE(mMapper->GetFirstUnlockedMicID(mic));
  EXPECT_EQ(mic, 3);
  mMapper->UnlockAllMicIDs();
  EXPECT_TRUE(mMapper->GetFirstUnlockedMicID(mic));
  EXPECT_EQ(mic, 1);
}

// Every refresh tells the sinks, subscribed in code or by script; assigning players alone does not.
TEST_F(MicClientMapperTest, EveryRefreshTellsTheSinks) {
  Sink general, byEvent, byScript;
  mMapper->AddSink(&general);
  mMapper->AddSink(&byEvent, Symbol("mic_client_mapping_done"));
  EXPECT_EQ(Send(mMapper, {S("add_sink"), DataNode(&byScript)}).Int(), 0);
  Connect({0});
  Connect({0});
  mMapper->RefreshPlayerMapping();
  for (Sink* s : {&general, &byEvent, &byScript}) {
    EXPECT_EQ(s->mGot, (std::vector<std::string>{"mic_client_mapping_done", "mic_client_mapping_done"}));
  }
  mMapper->HandleMicsChanged();
  EXPECT_EQ(general.mGot.size(), 3u);
  mMapper->RemoveSink(&general);
  mMapper->RemoveSink(&byEvent);
  mMapper->RemoveSink(&byScript);
}

// The synth that plays nothing has no microphones to give.
TEST(MicClientMapperNullSynth, TheSynthThatPlaysNothingLeavesEveryoneWithout) {
  ScopedConfig config(AudioTestConfig().Ptr());
  Synth* synth = new Synth;
  TheSynth = synth;
  MicClientMapper* mapper = synth->GetMicClientMapper();
  mapper->SetNumberOfPlayers(3);
  mapper->RefreshMics();
  for (int c = 0; c < 3; c++) EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(c)), -1);
  for (int p = 0; p < 3; p++) EXPECT_EQ(mapper->GetMicIDForPlayerID(p), -1);
  delete synth;
  EXPECT_EQ(TheSynth, nullptr);
}

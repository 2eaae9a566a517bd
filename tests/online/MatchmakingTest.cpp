// The descriptions of sessions to matchmaking: their stream forms byte for byte, the session
// settings' marking and notices, search results, the game's gathering and the searcher's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/CorvaneGathering.h"
#include "online/CustomMatchMaking.h"
#include "online/MatchmakingSettings.h"
#include "online/SessionData.h"
#include "online/SessionSearcher.h"
#include "script/DataArray.h"
#include "RecordingSession.h"
#include "util/MemStream.h"

namespace {

// Copies the whole buffer from its start, BufferSize() bytes, whatever position the stream was
// last moved to, so a test can compare the bytes and then read the same stream back.
std::vector<uint8_t> StreamBytes(const MemStream& s) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s.Buffer());
  return std::vector<uint8_t>(b, b + s.BufferSize());
}

class MatchmakingTest : public testing::Test {
 protected:
  RecordingSession mSession;
  // Holds the address of mSession, so it has to be declared after it: members are built in order
  // and destroyed in reverse, and the session is alive for as long as it is installed.
  ScopedNetSession mInstalled{&mSession};
};

// The count goes out as one byte, and only as many settings follow as that byte says. With 300
// settings the byte is 300 - 256 = 44, so the stream is 13 + 8 * 44 = 365 bytes and the last
// setting read back is number 43, with value 143.
TEST_F(MatchmakingTest, SettingsStreamBigEndianWithTheirCountModulo256) {
  struct Case {
    int settings;
    size_t countByte;
  } cases[] = {{0, 0}, {2, 2}, {300, 44}};
  for (const Case& c : cases) {
    MatchmakingSettings m;
    m.SetMode(Symbol("abc"), 5);
    m.SetRanked(true);
    for (int i = 0; i < c.settings; i++) m.AddCustomSetting(i + 1, 100 + i);
    MemStream s;
    m.Save(s);
    std::vector<uint8_t> b = StreamBytes(s);
    // Thirteen bytes: a four-byte name length, the three letters, a four-byte mode number, the
    // ranked byte and the count byte. Each setting then adds eight, its ID before its value.
    std::vector<uint8_t> head = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 5, 1, uint8_t(c.countByte)};
    ASSERT_EQ(b.size(), head.size() + 8 * c.countByte) << c.settings;
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 13), head) << c.settings;
    if (c.countByte) { EXPECT_EQ(std::vector<uint8_t>(b.begin() + 13, b.begin() + 21),
                               (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 100})); }
    MatchmakingSettings back;
    // A setting already there before the load must not survive it. The case with no settings shows
    // this best, since the count must then come back as 0.
    back.AddCustomSetting(9, 9);
    s.Seek(0, BinStream::kSeekBegin);
    back.Load(s);
    EXPECT_EQ(back.GetMode(), Symbol("abc"));
    EXPECT_EQ(back.GetModeNumber(), 5);
    EXPECT_TRUE(back.GetRanked());
    ASSERT_EQ(back.NumCustomSettings(), int(c.countByte)) << c.settings;
    if (c.countByte) { EXPECT_EQ(back.GetCustomValue(int(c.countByte) - 1), 100 + int(c.countByte) - 1); }
  }
}

TEST_F(MatchmakingTest, AnyNonzeroRankedByteIsTrueAndALongModeNameIsCut) {
  MemStream s;
  // Written by hand because Save would not produce a ranked byte of 7. The -1 after the name also
  // shows that all 100 letters are consumed though fewer are kept; otherwise the mode number would
  // be read out of the leftover letters.
  s << String(std::string(100, 'm').c_str()) << int32_t(-1) << uint8_t(7) << uint8_t(0);
  s.Seek(0, BinStream::kSeekBegin);
  MatchmakingSettings m;
  m.Load(s);
  EXPECT_TRUE(m.GetRanked());
  EXPECT_EQ(std::string(m.GetMode().Str()), std::string(MatchmakingSettings::kMaxModeName, 'm'));
  EXPECT_EQ(m.GetModeNumber(), -1);
}

// IDs may repeat: 3 is added with 7 and later with 8, and the lookup gives 7. Since a missing ID
// gives -1, a caller can't tell it from a stored value of -1.
TEST_F(MatchmakingTest, ACustomValueByIDIsTheFirstOrMinusOne) {
  MatchmakingSettings m;
  m.AddCustomSetting(3, 7);
  m.AddCustomSetting(5, 9);
  m.AddCustomSetting(3, 8);
  struct Case {
    int id, value;
  } cases[] = {{3, 7}, {5, 9}, {4, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(m.GetCustomValueByID(c.id), c.value) << c.id;
}

TEST_F(MatchmakingTest, SessionSettingsMarkOnlyRealChangesAndTellTheSessionOfEveryPublicFlag) {
  SessionSettings s;
  EXPECT_EQ(s.GetModeNumber(), -1);
  EXPECT_FALSE(s.GetPublic());
  struct Step {
    const char* what;
    bool dirty;
  };
  // The marks are cleared before each change, so a step sees only what its own call marked. The
  // settings themselves carry over, which makes the order of the steps below matter.
  auto run = [&](const char* what, auto change, bool dirty) {
    s.ClearSyncDirty();
    change();
    EXPECT_EQ(s.GetSyncDirty() != 0, dirty) << what;
  };
  run("mode", [&] { s.SetMode(Symbol("tour"), 1); }, true);
  // Marking follows the mode name: a new number under the same name is stored but marks nothing.
  run("same mode, new number", [&] { s.SetMode(Symbol("tour"), 2); }, false);
  EXPECT_EQ(s.GetModeNumber(), 2);
  run("ranked", [&] { s.SetRanked(true); }, true);
  run("ranked again", [&] { s.SetRanked(true); }, false);
  run("custom", [&] { s.AddCustomSetting(1, 1); }, true);
  run("public", [&] { s.SetPublic(true); }, true);
  run("public again", [&] { s.SetPublic(true); }, false);
  // Both calls with true count, including the second one, which changed nothing and marked
  // nothing.
  EXPECT_EQ(mSession.mPublicNotices, 2);
  // A console that neither hosts nor plays alone marks nothing.
  mSession.mHost = false;
  // The flag still becomes false here, only unmarked. That is why setting it to true in the next
  // step is a real change and marks again.
  run("not the host", [&] { s.SetPublic(false); }, false);
  mSession.mLocal = true;
  run("alone", [&] { s.SetPublic(true); }, true);
  // Clear keeps the name and ranked.
  s.Clear();
  EXPECT_EQ(s.GetMode(), Symbol("tour"));
  EXPECT_TRUE(s.GetRanked());
  EXPECT_EQ(s.GetModeNumber(), -1);
  EXPECT_EQ(s.NumCustomSettings(), 0);
  EXPECT_FALSE(s.GetPublic());
}

TEST_F(MatchmakingTest, SessionSettingsReachAnotherConsoleWholeAndTellItsSession) {
  SessionSettings host;
  host.SetMode(Symbol("tour"), 4);
  host.AddCustomSetting(3, 7);
  host.SetPublic(true);
  MemStream s;
  host.SyncSave(s, 1);
  // The sending side reports to the session through OnSynchronizing, the receiving side through
  // OnSynchronized. Both objects here share the one installed session, so the host flag is
  // switched off in between to play the other console.
  host.OnSynchronizing(1);
  EXPECT_EQ(mSession.mUpdates, 1);
  mSession.mHost = false;
  SessionSettings other;
  s.Seek(0, BinStream::kSeekBegin);
  other.SyncLoad(s, 1);
  other.OnSynchronized(1);
  EXPECT_EQ(other.GetMode(), Symbol("tour"));
  EXPECT_EQ(other.GetModeNumber(), 4);
  EXPECT_EQ(other.GetCustomValueByID(3), 7);
  EXPECT_TRUE(other.GetPublic());
  EXPECT_EQ(mSession.mHeard, std::vector<std::string>{"settings_changed"});
}

TEST_F(MatchmakingTest, ASearchResultStreamsItsFourFieldsAndComparesWithoutSettings) {
  // Must be set before the result is built, because a new result takes its free places from the
  // session.
  mSession.mOpenSlots = 256;
  NetSearchResult r;
  EXPECT_EQ(r.GetOpenSlots(), 256);
  auto* data = static_cast<RVSessionData*>(r.GetSessionData());
  data->mGatheringID = 0x01020304;
  data->mHostID = 9;
  r.SetResultName("hi");
  // This stream is little-endian, unlike the default one used for the settings above, so
  // 0x01020304 comes out as 4, 3, 2, 1.
  MemStream s(true);
  r.Write(s);
  std::vector<uint8_t> b = StreamBytes(s);
  std::vector<uint8_t> want = {4, 3, 2, 1, 9, 0, 0, 0,         // the session data
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no mode, number 0, not ranked, none
                               0,                             // 256 free places
                               2, 0, 0, 0, 'h', 'i'};
  EXPECT_EQ(b, want);
  NetSearchResult back;
  s.Seek(0, BinStream::kSeekBegin);
  back.Load(s);
  // The free places travel as a single byte, so 256 wraps to 0. The original is set to 0 as well
  // before comparing, so that this loss does not decide the outcome.
  EXPECT_EQ(back.GetOpenSlots(), 0);
  r.SetOpenSlots(0);
  EXPECT_TRUE(back.Equals(&r));
  back.GetSettings().SetRanked(true);
  EXPECT_TRUE(back.Equals(&r));
  back.SetResultName("ho");
  EXPECT_FALSE(back.Equals(&r));
  EXPECT_EQ(back.Handle(Message(Symbol("get_mode_name")), false).Type(), kDataSymbol);
  EXPECT_EQ(back.Handle(Message(Symbol("stop_searching")), false).Type(), kDataUnhandled);
}

TEST_F(MatchmakingTest, TheGatheringPublishesNineValuesAndItsResultReadsBack) {
  SessionSettings settings;
  settings.SetMode(Symbol("tour"), 6);
  settings.SetPublic(true);
  for (int i = 0; i < 12; i++) settings.AddCustomSetting(i, 10 + i);
  RVSessionData data;
  data.mGatheringID = 55;
  data.mHostID = 66;
  mSession.mOpenSlots = 3;
  CorvaneGathering g;
  FillGathering(g, settings, data);
  EXPECT_EQ(g.mGameMode, 6u);
  EXPECT_TRUE(g.mPublic);
  for (int i = 0; i < 9; i++) EXPECT_EQ(g.mCustomValues[i], uint32_t(10 + i));
  // Differ from the 55 and 66 in the session data on purpose: the result must take its IDs from
  // the gathering's own fields.
  g.mID = 77;
  g.mHostPID = 88;
  netkit::KitWriter w;
  netkit::WriteGathering(w, g);
  netkit::KitReader r(w.Data().data(), w.Data().size());
  // ReadGathering is given this prototype so that it can create the game's own type; the caller
  // owns what it returns.
  CorvaneGathering prototype;
  std::unique_ptr<netkit::Gathering> read(netkit::ReadGathering(r, {&prototype}));
  ASSERT_TRUE(read);
  EXPECT_EQ(r.Left(), 0u);
  NetSearchResult result;
  ASSERT_TRUE(ResultFromGathering(read.get(), result));
  auto* found = static_cast<RVSessionData*>(result.GetSessionData());
  EXPECT_EQ(found->mGatheringID, 77u);
  EXPECT_EQ(found->mHostID, 88u);
  EXPECT_EQ(result.GetOpenSlots(), 3);
  // A gathering of the kit's own type is no session of the game's.
  netkit::Gathering plain;
  EXPECT_FALSE(ResultFromGathering(&plain, result));
}

TEST_F(MatchmakingTest, ASearchResultPastTheLimitIsNotTakenNorReadPast) {
  CorvaneGathering g;
  // One byte past the limit. Reading still succeeds, but the field stays empty and its bytes stay
  // in the reader. What is left equals the payload exactly, so everything before it, its length
  // included, was consumed.
  g.mSearchResult.assign(CorvaneGathering::kMaxSearchResultBytes + 1, 0xAB);
  netkit::KitWriter w;
  g.StreamIn(w);
  CorvaneGathering back;
  netkit::KitReader r(w.Data().data(), w.Data().size());
  ASSERT_TRUE(back.StreamOut(r));
  EXPECT_TRUE(back.mSearchResult.empty());
  EXPECT_EQ(r.Left(), CorvaneGathering::kMaxSearchResultBytes + 1);
}

TEST_F(MatchmakingTest, TheCustomFindSendsTheCustomValuesAndTheRange) {
  CustomMatchMakingClient::Query q;
  q.queryID = 2;
  q.gameMode = 5;
  q.ranked = true;
  q.customValues = {7, 9};
  netkit::KitWriter w;
  WriteCustomFind(w, q);
  // Query ID, mode, one ranked byte, a four-byte count of 2, the values 7 and 9, then eight bytes
  // for the range, which the test leaves unset in the query.
  std::vector<uint8_t> want = {2, 0, 0, 0, 5, 0, 0, 0, 1, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0,
                               0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0};
  EXPECT_EQ(w.Data(), want);
}

// What the searcher's sinks heard.
class SearcherSinks : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    mTypes.push_back(Cvn::MsgSelector(msg).Str());
    return DataNode(1);
  }
  std::vector<std::string> mTypes;
};

TEST_F(MatchmakingTest, TheSearcherHandsOutTheFullestSessionFirstOncePerSearch) {
  SessionSearcher searcher;
  SearcherSinks heard;
  searcher.AddSink(&heard);
  EXPECT_EQ(searcher.GetNextResult(), nullptr);
  SearchSettings settings(1, false, 0);
  searcher.StartSearching(nullptr, settings);
  EXPECT_TRUE(searcher.IsSearching());
  // Added out of order, so the 0, 1, 2 expected below can only come from the searcher's sorting:
  // fewest free places first.
  for (int slots : {2, 0, 1}) {
    NetSearchResult* r = NetSearchResult::New();
    r->SetOpenSlots(slots);
    searcher.UpdateSearchList(r);
  }
  searcher.Handle(Message(Symbol("stop_searching")), true);
  EXPECT_FALSE(searcher.IsSearching());
  EXPECT_EQ(heard.mTypes, std::vector<std::string>{"search_finished"});
  std::vector<int> order;
  while (NetSearchResult* r = searcher.GetNextResult()) order.push_back(r->GetOpenSlots());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(searcher.GetNextResult(), nullptr);
  // A new search drops the old results.
  searcher.StartSearching(nullptr, settings);
  EXPECT_EQ(searcher.NumResults(), 0);
  searcher.StopSearching();
  // With nothing left to hand out, the message still counts as handled and answers with an object
  // node.
  EXPECT_EQ(searcher.Handle(Message(Symbol("get_next_result")), true).Type(), kDataObject);
  // The sink is declared after the searcher and so is destroyed first; it has to be removed before
  // that.
  searcher.RemoveSink(&heard);
}

}  // namespace

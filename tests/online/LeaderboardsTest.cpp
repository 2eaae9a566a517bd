// The leaderboards without the service: a board's page laid out around the player, its paging
// and landmarks, what it tells the screen to print, the local board from the profiles, the
// manager's filters and offline enumeration, the result lists' bounds, the friends roster and
// the friends-list token.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "online/ContextWrapper.h"
#include "online/FriendsProvider.h"
#include "online/Invitations.h"
#include "online/Leaderboard.h"
#include "online/LeaderboardsMgr.h"
#include "gameplay/ProfileMgr.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "ui/UIManager.h"

namespace {

// What the boards tell the UI manager, as "type arg" lines.
class RecordingUI : public UIManager {
 public:
  // Arguments start at node 2, after the selector. Each is written by type: an array in
  // parentheses with its elements read as strings and parted by spaces, an int bare, everything
  // else in single quotes. So an empty string shows as update_unranked '' and stays distinct from
  // a message with no argument.
  DataNode Handle(DataArray* msg, bool) override {
    std::string line = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      const DataNode& n = msg->Node(i);
      if (n.Type() == kDataArray) {
        line += " (";
        for (int j = 0; j < n.Array(msg)->Size(); j++) line += std::string(j ? " " : "") + n.Array(msg)->Str(j);
        line += ")";
      } else if (n.Type() == kDataInt) {
        line += " " + std::to_string(n.Int(msg));
      } else {
        line += std::string(" '") + n.Str(msg) + "'";
      }
    }
    mSeen.push_back(line);
    return DataNode(1);
  }
  // Lines stand in the order of arrival, and tests look them up by position, so one more or one
  // fewer message from a board shifts what they compare.
  std::vector<std::string> mSeen;
};

// The rank is not among the constructor function's arguments here and is set afterwards. The
// result is a raw pointer: a test that keeps a row deletes it, while rows passed to a list's
// Update are left to the list.
PlayerResultRow* Row(const char* name, unsigned pid, int rank, int score) {
  PlayerResultRow* r = NewPlayerResultRow(name, pid, score, String(), 1, 1, 0, 0);
  r->SetRanking(rank);
  return r;
}

class LeaderboardsTest : public testing::Test {
 protected:
  // Init has to come first, since the page size is set through TheLeaderboards. The size of 10 is
  // what the expected offsets and row counts of the fixture's tests are worked out from.
  void SetUp() override {
    LeaderboardsMgr::Init();
    TheLeaderboards->SetPageSize(10);
    mOldUI = TheUI;
    TheUI = &mUI;
  }
  // TheUI points at a member of this fixture, so the old pointer must go back before the fixture
  // is destroyed.
  void TearDown() override {
    TheUI = mOldUI;
    LeaderboardsMgr::Terminate();
  }
  // A friends board of n rows ranked 1..n, scores falling from 1000 + 10n; player ids 100 + i;
  // centred on the player id given (0: nobody).
  std::unique_ptr<LeaderboardFriends> Board(int n, unsigned centre) {
    // The data object is handed to the board as a raw pointer and not deleted here.
    auto* data = new SoloScoreLeaderboard(kScoreGuitar, Symbol("song1"));
    std::vector<PlayerResultRow*> rows;
    for (int i = 0; i < n; i++) {
      // With n = 30, row 0 has id 100, rank 1 and score 1300, and row 29 has id 129, rank 30 and
      // score 1010.
      rows.push_back(Row(("p" + std::to_string(i)).c_str(), 100u + unsigned(i), i + 1, 1000 + 10 * (n - i)));
    }
    data->List().Update(rows);
    // Marking the rows as arrived takes the place of a service reply, so EnumComplete can lay the
    // board out straight away.
    data->SetEnumState(LeaderboardData::kArrived);
    return std::make_unique<LeaderboardFriends>(data, EntityID{1, centre, 0});
  }
  RecordingUI mUI;
  UIManager* mOldUI = nullptr;
};

// Offset plus user position gives the player's index in the whole list. Id 114 is index 14, shown
// as 9 + 5. Id 103 is index 3, too near the top for five rows above it, so the offset stops at 0.
// An id not in the list gets the last page, 20 + 9. There the low score is 1010 + 1 = 1011 when
// the limit of 30 is already filled, and 1 when the limit is 100.
TEST_F(LeaderboardsTest, APageIsLaidOutAroundThePlayerOrAtTheEndWithTheScoreToBeat) {
  struct Case {
    int rows;
    unsigned centre;
    int limit;
    int offset, userPos, shown;
    int64_t low;
    std::string unranked;
  } cases[] = {
      {30, 114, 30, 9, 5, 10, 0, "update_unranked ''"},
      {30, 103, 30, 0, 3, 10, 0, "update_unranked ''"},
      {5, 104, 30, 0, 4, 5, 0, "update_unranked ''"},
      // Not among the rows of a full board: the last row's score and one.
      {30, 7, 30, 20, 9, 10, 1011, "update_unranked (leaderboards_not_ranked 1,011 points)"},
      // The board has room: any score enters.
      {30, 7, 100, 20, 9, 10, 1, "update_unranked 'not_on_board_any'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, centre " << c.centre);
    DataArray* limits = DataReadString("(0 0 0 0 0)");
    // Index 4 is the entry that serves as the limit for the board type in use here, so only that
    // one varies from case to case.
    limits->Array(0)->Node(4) = DataNode(c.limit);
    TheLeaderboards->SetSizeLimits(limits->Array(0));
    limits->Release();
    auto board = Board(c.rows, c.centre);
    // The recorder is shared by all cases of the loop, and the checks below count messages from
    // zero.
    mUI.mSeen.clear();
    ASSERT_TRUE(board->EnumComplete());
    board->ShowData();
    EXPECT_EQ(board->GetOffset(), c.offset);
    EXPECT_EQ(board->GetUserPos(), c.userPos);
    EXPECT_EQ(board->GetShown(), c.shown);
    EXPECT_EQ(board->GetLowScore(), c.low);
    ASSERT_EQ(mUI.mSeen.size(), 4u);
    // A nonzero low score marks a player who is not on the board. Then the unranked line is the
    // first message; for a ranked player it is the second.
    EXPECT_EQ(mUI.mSeen[c.low ? 0 : 1], c.unranked);
    EXPECT_EQ(mUI.mSeen[2], "update_leaderboard");
    EXPECT_EQ(mUI.mSeen[3], "update_filter 1");
    // The player's row is the highlighted one.
    if (!c.low) { EXPECT_EQ(board->GetDisplayRow(board->GetUserPos())->GetEntity().mId, c.centre); }
  }
}

TEST_F(LeaderboardsTest, AnEmptyBoardSaysSoAndRowsPastTheShownOnesAreNone) {
  auto board = Board(0, 100);
  ASSERT_TRUE(board->EnumComplete());
  board->ShowData();
  EXPECT_EQ(mUI.mSeen.at(0), "update_warning 'leaderboard_no_ranked_friends'");
  EXPECT_EQ(board->NumData(), 0);
  EXPECT_EQ(board->GetDisplayRow(0), nullptr);
  // The rows are in the list from the start, yet lookups by index give null until EnumComplete has
  // laid out the page. After that the valid indices are 0 to 2, and either side of them gives null
  // rather than a neighbouring row.
  auto other = Board(3, 100);
  EXPECT_EQ(other->GetData()->GetRowFromIndex(0), nullptr);  // not laid out yet
  ASSERT_TRUE(other->EnumComplete());
  EXPECT_NE(other->GetData()->GetRowFromIndex(2), nullptr);
  EXPECT_EQ(other->GetData()->GetRowFromIndex(3), nullptr);
  EXPECT_EQ(other->GetData()->GetRowFromIndex(-1), nullptr);
}

// Twenty-five rows at ten a page give offsets 0, 10 and 20, with five rows on the last. Requests
// beyond either end leave the offset alone.
TEST_F(LeaderboardsTest, ACachedBoardPagesLocallyAndItsLandmarksWrap) {
  auto board = Board(25, 100);
  ASSERT_TRUE(board->EnumComplete());
  board->RequestNewPage(false);  // at the top already
  EXPECT_EQ(board->GetOffset(), 0);
  board->RequestNewPage(true);
  EXPECT_EQ(board->GetOffset(), 10);
  // The highlight lands on the row next to the page just left: paging down puts it on the first
  // row, paging up on the last, position 9.
  EXPECT_EQ(board->GetUserPos(), 0);
  board->RequestNewPage(true);
  EXPECT_EQ(board->GetOffset(), 20);
  EXPECT_EQ(board->NumData(), 5);
  board->RequestNewPage(true);  // no page after the last
  EXPECT_EQ(board->GetOffset(), 20);
  board->RequestNewPage(false);
  EXPECT_EQ(board->GetOffset(), 10);
  EXPECT_EQ(board->GetUserPos(), 9);
  // The landmark after the last row is the first.
  auto small = Board(3, 102);
  ASSERT_TRUE(small->EnumComplete());
  // On this friends board each row is a landmark, so the shortcut list is as long as the board. Id
  // 102 is the last row, index 2, and the next landmark from there is row 0, id 100.
  EXPECT_EQ(small->IxCurrentLandmark(2), 2);
  small->Handle(Message(Symbol("next_landmark"), 2), true);
  EXPECT_EQ(small->GetDisplayRow(small->GetUserPos())->GetEntity().mId, 100u);
  EXPECT_EQ(small->GetShortcutProvider()->NumData(), 3);
}

TEST_F(LeaderboardsTest, TheChampionWhoIsAFriendIsListedOnce) {
  auto* friends = new SoloScoreLeaderboard(kScoreGuitar, Symbol("song1"));
  // Ranks 1 and 40 leave a gap, so looking up rank 45 must settle on the last row. That is index 1
  // when the champion is already a friend, and index 2 when a stranger's row is put in front.
  friends->List().Update({Row("champ", 5, 1, 900), Row("pal", 6, 40, 300)});
  friends->SetEnumState(LeaderboardData::kShown);
  auto* champ = new SoloScoreLeaderboard(kScoreGuitar, Symbol("song1"));
  champ->List().Update({Row("champ", 5, 1, 900)});
  ChampShortcutProvider same(friends, champ);
  EXPECT_EQ(same.NumData(), 2);
  EXPECT_STREQ(same.GetRow(0)->GetName(), "champ");
  EXPECT_EQ(same.GetRowIxFromRank(45), 1);
  auto* stranger = new SoloScoreLeaderboard(kScoreGuitar, Symbol("song1"));
  stranger->List().Update({Row("someone", 9, 1, 990)});
  ChampShortcutProvider other(friends, stranger);
  EXPECT_EQ(other.NumData(), 3);
  EXPECT_STREQ(other.GetRow(0)->GetName(), "someone");
  EXPECT_STREQ(other.GetRow(1)->GetName(), "champ");
  EXPECT_EQ(other.GetRowIxFromRank(45), 2);
  // The test owns all three boards. The providers only borrow them, and both share the friends
  // board, so a provider must not delete what it is given.
  delete friends;
  delete champ;
  delete stranger;
}

// Signed-in profiles with their best scores of one song.
class ScoredProfile : public Profile {
 public:
  // The pad and score are fixed for the profile's lifetime, and the score is returned whatever
  // song or score type is asked for.
  ScoredProfile(int pad, int score) : mPad(pad), mScore(score) {}
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return 0; }
  int NumProgressSaves() const override { return 0; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return nullptr; }
  int GetPadNum() const override { return mPad; }
  int GetSongHighScore(int, ScoreType) const override { return mScore; }
  // The value 3 is checked again in the local board's rows, which shows that the difficulty is
  // carried over from the profile.
  int GetSongHighScoreDifficulty(int, ScoreType) const override { return 3; }
  int GetSongHighScoreNumPlayers(int, ScoreType) const override { return 1; }

 private:
  int mPad, mScore;
};

// Only the signed-in list carries data; the other overrides return null or zero, or do nothing, to
// make the class concrete.
class SignedIn : public ProfileMgr {
 public:
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser*) override { return nullptr; }
  Profile* GetProfile(LocalUser*) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return mProfiles; }
  int GetDefaultLeaderboardType() const override { return 0; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>&, bool) override {}
  int GetMaxBands() const override { return 0; }
  std::vector<Profile*> mProfiles;
};

TEST_F(LeaderboardsTest, OfflineTheManagerBuildsTheLocalBoardFromTheSignedInProfiles) {
  // Pad 1 is listed before pad 0 with the same score, so the tie has to be reordered by name to
  // pass. The profile with score 0 gets no row, which leaves three rows from four profiles.
  ScoredProfile a(1, 5000), b(0, 5000), none(2, 0), c(3, 7000);
  SignedIn profiles;
  profiles.mProfiles = {&a, &b, &none, &c};
  // The old manager is put back by the destructor, so it is restored even when a failed ASSERT
  // returns from the test early.
  struct Installed {
    explicit Installed(ProfileMgr* p) : mOld(TheProfileMgr) { TheProfileMgr = p; }
    ~Installed() { TheProfileMgr = mOld; }
    ProfileMgr* mOld;
  } installed(&profiles);
  ThePlatformMgr.SetUsername("");
  LeaderboardsMgr& m = *TheLeaderboards;
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterFriends);
  EXPECT_EQ(m.GetScoreType(), kScoreGuitar);
  EXPECT_EQ(m.NumData(), 0);  // friends, and no all board
  m.Handle(Message(Symbol("set_offline"), 1), true);
  m.Handle(Message(Symbol("set_highlight_sym"), Symbol("song1")), true);
  // Enumerating while offline is what moves the filter from friends to local; the two messages
  // before it only set the mode and the song.
  m.Handle(Message(Symbol("enumerate")), true);
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterLocal);
  // The screen polls until the boards are done; the local one is built at the first poll.
  int polls = 0;
  while (polls < 10 && m.Handle(Message(Symbol("enum_complete")), true).Int() == 0) polls++;
  // The loop counts only polls that answered 0. The first builds the board and still answers 0,
  // the second answers nonzero, so the count stays at 1. The bound of 10 keeps a board that never
  // finishes from hanging the test.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(m.GetEnumState(), LeaderboardsMgr::kDone);
  ASSERT_EQ(m.NumData(), 3);
  // Higher score first; equal scores by name (pad 0's before pad 1's), each its own rank.
  const int pads[] = {3, 0, 1};
  for (int i = 0; i < 3; i++) {
    const PlayerResultRow* r = m.GetCurrentBoard()->GetDisplayRow(i);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->GetName(), ThePlatformMgr.GetJustName(pads[i]).c_str());
    EXPECT_EQ(r->GetRanking(), i + 1);
    EXPECT_EQ(r->GetDifficulty(), 3);
  }
  EXPECT_EQ(mUI.mSeen.back(), "update_filter 2");
  // Offline the filter stays.
  m.Handle(Message(Symbol("rotate_filter")), true);
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterLocal);
  m.Handle(Message(Symbol("destroy")), true);
  EXPECT_EQ(m.NumData(), 0);
}

TEST_F(LeaderboardsTest, TheManagersLimitsAndFilters) {
  LeaderboardsMgr& m = *TheLeaderboards;
  // Four numbers are too few to be taken as limits, so the board stays unlimited, reported as
  // INT_MAX. With five, the last one, 50, applies to board type 0 but not to type 1.
  DataArray* four = DataReadString("(1 2 3 4)");
  m.Handle(Message(Symbol("set_limits"), DataNode(four->Array(0), kDataArray)), true);
  four->Release();
  EXPECT_EQ(m.GetBoardLimit(), INT_MAX);
  DataArray* five = DataReadString("(1 2 3 4 50)");
  m.Handle(Message(Symbol("set_limits"), DataNode(five->Array(0), kDataArray)), true);
  five->Release();
  EXPECT_EQ(m.GetBoardLimit(), 50);
  m.SetBoardType(1);
  EXPECT_EQ(m.GetBoardLimit(), INT_MAX);
  // Online, the friends' filter goes to everyone's for the other board types, else to the local.
  m.Handle(Message(Symbol("set_offline"), 0), true);
  m.Handle(Message(Symbol("rotate_filter")), true);
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterAll);
  m.SetBoardType(0);
  // Two turns starting from everyone's filter end at the local one on board type 0; the filter in
  // between is not checked.
  m.Handle(Message(Symbol("rotate_filter")), true);
  m.Handle(Message(Symbol("rotate_filter")), true);
  EXPECT_EQ(m.GetFilter(), LeaderboardsMgr::kFilterLocal);
  EXPECT_EQ(m.Handle(Message(Symbol("get_provider")), true).Type(), kDataObject);
  // A score type the game does not know leaves the board's as it was.
  m.Handle(Message(Symbol("set_score_type"), 4), true);
  // Values beyond both ends of the range are tried after a valid 4, so a rejected value can be
  // told apart from a reset to the default.
  m.Handle(Message(Symbol("set_score_type"), 99), true);
  m.Handle(Message(Symbol("set_score_type"), -1), true);
  EXPECT_EQ(m.Handle(Message(Symbol("get_score_type")), true).Int(), 4);
}

TEST_F(LeaderboardsTest, OnlineWithoutTheServerTheFriendsBatchFailsAtOnceAndTheBoardsGoOn) {
  LeaderboardsMgr& m = *TheLeaderboards;
  m.SetConnectionState(LeaderboardsMgr::kOnline);
  m.SetSongSym(Symbol("song1"));
  // The states are checked between calls because each EnumComplete moves the manager on by one:
  // friends failed, friends collected, friends board. A failed friends query therefore does not
  // end the enumeration.
  m.Enumerate();
  EXPECT_EQ(m.GetEnumState(), LeaderboardsMgr::kFriendsFailed);
  m.EnumComplete();
  EXPECT_EQ(m.GetEnumState(), LeaderboardsMgr::kFriendsCollected);
  // The friends query gets the blank entry the console user stands for.
  ASSERT_EQ(m.GetFriends().size(), 1u);
  EXPECT_STREQ(m.GetFriends()[0]->mName.c_str(), "");
  m.EnumComplete();
  EXPECT_EQ(m.GetEnumState(), LeaderboardsMgr::kFriendsBoard);
  // The service is down: the board fails and asks again; nothing hangs or crashes.
  for (int i = 0; i < 4; i++) EXPECT_FALSE(m.EnumComplete());
  m.CancelEnumerate();
  EXPECT_EQ(m.GetEnumState(), LeaderboardsMgr::kIdle);
}

TEST(LeaderboardResults, RowsKeepTheirOrderBoundsAndRanks) {
  PlayerResultRow* bob = Row("bob", 1, 0, 500);
  PlayerResultRow* amy = Row("amy", 2, 0, 500);
  PlayerResultRow* top = Row("zed", 3, 0, 900);
  // Equal scores are decided by name, so amy precedes bob. The comparison must be false for a row
  // against itself, as a sort requires a strict order.
  EXPECT_TRUE(RowHasHigherScore(amy, bob));
  EXPECT_FALSE(RowHasHigherScore(bob, amy));
  EXPECT_FALSE(RowHasHigherScore(amy, amy));
  EXPECT_TRUE(RowHasHigherScore(top, amy));
  top->SetRanking(4);
  // Setting the ranking sets the tie ranking as well.
  EXPECT_EQ(top->GetTieRanking(), 4);
  delete bob;
  delete amy;
  delete top;

  // A reply of more rows than asked keeps those asked; a huge name is cut; unknown difficulty ids
  // read -1.
  PlayerResultList list;
  // Two rows are expected and five arrive. The overlong name is given to the second row so that it
  // falls among those kept, and the first two rows carry different difficulty ids, 0 and 5, both
  // of which read as -1.
  list.SetExpected(2);
  for (int i = 0; i < 5; i++) {
    TWSoloResults r;
    r.name = std::string(i == 1 ? 100000 : 3, 'x');
    r.rank = uint32_t(i + 1);
    r.difficultyId = int8_t(i == 0 ? 0 : 5);
    list.ReplyBuffer().push_back(r);
  }
  // The cast picks the overload that takes a message, which builds the rows from the reply buffer,
  // over the one that is handed finished rows.
  list.Update(static_cast<Message*>(nullptr));
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(strlen(list.Rows()[1]->GetName()), PlayerResultList::kMaxRowName);
  EXPECT_EQ(list.Rows()[0]->GetDifficulty(), -1);
  EXPECT_EQ(list.Rows()[1]->GetDifficulty(), -1);
  EXPECT_TRUE(list.Updated());
  list.Clear();
  EXPECT_FALSE(list.Updated());
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_TRUE(list.ReplyBuffer().empty());
  // An empty reply still counts as arrived.
  list.Update(static_cast<Message*>(nullptr));
  // Arrival is a flag of its own and cannot be inferred from the number of rows.
  EXPECT_TRUE(list.Updated());

  InstaRankResult rank;
  rank.ServiceReply() = "c|1|Tester|1105";
  rank.Update(nullptr);
  rank.Clear();
  // Clear drops the updated flag but keeps the text, so the last answer can still be shown until a
  // new one comes.
  EXPECT_FALSE(rank.Updated());
  EXPECT_STREQ(rank.Text(), "c|1|Tester|1105");
}

// A source that asks nothing: rows ranked 5, 6, 9.
TEST(LeaderboardData, TheRowOfARankIsTheLastRankedAtMostIt) {
  SoloScoreLeaderboard data(kScoreGuitar, Symbol("song1"));
  // An empty list also gives 0, so the caller must check that a row exists before using the index.
  // A rank ahead of the first row, such as 4 here, gives 0 too.
  EXPECT_EQ(data.GetRowIxFromRank(7), 0);
  data.List().Update({Row("a", 1, 5, 30), Row("b", 2, 6, 20), Row("c", 3, 9, 10)});
  EXPECT_EQ(data.GetRowIxFromRank(7), 1);
  EXPECT_EQ(data.GetRowIxFromRank(4), 0);
  EXPECT_EQ(data.GetRowIxFromRank(100), 2);
  // A completion after CleanUp changes nothing.
  data.CleanUp();
  data.Handle(Message(Symbol("sky_hall_op_complete_msg"), 1, 0, 0), true);
  // The state stays at none, so an answer that comes late cannot bring a cleaned-up board back to
  // life.
  EXPECT_EQ(data.GetEnumState(), LeaderboardData::kNone);
}

// The caller gets a raw pointer: the token test deletes its friends itself, while the provider
// test leaves them in the roster.
Friend* NewFriend(const char* name, uint64_t code, bool online) {
  Friend* f = new Friend;
  f->mName = name;
  f->mFriendCode = code;
  f->mOnline = online;
  return f;
}

class Sorted : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    if (Cvn::MsgSelector(msg) == Symbol("sorting_op_complete")) mCount++;
    return DataNode(1);
  }
  int mCount = 0;
};

TEST(FriendsProviderTest, TheRosterSortsWithAddFriendFirstAndAnswersByCode) {
  FriendsProvider p;
  Sorted sorted;
  p.AddSink(&sorted);
  EXPECT_STREQ(p.Handle(Message(Symbol("get_friend_nickname"), 0), true).Str(), "");
  EXPECT_STREQ(p.Handle(Message(Symbol("get_friend_code"), 0), true).Str(), "");
  EXPECT_EQ(p.Handle(Message(Symbol("invite_friend"), 0), true).Int(), 0);  // nobody to invite: none sent
  // Bob is online and alice is not, yet alice comes first, so being online does not affect the
  // order. Case is ignored too: by character codes a capital B would precede a small a.
  p.Roster() = {NewFriend("Bob", 5, true), NewFriend("alice", 1234567, false), NewFriend("Add Friend", 0, false)};
  // The roster is filled directly, so this message stands for the end of the fetch. It makes the
  // provider sort and then tell its sinks once.
  p.Handle(Message(Symbol("invitations_op_complete"), 1), true);
  EXPECT_EQ(sorted.mCount, 1);
  EXPECT_STREQ(p.GetFriendNickname(0).c_str(), "Add Friend");
  EXPECT_STREQ(p.GetFriendNickname(1).c_str(), "alice");
  EXPECT_STREQ(p.GetFriendNickname(2).c_str(), "Bob");
  EXPECT_EQ(p.Handle(Message(Symbol("can_add_friend")), true).Int(), 1);
  EXPECT_EQ(p.Handle(Message(Symbol("get_friends_count")), true).Int(), 3);
  // The code is padded to twelve digits and split in fours: 1234567 becomes 000001234567, then
  // 0000-0123-4567. The lookup by code takes only the form without dashes.
  EXPECT_STREQ(p.Handle(Message(Symbol("get_friend_code"), 1), true).Str(), "0000-0123-4567");
  EXPECT_EQ(p.Handle(Message(Symbol("does_friend_exist"), "000001234567"), true).Int(), 1);
  EXPECT_EQ(p.Handle(Message(Symbol("does_friend_exist"), "0000-0123-4567"), true).Int(), 0);
  EXPECT_STREQ(p.GetFriendNickname(7).c_str(), "");
  // No session to invite him to: the screen is told none went.
  EXPECT_EQ(p.Handle(Message(Symbol("invite_friend"), 1), true).Int(), 0);
  // Locals are destroyed in reverse order, so sorted goes before p and must be unhooked first, or
  // p would be left with a dangling sink.
  p.RemoveSink(&sorted);
}

TEST(FriendsListToken, AHashOfTheNamesInAnyOrderWhereRepeatsCount) {
  auto token = [](std::vector<const char*> names) {
    std::vector<Friend*> friends;
    for (const char* n : names) friends.push_back(NewFriend(n, 0, false));
    unsigned t = UpdateFriendsListJob::FriendsListToken(friends);
    for (Friend* f : friends) delete f;
    return t;
  };
  EXPECT_EQ(token({}), 0u);
  // If equal names cancelled out, as they would under a plain exclusive or, this pair would give
  // 0, the token of an empty list.
  EXPECT_NE(token({"abc", "abc"}), 0u);
  EXPECT_NE(token({"abc", "abc"}), token({"abc"}));
  EXPECT_NE(token({"abc", "abc"}), token({"xyz", "xyz"}));
  EXPECT_EQ(token({"ann", "bo", "cy"}), token({"cy", "ann", "bo"}));
  // Joined together, both lists read abc, so the token has to depend on where each name ends.
  EXPECT_NE(token({"ab", "c"}), token({"a", "bc"}));
}

}  // namespace

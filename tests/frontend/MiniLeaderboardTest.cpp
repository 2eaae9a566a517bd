// The mini leaderboard beside song selection: the online request made only once a song has stayed
// highlighted for a second, the local board from the profiles (a stable sort by score, ranked),
// the reply's rows (those ranked, at most the five asked for), a failed request, the title
// rewritten only as the board changes, and the rows of the local players marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../bandobjects/WidgetTestUtil.h"
#include "bandobjects/BandList.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/ProfileMgr.h"
#include "script/DataContext.h"
#include "render/EventTrigger.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"

namespace {

// Gives the same score whatever song or score type is asked for, so a local board's order depends
// on mScore alone. A test may change mScore between two updates to move the profile's row.
class BoardProfile : public Profile {
 public:
  BoardProfile(const char* name, int score, uint64_t id) : mName(name), mScore(score), mId(id) {}
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return 0; }
  int NumProgressSaves() const override { return 0; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return nullptr; }
  String GetName() const override { return String(mName.c_str()); }
  int GetSongHighScore(int, ScoreType) const override { return mScore; }
  // The difficulty and the number of players have different values, 2 here and 3 below, so a row
  // that mixed the two up would fail the checks on it.
  int GetSongHighScoreDifficulty(int, ScoreType) const override { return 2; }
  int GetSongHighScoreNumPlayers(int, ScoreType) const override { return 3; }
  uint64_t GetOnlineID() const override { return mId; }
  std::string mName;
  int mScore;
  uint64_t mId;
};

class BoardProfiles : public ProfileMgr {
 public:
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser*) override { return nullptr; }
  Profile* GetProfile(LocalUser*) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return mProfiles; }
  std::vector<Profile*> GetValidProfiles() override { return mProfiles; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>&, bool) override {}
  int GetMaxBands() const override { return 0; }
  // Picks the board a display shows. As the tests use it, 0 leads to a request for board 1
  // (global), 1 to a request for board 0 (friends), and 2 to the local board, built with no
  // request.
  int GetDefaultLeaderboardType() const override { return mDefault; }
  std::vector<Profile*> mProfiles;
  int mDefault = 0;
};

// The online service as the shell sees it: each request recorded, its reply the test's rows.
class BoardResults : public shell::OnlineResults {
 public:
  // The rows are static, so clearing one instance empties them for all. The tests therefore fill
  // them in only after the request has gone out, just before Reply.
  void Clear() override { sRows.clear(); }
  void GetRows(std::vector<shell::PlayerResultRow>& out) const override {
    for (const shell::PlayerResultRow& r : sRows) out.push_back(r);
  }
  // Shared because the display gets its results object through NewResults, and the test never
  // holds a pointer to that object.
  static std::vector<shell::PlayerResultRow> sRows;
};
std::vector<shell::PlayerResultRow> BoardResults::sRows;

// What one call of Ask was given, with the enum and the list of profiles reduced to numbers that
// compare easily.
struct Request {
  Symbol song;
  int type, board, count, profiles;
};
std::vector<Request> gRequests;
int gCancels = 0;
bool gConnected = false;

shell::OnlineResults* NewResults() { return new BoardResults; }
// Only records the call and answers nothing, so a request stays outstanding for as long as the
// test likes, until it calls Reply.
void Ask(std::vector<Profile*>& profiles, Symbol song, ScoreType type, int board, int count, shell::OnlineResults*,
         Cvn::Object*) {
  gRequests.push_back({song, int(type), board, count, int(profiles.size())});
}
void Cancel(Cvn::Object*) { gCancels++; }
bool Connected() { return gConnected; }
// Pad 0 is player 1000, pad 1 is player 1001, and so on. TheRowsOfTheLocalPlayersAreMarked builds
// a local player's online id from this.
unsigned PlayerID(int pad) { return unsigned(1000 + pad); }

// The rank is passed twice, the second time where the tie ranking is expected, because Names reads
// the tie ranking. Rank 0 stands for a player who is not ranked.
shell::PlayerResultRow Row(const char* name, int rank, int score, uint64_t id = 0) {
  shell::PlayerResultRow r(name, rank, score, rank, 1, 2);
  r.SetOnlineID(id);
  return r;
}

class MiniBoard : public WidgetTest {
 protected:
  // The initialisers copy the three globals before the body points them at the test's own
  // functions and members. The destructor needs those copies to put everything back.
  MiniBoard() : mOldServices(TheShellNetServices), mOldProfiles(TheProfileMgr), mOldUsers(TheBandUserMgr) {
    TheShellNetServices.newOnlineResults = NewResults;
    TheShellNetServices.getMiniLeaderboard = Ask;
    TheShellNetServices.cancelOutstandingCalls = Cancel;
    TheShellNetServices.isServerConnected = Connected;
    TheShellNetServices.serverPlayerID = PlayerID;
    // These records are globals that outlive the fixture, so without a reset the counts of one
    // test would carry over into the next.
    gRequests.clear();
    gCancels = 0;
    gConnected = false;
    BoardResults::sRows.clear();
    TheProfileMgr = &mProfiles;
    TheBandUserMgr = &mUsers;
    REGISTER_OBJ_FACTORY(EventTrigger);
    // Both calls put the front end's classes behind the names of the base ones. Board relies on it
    // when it makes a display by the name "MiniLeaderboardDisplay".
    TqLabel::Init();
    TqMiniLeaderboardDisplay::Init();
    DataArray* texts = DataReadString(
        "(mini_leaderboards_title_local \"Best here: %s\") (mini_leaderboards_title_global \"Best anywhere: %s\")"
        " (locale_separator \",\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
    WriteBoardLook();
    DataArray* types = DataReadString("(drum bass guitar vocals harmony band)");
    // The score types' names in the order of their values. The title takes its word from here, so
    // kScoreBand gives "Best here: band".
    DataSetMacro(Symbol("SCORE_TYPE_SYMBOLS"), types->Array(0));
    types->Release();
    // Every test starts at 0 on the UI clock, so the times given to At can be read as seconds
    // since the start.
    TheTaskMgr.SetUISeconds(0, true);
  }
  ~MiniBoard() override {
    DataSetMacro(Symbol("SCORE_TYPE_SYMBOLS"), nullptr);
    // The displays go while the test's services and managers are still in place, so whatever a
    // display calls as it is destroyed reaches Cancel and the like, not the restored ones. The
    // members they point to are destroyed only after this body.
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    mMade.clear();
    TheShellNetServices = mOldServices;
    TheProfileMgr = mOldProfiles;
    TheBandUserMgr = mOldUsers;
  }

  // The board's look: a band list of rank, name and score labels, the title and three triggers.
  void WriteBoardLook() {
    auto* rows = new UIListDir;
    rows->SetName("rows", rows);
    for (const char* slot : {"rank", "name", "score"}) {
      auto* w = In<UIListLabel>(slot, rows);
      // Ties each slot to the label it draws with. The slot's own name is what Matches compares
      // when the provider's text is checked in the last test.
      w->SetProperty(Symbol("label"), DataNode(ResourceLabel(MakeString("%s.lbl", slot), rows, 0)));
    }
    SaveScene("ui/res/board_rows.vesk", rows);
    auto* look = new RndDir;
    look->SetName("board", look);
    auto* list = In<BandList>("rows.lst", look);
    list->SetType(Symbol("board_rows"));
    ResourceLabel("title.lbl", look, 0);
    for (const char* t : {"reset.trig", "fade_in.trig", "fade_out.trig"}) In<EventTrigger>(t, look);
    SaveScene("ui/res/board.vesk", look);
  }

  TqMiniLeaderboardDisplay* Board() {
    auto* d = dynamic_cast<TqMiniLeaderboardDisplay*>(Cvn::Object::NewObject(Symbol("MiniLeaderboardDisplay")));
    EXPECT_NE(d, nullptr) << "the front end's display stands in the base's name";
    // Numbered by the displays made so far, board0 and then board1, so that two in one test do not
    // share a name in the main directory. The fixture owns them through mMade.
    d->SetName(MakeString("board%d", int(mMade.size())), ObjectDir::sMainDir);
    d->SetType(Symbol("board"));
    mMade.push_back(d);
    return d;
  }
  // Sets the clock to an absolute time, not a step, and polls once. Within a test the times must
  // go up.
  static void At(TqMiniLeaderboardDisplay* d, float seconds) {
    TheTaskMgr.SetUISeconds(seconds, false);
    d->Poll();
  }
  // Stands for the online service's answer, with success as the first argument. On success the
  // display reads BoardResults::sRows, so the rows must be set before this call.
  static void Reply(TqMiniLeaderboardDisplay* d, bool success) {
    d->Handle(Message(Symbol("sky_hall_op_complete_msg"), success ? 1 : 0, 0, 0), true);
  }
  // Joins the name and tie ranking, as in "Ash#1", so one comparison checks which rows are there,
  // their order and their ranks.
  static std::vector<std::string> Names(TqMiniLeaderboardDisplay* d) {
    std::vector<std::string> out;
    for (const auto& r : d->Rows()) out.push_back(std::string(r.GetName()) + "#" + std::to_string(r.GetTieRanking()));
    return out;
  }

  ShellNetServices mOldServices;
  ProfileMgr* mOldProfiles;
  BandUserMgr* mOldUsers;
  BoardProfiles mProfiles;
  BandUserMgr mUsers;
};

TEST_F(MiniBoard, ScrollingFasterThanASecondSendsNoRequest) {
  TqMiniLeaderboardDisplay* d = Board();
  ASSERT_NE(d->List(), nullptr);
  ASSERT_NE(d->TitleLabel(), nullptr);
  d->UpdateLeaderboard(Symbol("song_a"), kScoreGuitar);
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kWaiting);
  // The wait starts again with each song. Song_b is set at 0.5 and has stood for 0.9 seconds at
  // 1.4; song_c is set at 1.4 and has stood for 0.9 at 2.3. Only at 2.45, after 1.05 seconds, does
  // a request go out.
  At(d, 0.5f);
  d->UpdateLeaderboard(Symbol("song_b"), kScoreGuitar);
  At(d, 0.9f);
  At(d, 1.4f);
  d->UpdateLeaderboard(Symbol("song_c"), kScoreGuitar);
  At(d, 2.3f);
  EXPECT_TRUE(gRequests.empty()) << "no song stayed a second";
  EXPECT_FALSE(d->Enabled());
  At(d, 2.45f);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].song, Symbol("song_c"));
  EXPECT_EQ(gRequests[0].count, 5);
  EXPECT_EQ(gRequests[0].board, 1) << "the global board";
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kRequesting);
  At(d, 9);
  EXPECT_EQ(gRequests.size(), 1u) << "one request while it is outstanding";
  // Three updates have been made, so at least three cancels. The check is a lower bound because
  // the display may cancel at other moments too.
  EXPECT_GE(gCancels, 3) << "each new song cancels what was asked before";

  // The reply: only ranked rows, in its order.
  BoardResults::sRows = {Row("Ash", 1, 9000), Row("Unranked", 0, 8000), Row("Bo", 2, 7000)};
  Reply(d, true);
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kReady);
  EXPECT_TRUE(d->Enabled());
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Ash#1", "Bo#2"}));
  EXPECT_EQ(d->Provider()->NumData(), 2);

  // An empty song with a new score type asks again for the current song.
  d->UpdateLeaderboard(Symbol(), kScoreBass);
  EXPECT_EQ(d->Song(), Symbol("song_c"));
  // The update came with the clock at 9, so 1.1 seconds have passed and the second request is due.
  At(d, 10.1f);
  ASSERT_EQ(gRequests.size(), 2u);
  EXPECT_EQ(gRequests[1].type, int(kScoreBass));
  // A reply whose rows are all unranked is an empty board, shown.
  BoardResults::sRows = {Row("A", 0, 10), Row("B", 0, 5)};
  Reply(d, true);
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kReady);
  EXPECT_TRUE(d->Rows().empty());
  EXPECT_EQ(d->Provider()->NumData(), 0);
}

TEST_F(MiniBoard, AFailedRequestIsNotRetriedAndALongReplyIsCut) {
  TqMiniLeaderboardDisplay* d = Board();
  mProfiles.mDefault = 1;
  d->UpdateLeaderboard(Symbol("song_a"), kScoreDrum);
  // The song was set at 0, so this also shows that exactly one second is enough.
  At(d, 1);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].board, 0) << "the friends board";
  Reply(d, false);
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kFailed);
  At(d, 5);
  EXPECT_EQ(gRequests.size(), 1u) << "no retry until the song or score type changes";
  d->UpdateLeaderboard(Symbol("song_b"), kScoreDrum);
  At(d, 6.5f);
  ASSERT_EQ(gRequests.size(), 2u);
  NoticeCatcher notices;
  // Eight rows, all ranked (P1 with 99 points down to P8 with 92), so only the limit of five can
  // shorten the board.
  for (int i = 1; i <= 8; i++) BoardResults::sRows.push_back(Row(MakeString("P%d", i), i, 100 - i));
  Reply(d, true);
  EXPECT_EQ(d->Rows().size(), 5u);
  EXPECT_TRUE(notices.Saw("holds 8 rows of the 5 asked for"));
  // Leaving forgets the song: the board starts again from a new one.
  d->Exit();
  EXPECT_FALSE(d->HasSourceSymbol());
  EXPECT_EQ(d->Handle(Message(Symbol("is_functional")), true).Int(), 0);
}

TEST_F(MiniBoard, TheLocalBoardIsStableSortedAndRanked) {
  // Ann and Cat tie at 500 to test the stable sort. They still get ranks of their own, 2 and 3,
  // since a row's rank is its place on the board.
  BoardProfile ann("Ann", 500, 1), bob("Bob", 900, 2), cat("Cat", 500, 3), dan("Dan", 0, 4);
  mProfiles.mProfiles = {&ann, &bob, &cat, &dan};
  mProfiles.mDefault = 2;
  TqMiniLeaderboardDisplay* d = Board();
  d->UpdateLeaderboard(Symbol("song_a"), kScoreBand);
  EXPECT_EQ(d->Status(), TqMiniLeaderboardDisplay::kReady) << "built at once, without a request";
  EXPECT_TRUE(gRequests.empty());
  EXPECT_TRUE(d->IsLocalLeaderboard());
  // Equal scores keep the profiles' order; a best score of 0 is left out.
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Bob#1", "Ann#2", "Cat#3"}));
  EXPECT_EQ(d->Rows()[0].GetDifficulty(), 2);
  EXPECT_EQ(d->Rows()[0].GetNumPlayers(), 3);
  EXPECT_STREQ(d->Rows()[0].GetSecondText(), "Bob");
  EXPECT_EQ(d->TitleLabel()->Text(), "Best here: band");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(d->Provider()->ComponentStateOverride(i, i, UIComponent::kNormal), UIComponent::kFocused)
        << "every row of a local board is a local player's";
  }
  // The title keeps the previous score type's while the board stays local and shown.
  DataArray* texts = DataReadString("(mini_leaderboards_title_local \"Here: %s\")");
  // The title's text is changed under the display. Had the update below rewritten the title, it
  // would start with "Here:", so the old "Best here: band" proves that it was left alone.
  TheLocale.Build(&texts, 1);
  texts->Release();
  // The scores are now Ann 500, Cat 500 and Bob 100, so Bob drops from first to last while the tie
  // keeps its order.
  bob.mScore = 100;
  d->UpdateLeaderboard(Symbol(), kScoreGuitar);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"Ann#1", "Cat#2", "Bob#3"}));
  EXPECT_EQ(d->TitleLabel()->Text(), "Best here: band") << "not rewritten";
}

TEST_F(MiniBoard, TheRowsOfTheLocalPlayersAreMarked) {
  TqMiniLeaderboardDisplay* d = Board();
  ASSERT_FALSE(mUsers.GetLocalBandUsers().empty());
  // The high half, 7, must be ignored and the low half is the player's id, 1000 for pad 0. The
  // cast comes before the shift because a 32-bit value cannot be shifted by 32.
  const uint64_t mine = (uint64_t(7) << 32) | PlayerID(mUsers.GetLocalBandUsers()[0]->GetPadNum());
  d->UpdateLeaderboard(Symbol("song_a"), kScoreVocals);
  At(d, 1.5f);
  BoardResults::sRows = {Row("Me", 1, 300, mine), Row("Them", 2, 200, 12345)};
  Reply(d, true);
  MiniLeaderboardProvider* p = d->Provider();
  EXPECT_TRUE(p->IsLocalRow(1)) << "offline, every row counts as local";
  // Asked afresh on each call: the same rows change their answer with no new reply.
  gConnected = true;
  EXPECT_TRUE(p->IsLocalRow(0)) << "the low 32 bits of the online id are a local pad's player";
  EXPECT_FALSE(p->IsLocalRow(1));
  // The override works both ways: a row that is not a local player's loses the focused state it
  // was given.
  EXPECT_EQ(p->ComponentStateOverride(1, 1, UIComponent::kFocused), UIComponent::kNormal);
  // The list shows the rows: rank, name and the score with separators.
  BandList* list = d->List();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetUIListDir(), nullptr);
  // Counts the slots checked. Without it the loop would pass with nothing tested if the list had
  // no label widgets.
  int filled = 0;
  for (UIListWidget* w : list->Widgets()) {
    auto* slot = dynamic_cast<UIListLabel*>(w);
    if (!slot) continue;
    UILabel probe;
    p->Text(0, 0, slot, &probe);
    if (slot->Matches("score")) {
      EXPECT_EQ(probe.Text(), "300");
      filled++;
    }
    if (slot->Matches("rank")) {
      EXPECT_EQ(probe.Text(), "1");
      filled++;
    }
    if (slot->Matches("name")) {
      EXPECT_EQ(probe.Text(), "Me");
      filled++;
    }
  }
  EXPECT_EQ(filled, 3) << "the rank, name and score slots";
}

}  // namespace

// Song selection over a fixture library of 25 songs (ranks, two albums one with a medley, singles,
// vocal parts, venues, one downloaded song): the rows of the five sorts, the rules for picking a
// row, set-list mode, cancelling, the saved highlight, two consoles' managers kept in step through
// the messages' bytes, and the highlight paths a peer may not send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/MetaPerformer.h"
#include "frontend/songselect/SongRecord.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "frontend/songselect/SongSortNode.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameplayWorld.h"
#include "gameplay/SongMgr.h"
#include "gameplay/WiiSongMgr.h"
#include "platform/ContentMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {

const char* kSongSelectConfig =
    "#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)\n"
    "#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)\n";

struct FixtureSong {
  const char* key;
  const char* title;
  const char* album;  // null: a single
  int track;
  const char* date;
  int vocalParts;  // 0: no vocals
  const char* venue;  // null: the default
  int band;
  bool drums;
  int version;
};

// The fixture library: the Night Shift album (four songs and a medley of two of them), the
// Paper Crowns album, singles (two of the same title, one without drums, one of a version too
// new, titles beginning with a digit and in lower case), venues known and unknown.
const FixtureSong kLibrary[] = {
    {"ns_1", "Night One", "Night Shift", 1, "2024-03-01", 1, "foundry", 1, true, 1},
    {"ns_2", "Night Two", "Night Shift", 2, "2024-03-01", 2, "foundry", 2, true, 1},
    {"ns_3", "Night Three", "Night Shift", 3, "2024-03-01", 3, "foundry", 3, true, 1},
    {"ns_4", "Night Four", "Night Shift", 4, "2024-03-01", 1, "foundry", 4, true, 1},
    {"ns_medley", "Night Medley", "Night Shift", 5, "2024-03-01", 1, "foundry", 5, true, 1},
    {"pc_1", "Crown Jewel", "Paper Crowns", 1, "2022-05-20", 1, "velvet_room", 2, true, 1},
    {"pc_2", "Paper Cut", "Paper Crowns", 2, "2022-05-20", 2, "velvet_room", 3, true, 1},
    {"pc_3", "Crowned", "Paper Crowns", 3, "2022-05-20", 0, "velvet_room", 1, true, 1},
    {"echo_b", "Echo", nullptr, 0, "2021-01-01", 1, nullptr, 2, true, 1},
    {"echo_a", "Echo", nullptr, 0, "2021-01-01", 1, nullptr, 2, true, 1},
    {"nine", "99 Steps", nullptr, 0, "2020-02-02", 1, nullptr, 3, true, 1},
    {"lower", "alley cat", nullptr, 0, "2019-07-07", 2, nullptr, 4, true, 1},
    {"bassline", "Bassline", nullptr, 0, "2018-01-01", 0, nullptr, 1, false, 1},
    {"future", "Future Song", nullptr, 0, "2025-01-01", 1, nullptr, 5, true, 99},
    {"moon", "Moon Base", nullptr, 0, "2017-03-03", 1, "moon_base", 3, true, 1},
    {"zephyr", "Zephyr", nullptr, 0, "2016-01-01", 3, nullptr, 4, true, 1},
    {"quartz", "Quartz", nullptr, 0, "2015-01-01", 1, "velvet_room", 5, true, 1},
    {"ember", "Ember", nullptr, 0, "2014-01-01", 2, nullptr, 1, true, 1},
    {"harbor", "Harbor", nullptr, 0, "2013-01-01", 1, "foundry", 2, true, 1},
    {"iris", "Iris", nullptr, 0, "2012-01-01", 1, nullptr, 3, true, 1},
    {"jade", "Jade", nullptr, 0, "2011-01-01", 2, nullptr, 4, true, 1},
    {"kite", "Kite", nullptr, 0, "2010-01-01", 1, nullptr, 5, true, 1},
    {"lumen", "Lumen", nullptr, 0, "2009-01-01", 3, nullptr, 1, true, 1},
    {"mango", "Mango", nullptr, 0, "2008-01-01", 1, nullptr, 2, true, 1},
};

std::string Entry(const FixtureSong& s, int id) {
  std::string e = MakeString("(%s (song_id %d) (name \"%s\") (song (name \"songs/%s/%s\") (vocal_parts %d))", s.key, id,
                             s.title, s.key, s.key, s.vocalParts == 0 ? 1 : s.vocalParts);
  e += MakeString(" (rank (band %d) (guitar %d) (bass %d)", s.band, s.band, s.band);
  if (s.drums) e += MakeString(" (drum %d)", s.band);
  if (s.vocalParts > 0) e += MakeString(" (vocals %d)", s.band);
  e += ")";
  if (s.album) e += MakeString(" (album_name \"%s\") (album_track_number %d)", s.album, s.track);
  e += MakeString(" (date_released \"%s\")", s.date);
  if (s.venue) e += MakeString(" (venue %s)", s.venue);
  if (std::string(s.key) == "ns_medley") e += " (medley_contains_songs ns_1 ns_2)";
  e += MakeString(" (version %d))", s.version);
  return e;
}


// n songs of the same kind (playable by the drummer, one vocal part, singles).
std::string ManySongs(int n, int firstId = 1) {
  std::string text;
  for (int i = 0; i < n; i++) {
    text += MakeString("(many_%03d (song_id %d) (name \"Many %03d\") (song (name \"songs/m/m\") (vocal_parts 1))"
                       " (rank (band 1) (drum 1) (vocals 1)) (date_released \"2020-01-01\") (version 1))",
                       i, firstId + i, i);
  }
  return text;
}

class SongSelectTest : public testing::Test, protected GameplayWorld {
 protected:
  SongSelectTest()
      : GameplayWorld(std::string(kSongSelectConfig) + ShippedModesConfig() + SourceDataText("config/song_library.dta") +
                      SourceDataText("config/song_select.dta")) {
    MetaPerformer::SetCurrent(&mQuickplay);
    // One drummer at the console, leading.
    LocalBandUser* drummer = mUsers.GetLocalBandUsers()[0];
    drummer->SetControllerType(kControllerDrum);
    mUsers.SetSlot(drummer->GetUserGuid(), 0);
    mSessionMgr.mLeader = drummer->GetUserGuid();
    TheSongMgr->Init();
    mSaved = TheSongSortMgr;
    TheSongSortMgr = nullptr;
    SongSortMgr::Init();
  }
  ~SongSelectTest() override {
    SongSortMgr::Terminate();
    TheSongSortMgr = mSaved;
    TheSongMgr->ContentStarted();
    TheSongMgr->ContentDone();
    TheSongMgr->Terminate();
    MetaPerformer::SetCurrent(GameplayWorld::mSaved.set);
  }

  // The fixture library and, downloaded, "dl_song" of the content "HOST/001".
  void LoadSongs(const std::string& text) {
    TheSongMgr->ContentStarted();
    Add(text, ".", kContentLocRoot);
    TheSongMgr->ContentDone();
  }
  void LoadLibrary() {
    std::string text;
    int id = 1;
    for (const FixtureSong& s : kLibrary) text += Entry(s, id++);
    TheSongMgr->ContentStarted();
    Add(text, ".", kContentLocRoot);
    Add("(dl_song (song_id 900) (name \"Downloaded\") (song (name \"dlc/HOST/001/content/songs/dl_song/dl_song\")"
        " (vocal_parts 1)) (rank (band 3) (guitar 3) (bass 3) (drum 3) (vocals 3)) (date_released \"2023-06-06\")"
        " (downloaded 1) (version 1))",
        "HOST/001", kContentLocFlash);
    TheSongMgr->ContentDone();
  }
  static void Add(const std::string& text, const char* content, ContentLocT location) {
    DataArray* songs = DataReadString(text.c_str(), kDataReadDataOnly);
    ASSERT_NE(songs, nullptr);
    static_cast<WiiSongMgr*>(TheSongMgr)->CacheSongData(songs, location, Symbol(content));
    TheSongMgr->AddSongData(songs, ".", location);
    songs->Release();
  }

  // The current sort's rows: function rows "f:TOKEN", headers "h:TOKEN (SONGS)", songs
  // "  SHORT_NAME" with "-" when drawn disabled and "x" when inactive.
  static std::vector<std::string> Rows() {
    std::vector<std::string> out;
    SongSort* s = TheSongSortMgr->GetCurrentSort();
    for (SortNode* n : s->Rows()) {
      switch (n->GetType()) {
        case kNodeFunction: out.push_back(std::string("f:") + n->GetToken().Str()); break;
        case kNodeHeader: out.push_back(MakeString("h:%s (%d)", n->GetToken().Str(), n->GetSongCount())); break;
        default: {
          std::string row = std::string("  ") + n->GetToken().Str();
          if (!n->IsEnabled()) row += " -";
          if (!n->IsActive()) row += " x";
          out.push_back(row);
        }
      }
    }
    return out;
  }
  static std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
  }
  static SortNode* Node(const char* token) { return TheSongSortMgr->GetCurrentSort()->GetNode(Symbol(token)); }
  static std::vector<std::string> Path(const SortNode* n) {
    std::vector<std::string> out;
    DataArray* a = new DataArray(0);
    n->GetID(a);
    for (int i = 0; i < a->Size(); i++) out.push_back(a->Str(i));
    a->Release();
    return out;
  }
  static std::string SelectResult(const char* token) {
    SortNode* n = Node(token);
    if (!n) return "(no row)";
    Symbol r = n->Select();
    return r.Null() ? "ok" : r.Str();
  }
  std::vector<std::string> SetList() const {
    std::vector<std::string> out;
    for (int i = 0; i < mQuickplay.NumSongs(); i++) out.push_back(mQuickplay.IndexedSong(i).Str());
    return out;
  }

  QuickplayPerformer mQuickplay;
  SongSortMgr* mSaved;
};

// The rows of the five sorts for a drummer leading (the difficulty sort ranks by the drums).
const char* kFiveSorts = R"(== by_difficulty
f:make_a_setlist
f:random_song
h:rank_warmup (4)
  pc_3
  ember
  lumen
  ns_1
h:rank_apprentice (6)
  pc_1
  echo_a
  echo_b
  harbor
  mango
  ns_2
h:rank_solid (6)
  nine
  dl_song
  iris
  moon
  ns_3
  pc_2
h:rank_moving (4)
  lower
  jade
  ns_4
  zephyr
h:rank_devilish (4)
  future
  kite
  ns_medley
  quartz
h:no_part (1)
  bassline -
== by_song
f:make_a_setlist
f:random_song
h:123 (1)
  nine
h:A (1)
  lower
h:B (1)
  bassline -
h:C (2)
  pc_1
  pc_3
h:D (1)
  dl_song
h:E (3)
  echo_a
  echo_b
  ember
h:F (1)
  future
h:H (1)
  harbor
h:I (1)
  iris
h:J (1)
  jade
h:K (1)
  kite
h:L (1)
  lumen
h:M (2)
  mango
  moon
h:N (5)
  ns_4
  ns_medley
  ns_1
  ns_3
  ns_2
h:P (1)
  pc_2
h:Q (1)
  quartz
h:Z (1)
  zephyr
== by_album
f:make_a_setlist
f:random_song
h:all_singles (17)
  mango
  lumen
  kite
  jade
  iris
  harbor
  ember
  quartz
  zephyr
  moon
  bassline -
  lower
  nine
  echo_a
  echo_b
  dl_song
  future
h:Paper Crowns, 2022 (3)
  pc_1
  pc_2
  pc_3
h:Night Shift, 2024 (5)
  ns_1
  ns_2
  ns_3
  ns_4
  ns_medley
== by_vocal_parts
f:make_a_setlist
f:random_song
h:vocal_parts_1 (15)
  nine
  pc_1
  dl_song
  echo_a
  echo_b
  future
  harbor
  iris
  kite
  mango
  moon
  ns_4
  ns_medley
  ns_1
  quartz
h:vocal_parts_2 (5)
  lower
  ember
  jade
  ns_2
  pc_2
h:vocal_parts_3 (3)
  lumen
  ns_3
  zephyr
h:vocal_parts_0 (2)
  bassline -
  pc_3
== by_venue
f:make_a_setlist
f:random_song
h:moon_base (1)
  moon
h:brix (14)
  nine
  lower
  bassline -
  dl_song
  echo_a
  echo_b
  ember
  future
  iris
  jade
  kite
  lumen
  mango
  zephyr
h:foundry (6)
  harbor
  ns_4
  ns_medley
  ns_1
  ns_3
  ns_2
h:velvet_room (4)
  pc_1
  pc_3
  pc_2
  quartz
)";

TEST_F(SongSelectTest, TheFiveSortsListTheirRows) {
  LoadLibrary();
  TheSongSortMgr->OnEnter();
  std::vector<std::string> sorts;
  for (SongSort* s : TheSongSortMgr->Sorts()) sorts.push_back(s->Name().Str());
  EXPECT_EQ(sorts, (std::vector<std::string>{"by_difficulty", "by_song", "by_album", "by_vocal_parts", "by_venue"}));
  std::string all;
  for (int i = 0; i < 5; i++) {
    TheSongSortMgr->SetSort(i);
    all += std::string("== ") + TheSongSortMgr->GetCurrentSort()->Name().Str() + "\n" + Joined(Rows());
  }
  EXPECT_EQ(all, kFiveSorts) << all;
}


TEST_F(SongSelectTest, TheRulesForPickingARow) {
  LoadLibrary();
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSort(Symbol("by_album"));
  // A song already in the set is inactive.
  mQuickplay.SelectSong(0, Symbol("kite"));
  EXPECT_EQ(SelectResult("kite"), "inactive");
  mQuickplay.ResetSongs();
  EXPECT_EQ(SelectResult("future"), "invalid_version_screen");
  EXPECT_EQ(SelectResult("bassline"), "missing_parts_screen");
  EXPECT_TRUE(mQuickplay.NumSongs() == 0);
  // A downloaded song the session does not share.
  TheSongMgr->SyncSharedSongs({});
  EXPECT_EQ(SelectResult("dl_song"), "invalid_selection_screen");
  // A song the drummer can play goes into the set.
  EXPECT_EQ(SelectResult("harbor"), "ok");
  EXPECT_EQ(SetList(), (std::vector<std::string>{"harbor"}));
  mQuickplay.ResetSongs();
  // The medley's album header takes the medley and the songs outside it.
  SortNode* album = Node("Night Shift, 2024");
  ASSERT_NE(album, nullptr);
  EXPECT_TRUE(album->Select().Null());
  EXPECT_EQ(SetList(), (std::vector<std::string>{"ns_3", "ns_4", "ns_medley"}));
  mQuickplay.ResetSongs();
  // Singles some of which cannot be picked: the others go in, and the screen says so.
  EXPECT_STREQ(Node("all_singles")->Select().Str(), "incomplete_add_header_screen");
  EXPECT_EQ(mQuickplay.NumSongs(), 14);
  mQuickplay.ResetSongs();
  // On the leaderboards every song is active; a song without the board's part is refused.
  TheSongSortMgr->SetLeaderboards(true);
  SongSortMgr::sLeaderboardScoreType = kScoreVocals;
  EXPECT_EQ(SelectResult("pc_3"), "lb_missing_part_screen");
  EXPECT_EQ(SelectResult("pc_1"), "ok");
  EXPECT_EQ(SongSortMgr::sLeaderboardHighlight, Symbol("pc_1"));
  EXPECT_EQ(mQuickplay.NumSongs(), 0);
  TheSongSortMgr->SetLeaderboards(false);
  SongSortMgr::sLeaderboardScoreType = kScoreBand;
  SongSortMgr::sLeaderboardHighlight = Symbol();
}

TEST_F(SongSelectTest, AHeaderOfMoreThanAHundredSongsIsNotTaken) {
  LoadSongs(ManySongs(101));
  TheSongMgr->ContentDone();
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSort(Symbol("by_vocal_parts"));
  SortNode* header = Node("vocal_parts_1");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetSongCount(), 101);
  EXPECT_STREQ(header->Select().Str(), "fail_add_header_too_big_screen");
  EXPECT_EQ(mQuickplay.NumSongs(), 0);
}

TEST_F(SongSelectTest, SetListModeMakesASlotForEachValidSongUpToAHundred) {
  LoadSongs(ManySongs(7));
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSetlistMode(true);
  EXPECT_TRUE(TheSongSortMgr->GetSetlistMode());
  EXPECT_EQ(mQuickplay.NumSongs(), 7);
  EXPECT_EQ(mQuickplay.NextAnyIndex(), 0);
  // The rows offer to play the set instead of making one, and headers cannot be picked.
  EXPECT_EQ(Rows()[0], "f:play_setlist");
  EXPECT_FALSE(TheSongSortMgr->HeadersSelectable());
  TheSongSortMgr->SetSetlistMode(false);
  EXPECT_EQ(mQuickplay.NumSongs(), 0);
  TheSongSortMgr->OnUnload();

  LoadSongs(ManySongs(250));
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSetlistMode(true);
  EXPECT_EQ(mQuickplay.NumSongs(), 100);
}

TEST_F(SongSelectTest, CancellingTakesBackTheLastPickThenLeavesSetListMode) {
  LoadLibrary();
  TheSongSortMgr->OnEnter();
  // Outside set-list mode the screen's script handles the cancel.
  EXPECT_EQ(TheSongSortMgr->OnCancel().Type(), kDataUnhandled);
  TheSongSortMgr->SetSetlistMode(true);
  const int slots = mQuickplay.NumSongs();
  EXPECT_GT(slots, 2);
  EXPECT_EQ(SelectResult("harbor"), "ok");
  EXPECT_EQ(SelectResult("iris"), "ok");
  EXPECT_EQ(mQuickplay.IndexedSong(0), Symbol("harbor"));
  EXPECT_EQ(mQuickplay.IndexedSong(1), Symbol("iris"));
  EXPECT_EQ(TheSongSortMgr->OnCancel().Int(), 0);
  EXPECT_EQ(mQuickplay.IndexedSong(1), AnySong());
  EXPECT_EQ(TheSongSortMgr->OnCancel().Int(), 0);
  EXPECT_EQ(mQuickplay.IndexedSong(0), AnySong());
  EXPECT_TRUE(TheSongSortMgr->GetSetlistMode());
  // Nothing left to take back: the mode ends.
  EXPECT_EQ(TheSongSortMgr->OnCancel().Int(), 0);
  EXPECT_FALSE(TheSongSortMgr->GetSetlistMode());
  EXPECT_EQ(mQuickplay.NumSongs(), 0);
}

TEST_F(SongSelectTest, TheHighlightSavedOnLeavingIsRestoredOnce) {
  LoadLibrary();
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSort(Symbol("by_song"));
  SortNode* first = TheSongSortMgr->GetHighlightItem();
  ASSERT_NE(first, nullptr);
  const std::string firstToken = first->GetToken().Str();
  TheSongSortMgr->SetHighlightedIx(Node("quartz")->Index());
  EXPECT_EQ(Path(TheSongSortMgr->GetHighlightItem()), (std::vector<std::string>{"Q", "Q", "quartz"}));
  TheSongSortMgr->OnExit();
  TheSongSortMgr->OnUnload();
  TheSongSortMgr->OnEnter();
  EXPECT_EQ(TheSongSortMgr->GetHighlightItem()->GetToken(), Symbol("quartz"));
  // Entering again without having left starts from the top.
  TheSongSortMgr->OnEnter();
  EXPECT_EQ(TheSongSortMgr->GetHighlightItem()->GetToken().Str(), firstToken);
}

TEST_F(SongSelectTest, TwoConsolesAgreeOnTheSortAndTheHighlightThroughTheMessages) {
  LoadLibrary();
  SongSortMgr* leader = TheSongSortMgr;
  leader->OnEnter();
  auto* peer = new SongSortMgr;
  TheSongSortMgr = peer;
  peer->OnEnter();
  TheSongSortMgr = leader;
  mSession.mSent.clear();
  leader->SetSort(Symbol("by_venue"));
  leader->SetHighlightedIx(Node("ns_3")->Index());
  leader->OnHighlightChanged();
  const std::vector<std::string> path = Path(leader->GetHighlightItem());
  EXPECT_EQ(path, (std::vector<std::string>{"foundry", "foundry", "ns_3"}));
  // The peer reads the bytes sent.
  TheSongSortMgr = peer;
  int sorts = 0, highlights = 0;
  const std::vector<SessionDouble::Sent> sentByLeader = mSession.mSent;
  for (const SessionDouble::Sent& sent : sentByLeader) {
    if (sent.name == "SyncSortMsg") {
      SessionDouble::Read<SyncSortMsg>(sent).Dispatch();
      sorts++;
    } else if (sent.name == "SyncHighlightMsg") {
      SessionDouble::Read<SyncHighlightMsg>(sent).Dispatch();
      highlights++;
    }
  }
  EXPECT_EQ(sorts, 1);
  // Each move of the leader's highlight is sent; the last is where it rests.
  EXPECT_GE(highlights, 1);
  EXPECT_EQ(peer->GetCurrentSort()->Name(), Symbol("by_venue"));
  ASSERT_NE(peer->GetHighlightItem(), nullptr);
  EXPECT_EQ(Path(peer->GetHighlightItem()), path);
  // Set-list mode follows too.
  TheSongSortMgr = leader;
  mSession.mSent.clear();
  leader->SetSetlistMode(true);
  ASSERT_FALSE(mSession.mSent.empty());
  EXPECT_EQ(mSession.mSent.back().name, "SyncSetlistModeMsg");
  TheSongSortMgr = peer;
  SessionDouble::Read<SyncSetlistModeMsg>(mSession.mSent.back()).Dispatch();
  EXPECT_EQ(Rows()[0], "f:play_setlist");
  TheSongSortMgr = leader;
  peer->OnUnload();
  delete peer;
}

// A highlight message of the given path bytes (behind the presence byte, after the length).
SyncHighlightMsg Hostile(const std::string& body) {
  MemStream m;
  m << uint32_t(body.size());
  m.Write(body.data(), int(body.size()));
  m.Seek(0, BinStream::kSeekBegin);
  SyncHighlightMsg msg;
  msg.Load(m);
  return msg;
}
// A symbol array's bytes as the engine writes them, each element of the given kind.
constexpr int kNamesCount = 1000;
std::string PathBytes(const std::vector<std::string>& names, int kind = kDataSymbol, int count = kNamesCount) {
  MemStream m;
  m << uint8_t(1) << int16_t(count == kNamesCount ? int(names.size()) : count) << int16_t(0) << int16_t(0);
  for (const std::string& n : names) {
    m << int32_t(kind) << uint32_t(n.size());
    m.Write(n.data(), int(n.size()));
  }
  return std::string(m.Buffer(), size_t(m.BufferSize()));
}

TEST_F(SongSelectTest, APeersHighlightIsAPathOfAtMostFourNames) {
  LoadLibrary();
  TheSongSortMgr->OnEnter();
  TheSongSortMgr->SetSort(Symbol("by_song"));
  SortNode* before = TheSongSortMgr->GetHighlightItem();
  // The engine's own bytes read back.
  DataArray* id = new DataArray(0);
  Node("kite")->GetID(id);
  SyncHighlightMsg real(id);
  id->Release();
  std::vector<std::string> texts;
  EXPECT_TRUE(real.PathTexts(texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"K", "K", "kite"}));
  EXPECT_EQ(PathBytes({"K", "K", "kite"}), std::string(real.mBytes.begin(), real.mBytes.end()));
  const std::string longName(600, 'k');
  const struct {
    std::string body;
    const char* why;
  } bad[] = {
      {PathBytes({"a", "b", "c", "d", "e"}), "five names"},
      {PathBytes({"K", "K", "kite"}, 6), "strings, not names"},
      {PathBytes({"K", longName}), "a name longer than a name"},
      {PathBytes({"K", "K", "kite"}) + "x", "bytes after the path"},
      {PathBytes({"K", "K", "kite"}, kDataSymbol, 2).substr(0, 12), "cut short"},
      {PathBytes({"K", std::string("ki\0te", 5)}), "a name with a nul"},
      {PathBytes({}, kDataSymbol, -3), "a negative count"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.why);
    NoticeCatcher notices;
    SyncHighlightMsg msg = Hostile(b.body);
    EXPECT_EQ(msg.Refused(), nullptr);
    EXPECT_FALSE(msg.PathTexts(texts));
    msg.Dispatch();
    EXPECT_EQ(TheSongSortMgr->GetHighlightItem(), before);
    EXPECT_TRUE(notices.Saw("is not a path of at most four names")) << notices.Last();
  }
  // A path longer than any path is refused as it is read.
  SyncHighlightMsg huge = Hostile(std::string(kMaxHighlightPathBytes + 1, '\1'));
  EXPECT_NE(huge.Refused(), nullptr);
  // A path of names no row has moves nothing.
  SyncHighlightMsg unknown = Hostile(PathBytes({"Q", "Q", "no_such_song"}));
  unknown.Dispatch();
  EXPECT_EQ(TheSongSortMgr->GetHighlightItem(), before);
}

// Every content mounted.
class MountedContent : public ContentMgr {};

TEST_F(SongSelectTest, ADownloadedSongsArtStaysInsideItsContent) {
  MountedContent mounted;
  ContentMgr* was = TheContentMgr;
  TheContentMgr = &mounted;
  LoadLibrary();
  // A downloaded song whose short name would climb out of the content.
  Add("(up..up (song_id 901) (name \"Up\") (song (name \"dlc/HOST/002/content/songs/up/up\")) (rank (band 1) (drum 1))"
      " (downloaded 1) (version 1))",
      "HOST/002", kContentLocFlash);
  TheSongSortMgr->BuildSongMap();
  const auto& songs = TheSongSortMgr->Songs();
  ASSERT_EQ(songs.count(Symbol("dl_song")), 1u);
  EXPECT_TRUE(songs.at(Symbol("dl_song"))->IsDownload());
  EXPECT_FALSE(songs.at(Symbol("kite"))->IsDownload());
  EXPECT_STREQ(songs.at(Symbol("dl_song"))->AlbumArtPath().c_str(), "dlc/content/songs/dl_song/gen/dl_song_nomip_keep.bmp_wii");
  ASSERT_EQ(songs.count(Symbol("up..up")), 1u);
  EXPECT_STREQ(songs.at(Symbol("up..up"))->AlbumArtPath().c_str(), "ui/image/blank_album_art_keep.png");
  TheContentMgr = was;
}

}  // namespace

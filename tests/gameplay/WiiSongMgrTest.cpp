// The console's library: downloaded songs' paths converted to their mounted content's, the cache
// of downloaded songs (a content it knows joins without being read; its record round-trips through
// the save stream), and the list of downloadable songs read as plain data, from a file or from the
// loopback server.
#include <gtest/gtest.h>

#include "SongLibraryTestUtil.h"
#include "platform/PlatformMgr.h"
#include "script/DataBinary.h"
#include "support/Dtz.h"
#include "support/NetTestEnv.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// The two songs belong to different contents, HOST/003 and HOST/005, so a test that loads the list
// as HOST/003 can tell whether a result came from the load's argument or from the entry's own
// path.
const char* kContentList =
    "(dl_a (song_id 201) (downloaded 1) (name \"A\") (song (name \"dlc/HOST/003/content/songs/dl_a/dl_a\"))"
    "  (rank (band 1)))"
    "(dl_b (song_id 202) (downloaded 1) (song (name \"dlc/HOST/005/content/songs/dl_b/dl_b\")))";

std::string PathOf(const DataArray* entry) { return entry->FindArray("song")->FindArray("name")->Str(1); }

std::string ContentOf(const DataArray* entry) {
  const DataArray* c = entry->FindArray("content_name", false);
  return c ? c->Sym(1).Str() : "";
}

class WiiSongMgrTest : public SongLibraryTest {};
}  // namespace

// Conversion cuts the content's part out of the path and keeps it in the entry:
// dlc/HOST/003/content/songs/dl_a/dl_a gives content_name HOST/003 and the path
// dlc/content/songs/dl_a/dl_a.
TEST_F(WiiSongMgrTest, ADownloadedPathBecomesItsMountedContentsAndNamesTheContent) {
  ASSERT_EQ(Load(kContentList, "HOST/003", kContentLocFlash), 2);
  const DataArray* a = Lib().Data("dl_a");
  EXPECT_EQ(PathOf(a), "dlc/content/songs/dl_a/dl_a");
  EXPECT_EQ(ContentOf(a), "HOST/003");
  // The content name comes first, before the entry's own keys.
  EXPECT_EQ(a->Array(1)->Sym(0), Symbol("content_name"));
  // The load named HOST/003, yet dl_b answers HOST/005: the name is taken from the path.
  EXPECT_STREQ(Lib().ContentName("dl_b"), "HOST/005");
  EXPECT_EQ(Lib().Tri_Frame("dl_a"), 1);
  EXPECT_FALSE(Lib().IsOnDisc("dl_a"));
  // The content is not mounted: the song's files are not there yet.
  EXPECT_FALSE(Lib().IsSongMounted("dl_a"));
  // Only the list's first entry is cached, converted.
  ASSERT_EQ(Lib().Cache()->Size(), 1);
  // Pointers are compared: after a load the library and the cache share one array, unlike a song
  // that joins from the cache, which gets a copy.
  EXPECT_EQ(Lib().Cache()->Array(0), a);
  EXPECT_FALSE(Lib().SongCacheNeedsWrite());
}

TEST_F(WiiSongMgrTest, AConvertedEntryIsConvertedOnceAndShortPathsStayAsTheyAre) {
  // In the first row the eight characters after dlc/ are the content's name, and the slash after
  // them goes too, leaving dlc/x. The other two rows are one character short of that row's 14.
  struct {
    const char* path;
    const char* converted;
    const char* content;
  } cases[] = {
      {"dlc/HOST/001/x", "dlc/x", "HOST/001"},      // 14 characters: converted
      {"dlc/HOST/001/", "dlc/HOST/001/", ""},        // 13: as it is
      {"dlc/content/x", "dlc/content/x", ""},        // 13, already a content's path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DataArray* songs = DataReadString(
        (std::string("(s (song_id 1) (song (name \"") + c.path + "\")))").c_str(), kDataReadDataOnly);
    Lib().InitSongArray(songs);
    // The second call must find nothing left to do; a repeated conversion would show as an extra
    // node in the size check below.
    Lib().InitSongArray(songs);
    EXPECT_EQ(PathOf(songs->Array(0)), c.converted);
    EXPECT_EQ(ContentOf(songs->Array(0)), c.content);
    // An entry starts with three nodes, its symbol, song_id and song; conversion adds content_name
    // as the fourth.
    EXPECT_EQ(songs->Array(0)->Size(), *c.content ? 4 : 3);
    songs->Release();
  }
  // The list is converted up to its first entry without an audio block.
  DataArray* songs = DataReadString(
      "(a (song (name \"dlc/HOST/001/aaaa\"))) (b (name \"B\")) (c (song (name \"dlc/HOST/001/cccc\")))", kDataReadDataOnly);
  Lib().InitSongArray(songs);
  EXPECT_EQ(PathOf(songs->Array(0)), "dlc/aaaa");
  // This path has 17 characters, enough to be converted, so it is unchanged because the pass
  // stopped at b, not because of its length.
  EXPECT_EQ(PathOf(songs->Array(2)), "dlc/HOST/001/cccc");
  songs->Release();
}

TEST_F(WiiSongMgrTest, AContentTheCacheKnowsJoinsFromTheCacheWithoutBeingRead) {
  ASSERT_EQ(Load(kContentList, "HOST/003", kContentLocFlash), 2);
  // ContentStarted empties the library but leaves the cache, so what joins below comes from there.
  // Just dl_a returns, since the load cached the first entry alone.
  Lib().ContentStarted();
  EXPECT_EQ(Lib().NumSongs(), 0);
  EXPECT_TRUE(Lib().ContentDiscovered("HOST/003"));
  EXPECT_EQ(LibrarySongs(), std::vector<std::string>{"dl_a"});
  EXPECT_EQ(Lib().Data("dl_a")->FindArray("song_location")->Int(1), kContentLocFlash);
  EXPECT_FALSE(Lib().IsOnDisc("dl_a"));
  EXPECT_TRUE(Lib().IsDownload("dl_a"));
  // The library's entry is a copy: the cache keeps its own.
  EXPECT_NE(Lib().Data("dl_a"), Lib().Cache()->Array(0));
  EXPECT_FALSE(Lib().ContentDiscovered("HOST/007"));
  // An entry of no content ends the search before a later match.
  DataArray* stray = DataReadString("(stray (song_id 9) (song (name \"x\")))", kDataReadDataOnly);
  Lib().Cache()->Insert(0, stray->Node(0));
  stray->Release();
  EXPECT_FALSE(Lib().ContentDiscovered("HOST/003"));
}

TEST_F(WiiSongMgrTest, TheCacheRecordRoundTripsThroughTheSaveStream) {
  ASSERT_EQ(Load(kContentList, "HOST/003", kContentLocFlash), 2);
  ASSERT_EQ(Load("(dl_c (song_id 203) (song (name \"dlc/HOST/009/content/c\")))", "HOST/009", kContentLocFlash), 1);
  MemStream save(true);
  Lib().SaveCachedSongInfo(save);
  // Presence, then the array's count, line and spare, then its first node's kind: all little-endian.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(save.Buffer());
  ASSERT_GT(save.BufferSize(), 11);
  EXPECT_EQ(b[0], 1);
  // The count fills bytes 1 and 2, low byte first, so 2 is stored as 2, 0. Bytes 3 to 6, the line
  // and the spare, are skipped here but covered by the whole-record comparison at the end.
  EXPECT_EQ(b[1] | b[2] << 8, 2);
  EXPECT_EQ(b[7] | b[8] << 8 | b[9] << 16 | b[10] << 24, 16);
  std::string saved(save.Buffer(), size_t(save.BufferSize()));

  // Restarting the library leaves an empty cache rather than a null one, so the two entries seen
  // later must have come from the record.
  Lib().Terminate();
  Lib().Init();
  ASSERT_EQ(Lib().Cache()->Size(), 0);
  MemStream load(true);
  load.Write(saved.data(), int(saved.size()));
  // Writing leaves the position at the end; loading must start from the first byte.
  load.Seek(0, BinStream::kSeekBegin);
  ASSERT_TRUE(Lib().LoadCachedSongInfo(load));
  ASSERT_EQ(Lib().Cache()->Size(), 2);
  EXPECT_EQ(ContentOf(Lib().Cache()->Array(1)), "HOST/009");
  EXPECT_EQ(PathOf(Lib().Cache()->Array(1)), "dlc/content/c");
  EXPECT_TRUE(Lib().ContentDiscovered("HOST/009"));
  EXPECT_STREQ(Lib().SongPath("dl_c"), "dlc/content/c");
  MemStream again(true);
  Lib().SaveCachedSongInfo(again);
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), saved);
}

TEST_F(WiiSongMgrTest, ASavedRecordHoldingADirectiveCountsAsNoCache) {
  // The record is the binary form itself, uncompressed.
  auto record = [](const char* text, DataReadMode mode) {
    DataArray* a = DataReadString(text, mode);
    MemStream s(true);
    s << static_cast<const DataArray*>(a);
    if (a) a->Release();
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  // The last two rows are raw bytes: a lone 0 says no array is present, and 1, 5, 0 announces five
  // entries and then ends. The good record comes first, so the refusal after it must also drop a
  // cache that was there.
  struct {
    std::string bytes;
    int entries;  // -1: no cache
  } records[] = {
      {record("(dl (song_id 1) (song (name \"dlc/HOST/001/content/x\")))", kDataReadDataOnly), 1},
      {record("(dl (song_id 1)) #define SAVED_MACRO (1) (more 2)", kDataReadCompile), -1},
      {record("#autorun {set $saved_ran 1} (dl (song_id 1))", kDataReadCompile), -1},
      {std::string(1, '\0'), -1},
      {std::string("\x01\x05\x00", 3), -1},
  };
  for (const auto& r : records) {
    NoticeCatcher notices;
    MemStream s(true);
    s.Write(r.bytes.data(), int(r.bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    // The result is true for refused records as well; the sign of refusal is a null cache, not the
    // return value.
    EXPECT_TRUE(Lib().LoadCachedSongInfo(s));
    if (r.entries < 0) {
      EXPECT_EQ(Lib().Cache(), nullptr);
      EXPECT_FALSE(Lib().ContentDiscovered("HOST/001"));
    } else {
      ASSERT_NE(Lib().Cache(), nullptr);
      EXPECT_EQ(Lib().Cache()->Size(), r.entries);
    }
  }
  // The autorun block would have set this to 1, so 0 shows it ran neither while the record was
  // made nor while it was loaded.
  EXPECT_EQ(DataVariable("saved_ran")->Int(), 0);
  // Without a cache a content's songs are cached anew.
  Load(kContentList, "HOST/003", kContentLocFlash);
  ASSERT_NE(Lib().Cache(), nullptr);
  EXPECT_EQ(Lib().Cache()->Size(), 1);
}

// ---- The list of downloadable songs -------------------------------------------------------------

TEST_F(WiiSongMgrTest, TheRegionPicksTheListFile) {
  // The region belongs to a global shared with other tests. The loop uses EXPECT, which carries on
  // after a mismatch, so the restore at the end is still reached.
  PlatformRegion old = ThePlatformMgr.GetRegion();
  struct {
    PlatformRegion region;
    const char* file;
  } cases[] = {{kRegionNA, "songs_tq_wii.dtz"},
               {kRegionEurope, "songs_tq_wii_europe.dtz"},
               {kRegionJapan, "songs_tq_wii_europe.dtz"},
               {kRegionNone, "songs_tq_wii_europe.dtz"}};
  for (const auto& c : cases) {
    ThePlatformMgr.SetRegion(c.region);
    EXPECT_STREQ(WiiSongMgr::ContentListName(), c.file);
  }
  ThePlatformMgr.SetRegion(old);
}

TEST_F(WiiSongMgrTest, ADownloadedListReplacesTheCacheUnlessItIsDamagedOrHoldsADirective) {
  std::string good = Dtz(kContentList);
  // The last four bytes of the data hold the inflated size, low byte first: 300 becomes 44, 1, 0,
  // 0. The rest stays intact, so the size alone is at fault.
  auto withSize = [&](uint32_t size) {
    std::string d = good;
    for (int i = 0; i < 4; i++) d[d.size() - 4 + size_t(i)] = char((size >> (8 * i)) & 0xFF);
    return d;
  };
  // The expected notice tells which check refused a row. The cut row keeps the true trailer, so
  // its size passes the range check and the damage shows while inflating.
  struct {
    const char* what;
    std::string bytes;
    const char* notice;
  } refused[] = {
      {"shorter than its trailer", good.substr(0, 3), "is shorter than its trailer"},
      {"only a trailer", good.substr(good.size() - 4), "is shorter than its trailer"},
      {"a size that lies", withSize(uint32_t(good.size()) * 50), "does not inflate to its size"},
      {"a size over the cap", withSize(WiiSongMgr::kMaxListBytes + 1), "outside 1 to"},
      {"a size of nothing", withSize(0), "outside 1 to"},
      {"cut short", good.substr(0, good.size() / 2) + good.substr(good.size() - 4), "does not inflate"},
      {"a directive", Dtz("(dl (song_id 1)) #define LIST_MACRO (1)", kDataReadCompile), "holds directives"},
      {"an automatic run", Dtz("#autorun {set $list_ran 1} (dl (song_id 1))", kDataReadCompile), "holds directives"},
  };
  ASSERT_EQ(Load(kContentList, "HOST/003", kContentLocFlash), 2);
  DataArray* before = Lib().Cache();
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    NoticeCatcher notices;
    EXPECT_FALSE(Lib().ReadContentList(r.bytes.data(), int(r.bytes.size())));
    EXPECT_EQ(Lib().Cache(), before);
    EXPECT_TRUE(notices.Saw(r.notice)) << notices.Last();
  }
  EXPECT_EQ(DataVariable("list_ran")->Int(), 0);
  ASSERT_TRUE(Lib().ReadContentList(good.data(), int(good.size())));
  ASSERT_EQ(Lib().Cache()->Size(), 2);
  EXPECT_EQ(PathOf(Lib().Cache()->Array(1)), "dlc/HOST/005/content/songs/dl_b/dl_b");
  // Reading the list stored the paths as they came; converting them is this separate step. The
  // converted path still has 27 characters, so the second call shows that length alone does not
  // decide.
  Lib().InitCachedSongs();
  Lib().InitCachedSongs();
  EXPECT_EQ(PathOf(Lib().Cache()->Array(1)), "dlc/content/songs/dl_b/dl_b");
  EXPECT_EQ(ContentOf(Lib().Cache()->Array(1)), "HOST/005");
}

namespace {
// The library with the network cache of the store, against the loopback HTTPS server.
class ContentListTest : public NetTestEnv {
 protected:
  ContentListTest() : mLibraryConfig(kSongLibraryConfig) {}
  void SetUp() override {
    WiiSongMgrTestLib().Init();
    NetTestEnv::SetUp();
    ThePlatformMgr.SetRegion(kRegionNA);
  }
  void TearDown() override {
    ThePlatformMgr.SetRegion(mRegion);
    NetTestEnv::TearDown();
    // A finished download leaves the content manager discovering; it is a global, so its state is
    // set back before the next test.
    TheContentMgr->SetState(ContentMgr::kDone);
    WiiSongMgrTestLib().Terminate();
  }
  static WiiSongMgr& WiiSongMgrTestLib() { return *static_cast<WiiSongMgr*>(TheSongMgr); }
  // A progress of 50 means the download is still running. The first other value ends the wait: 100
  // for success, -1 for failure.
  int Poll() {
    int progress = 50;
    PollUntil([&] { return (progress = WiiSongMgrTestLib().PollContentListDownload()) != 50; });
    return progress;
  }
  ScopedConfig mLibraryConfig;
  // Read while the fixture is constructed, before SetUp changes the region, so TearDown can
  // restore the original.
  PlatformRegion mRegion = ThePlatformMgr.GetRegion();
};
}  // namespace

TEST_F(ContentListTest, TheListFromTheServerBecomesTheCacheAndStartsARefresh) {
  WiiSongMgr& lib = WiiSongMgrTestLib();
  // The second dl_b, of no content and no song block, is left out of the cache.
  mServer.Serve("/dlc/songs_tq_wii.dtz", Dtz((std::string(kContentList) + " (dl_b)").c_str()));
  // With no download started the poll gives -1, the same value as a failure.
  EXPECT_EQ(lib.PollContentListDownload(), -1);
  ASSERT_TRUE(lib.StartContentListDownload());
  EXPECT_FALSE(lib.StartContentListDownload());
  EXPECT_EQ(Poll(), 100);
  EXPECT_TRUE(lib.SongCacheNeedsWrite());
  EXPECT_EQ(TheContentMgr->State(), ContentMgr::kDiscovering);
  // The list's entries in their converted form, ready for the refresh to find.
  ASSERT_EQ(lib.Cache()->Size(), 2);
  // The poll that returned 100 also converted the entries; the test makes no InitCachedSongs call
  // itself.
  EXPECT_EQ(ContentOf(lib.Cache()->Array(0)), "HOST/003");
  EXPECT_TRUE(lib.ContentDiscovered("HOST/005"));
  EXPECT_STREQ(lib.SongPath("dl_b"), "dlc/content/songs/dl_b/dl_b");
  MemStream save(true);
  lib.SaveCachedSongInfo(save);
  EXPECT_FALSE(lib.SongCacheNeedsWrite());
}

TEST_F(ContentListTest, AFailedDownloadLeavesTheCache) {
  WiiSongMgr& lib = WiiSongMgrTestLib();
  DataArray* before = lib.Cache();
  // Nothing is served at the list's path, so the request fails. The cache must remain the same
  // array and must not be marked for writing.
  ASSERT_TRUE(lib.StartContentListDownload());
  NoticeCatcher notices;
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(lib.Cache(), before);
  EXPECT_FALSE(lib.SongCacheNeedsWrite());
  EXPECT_TRUE(notices.Saw("could not be downloaded"));
}

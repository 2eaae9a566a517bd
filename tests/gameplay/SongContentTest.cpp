// The song library behind the content manager, as the program runs it: a refresh's start empties
// it, each "songs.dta" loaded (the game's own from the archive, each downloaded content's from
// its mounted content) adds its songs with where they came from, and the end cuts the tiers and
// resets the shared songs. A content the cache knows is not mounted again; in SD mode the card's
// contents join the library.
#include <gtest/gtest.h>

#include "SongLibraryTestUtil.h"
#include "platform/PlatformMgr.h"
#include "sdk/os/OS.h"
#include "support/ArkDisc.h"
#include "support/CompiledScript.h"
#include "support/ContentTestUtil.h"
#include "support/Messages.h"

namespace {
const std::string kSongContentConfig = std::string(kSongLibraryConfig) +
                            "(store (titles \"HOST\"))(net (game (code \"HOST\")))(content_mgr (roots \".\"))";

const char* kDiscList =
    "(disc_a (song_id 1) (song (name \"songs/disc_a/disc_a\")) (rank (band 1) (guitar 1)))"
    "(disc_b (song_id 2) (song (name \"songs/disc_b/disc_b\")) (rank (band 2) (guitar 3)))";

std::string ContentList(const char* content, const char* song, int id) {
  std::string path = std::string("dlc/") + content + "/content/songs/" + song + "/" + song;
  return std::string("(") + song + " (song_id " + std::to_string(id) + ") (downloaded 1) (song (name \"" + path +
         "\")) (rank (band 5) (guitar 5)))";
}

class SongContentTest : public ContentTest {
 protected:
  SongContentTest() : ContentTest(kSongContentConfig.c_str()) {}
  void SetUp() override {
    ContentTest::SetUp();
    mDisc.Pack({{"songs/songs.dta", kDiscList}, {"songs/gen/songs.dtb", CompiledScript(kDiscList, "songs/songs.dta")}});
    Lib().Init();
  }
  void TearDown() override {
    Lib().ContentStarted();
    Lib().ContentDone();
    Lib().Terminate();
    ContentTest::TearDown();
  }
  static WiiSongMgr& Lib() { return *static_cast<WiiSongMgr*>(TheSongMgr); }
  std::vector<std::string> Songs() {
    std::vector<std::string> names;
    for (int i = 0; i < Lib().NumSongs(); i++) {
      Symbol s = Lib().Song(i);
      const DataArray* loc = Lib().Data(s)->FindArray("song_location");
      names.push_back(std::string(s.Str()) + " " + std::to_string(loc->Int(1)));
    }
    return names;
  }

  ArkDisc mDisc;
};
}  // namespace

TEST_F(SongContentTest, ARefreshBringsTheGamesOwnSongsAndEachContentsAndEndsWithTheTiers) {
  Pair(1, ContentList("HOST/001", "dl_one", 1001));
  Pair(3, ContentList("HOST/003", "dl_two", 1003));
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(Songs(), (std::vector<std::string>{"disc_a 2", "disc_b 2", "dl_one 1", "dl_two 1"}));
  EXPECT_STREQ(Lib().SongPath("dl_two"), "dlc/content/songs/dl_two/dl_two");
  EXPECT_STREQ(Lib().ContentName("dl_two"), "HOST/003");
  // The tiers are the game's own songs'; the downloads are placed in them.
  EXPECT_EQ(Lib().NumRankTiers("guitar"), 2);
  EXPECT_EQ(Lib().RankTier("dl_one", "guitar"), 1);
  EXPECT_EQ(SongNames(Lib().SharedSongs()), (std::vector<std::string>{"disc_a", "disc_b", "dl_one", "dl_two"}));
  EXPECT_EQ(Lib().Cache()->Size(), 2);
  // A song's content is mounted on demand; the library says when its files are there.
  EXPECT_TRUE(Frames([] { return TheContentMgr->RefreshDone(); }));
  TheContentMgr->MountContent("HOST/003");
  ASSERT_TRUE(Frames([] { return TheContentMgr->IsMounted("HOST/003"); }));
  EXPECT_TRUE(Lib().IsSongMounted("dl_two"));
  EXPECT_FALSE(Lib().IsSongMounted("dl_one"));
  EXPECT_TRUE(Lib().IsSongMounted("disc_a"));
  TheContentMgr->MountContent(Symbol());
  Frames([] { return TheContentMgr->RefreshDone(); });

  // The next refresh finds both contents in the cache: neither is mounted or read again.
  mRecorder.mEvents.clear();
  ASSERT_TRUE(Refresh());
  EXPECT_TRUE(mRecorder.Only("mounted").empty());
  EXPECT_TRUE(mRecorder.Only("loaded HOST").empty());
  EXPECT_EQ(Songs(), (std::vector<std::string>{"dl_one 1", "dl_two 1", "disc_a 2", "disc_b 2"}));
}

TEST_F(SongContentTest, InSDModeTheCardsContentsJoinTheLibrary) {
  TempDir card;
  card.Write("backup/HOST/005/content/songs/songs.dta", ContentList("HOST/005", "card_song", 1005));
  card.Write("backup/HOST/006/content/songs/card_song/card_song.mid", "chart");
  CNTSDHostSetCard(card.Path().c_str());
  Pair(1, ContentList("HOST/001", "dl_one", 1001));
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(Songs(), (std::vector<std::string>{"disc_a 2", "disc_b 2", "dl_one 1"}));
  TheWiiContentMgr.SetMode(WiiContentMgr::kSDMode);
  ASSERT_TRUE(FramesWhileCopying([] { return TheContentMgr->RefreshDone(); }));
  // The flash's content joins from the cache as the refresh finds it; the card's is restored,
  // read and joins as a card song.
  EXPECT_EQ(Songs(), (std::vector<std::string>{"dl_one 1", "disc_a 2", "disc_b 2", "card_song 0"}));
  EXPECT_STREQ(Lib().ContentName("card_song"), "HOST/005");
  EXPECT_FALSE(Lib().IsOnDisc("card_song"));
  EXPECT_TRUE(Lib().IsSongShared("card_song"));
  // Back in flash mode the card's song leaves with its content.
  TheWiiContentMgr.SetMode(WiiContentMgr::kFlashMode);
  ASSERT_TRUE(FramesWhileCopying([] { return TheContentMgr->RefreshDone(); }));
  EXPECT_EQ(Songs(), (std::vector<std::string>{"dl_one 1", "disc_a 2", "disc_b 2"}));
  Send(&TheWiiContentMgr, {S("clear_transfer_callback")});
  CNTSDHostSetCard(nullptr);
}

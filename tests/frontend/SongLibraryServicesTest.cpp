// What the front end gives the song library: the jukebox that picks among the songs played
// longest ago, the set list's questions, the profiles' unlocks and the save file's last record.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/shell/Jukebox.h"
#include "frontend/MemcardMgr.h"
#include "frontend/MetaPanel.h"
#include "frontend/MetaPerformer.h"
#include "frontend/ProfileMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgrServices.h"
#include "gameplay/WiiSongMgr.h"
#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "util/MemStream.h"

namespace {
class SongLibraryServicesTest : public testing::Test {
 protected:
  SongLibraryServicesTest()
      : mConfig(("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (t (band t))))" + ShippedModesConfig()).c_str()) {}
  void SetUp() override {
    SeedRand(1234);
    TheSongMgr->Init();
    DataArray* songs = DataReadString(
        "(guitar_only (song_id 1) (song (name \"s/g\")) (rank (band 1) (guitar 1) (bass 0) (drum 0) (vocals 0)))"
        "(bonus_song (song_id 2) (song (name \"s/b\")) (rank (band 1) (guitar 1)) (bonus 1))");
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
  }
  void TearDown() override {
    TheSongMgr->Terminate();
    TheSongMgrServices = SongMgrServices();
    TheProfileMgr = nullptr;
  }
  ScopedConfig mConfig;
};
}  // namespace

TEST_F(SongLibraryServicesTest, APickFallsAmongTheLeastRecentlyPlayedHalfPlusOne) {
  Jukebox box(2000);
  EXPECT_EQ(box.Pick({}), Symbol());
  box.Play("a");
  box.Play("b");
  std::set<std::string> picked;
  for (int i = 0; i < 200; i++) picked.insert(box.Pick({"a", "b", "c", "d", "e"}).Str());
  // Five candidates: the first three after sorting, the never-played ones.
  EXPECT_EQ(picked, (std::set<std::string>{"c", "d", "e"}));
  ASSERT_EQ(box.Items().size(), 5u);
  EXPECT_EQ(box.Items()[2].mStamp, -1);
  // A song just played ranks after every song never played.
  EXPECT_EQ(box.Play("c"), 2);
  picked.clear();
  for (int i = 0; i < 100; i++) picked.insert(box.Pick({"c", "d", "e"}).Str());
  EXPECT_EQ(picked, (std::set<std::string>{"d", "e"}));
}

TEST_F(SongLibraryServicesTest, TheSetListSaysWhetherItsSongsCanBePlayedWithTheParts) {
  QuickplayPerformer set;
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, false, true));
  set.SelectSong(1, "guitar_only");
  EXPECT_TRUE(set.SongInSet("guitar_only"));
  EXPECT_FALSE(set.SongInSet("bonus_song"));
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, true, false));
  EXPECT_FALSE(set.IsSetPlayableWithParts(true, true, false, true));
  set.SelectSong(0, "bonus_song");
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, true, false));
  set.ResetSongs();
  EXPECT_FALSE(set.SongInSet("guitar_only"));
}

TEST_F(SongLibraryServicesTest, TheFrontEndsStartUpHandsTheLibraryItsServices) {
  MetaPanel::Init();
  MetaPerformerInit();
  // The start-up made the game mode.
  ASSERT_NE(TheGameMode, nullptr);
  EXPECT_FALSE(TheSongMgr->IsUnlocked("bonus_song"));
  TheFrontEndProfileMgr.UnlockAllSongs();
  EXPECT_TRUE(TheSongMgr->IsUnlocked("bonus_song"));
  TheFrontEndProfileMgr.RelockSongs();
  EXPECT_FALSE(TheSongMgr->IsUnlocked("bonus_song"));
  GameModeTerminate();
  static_cast<QuickplayPerformer*>(MetaPerformer::Current())->SelectSong(0, "guitar_only");
  EXPECT_TRUE(MetaPerformer::Current()->SongInSet("guitar_only"));
  static_cast<QuickplayPerformer*>(MetaPerformer::Current())->ResetSongs();
  // The script's "add_recent_song" stamps the library's jukebox.
  DataArray* cmd = DataReadString("{song_mgr add_recent_song guitar_only}");
  cmd->Command(0)->Execute();
  cmd->Release();
  bool stamped = false;
  for (const Jukebox::Item& item : LibraryJukebox().Items()) stamped = stamped || (item.mSong == "guitar_only" && item.mStamp >= 0);
  EXPECT_TRUE(stamped);
}

TEST_F(SongLibraryServicesTest, TheSaveFilesLastRecordIsTheSongCacheForTheVersionsTheLoaderTakes) {
  WiiSongMgr& lib = *static_cast<WiiSongMgr*>(TheSongMgr);
  DataArray* songs = DataReadString("(dl (song_id 9) (song (name \"dlc/HOST/001/content/dl\")))", kDataReadDataOnly);
  lib.CacheSongData(songs, kContentLocFlash, "HOST/001");
  songs->Release();
  MemStream save(true);
  TheMemcardMgr.SaveLastRecord(save);
  for (int version : {MemcardMgr::kOldestVersion, MemcardMgr::kSaveVersion}) {
    save.Seek(0, BinStream::kSeekBegin);
    ASSERT_TRUE(TheMemcardMgr.LoadLastRecord(save, version));
    ASSERT_NE(lib.Cache(), nullptr);
    EXPECT_EQ(lib.Cache()->Size(), 1);
  }
  for (int version : {MemcardMgr::kOldestVersion - 1, MemcardMgr::kSaveVersion + 1}) {
    NoticeCatcher notices;
    save.Seek(0, BinStream::kSeekBegin);
    EXPECT_FALSE(TheMemcardMgr.LoadLastRecord(save, version));
    EXPECT_TRUE(notices.Saw("cannot be read"));
  }
}

// The preload panel: a song on the disc caches its scene and chart at once, a downloaded one once
// its content mounts; preload_ok says whether both were cached (a content that fails, a missing
// file or a path that may not be read make it false). The content-loading panel: shown for a
// batch of two mounts or more once allowed, its progress gliding to 110 % of the share done.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/shell/ContentLoadingPanel.h"
#include "frontend/shell/PreloadPanel.h"
#include "gameplay/ContentSongs.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/SongMgr.h"
#include "platform/FileCache.h"
#include "render/Group.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "util/LoadMgr.h"

namespace {

class PreloadContentMgr : public ContentMgr {
 public:
  bool MountContent(Symbol name) override {
    mAsked.push_back(name.Str());
    return mMounted.count(name.Str()) != 0;
  }
  DataNode Handle(DataArray* msg, bool warn) override {
    if (msg->Size() > 2 && msg->Sym(1) == Symbol("set_dlc_failed")) {
      mFailedFlag = msg->Int(2) != 0;
      return DataNode(0);
    }
    return ContentMgr::Handle(msg, warn);
  }
  bool Listens(Callback* c) const { return Registered(c); }
  std::vector<std::string> mAsked;
  std::set<std::string> mMounted;
  bool mFailedFlag = false;
};

class PreloadTest : public testing::Test {
 protected:
  PreloadTest()
      : mConfig(("(objects (PreloadPanel (types (plain))) (ContentLoadingPanel (types (plain))))" + ShippedModesConfig()).c_str()),
        mOldContent(TheContentMgr),
        mOldSongs(TheSongMgr),
        mOldMode(TheGameMode) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    TheContentMgr = &mContent;
    TheSongMgr = &mSongs;
    TheGameMode = &mMode;
    mMode.SetMode(Symbol("quickplay"));
    MetaPerformer::SetCurrent(&mSet);
    DataArray* songs = DataReadString(
        "(disc0 (song_id 1) (song (name \"songs/disc0/disc0\")))"
        "(disc1 (song_id 2) (song (name \"songs/disc1/disc1\")))"
        "(disc2 (song_id 3) (song (name \"songs/disc2/disc2\")))"
        "(disc3 (song_id 4) (song (name \"songs/disc3/disc3\")))"
        "(neon (song_id 5) (song (name \"extra/neon/neon\")))"
        "(gone (song_id 6) (song (name \"extra/gone/gone\")))"
        "(stray (song_id 7) (song (name \"../../stray/stray\")))");
    mSongs.AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mSongs.mContents = {{"neon", "HOST/003"}, {"gone", "HOST/004"}};
  }
  ~PreloadTest() override {
    mPanels.clear();
    MetaPerformer::SetCurrent(nullptr);
    TheGameMode = mOldMode;
    TheSongMgr = mOldSongs;
    TheContentMgr = mOldContent;
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
  // The song's scene and chart on the disc, in the forms the cache reads.
  void WriteSong(const std::string& base, bool scene, bool chart) {
    if (scene) mDisc.Write(DirLoader::CachedPath((base + ".vesk").c_str(), false), "scene");
    if (chart) mDisc.Write(DirLoader::CachedPath((base + ".mid").c_str(), false), "chart");
  }
  PreloadPanel* Panel() {
    auto* p = new PreloadPanel;
    p->SetType(Symbol("plain"));
    mPanels.emplace_back(p);
    return p;
  }
  // Polls the cache until the panel counts as loaded (or the bound).
  static bool LoadUntilDone(PreloadPanel* p, int n = 50) {
    for (int i = 0; i < n; i++) {
      if (p->IsLoaded()) return true;
      TheLoadMgr.Poll();
      PreloadPanel::Cache()->Poll();
    }
    return false;
  }
  static int PreloadOk(PreloadPanel* p) { return p->Property(Symbol("preload_ok"), true)->Int(); }

  ScopedConfig mConfig;
  TempDisc mDisc;
  PreloadContentMgr mContent;
  ContentSongs mSongs;
  GameMode mMode;
  PerformerDouble mSet;
  ContentMgr* mOldContent;
  SongMgr* mOldSongs;
  GameMode* mOldMode;
  std::vector<std::unique_ptr<Cvn::Object>> mPanels;
};

}  // namespace

TEST_F(PreloadTest, ASongOnTheDiscCachesItsSceneAndChartAtOnce) {
  const struct {
    const char* mode;
    bool scene, chart;
    int ok;
  } cases[] = {
      {"quickplay", true, true, 1},
      {"quickplay", false, true, 0},  // the characters' scene is wanted and missing
      {"quickplay", true, false, 0},
      {"init", false, true, 1},  // a mode without characters wants no scene
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.scene << c.chart);
    const std::string song = "disc" + std::to_string(i++);
    WriteSong("songs/" + song + "/" + song, c.scene, c.chart);
    mMode.SetMode(Symbol(c.mode));
    mSet.mSong = Symbol(song.c_str());
    PreloadPanel* p = Panel();
    p->Load();
    EXPECT_TRUE(p->CacheStarted());
    EXPECT_TRUE(mContent.mAsked.empty());
    ASSERT_TRUE(LoadUntilDone(p));
    EXPECT_EQ(PreloadOk(p), c.ok);
    EXPECT_EQ(std::string(p->MidiPath().c_str()), "./songs/" + song + "/" + song + ".mid");
  }
  EXPECT_EQ(PreloadPanel::kCacheBytes, 5 << 20);
}

TEST_F(PreloadTest, ADownloadedSongWaitsForItsContentAndAFailedContentLoadsWithoutIt) {
  WriteSong("extra/neon/neon", true, true);
  mSet.mSong = Symbol("neon");
  PreloadPanel* p = Panel();
  p->Load();
  EXPECT_EQ(mContent.mAsked, (std::vector<std::string>{"HOST/003_song"}));
  EXPECT_EQ(p->AwaitedContent(), Symbol("HOST/003_song"));
  EXPECT_FALSE(p->IsLoaded());
  // Another content mounting changes nothing.
  p->ContentMounted("HOST/005_song", "dlc");
  EXPECT_FALSE(p->IsLoaded());
  EXPECT_FALSE(p->CacheStarted());
  p->ContentMounted("HOST/003_song", "dlc");
  ASSERT_TRUE(LoadUntilDone(p));
  EXPECT_EQ(PreloadOk(p), 1);
  EXPECT_FALSE(mContent.mFailedFlag);

  // A content failing: the failure flag is set, the panel still loads, with nothing cached.
  mSet.mSong = Symbol("gone");
  PreloadPanel* failing = Panel();
  failing->Load();
  failing->ContentFailed("HOST/004_song");
  EXPECT_TRUE(mContent.mFailedFlag);
  ASSERT_TRUE(LoadUntilDone(failing));
  EXPECT_EQ(PreloadOk(failing), 0);
  // Already mounted: the cache starts at once.
  mSet.mSong = Symbol("neon");
  mContent.mMounted = {"HOST/003_song"};
  PreloadPanel* mounted = Panel();
  mounted->Load();
  EXPECT_TRUE(mounted->CacheStarted());
  ASSERT_TRUE(LoadUntilDone(mounted));
  EXPECT_EQ(PreloadOk(mounted), 1);
}

TEST_F(PreloadTest, APathThatLeavesTheDataRootIsNotCached) {
  mSet.mSong = Symbol("stray");
  NoticeCatcher notices;
  PreloadPanel* p = Panel();
  p->Load();
  ASSERT_TRUE(LoadUntilDone(p));
  EXPECT_EQ(PreloadOk(p), 0);
  EXPECT_TRUE(notices.Saw("outside the data root")) << notices.Last();
  EXPECT_TRUE(p->MidiPath().empty());
  for (const auto& [name, index] : std::vector<std::pair<const char*, int>>{
           {"HOST/007", 7}, {"HOST/120", 120}, {"HOST/", -1}, {"HOST/x1", -1}, {"ab", -1}, {"HOST/1234567", -1}}) {
    EXPECT_EQ(PreloadPanel::ContentIndex(name), index) << name;
  }
}

namespace {

class ContentLoadingTest : public PreloadTest {
 protected:
  ContentLoadingPanel* Progress(RndGroup*& group) {
    auto* p = new ContentLoadingPanel;
    mPanels.emplace_back(p);
    auto* dir = new PanelDir;
    dir->SetName("loading", dir);
    group = new RndGroup;
    group->SetName("progress.grp", dir);
    p->SetLoadedDir(dir, false);
    return p;
  }
  // A frame of dt seconds on the song clock, then the panel's poll.
  static void Step(ContentLoadingPanel* p, float dt) {
    TheTaskMgr.SetSeconds(TheTaskMgr.Time(kTaskSeconds) + dt, false);
    p->Poll();
  }
};

}  // namespace

TEST_F(ContentLoadingTest, OnlyABatchOfTwoOrMoreShowsOnceAllowedAndTheDoneEndsIt) {
  RndGroup* group;
  ContentLoadingPanel* p = Progress(group);
  EXPECT_FALSE(p->Showing());
  EXPECT_TRUE(mContent.Listens(p));
  // One mount, allowed: never shown.
  p->AllowedToShow(true);
  p->ContentMountBegun(1);
  p->ContentMounted("HOST/003", "x");
  EXPECT_FALSE(p->Showing());
  // The done withdraws the permission though nothing showed.
  p->ContentDone();
  EXPECT_FALSE(p->Allowed());
  // Two mounts before the permission: shown when it comes.
  p->ContentMountBegun(2);
  EXPECT_FALSE(p->Showing());
  p->Handle(Message(Symbol("allowed_to_show"), 1), true);
  EXPECT_TRUE(p->Showing());
  EXPECT_EQ(p->GetState(), UIPanel::kUp);
  p->ContentDone();
  EXPECT_FALSE(p->Showing());
  EXPECT_NE(p->GetState(), UIPanel::kUp);
  EXPECT_FALSE(p->Allowed());
  EXPECT_EQ(p->Total(), 0);
}

TEST_F(ContentLoadingTest, TheProgressGlidesToATenthMoreThanTheShareDoneAndSnapsFullAtTheEnd) {
  RndGroup* group;
  ContentLoadingPanel* p = Progress(group);
  p->ContentMountBegun(10);
  EXPECT_FLOAT_EQ(group->GetFrame(), 0.0f);
  for (int i = 0; i < 5; i++) p->ContentMounted("c", "x");
  // Half done: the target is 55; half a second goes half the way.
  Step(p, 0.5f);
  EXPECT_FLOAT_EQ(group->GetFrame(), 27.5f);
  // A long frame counts as one second: straight to the target.
  Step(p, 4.0f);
  EXPECT_FLOAT_EQ(group->GetFrame(), 55.0f);
  // Nine tenths done: 99 is as near full as the share gets; then all done is exactly full.
  for (int i = 0; i < 4; i++) p->ContentFailed("c");
  Step(p, 1.0f);
  EXPECT_FLOAT_EQ(group->GetFrame(), 99.0f);
  p->ContentMounted("c", "x");
  Step(p, 0.0f);
  EXPECT_FLOAT_EQ(group->GetFrame(), 100.0f);
}

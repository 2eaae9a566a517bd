// The content manager's loading of the files callbacks ask for: roots of the game's own data
// enumerated through the archive, and the song list of each downloaded content.
#include "platform/ContentMgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/ContentTestUtil.h"
#include "support/ArkDisc.h"

namespace {
// Only roots/r1 is configured as a root, so files under roots/r2 are outside what the manager
// looks after.
constexpr const char* kRootsConfig =
    "(store (titles \"HOST\"))(net (game (code \"HOST\")))(content_mgr (roots \"roots/r1\"))";

// Asks for the files of one folder that match one pattern, and keeps what it is given.
class FolderCallback : public ContentMgr::Callback {
 public:
  FolderCallback(const char* dir, const char* pattern, const char* alt = nullptr)
      : mDir(dir), mPattern(pattern), mAlt(alt) {}
  bool ContentDiscovered(Symbol) override { return false; }
  // Each load is kept as name, location and file. In the checks below the location is 2 for a file
  // under a root and 1 for a downloaded content.
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol name) override {
    mLoaded.push_back(std::string(name.Str()) + " " + std::to_string(int(location)) + " " + loader->LoaderFile().c_str());
  }
  const char* ContentPattern() override { return mPattern; }
  const char* ContentDir() override { return mDir; }
  const char* ContentDirAlt() override { return mAlt; }
  // The strings are held by pointer only and must outlive the callback, so the tests pass
  // literals.
  const char* mDir;
  const char* mPattern;
  const char* mAlt;
  std::vector<std::string> mLoaded;
};

class ContentMgrTest : public ContentTest {
 protected:
  ContentMgrTest() : ContentTest(kRootsConfig) {}
};
}  // namespace

TEST_F(ContentMgrTest, EveryMatchingFileLoadsForTheCallbackThatAskedWithItsContentsName) {
  ArkDisc disc;
  disc.Pack({{"roots/r1/a/one.txt", "1"},
             {"roots/r1/a/two.txt", "2"},
             {"roots/r1/a/three.bin", "3"},
             {"roots/r1/b/four.bin", "4"},
             {"roots/r2/a/five.txt", "5"}});
  FolderCallback texts("a", "*.txt"), bins("b", "*.bin");
  // The fixture's own recorder is taken out so that only the two folder callbacks ask for files.
  TheContentMgr->UnregisterCallback(&mRecorder);
  TheContentMgr->RegisterCallback(&texts);
  TheContentMgr->RegisterCallback(&bins);
  ASSERT_TRUE(Refresh());
  // In the archive's order.
  std::sort(texts.mLoaded.begin(), texts.mLoaded.end());
  EXPECT_EQ(texts.mLoaded, (std::vector<std::string>{"roots/r1 2 roots/r1/a/one.txt", "roots/r1 2 roots/r1/a/two.txt"}));
  EXPECT_EQ(bins.mLoaded, std::vector<std::string>{"roots/r1 2 roots/r1/b/four.bin"});
  String display;
  EXPECT_TRUE(TheContentMgr->Contains("roots/r1/a/one.txt", display));
  EXPECT_STREQ(display.c_str(), "roots/r1");
  // Contains covers only what the refresh found. For a file under the root it also hands back the
  // name of the content, here the root's path.
  EXPECT_FALSE(TheContentMgr->Contains("roots/r2/a/five.txt", display));
  // The callbacks are locals, so they must be unregistered before the test returns, or the manager
  // would be left with dangling pointers.
  TheContentMgr->UnregisterCallback(&texts);
  TheContentMgr->UnregisterCallback(&bins);
}

TEST_F(ContentMgrTest, AContentUnderTheGamesCodeLoadsItsSongListForTheAlternativeFolder) {
  Pair(1, "(song_a)");
  // The two callbacks differ only in the alternative folder. The one that names it gets the song
  // list of the content, the other gets nothing.
  FolderCallback lists("songs", "songs.dta", "songs");
  FolderCallback plain("songs", "songs.dta");
  TheContentMgr->RegisterCallback(&lists);
  TheContentMgr->RegisterCallback(&plain);
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(lists.mLoaded, std::vector<std::string>{"HOST/001 1 dlc/content/songs/songs.dta"});
  EXPECT_TRUE(plain.mLoaded.empty());  // contents are not enumerated
  TheContentMgr->UnregisterCallback(&lists);
  TheContentMgr->UnregisterCallback(&plain);
}

TEST_F(ContentMgrTest, ACallbackThatLeavesMidRefreshIsToldNothingMore) {
  Pair(1, "(song_a)");
  Pair(3, "(song_b)");
  mRecorder.mKnown = false;
  // The refresh is started by hand so that the test can step in partway through.
  TheContentMgr->SetRefreshRequested(true);
  TheContentMgr->StartRefresh();
  // Frames run until the first "mounted" event, which leaves the recorder registered in the middle
  // of the refresh. Two contents give the refresh more to work through.
  ASSERT_TRUE(Frames([this] { return !mRecorder.Only("mounted").empty(); }));
  TheContentMgr->UnregisterCallback(&mRecorder);
  size_t seen = mRecorder.mEvents.size();
  ASSERT_TRUE(Frames([] { return TheContentMgr->RefreshDone(); }));
  // The refresh still runs to its end without the callback, and an unchanged count shows that no
  // event reached the recorder after it left.
  EXPECT_EQ(mRecorder.mEvents.size(), seen);
}

// The content stand-in: titles' contents as flash folders, and every name kept inside its content.
#include "sdk/cnt/CNT.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sdk/cnt/CNTTitle.h"
#include "sdk/nand/NAND.h"
#include "support/TempDir.h"

namespace {
// Paired with Free on the global operator new and delete, so memory obtained through one callback
// has to go back through the other.
void* Alloc(CNTAllocator*, uint32_t size) { return ::operator new(size); }
void Free(CNTAllocator*, void* p) { ::operator delete(p); }
CNTAllocator gAlloc = {Alloc, Free};

class CNTTest : public testing::Test {
 protected:
  // The root is set before CNTInit, and each test has its own fixture object, so flash written by
  // one test is not there for the next.
  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    CNTInit();
  }
  // Runs after a failed ASSERT too, so a mount fault set in one test is cleared before the next
  // begins.
  void TearDown() override {
    CNTClearFaults();
    CNTShutdown();
  }
  std::string Read(CNTHandle* h, const char* name) {
    CNTFileInfo f;
    if (CNTOpen(h, name, &f) != CNT_RESULT_OK) return "<none>";
    std::string s(CNTGetLength(&f), 0);
    CNTRead(&f, s.data(), uint32_t(s.size()));
    CNTClose(&f);
    return s;
  }
  TempDir mFlash;
  TempDir mOutside;
  const uint64_t kHost = CNTDataTitleId("HOST");
};
}  // namespace

TEST(CNTTitle, TitleIdsAndTheCodesThatMayNameFolders) {
  // The high word is 0x00010005 and the low word holds the four letters in order: H is 48, O is
  // 4F, S is 53 and T is 54. A name of three letters gives 0 instead of a padded id.
  EXPECT_EQ(CNTDataTitleId("HOST"), 0x00010005484F5354ull);
  EXPECT_EQ(CNTDataTitleId("HOS"), 0u);
  char code[5];
  EXPECT_TRUE(CNTTitleCode(0x00010005484F5354ull, code));
  EXPECT_STREQ(code, "HOST");
  // The code becomes a folder name under title/, so "../." could climb out and "A/BC" would add a
  // level. The fourth id has letters in its low word and is refused for its high word alone.
  struct {
    uint64_t title;
    bool ok;
  } cases[] = {
      {CNTDataTitleId("k4QE"), true},
      {CNTDataTitleId("../."), false},
      {CNTDataTitleId("A/BC"), false},
      {0x0001000148415345ull, false},  // not a data title
      {0x0001000500000000ull, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CNTTitleCode(c.title, code), c.ok) << std::hex << c.title;
}

TEST_F(CNTTest, AContentMountsFromItsFlashFolder) {
  mFlash.Write("title/HOST/003/content/songs/songs.dta", "(a)");
  CNTHandle h;
  // Content number 3 is looked up in the folder 003, padded to three digits.
  ASSERT_EQ(contentInitHandleTitleNAND(kHost, 3, &h, &gAlloc), CNT_RESULT_OK);
  EXPECT_EQ(Read(&h, "content/songs/songs.dta"), "(a)");
  EXPECT_EQ(CNTReleaseHandle(&h), CNT_RESULT_OK);
  EXPECT_EQ(Read(&h, "content/songs/songs.dta"), "<none>");
  EXPECT_EQ(contentInitHandleTitleNAND(kHost, 4, &h, &gAlloc), CNT_RESULT_NOT_FOUND);
  EXPECT_EQ(contentInitHandleTitleNAND(kHost, 512, &h, &gAlloc), CNT_RESULT_NOT_FOUND);
  // The folder is still there and mounted a moment ago, so the changed result can only come from
  // the injected fault.
  CNTInjectMountFault(kHost, 3, CNT_RESULT_CORRUPTED);
  EXPECT_EQ(contentInitHandleTitleNAND(kHost, 3, &h, &gAlloc), CNT_RESULT_CORRUPTED);
}

TEST_F(CNTTest, NamesNeverLeaveTheContent) {
  mFlash.Write("title/HOST/001/content/a.txt", "inside");
  mFlash.Write("title/HOST/secret.txt", "beside");
  mOutside.Write("secret.txt", "outside");
  // The two links have plain names with no dots to climb by, so checking the name's text would not
  // catch them; the place they resolve to has to be checked as well.
  std::filesystem::create_symlink(mOutside.File("secret.txt"), mFlash.File("title/HOST/001/content/link.txt"));
  std::filesystem::create_directory_symlink(mOutside.Path(), mFlash.File("title/HOST/001/out"));
  CNTHandle h;
  ASSERT_EQ(contentInitHandleTitleNAND(kHost, 1, &h, &gAlloc), CNT_RESULT_OK);
  EXPECT_EQ(Read(&h, "content/a.txt"), "inside");
  // Dots are allowed as long as the path stays inside: this one goes up from content to 001 and
  // back down.
  EXPECT_EQ(Read(&h, "content/../content/a.txt"), "inside");
  // The first three names would land on or above title/HOST/secret.txt if followed, and the fourth
  // tries the same with a backslash. The last two name a folder or nothing at all, which do not
  // open as files.
  for (const char* name : {"../secret.txt", "content/../../secret.txt", "/../secret.txt", "..\\secret.txt",
                           "content/link.txt", "out/secret.txt", "content", ""}) {
    EXPECT_EQ(Read(&h, name), "<none>") << name;
  }
}

TEST_F(CNTTest, AFolderThatIsALinkIsNoContent) {
  mOutside.Write("content/a.txt", "elsewhere");
  std::filesystem::create_directories(mFlash.File("title/HOST"));
  // The link's target holds a readable content/a.txt, so following it would look like an ordinary
  // mount.
  std::filesystem::create_directory_symlink(mOutside.Path(), mFlash.File("title/HOST/001"));
  CNTHandle h;
  EXPECT_EQ(contentInitHandleTitleNAND(kHost, 1, &h, &gAlloc), CNT_RESULT_NOT_FOUND);
}

TEST_F(CNTTest, FlashUsageCountsClustersAndInodes) {
  CNTSetFlashCapacity(100, 50);
  // One byte more than 16384, so the file spills into a second cluster. Folders add to the inodes
  // but not to the clusters.
  mFlash.Write("title/HOST/001/a", std::string(16385, 'a'));  // two clusters
  mFlash.Write("title/HOST/001/b", "b");                        // one
  uint32_t clusters, inodes;
  CNTFlashUsage(clusters, inodes);
  EXPECT_EQ(clusters, 3u);
  EXPECT_EQ(inodes, 5u);  // title, HOST, 001, a, b
  CNTFlashFree(clusters, inodes);
  EXPECT_EQ(clusters, 97u);
  EXPECT_EQ(inodes, 45u);
  // Usage is now above capacity: 2 - 3 clusters in unsigned arithmetic would wrap to 4294967295,
  // so the free counts must stop at 0.
  CNTSetFlashCapacity(2, 2);
  CNTFlashFree(clusters, inodes);
  EXPECT_EQ(clusters, 0u);
  EXPECT_EQ(inodes, 0u);
  // TearDown makes no capacity call, so the small limits are replaced here. The checks above are
  // EXPECTs, which let the test run on to this line.
  CNTSetFlashCapacity(32768, 6000);
}

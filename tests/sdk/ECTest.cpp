// The shop stand-in over its local catalogue: operations over several progress queries, listings
// into the caller's memory, purchases against the balance, downloads that land whole (each content
// whole or absent however the process ends), and the results tests inject.
#include "sdk/ec/EC.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/HostStore.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/ec/ECHost.h"
#include "sdk/nand/NAND.h"
#include "support/HostNoticeCatcher.h"
#include "support/TempDir.h"

namespace {
void* ECAlloc(uint32_t size, uint32_t) { return std::malloc(size); }
void ECFree(void* p) { std::free(p); }

const char* const kAttributes[] = {"Prices", "MaxUserFileSize", "MaxUserInodes", "storeindex"};

class ECTest : public testing::Test {
 protected:
  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    mFlash.Write("shop/catalogue.txt",
                 "balance 300\n"
                 "title HOST version 2 size 1000\n"
                 "set HOST 1 item 11 points 100 size 10 inodes 1 files one/list\n"
                 "set HOST 2 item 12 points 20 size 10 inodes 1 files one/song\n"
                 "set HOST 3 item 13 points 150 size 4096 inodes 4 files two/list\n"
                 "set HOST 4 item 14 points 50 size 90000 inodes 12 files two/song\n"
                 "set HOST 5 item 15 points 1 files ../../outside unreleased\n");
    mFlash.Write("shop/two/list/content/songs/songs.dta", "(demo_song_2)");
    mFlash.Write("shop/two/song/content/songs/demo_song_2/data.bin", std::string(70000, 'd'));
    ASSERT_EQ(EC_Init(ECAlloc, ECFree), EC_ERROR_OK);
  }
  void TearDown() override {
    EC_Shutdown();
    ECHostClearFaults();
  }

  // Queries the operation until it ends; the progress of every query on the way.
  ECResult Run(ECOpId op, std::vector<ECProgress>* seen = nullptr) {
    for (int i = 0; i < 100; i++) {
      ECProgress p = {};
      ECResult r = EC_GetProgress(op, &p);
      if (seen) seen->push_back(p);
      if (r != EC_ERROR_NOT_DONE) return r;
    }
    return EC_ERROR_NOT_DONE;
  }
  void Connect() { ASSERT_EQ(Run(EC_Connect()), EC_ERROR_OK); }

  // Lists HOST's sets that pass the filters from offset on; the store indexes listed.
  ECResult List(std::vector<ECNameValue> filters, uint32_t offset, uint32_t capacity, std::vector<std::string>& out,
                uint32_t workSize = 4096) {
    uint64_t title = CNTDataTitleId("HOST");
    mSets.assign(capacity, ECContentSet());
    mWork.assign(workSize, 0);
    uint32_t count = capacity;
    ECResult r = Run(EC_ListContentSets(kAttributes, 4, filters.data(), uint32_t(filters.size()), &title, 1, offset,
                                        mSets.data(), &count, mWork.data(), workSize));
    out.clear();
    for (uint32_t i = 0; r == EC_ERROR_OK && i < count; i++) {
      const ECContentSet& s = mSets[i];
      std::string line = std::to_string(s.mContents[0]);
      if (s.mPrice) line += " " + std::string(s.mPrice->mAmount);
      for (uint32_t k = 0; k < s.mNumAttributes; k++) {
        line += std::string(" ") + s.mAttributes[k].mName + "=" + s.mAttributes[k].mValue;
      }
      out.push_back(line);
    }
    return r;
  }

  ECResult Buy(int32_t item, int32_t points) { return Run(EC_PurchaseDataTitle(CNTDataTitleId("HOST"), item, points)); }
  ECResult Download(uint16_t a, uint16_t b, std::vector<ECProgress>* seen = nullptr) {
    uint16_t contents[2] = {a, b};
    return Run(EC_DownloadContents(CNTDataTitleId("HOST"), contents, 2), seen);
  }

  TempDir mFlash;
  std::vector<ECContentSet> mSets;
  std::vector<char> mWork;
};
}  // namespace

TEST_F(ECTest, NothingStartsBeforeTheConnectionAndTheConnectionTakesPolls) {
  std::vector<std::string> listed;
  EXPECT_LT(EC_PurchaseDataTitle(CNTDataTitleId("HOST"), 11, 100), 1);
  ECBalance balance;
  EXPECT_NE(EC_GetCachedBalance(&balance), EC_ERROR_OK);
  ECOpId op = EC_Connect();
  ASSERT_GE(op, 1);
  EXPECT_EQ(EC_GetProgress(op, nullptr), EC_ERROR_NOT_DONE);
  EXPECT_EQ(EC_GetProgress(op, nullptr), EC_ERROR_OK);
  EXPECT_EQ(EC_GetProgress(op, nullptr), EC_ERROR_OK);  // the end stays
  ASSERT_EQ(EC_GetCachedBalance(&balance), EC_ERROR_OK);
  EXPECT_EQ(balance.mPoints, 300);
}

TEST_F(ECTest, ListingsFilterAndPageTheSetsOfATitleInContentOrder) {
  Connect();
  std::vector<std::string> listed;
  ASSERT_EQ(List({{"PricingSelection", "RELEASED"}}, 0, 40, listed), EC_ERROR_OK);
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "1 100 MaxUserFileSize=10 MaxUserInodes=1 storeindex=1",
                        "2 20 MaxUserFileSize=10 MaxUserInodes=1 storeindex=1",
                        "3 150 MaxUserFileSize=4096 MaxUserInodes=4 storeindex=2",
                        "4 50 MaxUserFileSize=90000 MaxUserInodes=12 storeindex=2",
                    }));
  ASSERT_EQ(List({{"storeindex", "2"}, {"PricingSelection", "RELEASED"}}, 0, 2, listed), EC_ERROR_OK);
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].substr(0, 5), "3 150");
  ASSERT_EQ(List({{"PricingSelection", "RELEASED"}}, 3, 40, listed), EC_ERROR_OK);
  EXPECT_EQ(listed.size(), 1u);
  ASSERT_EQ(List({{"PricingSelection", "RELEASED"}}, 9, 40, listed), EC_ERROR_OK);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(List({{"PricingSelection", "RELEASED"}}, 0, 40, listed, 64), EC_ERROR_BUFFER_TOO_SMALL);
  ASSERT_EQ(Buy(11, 100), EC_ERROR_OK);
  ASSERT_EQ(List({{"PricingSelection", "PURCHASABLE"}}, 0, 40, listed), EC_ERROR_OK);
  EXPECT_EQ(listed.size(), 3u);  // the bought set is no longer for sale
}

TEST_F(ECTest, PurchasesSpendTheBalanceOnceAndTheAccountOutlivesTheConnection) {
  Connect();
  EXPECT_EQ(Buy(13, 149), EC_ERROR_INVALID);  // not the catalogue's price
  EXPECT_EQ(Buy(99, 10), EC_ERROR_NOT_FOUND);
  EXPECT_EQ(Buy(15, 1), EC_ERROR_NOT_FOUND);  // not released
  ASSERT_EQ(Buy(13, 150), EC_ERROR_OK);
  EXPECT_EQ(Buy(13, 150), EC_ERROR_NOTHING_TO_DO);
  EXPECT_EQ(Buy(11, 100), EC_ERROR_OK);
  EXPECT_EQ(Buy(14, 50), EC_ERROR_OK);                  // the last 50 points
  EXPECT_EQ(Buy(12, 20), EC_ERROR_INSUFFICIENT_FUNDS);
  ECBalance balance;
  ASSERT_EQ(EC_GetCachedBalance(&balance), EC_ERROR_OK);
  EXPECT_EQ(balance.mPoints, 0);
  // A new session of the shop knows what was bought.
  EC_Shutdown();
  ASSERT_EQ(EC_Init(ECAlloc, ECFree), EC_ERROR_OK);
  Connect();
  ASSERT_EQ(EC_GetCachedBalance(&balance), EC_ERROR_OK);
  EXPECT_EQ(balance.mPoints, 0);
  EXPECT_EQ(Buy(13, 150), EC_ERROR_NOTHING_TO_DO);
  ECTitleContent contents[8];
  uint32_t count = 8;
  ASSERT_EQ(Run(EC_ListTitleContents(CNTDataTitleId("HOST"), contents, &count)), EC_ERROR_OK);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(contents[0].mFlags, 3u);  // content 1: sold and bought
  EXPECT_EQ(contents[1].mFlags, 1u);
}

TEST_F(ECTest, ADownloadOfBoughtContentsProgressesThenLandsBoth) {
  Connect();
  EXPECT_EQ(Download(3, 4), EC_ERROR_NO_RIGHTS);
  ASSERT_EQ(Buy(13, 150), EC_ERROR_OK);
  ASSERT_EQ(Buy(14, 50), EC_ERROR_OK);
  std::filesystem::create_symlink("/etc/passwd", mFlash.File("shop/two/song/content/link"));
  std::vector<ECProgress> seen;
  ASSERT_EQ(Download(3, 4, &seen), EC_ERROR_OK);
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].mTotalSize, int64_t(70000 + 13));
    EXPECT_GT(seen[i].mDownloadedSize, seen[i - 1].mDownloadedSize);
  }
  EXPECT_EQ(mFlash.Read("title/HOST/003/content/songs/songs.dta"), "(demo_song_2)");
  EXPECT_EQ(mFlash.Read("title/HOST/004/content/songs/demo_song_2/data.bin").size(), 70000u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mFlash.File("title/HOST/004/content/link"))));
  ECContentInfo infos[8];
  uint32_t count = 0;
  ASSERT_EQ(EC_GetContentInfos(CNTDataTitleId("HOST"), nullptr, &count), EC_ERROR_OK);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(EC_GetContentInfos(CNTDataTitleId("HOST"), infos, &count), EC_ERROR_OK);
  EXPECT_EQ(infos[3].mState, EC_CONTENT_INSTALLED);
  EXPECT_EQ(infos[2].mState, 0u);
  uint16_t pair[2] = {3, 4};
  EXPECT_EQ(EC_DeleteContents(CNTDataTitleId("HOST"), pair, 2), EC_ERROR_OK);
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
}

TEST_F(ECTest, AFolderOutsideTheShopIsNeverSent) {
  mFlash.Write("outside/content/x", "not the shop's");
  mFlash.Write("shop/catalogue.txt", "balance 10\nset HOST 5 item 15 points 1 files ../outside\n"
                                     "set HOST 6 item 16 points 1 files ../outside\n");
  Connect();
  ASSERT_EQ(Buy(15, 1), EC_ERROR_OK);
  ASSERT_EQ(Buy(16, 1), EC_ERROR_OK);
  EXPECT_EQ(Download(5, 6), EC_ERROR_NOT_FOUND);
  EXPECT_FALSE(mFlash.Exists("title/HOST/005"));
}

TEST_F(ECTest, ADownloadThatDoesNotFitTheFlashFailsAndLandsNothing) {
  Connect();
  ASSERT_EQ(Buy(13, 150), EC_ERROR_OK);
  ASSERT_EQ(Buy(14, 50), EC_ERROR_OK);
  CNTSetFlashCapacity(6, 6000);
  EXPECT_EQ(Download(3, 4), EC_ERROR_NO_SPACE);
  CNTSetFlashCapacity(32768, 6000);
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
}

TEST_F(ECTest, InjectedResultsStartsAndStalls) {
  ECHostInjectStartFailure(kECHostConnect);
  EXPECT_LT(EC_Connect(), 1);
  ECHostInjectResult(kECHostConnect, EC_ERROR_NET_UNAVAILABLE);
  ECProgress p = {};
  ECOpId op = EC_Connect();
  ASSERT_EQ(Run(op), EC_ERROR_NET_UNAVAILABLE);
  EC_GetProgress(op, &p);
  EXPECT_EQ(p.mErrCode, EC_ERROR_NET_UNAVAILABLE);
  Connect();
  // An injected failure ends a purchase before it spends anything.
  ECHostInjectResult(kECHostPurchase, EC_ERROR_FAIL);
  EXPECT_EQ(Buy(13, 150), EC_ERROR_FAIL);
  ECBalance balance;
  EC_GetCachedBalance(&balance);
  EXPECT_EQ(balance.mPoints, 300);
  // A stalled listing never moves nor writes; the cancel ends it.
  ECHostInjectStall(kECHostListContentSets);
  uint64_t title = CNTDataTitleId("HOST");
  ECContentSet sets[4];
  char work[1024];
  uint32_t count = 4;
  ECNameValue f = {"PricingSelection", "RELEASED"};
  ECOpId list = EC_ListContentSets(kAttributes, 4, &f, 1, &title, 1, 0, sets, &count, work, sizeof(work));
  for (int i = 0; i < 10; i++) EXPECT_EQ(EC_GetProgress(list, nullptr), EC_ERROR_NOT_DONE);
  ECOpId cancel = EC_CancelOperation();
  EXPECT_EQ(Run(list), EC_ERROR_CANCELED);
  EXPECT_EQ(count, 4u);  // nothing written
  EXPECT_EQ(Run(cancel), EC_ERROR_OK);
  EXPECT_EQ(EC_GetCustomerSupportCode(EC_ERROR_CANCELED), 204012);
}

TEST_F(ECTest, TheParentalPinAndParametersAreNeverShown) {
  HostNoticeCatcher notices;
  EXPECT_EQ(EC_SetParameter("AppId", "app-key-1234"), EC_ERROR_OK);
  EXPECT_TRUE(ECHostParameterSet("AppId"));
  EXPECT_FALSE(ECHostParameterSet("TIN"));
  EXPECT_EQ(EC_SetParameter("PCPW", "1234"), EC_ERROR_NO_PARENTAL_PIN);
  EXPECT_EQ(notices.Count(), 0);
}

namespace {
int gFailStep = 0;
bool FailStep(int step) { return step != gFailStep; }
}  // namespace

// The account and the installed contents are stores of the host: whatever step fails, what was
// there stays whole, and the shop's view of it with it.
TEST_F(ECTest, AStoreFailingAtAnyStepLosesNothing) {
  Connect();
  for (int step : {kHostStoreWrite, kHostStoreSync, kHostStoreRename}) {
    std::string account = mFlash.Read("shop/account.txt");
    gFailStep = step;
    HostStoreSetHook(FailStep);
    EXPECT_EQ(Buy(11, 100), EC_ERROR_FAIL) << step;
    HostStoreSetHook(nullptr);
    ECBalance balance;
    ASSERT_EQ(EC_GetCachedBalance(&balance), EC_ERROR_OK);
    EXPECT_EQ(balance.mPoints, 300) << step;
    EXPECT_EQ(mFlash.Read("shop/account.txt"), account) << step;
  }
  ASSERT_EQ(Buy(13, 150), EC_ERROR_OK);
  ASSERT_EQ(Buy(14, 50), EC_ERROR_OK);
  // An older copy of both contents is installed; the new one fails on its way in.
  mFlash.Write("title/HOST/003/content/songs/songs.dta", "(old)");
  mFlash.Write("title/HOST/004/content/songs/demo_song_2/data.bin", "old");
  for (int step : {kHostStoreAside, kHostStoreRename}) {
    gFailStep = step;
    HostStoreSetHook(FailStep);
    EXPECT_EQ(Download(3, 4), EC_ERROR_DOWNLOAD) << step;
    HostStoreSetHook(nullptr);
    EXPECT_EQ(mFlash.Read("title/HOST/003/content/songs/songs.dta"), "(old)") << step;
    EXPECT_EQ(mFlash.Read("title/HOST/004/content/songs/demo_song_2/data.bin"), "old") << step;
    EXPECT_FALSE(mFlash.Exists("title/HOST/003.tmp") || mFlash.Exists("title/HOST/004.tmp")) << step;
  }
  ASSERT_EQ(Download(3, 4), EC_ERROR_OK);
  EXPECT_EQ(mFlash.Read("title/HOST/003/content/songs/songs.dta"), "(demo_song_2)");
}

namespace {
int gDownloadKillCall = 0, gDownloadHookCalls = 0;
bool KillDownloadAtCall(int) {
  if (++gDownloadHookCalls == gDownloadKillCall) raise(SIGKILL);
  return true;
}
// Killed by the hook, or through the download before it (exit code 3).
bool DownloadKilledOrDone(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 3);
}
}  // namespace

// A purchase's download killed at any step of putting its two contents into the flash folder
// leaves each content whole or absent once the folder store recovers (as the content mount
// does), and downloading it again completes it without charging the account again.
TEST_F(ECTest, ADownloadKilledAtAnyStepLeavesEachContentWholeOrAbsent) {
  Connect();
  ASSERT_EQ(Buy(13, 150), EC_ERROR_OK);
  ASSERT_EQ(Buy(14, 50), EC_ERROR_OK);
  const std::string list = "title/HOST/003", song = "title/HOST/004";
  const std::string songFile = song + "/content/songs/demo_song_2/data.bin";
  bool completed = false;
  int wholes = 0;
  for (int call = 1; call <= 60 && !completed; call++) {
    std::filesystem::remove_all(mFlash.File(list));
    std::filesystem::remove_all(mFlash.File(song));
    gDownloadKillCall = call;
    gDownloadHookCalls = 0;
    EXPECT_EXIT(
        {
          HostStoreSetHook(KillDownloadAtCall);
          Download(3, 4);
          std::_Exit(3);
        },
        DownloadKilledOrDone, "")
        << call;
    for (const std::string& c : {list, song}) HostStoreRecover(mFlash.File(c));
    bool listThere = mFlash.Exists(list), songThere = mFlash.Exists(song);
    if (listThere) { EXPECT_EQ(mFlash.Read(list + "/content/songs/songs.dta"), "(demo_song_2)") << call; }
    if (songThere) { EXPECT_EQ(mFlash.Read(songFile), std::string(70000, 'd')) << call; }
    wholes += listThere + songThere;
    completed = listThere && songThere;
    ECBalance balance;
    ASSERT_EQ(Download(3, 4), EC_ERROR_OK) << call;
    EXPECT_EQ(mFlash.Read(songFile), std::string(70000, 'd')) << call;
    ASSERT_EQ(EC_GetCachedBalance(&balance), EC_ERROR_OK);
    EXPECT_EQ(balance.mPoints, 100) << "nothing charged twice, after call " << call;
  }
  EXPECT_TRUE(completed) << "a kill late enough lets both contents in";
  EXPECT_GT(wholes, 0);
}

// The shop manager against the local catalogue: a whole purchase, the failures it must report as
// failures, price pages, stalls and the keys it must never show.
#include "platform/WiiCommerceMgr.h"

#include <gtest/gtest.h>

#include "support/ContentTestUtil.h"
#include "platform/Debug.h"
#include "sdk/os/OS.h"
#include "sdk/sc/SC.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"

namespace {
// Sets come in pairs, an odd one for the list and the next for the song. Store index n stands for
// sets 2n - 1 and 2n, so index 1 costs 100 + 20 = 120 and index 2 costs 150 + 50 = 200. SetUp
// provides files for the second pair alone, the one that is downloaded.
constexpr const char* kCatalogue =
    "balance 1000\n"
    "title HOST version 2 size 300000\n"
    "set HOST 1 item 11 points 100 size 10 inodes 1 files one/list\n"
    "set HOST 2 item 12 points 20 size 10 inodes 1 files one/song\n"
    "set HOST 3 item 13 points 150 size 4096 inodes 4 files two/list\n"
    "set HOST 4 item 14 points 50 size 90000 inodes 12 files two/song\n";

class WiiCommerceMgrTest : public ContentTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the shop's files are written to its flash.
    ContentTest::SetUp();
    mFlash.Write("shop/catalogue.txt", kCatalogue);
    mFlash.Write("shop/two/list/content/songs/songs.dta", "(demo_song_2 (name \"Second\"))");
    mFlash.Write("shop/two/song/content/songs/demo_song_2/data.bin", std::string(70000, 'd'));
    TheWiiCommerceMgr.Init();
  }
  void TearDown() override {
    TheWiiCommerceMgr.DestroyCommerce();
    // Closing may leave an operation that needs polls to end. The manager is global, so that is
    // waited out here, with a bound, before the next test opens the shop.
    for (int i = 0; i < 10 && TheWiiCommerceMgr.IsCurrentOperation(); i++) TheWiiCommerceMgr.Poll();
    TheWiiCommerceMgr.SetPushScreenFunc(nullptr);
    SCSetPCShoppingRestriction(false);
    OSSetManualClock(false);
    ContentTest::TearDown();
  }
  // Drives the shop before the content layer in each frame, so the waits built on Frames move both
  // forward.
  void Frame() override {
    TheWiiCommerceMgr.Poll();
    ContentTest::Frame();
  }
  // Polls until the followed operation tells the callback how it ended: 1, 0 or a connect code;
  // -1 when it never does.
  int Result() {
    // Earlier messages are dropped first, so this must be called after starting an operation and
    // before polling it; an end that was already reported would be lost.
    mOps.mMessages.clear();
    if (!Frames([this] { return !mOps.mMessages.empty(); }, 500)) return -1;
    EXPECT_EQ(mOps.mMessages.size(), 1u);
    const std::string& m = mOps.mMessages.back();
    EXPECT_EQ(m.rfind("platform_mgr_op_complete ", 0), 0u) << m;
    // The prefix, with its space, is 25 characters long, and the code follows it.
    return std::stoi(m.substr(25));
  }
  // A refused start also gives -1, so a test that expects 1 fails in both cases.
  int Open() {
    if (!TheWiiCommerceMgr.InitCommerce(&mOps)) return -1;
    return Result();
  }
  int Ask(std::initializer_list<DataNode> msg) { return Send(&TheWiiCommerceMgr, msg).LiteralInt(); }
  // The store names its callback before each operation it starts.
  bool RequestPurchase() {
    // Without a fresh callback the end of the operation would not be followed, and Result would
    // run out of frames and give -1.
    Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
    return TheWiiCommerceMgr.RequestPurchase("HOST", "2");
  }
  // Lists the song with store index 2 for purchase and buys both its contents.
  void Buy() {
    // A failed assertion here leaves this helper but not the test that called it.
    ASSERT_TRUE(RequestPurchase());
    ASSERT_EQ(Result(), 1);
    // Positions within the listing, not set numbers: 0 is the list and 1 the song, and each is
    // bought as an operation of its own.
    for (int n : {0, 1}) {
      Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
      ASSERT_EQ(Ask({S("purchase_content"), n}), 1);
      ASSERT_EQ(Result(), 1);
    }
  }

  MessageRecorder mOps;
};
}  // namespace

TEST_F(WiiCommerceMgrTest, APurchaseFromListingToTheNewSongsList) {
  mRecorder.mKnown = false;
  ASSERT_EQ(Open(), 1);
  EXPECT_TRUE(ECHostParameterSet("AppId"));
  EXPECT_TRUE(ECHostParameterSet("TIN"));
  // The store's prices: each song the sum of its pair, by store index.
  ASSERT_EQ(Ask({S("request_prices"), S("HOST"), DataNode(&mOps)}), 1);
  // The reply of 1 above says that the request was accepted; the prices are there to read once the
  // operation has ended.
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(TheWiiCommerceMgr.Prices(), (std::map<int, int>{{1, 120}, {2, 200}}));
  EXPECT_EQ(Ask({S("just_listed_content_sets_prices")}), 1);

  ASSERT_EQ(Ask({S("request_purchase"), S("HOST"), 2}), 1);
  // Naming the callback after the request is still in time, because the end is reported from a
  // later poll.
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(Ask({S("check_purchasable")}), 1);
  EXPECT_EQ(Ask({S("get_content_points")}), 200);
  EXPECT_EQ(Ask({S("current_points")}), 1000);
  EXPECT_EQ(Ask({S("check_points")}), 1);
  EXPECT_EQ(Ask({S("check_content_size")}), 0);
  EXPECT_EQ(Ask({S("get_content_size")}), 1);  // 94096 bytes: 6 clusters and 2 more, one block
  for (int n : {0, 1}) {
    Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
    ASSERT_EQ(Ask({S("purchase_content"), n}), 1);
    ASSERT_EQ(Result(), 1);
  }
  // Both contents were charged: 1000 - 150 - 50 = 800.
  EXPECT_EQ(Ask({S("current_points")}), 800);

  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  // The download takes the set number and not the store index: index 2 begins at set 2 * 2 - 1 =
  // 3.
  ASSERT_EQ(Ask({S("download_content"), S("HOST"), 3}), 1);
  std::vector<int> percents;
  mOps.mMessages.clear();
  ASSERT_TRUE(Frames([&] {
    // Records a value when it differs from the last one, so the strict comparison below fails just
    // when the percentage goes back.
    if (percents.empty() || percents.back() != TheWiiCommerceMgr.Percent()) percents.push_back(TheWiiCommerceMgr.Percent());
    return !mOps.mMessages.empty();
  }));
  EXPECT_EQ(mOps.mMessages, std::vector<std::string>{"platform_mgr_op_complete 1"});
  ASSERT_GE(percents.size(), 3u);
  for (size_t i = 1; i < percents.size(); i++) EXPECT_GT(percents[i], percents[i - 1]);
  // The download asked for a refresh, which finds and reads the new pair.
  ASSERT_TRUE(Frames([] { return TheContentMgr->RefreshDone(); }));
  EXPECT_EQ(ContentNames(), (std::vector<std::string>{"HOST/003", "HOST/003_song"}));
  EXPECT_EQ(mRecorder.Only("loaded"), std::vector<std::string>{"loaded HOST/003 demo_song_2"});
}

// Three known causes have codes of their own, 2 to 4, and a general failure gives 0. The success
// value 1 must not appear for any of them.
TEST_F(WiiCommerceMgrTest, AFailedConnectionTellsWhy) {
  struct {
    ECResult shop;
    int told;
  } cases[] = {
      {EC_ERROR_NET_UNAVAILABLE, 2},
      {EC_ERROR_SERVER_MAINTENANCE, 3},
      {EC_ERROR_UPDATE_REQUIRED, 4},
      {EC_ERROR_FAIL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shop);
    ECHostInjectResult(kECHostConnect, c.shop);
    EXPECT_EQ(Open(), c.told);
    EXPECT_FALSE(TheWiiCommerceMgr.IsCurrentOperation());
    // Each round starts from a closed shop, so one failure does not affect the next connection.
    TheWiiCommerceMgr.DestroyCommerce();
  }
  // Here the connection cannot even start, so the request itself answers 0, unlike the cases above
  // that start and then fail.
  ECHostInjectStartFailure(kECHostConnect);
  EXPECT_EQ(Ask({S("init_commerce")}), 0);
}

TEST_F(WiiCommerceMgrTest, ShopFailuresAreReportedAsFailuresNeverAsSuccess) {
  ASSERT_EQ(Open(), 1);
  // Too few points: the checks say so, and the shop refuses the purchase.
  mFlash.Write("shop/account.txt", "balance 100\n");
  // The account file is changed behind an open shop, so the shop is closed and opened again to
  // take up the new balance.
  TheWiiCommerceMgr.DestroyCommerce();
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(RequestPurchase());
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(Ask({S("check_points")}), 0);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  // The request is accepted and fails later: the first content costs 150 against a balance of 100.
  // The balance must still be 100 afterwards.
  ASSERT_EQ(Ask({S("purchase_content"), 0}), 1);
  EXPECT_EQ(Result(), 0);
  EXPECT_EQ(Ask({S("commerce_error_code")}), EC_GetCustomerSupportCode(EC_ERROR_INSUFFICIENT_FUNDS));
  EXPECT_EQ(Ask({S("current_points")}), 100);

  // A download that breaks off installs nothing and asks for no refresh.
  mFlash.Write("shop/account.txt", "balance 1000\nowned 13\nowned 14\n");
  // The new account already owns both items of the pair, so the download can be tested without
  // buying them first.
  TheWiiCommerceMgr.DestroyCommerce();
  ASSERT_EQ(Open(), 1);
  ECHostInjectResult(kECHostDownloadContents, EC_ERROR_DOWNLOAD);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_TRUE(TheWiiCommerceMgr.DownloadContentUnit("HOST", 3));
  EXPECT_EQ(Result(), 0);
  EXPECT_EQ(Ask({S("commerce_error_code")}), EC_GetCustomerSupportCode(EC_ERROR_DOWNLOAD));
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
  // Without a new installation there is nothing to look for, so the content manager must not have
  // been set to work.
  EXPECT_TRUE(TheContentMgr->RefreshDone());

  // A failed update of the game's title ends the update as a failure.
  ECHostInjectResult(kECHostDownloadTitle, EC_ERROR_FAIL);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_EQ(Ask({S("update_title_and_contents")}), 1);
  EXPECT_EQ(Result(), 0);
  // This answers whether the update has ended, not whether it succeeded: it is 1 here although the
  // operation reported 0.
  EXPECT_EQ(Ask({S("updated_title_and_contents")}), 1);
  ECHostInjectResult(kECHostDownloadTitle, EC_ERROR_FAIL);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_EQ(Ask({S("update_title"), S("HOST")}), 1);
  EXPECT_EQ(Result(), 0);
}

TEST_F(WiiCommerceMgrTest, TheUpdateOfTheTitleShowsItsScreenOnceAndProgresses) {
  // The screen function is passed without captures, so the counter has to be static. It is set to
  // zero again for a repeated run.
  static int sPushed = 0;
  sPushed = 0;
  TheWiiCommerceMgr.SetPushScreenFunc([](const char* screen) {
    EXPECT_STREQ(screen, "store_update_contents_screen");
    sPushed++;
  });
  ASSERT_EQ(Open(), 1);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_EQ(Ask({S("update_title_and_contents")}), 1);
  // Asked before any poll, the update is under way and the answer is 0; it turns to 1 once the
  // result has come.
  EXPECT_EQ(Ask({S("updated_title_and_contents")}), 0);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(sPushed, 1);
  EXPECT_EQ(Ask({S("updated_title_and_contents")}), 1);
  Ask({S("get_title_info")});
}

TEST_F(WiiCommerceMgrTest, APageOfFortySetsGivesTwentyPricesThenTheNextPageIsEmpty) {
  std::string catalogue = "balance 10\n";
  // Pair n has sets 2n - 1 and 2n, costing n and 1000. For n = 3 these are sets 5 and 6, and the
  // price is 1003.
  for (int n = 1; n <= 20; n++) {
    catalogue += "set HOST " + std::to_string(2 * n - 1) + " item " + std::to_string(100 + 2 * n) + " points " +
                 std::to_string(n) + " files x\n";
    catalogue += "set HOST " + std::to_string(2 * n) + " item " + std::to_string(101 + 2 * n) + " points 1000 files x\n";
  }
  mFlash.Write("shop/catalogue.txt", catalogue);
  ASSERT_EQ(Open(), 1);
  ASSERT_EQ(Ask({S("request_prices"), S("HOST"), DataNode(&mOps)}), 1);
  ASSERT_EQ(Result(), 1);
  ASSERT_EQ(TheWiiCommerceMgr.Prices().size(), 20u);
  for (int n = 1; n <= 20; n++) EXPECT_EQ(TheWiiCommerceMgr.Prices().at(n), n + 1000) << n;
  // A full page cannot tell whether more follows, so the manager says that prices remain. The next
  // request finds an empty page and settles it.
  EXPECT_EQ(Ask({S("prices_remaining")}), 1);
  ASSERT_EQ(Ask({S("request_prices"), S("HOST"), DataNode(&mOps)}), 1);
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(Ask({S("prices_remaining")}), 0);
  ASSERT_EQ(Ask({S("request_offers"), DataNode(&mOps)}), 1);
  ASSERT_EQ(Result(), 1);
  std::vector<int> all;
  for (int n = 1; n <= 20; n++) all.push_back(n);
  EXPECT_EQ(TheWiiCommerceMgr.Offers(), all);
  // The query fills this map through the pointer while it is polled, so the map must live until
  // Result returns. Forty entries at the end, one for each set, mean that the old entry 99 is
  // gone.
  WiiCommerceMgr::ContentMap owned = {{99, true}};
  ASSERT_TRUE(TheWiiCommerceMgr.QueryOffers("HOST", &owned, &mOps));
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(owned.size(), 40u);
  EXPECT_FALSE(owned.at(1));
}

TEST_F(WiiCommerceMgrTest, APendingPurchaseHoldsOffPricesAndIsAskedAgainAfterTheNextEnd) {
  // The result is not awaited here, so the connection is still being made during the checks that
  // follow.
  ASSERT_TRUE(TheWiiCommerceMgr.InitCommerce(&mOps));
  // No listing starts before the connection is made.
  EXPECT_FALSE(TheWiiCommerceMgr.RequestPurchase("HOST", "2"));
  EXPECT_TRUE(TheWiiCommerceMgr.PurchasePending());
  // The request is answered with 1 but starts nothing, as the kind of operation shows: the
  // connection goes on and the purchase keeps its place.
  EXPECT_EQ(Ask({S("request_prices"), S("HOST"), DataNode(&mOps)}), 1);
  EXPECT_EQ(TheWiiCommerceMgr.CurrentKind(), WiiCommerceMgr::kConnect);
  // The end of the connection is what starts the waiting purchase, so the listing is already the
  // current operation when this returns.
  ASSERT_EQ(Result(), 1);
  EXPECT_FALSE(TheWiiCommerceMgr.PurchasePending());
  EXPECT_EQ(TheWiiCommerceMgr.CurrentKind(), WiiCommerceMgr::kListPurchase);
  // The connection's callback does not serve for the listing, so it is named again before the
  // listing is polled.
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_EQ(Result(), 1);
  EXPECT_EQ(Ask({S("get_content_points")}), 200);
}

TEST_F(WiiCommerceMgrTest, ADownloadThatStopsMovingIsCancelledAMinuteAfterItsLastProgress) {
  // The clock is frozen before the shop opens, so the stall timer sees just the time that the test
  // adds.
  OSSetManualClock(true);
  mFlash.Write("shop/account.txt", "balance 1000\nowned 13\nowned 14\n");
  ASSERT_EQ(Open(), 1);
  ECHostInjectStall(kECHostDownloadContents);
  Send(&TheWiiCommerceMgr, {S("set_commerce_callback"), DataNode(&mOps)});
  ASSERT_TRUE(TheWiiCommerceMgr.DownloadContentUnit("HOST", 3));
  TheWiiCommerceMgr.Poll();  // the timer starts
  // After 59 seconds the download must still be running. The 2 seconds added below make 61, past
  // the minute.
  OSAdvanceClock(OSMillisecondsToTicks(59000));
  TheWiiCommerceMgr.Poll();
  EXPECT_TRUE(TheWiiCommerceMgr.IsCurrentOperation());
  OSAdvanceClock(OSMillisecondsToTicks(2000));
  mOps.mMessages.clear();
  TheWiiCommerceMgr.Poll();  // cancelled
  TheWiiCommerceMgr.Poll();  // ends as a failure
  EXPECT_EQ(mOps.mMessages, std::vector<std::string>{"platform_mgr_op_complete 0"});
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
}

// The answers are 0 for enough room, 1 for too little or nothing listed, and 2 for no card.
TEST_F(WiiCommerceMgrTest, ChecksOnTheSpaceLeft) {
  // SD mode with no card answers before looking at any listing.
  TheWiiContentMgr.SetMode(WiiContentMgr::kSDMode);
  EXPECT_EQ(Ask({S("check_content_size")}), 2);
  TheWiiContentMgr.SetMode(WiiContentMgr::kFlashMode);
  EXPECT_EQ(Ask({S("check_content_size")}), 1);  // nothing listed
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(RequestPurchase());
  ASSERT_EQ(Result(), 1);
  uint32_t used, inodes;
  CNTFlashUsage(used, inodes);
  // Three clusters are left beyond what is in use, with plenty of inodes, so the clusters alone
  // cause the refusal.
  CNTSetFlashCapacity(used + 3, 6000);
  EXPECT_EQ(Ask({S("check_content_size")}), 1);  // eight clusters wanted: one block
  // Now the clusters are plentiful and five inodes are left, which checks the other limit by
  // itself.
  CNTSetFlashCapacity(32768, inodes + 5);
  EXPECT_EQ(Ask({S("check_content_size")}), 1);  // 18 inodes wanted
  CNTSetFlashCapacity(32768, 6000);
  EXPECT_EQ(Ask({S("check_content_size")}), 0);
}

// Store index 3 stands for contents 2 * 3 - 1 = 5 and 6, and both go. Content 1 is there to show
// that other pairs are left alone.
TEST_F(WiiCommerceMgrTest, DeleteContentOfStoreIndexThreeDeletesContentFive) {
  Pair(5, "(song_e)");
  Pair(1, "(song_a)");
  // The pairs were just written to flash, so a refresh is needed before the manager can know them.
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(Ask({S("delete_content"), 1, DataNode("3")}), 1);
  EXPECT_FALSE(mFlash.Exists("title/HOST/005"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/006"));
  EXPECT_TRUE(mFlash.Exists("title/HOST/001"));
  EXPECT_EQ(Ask({S("delete_content"), 1, DataNode("-1")}), 0);  // nothing listed
  EXPECT_EQ(Ask({S("delete_content"), 1, DataNode("x")}), 0);
}

TEST_F(WiiCommerceMgrTest, TheShopsKeysAreNeverShown) {
  NoticeCatcher notices;
  StringTextStream out;
  TheDebug.SetReflect(&out);
  // One failed connection comes first, so that the messages printed on failure are searched as
  // well as those of a normal purchase.
  ECHostInjectResult(kECHostConnect, EC_ERROR_NET_UNAVAILABLE);
  EXPECT_EQ(Open(), 2);
  ASSERT_EQ(Open(), 1);
  Buy();
  SCSetPCShoppingRestriction(true);
  ECHostSetParentalPin("9876");
  EXPECT_EQ(Ask({S("set_parental_control_pin"), DataNode("9876")}), 1);
  // A wrong number is tried as well, so both answers of the check are covered by the search below.
  EXPECT_EQ(Ask({S("set_parental_control_pin"), DataNode("1111")}), 0);
  TheWiiCommerceMgr.DestroyCommerce();
  // The debug output is detached while the local stream still exists. Closing the shop comes
  // before this, so its output is searched too.
  TheDebug.SetReflect(nullptr);
  for (const char* secret : {"app-key-31337", "tin-key-4242", "9876"}) {
    EXPECT_FALSE(notices.Saw(secret)) << secret;
    EXPECT_EQ(out.mText.find(secret), std::string::npos) << secret;
  }
}

TEST_F(WiiCommerceMgrTest, ClosingTheShopDuringAListingReadsNothingOfItsTables) {
  ASSERT_EQ(Open(), 1);
  ASSERT_EQ(Ask({S("request_prices"), S("HOST"), DataNode(&mOps)}), 1);
  // The listing is closed before it has been polled once. The polls that follow must not deliver
  // prices from it.
  TheWiiCommerceMgr.DestroyCommerce();
  for (int i = 0; i < 10; i++) TheWiiCommerceMgr.Poll();
  EXPECT_FALSE(TheWiiCommerceMgr.IsCurrentOperation());
  EXPECT_TRUE(TheWiiCommerceMgr.Prices().empty());
  // With no listing left there is no content at position 0, so the purchase is refused and the
  // points are 0.
  EXPECT_EQ(Ask({S("purchase_content"), 0}), 0);
  EXPECT_EQ(Ask({S("get_content_points")}), 0);
  ASSERT_EQ(Open(), 1);
  // With nothing running a cancel starts nothing. With a listing under way, as below, cancelling
  // is an operation in its own right, which TearDown polls to its end.
  Send(&TheWiiCommerceMgr, {S("cancel_current_operation")});
  EXPECT_EQ(Ask({S("is_current_operation")}), 0);
  ASSERT_TRUE(TheWiiCommerceMgr.RequestPurchase("HOST", "2"));
  Send(&TheWiiCommerceMgr, {S("cancel_current_operation")});
  EXPECT_EQ(TheWiiCommerceMgr.CurrentKind(), WiiCommerceMgr::kCancel);
}

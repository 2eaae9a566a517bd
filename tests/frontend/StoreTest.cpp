// The store's enumeration against the shop: it asks about every title in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/WiiEnumeration.h"
#include "platform/WiiCommerceMgr.h"
#include "platform/WiiContentMgr.h"
#include "sdk/ec/ECHost.h"
#include "sdk/nand/NAND.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"

namespace {
class StoreTest : public testing::Test {
 protected:
  StoreTest() : mConfig("(store (titles \"HOST\" \"EXTR\")) (net (game (code \"HOST\")))") {}
  void SetUp() override {
    // The root moves to the temporary folder before the managers start, and TearDown puts it back
    // to "." while mFlash still exists.
    NANDSetRoot(mFlash.Path().c_str());
    // Three sets under two titles; the owned line names item 21, which is the item of EXTR's set
    // 1.
    mFlash.Write("shop/catalogue.txt",
                 "set HOST 1 item 11 points 1 files a\nset HOST 2 item 12 points 1 files a\n"
                 "set EXTR 1 item 21 points 1 files a\nowned 21\n");
    TheWiiContentMgr.PreInit();
    TheWiiContentMgr.Init();
    TheWiiCommerceMgr.Init();
  }
  void TearDown() override {
    TheWiiCommerceMgr.DestroyCommerce();
    ECHostClearFaults();
    TheWiiContentMgr.Terminate();
    NANDSetRoot(".");
  }
  // Checks before each poll and once more after the hundredth, so done runs up to 101 times and a
  // stuck operation gives false instead of hanging.
  template <class F>
  bool Polls(F done) {
    for (int i = 0; i < 100; i++) {
      if (done()) return true;
      TheWiiCommerceMgr.Poll();
    }
    return done();
  }
  TempDir mFlash;
  ScopedConfig mConfig;
};
}  // namespace

TEST_F(StoreTest, TheEnumerationAsksAboutEveryTitleInTurn) {
  ASSERT_TRUE(TheWiiCommerceMgr.InitCommerce(nullptr));
  ASSERT_TRUE(Polls([&] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  StoreOfferList offers;
  WiiEnumeration e(offers);
  e.Start();
  // The predicate itself polls the enumeration, so each round advances both it and the commerce
  // manager.
  ASSERT_TRUE(Polls([&] {
    e.Poll();
    return !e.IsEnumerating();
  }));
  EXPECT_TRUE(e.IsSuccess());
  std::vector<std::string> products;
  for (const auto& p : e.Products()) {
    products.push_back(std::string(p.mTitleCode.c_str()) + " " + std::to_string(p.mContentIndex) + (p.mOwned ? " owned" : ""));
  }
  // The comparison is ordered: HOST's sets come before EXTR's, as the config lists the titles.
  EXPECT_EQ(products, (std::vector<std::string>{"HOST 1", "HOST 2", "EXTR 1 owned"}));
}

// The store's enumeration against the shop stand-in: a title's listing turned into products (the
// pairs after content 0, what is owned and installed), titles whose code is too long, the
// answers Finish gives, a shop that fails, and the removal of offers the shop no longer lists.
#include <gtest/gtest.h>

#include <string>

#include "StoreFixture.h"
#include "frontend/WiiEnumeration.h"
#include "platform/WiiCommerceMgr.h"
#include "support/ContentTestUtil.h"

namespace {

const char* kEnumConfig =
    "(system (titles zora))"
    "(store (titles \"HOST\" \"EXTRAS\" \"SECD\"))"
    "(net (game (code \"HOST\")) (commerce (appid \"a\") (pcpw \"\") (tin \"t\")))"
    "(content_mgr (roots))";

// Content 0, then the pairs (1, 2) and (3, 4); an extra title and a second one with one content.
const char* kShop =
    "set HOST 0 item 10 points 0 files c\n"
    "set HOST 1 item 11 points 60 files c\n"
    "set HOST 2 item 12 points 60 files c\n"
    "set HOST 3 item 13 points 60 files c\n"
    "set HOST 4 item 14 points 60 files c\n"
    "set EXTR 1 item 21 points 60 files c\n"
    "set SECD 5 item 35 points 60 files c\n"
    "owned 11\nowned 12\nowned 14\n";

class StoreEnumerationTest : public ContentTest {
 protected:
  StoreEnumerationTest() : ContentTest(kEnumConfig) {}
  void SetUp() override {
    ContentTest::SetUp();
    TheWiiCommerceMgr.Init();
  }
  void TearDown() override {
    TheWiiCommerceMgr.DestroyCommerce();
    mOffers.clear();
    ContentTest::TearDown();
  }
  void Frame() override {
    ContentTest::Frame();
    TheWiiCommerceMgr.Poll();
  }
  void Connect(const char* shop) {
    mFlash.Write("shop/catalogue.txt", shop);
    Cvn::Object session;
    ASSERT_TRUE(TheWiiCommerceMgr.InitCommerce(&session));
    ASSERT_TRUE(Frames([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  }
  // Runs the enumeration to its end.
  bool Enumerate(WiiEnumeration& e) {
    e.Start();
    return Frames([&e] {
      e.Poll();
      return !e.IsEnumerating();
    });
  }
  // The offers of HOST's contents given, each "index id [test]".
  void Offers(const std::vector<std::pair<int, bool>>& ids) {
    std::string text = "(offers ";
    for (auto [id, test] : ids) {
      std::string name = "o" + std::to_string(id);
      text += StoreTestOffer(name.c_str(), "song", (id + 1) / 2, name.c_str(), "A", "rock", 2001,
                             test ? "(test 1)" : "");
    }
    MakeStoreOffers(ReadText(text + ")").Ptr(), true, mOffers);
  }
  static std::string Products(const WiiEnumeration& e) {
    std::string out;
    for (const auto& p : e.Products()) {
      out += std::string(p.mTitleCode.c_str()) + " " + std::to_string(p.mContentIndex) + (p.mOwned ? " owned" : "") +
             (p.mInstalled ? " installed" : "") + "\n";
    }
    return out;
  }
  StoreOffer* Find(int id) {
    for (auto& o : mOffers) {
      if (o->ContentId() == id) return o.get();
    }
    return nullptr;
  }

  StoreOfferList mOffers;
};

TEST_F(StoreEnumerationTest, ListingsBecomeProductsTitleByTitle) {
  Pair(1, "(a (song_id 1))");
  ASSERT_TRUE(Refresh());
  Connect(kShop);
  WiiEnumeration e(mOffers);
  ASSERT_TRUE(Enumerate(e));
  EXPECT_TRUE(e.IsSuccess());
  // 1 and 2 are owned, so the pair is; 3 is not, so its pair is not, and 4 keeps its own flag.
  // The six-character title gives nothing; the last title's lone content stands alone.
  EXPECT_EQ(Products(e),
            "HOST 0\n"
            "HOST 1 owned installed\n"
            "HOST 2 owned\n"
            "HOST 3\n"
            "HOST 4 owned\n"
            "SECD 5\n");
}

TEST_F(StoreEnumerationTest, FinishMatchesProductsWithOffers) {
  Connect(kShop);
  Offers({{1, false}, {3, false}, {9, false}, {11, true}});
  WiiEnumeration e(mOffers);
  ASSERT_TRUE(Enumerate(e));
  EXPECT_EQ(e.Finish(false), kStoreErrorNone);
  EXPECT_TRUE(Find(1)->IsAvailable());
  EXPECT_TRUE(Find(1)->IsOwned());
  EXPECT_TRUE(Find(3)->IsAvailable());
  EXPECT_FALSE(Find(3)->IsOwned());
  EXPECT_FALSE(Find(9)->IsAvailable());
  EXPECT_EQ(Find(9)->Price(), 0);
  EXPECT_EQ(Find(11)->Price(), StoreOffer::kUnknownPrice) << "a test offer the shop lacks stays unpriced";

  // The shop lists HOST no more: the first offer it listed before ends the matching.
  {
    ScopedConfig secdOnly("(store (titles \"SECD\"))");
    WiiEnumeration again(mOffers);
    ASSERT_TRUE(Enumerate(again));
    EXPECT_EQ(again.Finish(false), kStoreErrorShop);
  }
  EXPECT_TRUE(Find(1)->IsAvailable()) << "left as it was";
  EXPECT_TRUE(Find(1)->IsOwned());
  EXPECT_TRUE(Find(3)->IsAvailable()) << "the later offers are left as they were";
}

TEST_F(StoreEnumerationTest, FinishAnswersByWhatMatched) {
  Connect(kShop);
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> offers;
    bool keepTest;
    StoreError answer;
  } cases[] = {
      {"an offer matched", {{1, false}, {9, false}}, false, kStoreErrorNone},
      {"none matched", {{9, false}}, false, kStoreErrorNoMatch},
      {"no offers", {}, false, kStoreErrorNoOffers},
      {"no offers, test offers kept", {}, true, kStoreErrorNone},
  };
  for (const Case& c : cases) {
    mOffers.clear();
    Offers(c.offers);
    WiiEnumeration e(mOffers);
    ASSERT_TRUE(Enumerate(e)) << c.what;
    EXPECT_EQ(e.Finish(c.keepTest), c.answer) << c.what;
  }
}

TEST_F(StoreEnumerationTest, AShopThatFailsFailsTheEnumeration) {
  Connect(kShop);
  struct Case {
    const char* what;
    void (*fault)();
  } cases[] = {
      {"a listing that fails", [] { ECHostInjectResult(kECHostListTitleContents, EC_ERROR_FAIL); }},
      {"a listing that cannot start", [] { ECHostInjectStartFailure(kECHostListTitleContents); }},
  };
  for (const Case& c : cases) {
    Offers({{1, false}});
    WiiEnumeration e(mOffers);
    c.fault();
    ASSERT_TRUE(Enumerate(e)) << c.what;
    EXPECT_FALSE(e.IsSuccess()) << c.what << ": never a success with the prices of nothing";
    EXPECT_EQ(e.GetState(), WiiEnumeration::kFailed);
    mOffers.clear();
  }
  // No titles: a success after one poll, with nothing listed.
  ScopedConfig none("(store (titles))");
  WiiEnumeration e(mOffers);
  e.Start();
  e.Poll();
  EXPECT_TRUE(e.IsSuccess());
  EXPECT_TRUE(e.Products().empty());
  // An answer nobody waits for changes nothing.
  e.Start();
  EXPECT_EQ(e.Handle(Message(Symbol("platform_mgr_op_complete"), 1), true).Int(), 1);
  EXPECT_EQ(e.GetState(), WiiEnumeration::kReady);
}

// The pairs (1, 2) owned, (3, 4) for sale, (5, 6) not released; store index 4 has no contents.
const char* kShopForRemoval =
    "set HOST 1 item 11 points 60 files c\n"
    "set HOST 2 item 12 points 60 files c\n"
    "set HOST 3 item 13 points 60 files c\n"
    "set HOST 4 item 14 points 60 files c\n"
    "set HOST 5 item 15 points 60 files c unreleased\n"
    "set HOST 6 item 16 points 60 files c unreleased\n"
    "owned 11\nowned 12\n";

TEST_F(StoreEnumerationTest, OffersTheShopNoLongerListsLeaveTheStoreAndNothingPointsAtThem) {
  Connect(kShopForRemoval);
  Offers({{1, false}, {3, false}, {5, false}, {7, false}});
  WiiEnumeration e(mOffers);
  ASSERT_TRUE(Enumerate(e));
  ASSERT_EQ(e.Finish(false), kStoreErrorNone);
  Cvn::Object callback;
  ASSERT_TRUE(TheWiiCommerceMgr.RequestOffers(&callback));
  ASSERT_TRUE(Frames([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  EXPECT_EQ(TheWiiCommerceMgr.Offers(), std::vector<int>{2});

  // A browser over every offer, and lists that hold the ones about to go.
  ScopedConfig store(
      "(store (filters (all (include ($o $f) 1) (sorts plain))) (sorts (plain (localize_heading 0)"
      " (browser_group ($o) all) (cmp_song_to_song ($a $b) {$this cmp $a $b (1)}))))");
  StoreFilterList filters;
  filters.push_back(std::make_unique<StoreFilter>(SystemConfig("store", "filters")->Array(1)));
  SelectedFilter selected;
  selected.Stack() = {Symbol("all")};
  FilterProvider filterList(mOffers, filters, &selected);
  StoreOfferProvider browser(mOffers, filterList, selected, SystemConfig("store", "sorts"));
  browser.InitData(nullptr);
  InfoProvider info(&browser);
  info.SetOffer(Find(5), true);
  info.SetBackOffer(Find(7));
  ObjPtr<StoreOffer> current(nullptr, Find(5));
  ASSERT_EQ(browser.NumData(), 4) << "the heading and the three available offers";

  browser.Handle(Message(Symbol("remove_invalid_offers")), true);
  // Store index 1: not listed, both contents owned; 2: listed; 3 and 4: gone.
  std::string left;
  for (const auto& o : mOffers) left += std::string(o->ShortName().Str()) + " ";
  EXPECT_EQ(left, "o1 o3 ");
  EXPECT_EQ(current.Ptr(), nullptr);
  EXPECT_EQ(info.GetOffer(), nullptr);
  EXPECT_EQ(info.NumData(), 3) << "what was built from the offer stays";
  for (const auto& row : browser.Rows()) {
    EXPECT_TRUE(!row.mOffer || row.mOffer == Find(1) || row.mOffer == Find(3));
  }
  EXPECT_EQ(browser.NumData(), 3);
  // The lookups entered the numbers they did not find, as not owned.
  EXPECT_EQ(TheWiiCommerceMgr.ContentOwnership().count(7), 1u);
  EXPECT_FALSE(TheWiiCommerceMgr.ContentOwnership()[5]);
}

TEST_F(StoreEnumerationTest, PricesArriveByStoreIndexAndTheShopsListEmpties) {
  Connect(kShopForRemoval);
  Offers({{1, false}, {3, false}});
  Cvn::Object callback;
  ASSERT_TRUE(TheWiiCommerceMgr.RequestPrices("HOST", &callback));
  ASSERT_TRUE(Frames([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  ASSERT_FALSE(TheWiiCommerceMgr.Prices().empty());
  ScopedConfig store("(store (sorts))");
  StoreFilterList filters;
  SelectedFilter selected;
  FilterProvider filterList(mOffers, filters, &selected);
  StoreOfferProvider browser(mOffers, filterList, selected, SystemConfig("store", "sorts"));
  browser.Handle(Message(Symbol("update_offer_prices")), true);
  EXPECT_STREQ(Find(1)->CostStr().c_str(), "120");
  EXPECT_STREQ(Find(3)->CostStr().c_str(), "120");
  EXPECT_TRUE(TheWiiCommerceMgr.Prices().empty());
}

}  // namespace

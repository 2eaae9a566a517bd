// The store panel against the store the program serves itself: the road from the shop session
// through the catalogue's download and the enumeration to the providers; every way it fails ending
// in one error the player is shown; the re-enumeration after a purchase; the filter stack, the
// decades and the cover art.
#include "StorePanelFixture.h"

#include "frontend/store/StoreUIPanel.h"
#include "platform/JoypadMsgs.h"
#include "render/Tex.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"

namespace {
// Counts the art_loaded messages it is sent.
class ArtRequester : public Cvn::Object {
 public:
  // Each message is answered with integer 0, whatever it is, but the count goes up for art_loaded
  // alone, so a test can tell one delivery from none or from two.
  DataNode Handle(DataArray* msg, bool) override {
    if (Cvn::MsgSelector(msg) == Symbol("art_loaded")) mLoaded++;
    return DataNode(0);
  }
  int mLoaded = 0;
};

// A variable that holds anything but an integer reads as 0, so a counter can be compared with 0
// before anything has counted in it.
int Var(const char* name) {
  const DataNode& v = *DataVariable(name);
  return v.Type() == kDataInt ? v.Int() : 0;
}
}  // namespace

// Follows one whole life of the panel: the shop's session is closed before the load, open while
// the panel is loaded and closed again by Unload. Without the check at the start, the one after
// loading would not show that the load opened it.
TEST_F(StorePanelTest, TheStoreLoadsThroughTheShopSessionTheCatalogueAndTheEnumeration) {
  EXPECT_FALSE(TheWiiCommerceMgr.IsOpen());
  ASSERT_TRUE(LoadPanel());
  EXPECT_TRUE(mPanel.LoadOk());
  EXPECT_EQ(ShownError(), 0);
  EXPECT_TRUE(TheWiiCommerceMgr.IsOpen()) << "the shop's session lasts as long as the panel's load";
  EXPECT_TRUE(mPanel.CommerceReady());
  EXPECT_EQ(mPanel.Offers().size(), 27u) << "every offer for this title, the test offer left out";
  EXPECT_STREQ(mPanel.Motd(), "Welcome to the store");
  std::vector<std::string> filters;
  // The names are gathered into a vector so that their order is compared too, not just which
  // filters are there.
  for (const auto& f : mPanel.Filters()) filters.push_back(f->FilterName().Str());
  EXPECT_EQ(filters, (std::vector<std::string>{"new_releases", "all_music", "genres"}));
  ASSERT_NE(mPanel.GetOfferProvider(), nullptr);
  ASSERT_NE(mPanel.GetFilterProvider(), nullptr);
  EXPECT_NE(mPanel.GetGroupProvider(), nullptr);
  EXPECT_NE(mPanel.GetInfoProvider(), nullptr);
  EXPECT_NE(mPanel.GetInfoSongProvider(), nullptr);
  // The shop lists every pair: each offer is on sale.
  for (const auto& offer : mPanel.Offers()) EXPECT_TRUE(offer->IsAvailable()) << offer->ShortName().Str();
  EXPECT_EQ(mPanel.FindOffer("s_neon"), mPanel.Offers().front().get());
  // The list is compared whole, so loading may ask the server for the catalogue once and for
  // nothing else; art and previews are fetched when something asks for them.
  EXPECT_EQ(Server().Paths(), std::vector<std::string>{"/catalogue.txt"});
  // Scripts reach the same through the panel's messages and properties.
  EXPECT_EQ(mPanel.Handle(Message("cur_filter_depth"), true).Int(), 0);
  // The property hands out a plain Cvn::Object pointer, so the provider is cast to that base
  // before the two addresses are compared.
  EXPECT_EQ(mPanel.Property("offer_provider", true)->GetObj(), static_cast<Cvn::Object*>(mPanel.GetOfferProvider()));
  // The message takes a song's offer and answers with the offer of its album: s_neon leads to
  // a_voltage.
  EXPECT_EQ(mPanel.Handle(Message("find_album", DataNode(static_cast<Cvn::Object*>(mPanel.FindOffer("s_neon")))), true)
                .GetObj(),
            static_cast<Cvn::Object*>(mPanel.FindOffer("a_voltage")));
  // Unloading ends the session and empties the list of offers, so a pointer got from FindOffer
  // must not be kept past this call.
  mPanel.Unload();
  EXPECT_FALSE(TheWiiCommerceMgr.IsOpen());
  EXPECT_TRUE(mPanel.Offers().empty());
}

TEST_F(StorePanelTest, AScriptCannotHandThePanelAProviderOfItsOwn) {
  ASSERT_TRUE(LoadPanel());
  NoticeCatcher notices;
  SelectedFilter stranger;
  // The object given is a SelectedFilter, not an offer provider. The panel answers the write with
  // one notice and still has a provider afterwards.
  mPanel.SetProperty("offer_provider", DataNode(static_cast<Cvn::Object*>(&stranger)));
  EXPECT_NE(mPanel.GetOfferProvider(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  // An object of the wrong class leaves no current offer, while the same property set to a real
  // offer, as with s_echo below, takes it.
  mPanel.SetProperty("current_offer", DataNode(static_cast<Cvn::Object*>(&stranger)));
  EXPECT_EQ(mPanel.CurrentOffer(), nullptr) << "only an offer is the current offer";
  mPanel.SetProperty("current_offer", DataNode(static_cast<Cvn::Object*>(mPanel.FindOffer("s_echo"))));
  EXPECT_EQ(mPanel.CurrentOffer(), mPanel.FindOffer("s_echo"));
}

// Each way the store fails, by an injected fault, and the error the player is shown.
struct StoreFault {
  // Matched by its text in the test's body and also turned into the test's name. A text that no
  // branch there knows would inject nothing, the store would load, and the case would fail at the
  // LoadOk check.
  const char* what;
  // The number ShownError must give; 0 is what it gives when the store has no error to show.
  int error;
};

// The parameter is added in a class of its own, so that the tests written on StorePanelTest
// directly can stay without one.
class StoreFaultTest : public StorePanelTest, public testing::WithParamInterface<StoreFault> {};

// The fault has to be in place before LoadPanel, because the load is what makes the requests to
// the server, the shop and the cache.
TEST_P(StoreFaultTest, EveryFailureEndsInOneErrorThePlayerIsShownAndTheStoreStillLoads) {
  const std::string what = GetParam().what;
  // Set without a path, unlike the faults below, which name the catalogue and strike that file
  // alone.
  if (what == "server down") Server().SetFault(HttpsHost::kFaultDown);
  if (what == "catalogue missing") Server().SetFault(HttpsHost::kFaultMissing, "/catalogue.txt");
  if (what == "catalogue damaged") Server().SetFault(HttpsHost::kFaultDamage, "/catalogue.txt");
  if (what == "catalogue truncated") Server().SetFault(HttpsHost::kFaultTruncate, "/catalogue.txt");
  if (what == "catalogue oversized") Server().SetFault(HttpsHost::kFaultOversize, "/catalogue.txt");
  // The motd here is a command in braces where a text belongs. The whole catalogue is refused for
  // it, with the same error 5 as a damaged one.
  if (what == "catalogue runs code") WriteStore("(motd {print hello}) (new_releases) (offers)");
  // This catalogue is well formed, but its one offer is marked as a test and left out. That leaves
  // nothing to sell, which has an error of its own, 7, and not the 5 of a bad catalogue.
  if (what == "only test offers") {
    WriteStore("(motd \"m\") (new_releases) (offers " + StoreTestOffer("t_one", "song", 1, "T", "A", "rock", 2009, "(test 1)") + ")");
  }
  // For the connection, the shop's result code picks the error: no network gives 2, maintenance 3,
  // a needed update 9, and the general failure 8.
  if (what == "no network") ECHostInjectResult(kECHostConnect, EC_ERROR_NET_UNAVAILABLE);
  if (what == "shop maintenance") ECHostInjectResult(kECHostConnect, EC_ERROR_SERVER_MAINTENANCE);
  if (what == "update required") ECHostInjectResult(kECHostConnect, EC_ERROR_UPDATE_REQUIRED);
  if (what == "shop refusal") ECHostInjectResult(kECHostConnect, EC_ERROR_FAIL);
  if (what == "session not started") ECHostInjectStartFailure(kECHostConnect);
  // The step matters as well as the code: EC_ERROR_FAIL gives 4 when the listing fails, but 8 when
  // the connection does.
  if (what == "listing fails") ECHostInjectResult(kECHostListTitleContents, EC_ERROR_FAIL);
  // With a plain file under that name the cache cannot have its folder there, and the player sees
  // the same error 5 as for a failed download.
  if (what == "cache storage") mFlash.Write("MSTORE.vff", "a file where the cache's folder goes");
  NoticeCatcher notices;
  ASSERT_TRUE(LoadPanel()) << "a failed store still loads, so that the UI can move on";
  EXPECT_FALSE(mPanel.LoadOk());
  EXPECT_EQ(ShownError(), GetParam().error);
  EXPECT_TRUE(mPanel.Offers().empty());
  // After a failure the provider is null, so code that asks for it must check before using it.
  EXPECT_EQ(mPanel.GetOfferProvider(), nullptr);
  // Nothing more happens after the error, and the player is told once.
  for (int i = 0; i < 10; i++) {
    Frame();
    mPanel.Poll();
  }
  // The ten rounds of frames and polls above give a repeated report time to appear; a second one
  // would make the queue longer than one.
  EXPECT_EQ(TheUIEventMgr->Queue().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StoreFaultTest,
    testing::Values(StoreFault{"server down", 5}, StoreFault{"catalogue missing", 5},
                    StoreFault{"catalogue damaged", 5}, StoreFault{"catalogue truncated", 5},
                    StoreFault{"catalogue oversized", 5}, StoreFault{"catalogue runs code", 5},
                    StoreFault{"only test offers", 7}, StoreFault{"no network", 2}, StoreFault{"shop maintenance", 3},
                    StoreFault{"update required", 9}, StoreFault{"shop refusal", 8},
                    StoreFault{"session not started", 4}, StoreFault{"listing fails", 4},
                    StoreFault{"cache storage", 5}),
    [](const testing::TestParamInfo<StoreFault>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "server down"
      // becomes server_down. The names must also differ from each other, so no two texts may
      // differ in punctuation alone.
      std::string name = info.param.what;
      // isalnum is undefined for negative values other than EOF, and a plain char may be negative,
      // hence the cast to unsigned char.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A catalogue the server never sends is waited for a bounded time (a minute without progress),
// then the store fails with the download's error; one that comes slowly loads the store.
TEST_F(StorePanelTest, ACatalogueNeverSentEndsTheWaitWithAnErrorAndASlowOneLoads) {
  // From here time moves only when OSAdvanceClock moves it, so the minute's wait costs the test no
  // real minute. The load is driven by hand through Load, IsLoaded and FinishLoad because the
  // clock has to move in the middle of it.
  OSSetManualClock(true);
  Server().SetFault(HttpsHost::kFaultSilent, "/catalogue.txt");
  // Taken before the load, so that only a request made by this load sets the clock moving.
  const size_t asked = Server().Paths().size();
  mPanel.Load();
  // Once the server holds the request, the clock moves a minute on.
  bool moved = false;
  ASSERT_TRUE(FramesUntil([&] {
    if (!moved && Server().Paths().size() > asked) {
      // 61000 ms is one second more than the minute allowed. The flag keeps the jump to a single
      // one, however many frames follow.
      OSAdvanceClock(OSMillisecondsToTicks(61000));
      moved = true;
    }
    return mPanel.IsLoaded();
  }));
  mPanel.FinishLoad();
  OSSetManualClock(false);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(mPanel.LoadOk());
  EXPECT_EQ(ShownError(), 5);
  EXPECT_TRUE(mPanel.Offers().empty());
  // The shown error, the panel and the cache are all cleared away before the second load, which
  // must start clean to show that no error comes from it.
  TheUIEventMgr->DismissEvent();
  mPanel.Unload();
  ASSERT_TRUE(FramesUntil([] { return TheNetCacheMgr->IsUnloaded(); }));

  // A slow catalogue still makes progress, and the limit is on a minute without any, so this load
  // succeeds.
  Server().SetFault(HttpsHost::kFaultSlow, "/catalogue.txt");
  ASSERT_TRUE(LoadPanel());
  EXPECT_TRUE(mPanel.LoadOk());
  EXPECT_FALSE(mPanel.Offers().empty());
  EXPECT_EQ(ShownError(), 0);
}

TEST_F(StorePanelTest, TheNetworkCacheFailingWhileTheStoreIsUpIsAnErrorOfItsKind) {
  // Pairs of the cache's fail type and the error shown for it; a failed download and failed
  // storage both end in 5.
  const struct {
    int failType, error;
  } cases[] = {{NetCacheMgr::kFailNoSpace, 2}, {3, 3}, {NetCacheMgr::kFailDownload, 5}, {NetCacheMgr::kFailStorage, 5}};
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadPanel());
    ASSERT_TRUE(mPanel.LoadOk());
    // The store is fully loaded when the cache fails, and a single Poll is enough for the panel to
    // turn that into an error.
    TheNetCacheMgr->Fail(c.failType);
    mPanel.Poll();
    EXPECT_FALSE(mPanel.LoadOk());
    EXPECT_EQ(ShownError(), c.error) << "fail type " << c.failType;
    TheUIEventMgr->DismissEvent();
    mPanel.Unload();
    // The next pass loads the panel anew, so it waits here until the cache has finished unloading.
    ASSERT_TRUE(FramesUntil([] { return TheNetCacheMgr->IsUnloaded(); }));
  }
}

TEST_F(StorePanelTest, AFinishedCheckoutEnumeratesTheShopAgainOnceTheCheckoutIsOver) {
  ASSERT_TRUE(LoadPanel());
  StoreOffer* offer = mPanel.FindOffer("s_glass");
  // Sent as the message a script would use; it both opens the checkout and makes the offer the
  // current one.
  mPanel.Handle(Message("check_out", DataNode(static_cast<Cvn::Object*>(offer))), true);
  EXPECT_TRUE(mPanel.InCheckout());
  EXPECT_EQ(mPanel.CurrentOffer(), offer);
  // The purchase, as the store's scripts make it: the song's two contents bought and installed.
  ASSERT_TRUE(TheWiiCommerceMgr.RequestPurchase("HOST", "5"));
  // The shop's operations run over several frames, so each one is waited for before the next is
  // requested.
  ASSERT_TRUE(FramesUntil([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  for (int n : {0, 1}) {
    ASSERT_TRUE(TheWiiCommerceMgr.PurchaseContentUnit(n));
    ASSERT_TRUE(FramesUntil([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  }
  // A single call, made with 9, is checked to leave files under both 009 and 010.
  ASSERT_TRUE(TheWiiCommerceMgr.DownloadContentUnit("HOST", 9));
  ASSERT_TRUE(FramesUntil([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  EXPECT_TRUE(mFlash.Exists("title/HOST/009/content/songs/songs.dta"));
  EXPECT_TRUE(mFlash.Exists("title/HOST/010/content/songs/readme.txt"));
  // Buying and installing do not touch the offer itself. It learns of them from the next listing,
  // which is why a finished checkout asks for one.
  EXPECT_FALSE(offer->IsOwned());
  mPanel.Handle(Message("finish_checkout"), true);
  EXPECT_FALSE(mPanel.InCheckout());
  // finish_checkout only notes that a listing is wanted; the enumeration itself starts in the next
  // Poll.
  EXPECT_TRUE(mPanel.ReenumeratePending());
  mPanel.Poll();
  EXPECT_EQ(Var("store_enum_starts"), 1);
  EXPECT_TRUE(mPanel.IsEnumerating());
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return Var("store_enum_finishes") == 1;
  }));
  // This is the pointer found before the purchase: the second enumeration updates the offers in
  // place, and pointers to them stay good.
  EXPECT_TRUE(offer->IsOwned()) << "the new listing knows the song is bought";
  EXPECT_TRUE(offer->IsInstalled());
  EXPECT_EQ(ShownError(), 0);
  // Buying it again takes no points: the shop knows it is owned.
  int points = TheWiiCommerceMgr.CurrentPoints();
  ASSERT_TRUE(TheWiiCommerceMgr.RequestPurchase("HOST", "5"));
  ASSERT_TRUE(FramesUntil([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  ASSERT_TRUE(TheWiiCommerceMgr.PurchaseContentUnit(0));
  ASSERT_TRUE(FramesUntil([] { return !TheWiiCommerceMgr.IsCurrentOperation(); }));
  EXPECT_EQ(TheWiiCommerceMgr.CurrentPoints(), points);
}

TEST_F(StorePanelTest, AFinishedCheckoutWaitsForARunningEnumerationAndACheckoutUnderWay) {
  ASSERT_TRUE(LoadPanel());
  // The first checkout finishes and leaves an enumeration pending. The second opens before any
  // Poll could start it.
  mPanel.CheckOut(mPanel.FindOffer("s_neon"));
  mPanel.FinishCheckout();
  mPanel.CheckOut(mPanel.FindOffer("s_train"));
  // Several polls, to show that the pending request is held back without being lost.
  for (int i = 0; i < 5; i++) mPanel.Poll();
  EXPECT_EQ(Var("store_enum_starts"), 0) << "a checkout is under way";
  // Cancelling ends the second checkout, and the request left by the first one can now start.
  mPanel.CancelCheckout();
  mPanel.Poll();
  EXPECT_EQ(Var("store_enum_starts"), 1);
  // Another purchase finishing while that enumeration runs starts one more only after it.
  mPanel.FinishCheckout();
  // The first enumeration is still running, so this poll leaves the new request pending and the
  // count of starts stays at 1.
  mPanel.Poll();
  EXPECT_EQ(Var("store_enum_starts"), 1);
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return Var("store_enum_starts") == 2;
  }));
  // Checked at the moment the second one starts: one finish by then means that the two did not
  // overlap.
  EXPECT_EQ(Var("store_enum_finishes"), 1);
  // Entering the panel drops a pending one.
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return !mPanel.IsEnumerating();
  }));
  // The second enumeration is over by now, so the pending request that Enter drops is the one made
  // here.
  mPanel.FinishCheckout();
  mPanel.Enter();
  EXPECT_FALSE(mPanel.ReenumeratePending());
}

TEST_F(StorePanelTest, TheStoresButtonsWaitWhileItChecksOutOrEnumeratesAndForOtherPlayers) {
  ASSERT_TRUE(LoadPanel());
  StoreUIPanel page;
  page.SetType("page");
  ButtonDownMsg press(nullptr, kPadFaceBottom, kActionConfirm, 0);
  // kDataUnhandled means the page left the press to others; an integer 1 means it took the press,
  // and nothing else acts on it.
  EXPECT_EQ(page.Handle(press, false).Type(), kDataUnhandled);
  mPanel.CheckOut(mPanel.FindOffer("s_neon"));
  EXPECT_EQ(page.Handle(press, false).Int(), 1) << "swallowed during the checkout";
  mPanel.FinishCheckout();
  mPanel.Poll();
  ASSERT_TRUE(mPanel.IsEnumerating());
  StoreHeldButtonPanel held;
  // The held-button panel keeps to the same rule as the page, and both let presses through again
  // once the enumeration is over.
  EXPECT_EQ(held.Handle(press, false).Int(), 1) << "swallowed while the shop is enumerated again";
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return !mPanel.IsEnumerating();
  }));
  EXPECT_EQ(held.Handle(press, false).Type(), kDataUnhandled);
  // A message other than a button always reaches the base panel.
  EXPECT_EQ(page.Handle(Message("get_state"), false).Type(), kDataUnhandled);
}

TEST_F(StorePanelTest, TheFilterStackKeepsTheNameLeftForItsHighlight) {
  ASSERT_TRUE(LoadPanel());
  std::string log;
  // Writes the state as depth, stack and highlight: "1:all_music,rock,|rock" is depth 1 with two
  // names on the stack, rock being the one just left.
  auto state = [this] {
    std::string s = std::to_string(mPanel.FilterDepth()) + ":";
    for (Symbol f : mPanel.GetSelectedFilter()->Stack()) s += std::string(f.Str()) + ",";
    return s + "|" + mPanel.CurSelectedFilter().Str();
  };
  // A pop lowers the depth but leaves the name on the stack, so the stack can be one longer than
  // the depth. The next push overwrites that name: genres replaces all_music at depth 1. A pop at
  // depth 0 changes nothing.
  const struct {
    const char* op;
    const char* name;
    const char* after;
  } steps[] = {{"push", "all_music", "1:all_music,|"},        {"push", "rock", "2:all_music,rock,|"},
               {"pop", "", "1:all_music,rock,|rock"},          {"pop", "", "0:all_music,|all_music"},
               {"push", "genres", "1:genres,|"},               {"pop", "", "0:genres,|genres"},
               {"pop", "", "0:genres,|genres"}};
  for (const auto& s : steps) {
    if (std::string(s.op) == "push") {
      mPanel.Handle(Message("push_filter", Symbol(s.name)), true);
    } else {
      mPanel.Handle(Message("pop_filter"), true);
    }
    EXPECT_EQ(state(), s.after) << s.op << " " << s.name;
  }
  mPanel.PushFilter("genres");
  EXPECT_EQ(mPanel.NumFiltersRequired(), 2);
  EXPECT_EQ(mPanel.SortDifficultyPart(), Symbol("drum"));
}

TEST_F(StorePanelTest, TheDecadesAreThoseOfItsSongsAndAlbumsInOrder) {
  ASSERT_TRUE(LoadPanel());
  std::vector<std::string> decades;
  // The loop below also accepts a null array; the list then stays empty and the comparison fails
  // instead of the test crashing.
  DataArray* d = mPanel.DecadeOptions();
  for (int i = 0; d && i < d->Size(); i++) decades.push_back(d->Sym(i).Str());
  EXPECT_EQ(decades, (std::vector<std::string>{"1960", "1970", "1980", "1990", "2000"}));
}

TEST_F(StorePanelTest, OnlyTheLatestArtRequestIsDeliveredAndRequestsForOnePathShareADownload) {
  ASSERT_TRUE(LoadPanel());
  RndTex firstTex, secondTex;
  RndTex* first = &firstTex;
  RndTex* second = &secondTex;
  // Both textures start 8 wide and the art is 32 wide, so the width alone tells whether a texture
  // received its picture.
  first->SetBitmap(8, 8, 32, 0, false, nullptr);
  second->SetBitmap(8, 8, 32, 0, false, nullptr);
  ArtRequester a, b;
  // Three requests for two paths make two loaders. Red is overtaken by blue before it arrives, and
  // b hears once although it asked twice.
  mPanel.LoadArt("art/red.png_wii", first, &a);
  mPanel.LoadArt("art/blue.png_wii", second, &b);
  mPanel.LoadArt("art/blue.png_wii", second, &b);
  EXPECT_EQ(mPanel.ArtLoaders().size(), 2u);
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return mPanel.ArtLoaders().empty();
  }));
  EXPECT_EQ(a.mLoaded, 0) << "an earlier request is not delivered";
  EXPECT_EQ(b.mLoaded, 1);
  EXPECT_EQ(second->Width(), 32);
  EXPECT_EQ(first->Width(), 8);
  // Art that is no picture, too large or missing is dropped without a word, and no error.
  mStore.Write("art/huge.png_wii", std::string(StorePanel::kMaxArtBytes + 1, 'x'));
  // The picture itself is good; the fault damages it on its way from the server. The huge one is a
  // single byte over the limit.
  mStore.Write("art/green.png_wii", StoreTestArt(32, 32, 120));
  Server().SetFault(HttpsHost::kFaultDamage, "/art/green.png_wii");
  NoticeCatcher notices;
  for (const char* path : {"art/green.png_wii", "art/huge.png_wii", "art/none.png_wii"}) {
    mPanel.LoadArt(path, first, &a);
    // Each request is finished before the next is made, so a is still the latest to ask, and its
    // silence comes from the bad art and not from being overtaken.
    ASSERT_TRUE(FramesUntil([this] {
      mPanel.Poll();
      return mPanel.ArtLoaders().empty();
    })) << path;
    EXPECT_EQ(a.mLoaded, 0) << path;
    EXPECT_EQ(first->Width(), 8) << path;
  }
  // Unlike a failed catalogue, failed art leaves the store up.
  EXPECT_TRUE(mPanel.LoadOk());
  EXPECT_EQ(ShownError(), 0);
}

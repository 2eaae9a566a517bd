// The store's browser over the fixture catalogue: the rows each filter and sort give (headings,
// albums and packs opened, costs, new and purchased marks), moving between sorts, shortcuts,
// the filters' levels, the sorts' script comparisons and their built-in criteria.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "script/Msg.h"

namespace {

class StoreBrowserTest : public StoreModelTest {};

TEST_F(StoreBrowserTest, TheCatalogueKeepsTheOffersMeantForThisTitleAndLeavesTheRestOut) {
  Build();
  std::string kept;
  for (const auto& o : mOffers) kept += std::string(o->ShortName().Str()) + " ";
  // No test offer, nothing meant only for another title or for none, nothing lacking a key.
  EXPECT_EQ(kept,
            "s_neon s_train s_ember s_anvil s_glass s_paper s_static s_thunder s_rust s_hollow s_satellite s_velvet "
            "s_iron s_cinder s_drift s_1999 s_echo s_ultra s_wild s_zeal a_voltage a_kestrel a_quill p_metal p_pop "
            "p_loud s_both ");
}

TEST_F(StoreBrowserTest, GoldenRowsByArtistWithAlbumsOpenedAndPurchasedMarks) {
  Build({"s_zeal"});
  // The account owns a song outright (installed), an album and a pack (so their songs), and
  // one song of an album; prices came for some offers.
  Offer("s_train")->SetOwned(true);
  Offer("s_train")->SetInstalled(true);
  Offer("a_kestrel")->SetOwned(true);
  Offer("p_loud")->SetOwned(true);
  Offer("s_echo")->SetOwned(true);
  Offer("s_neon")->SetPrice(160);
  Offer("a_voltage")->SetPrice(400);
  Offer("s_glass")->SetPrice(0);
  Offer("s_wild")->SetInLibrary(true);
  Browse({"all_music"});
  mBrowser->SetSort(Symbol("by_artist"));
  EXPECT_EQ(mBrowser->CurrentSort(), Symbol("by_artist"));
  EXPECT_EQ(Rows(),
            "# Bramble\n"
            "  Wildfire Waltz\n"
            "# Dunmo\n"
            "  Static Bloom\n"
            "  The Thunder Stair\n"
            "# Everywhere\n"
            "  Shared Song\n"
            "# Fenwy Hall\n"
            "  Hollow Crown\n"
            "  Rust Belt Lullaby\n"
            "# Grimstone\n"
            "  Cinderfall\n"
            "  Iron Lanterns\n"
            "# Harbour Lights\n"
            "  1999 Summers\n"
            "  Driftwood\n"
            "# Kestrel\n"
            "  Anvil Heart | store_purchased\n"
            "  Ember Road | store_purchased\n"
            "  [Talons] | store_purchased\n"
            "  Ember Road | store_purchased\n"
            "  Anvil Heart | store_purchased\n"
            "# The Loud Quiet\n"
            "  Echo Chamber | store_purchased\n"
            "  Ultraviolet | store_purchased\n"
            "# Mara Quill\n"
            "  Glass Harbour | 0 | store_new\n"
            "  Paper Moons | store_new\n"
            "  [Lanterns and Paper] | store_new\n"
            "  Glass Harbour | 0 | store_new\n"
            "  Paper Moons | store_new\n"
            "# Orla Vance\n"
            "  Satellite Sweetheart\n"
            "  Velvet Riot\n"
            "# Various\n"
            "  [Loud Pack] | store_purchased\n"
            "  Echo Chamber | store_purchased\n"
            "  Ultraviolet | store_purchased\n"
            "  [Metal Pack]\n"
            "  Hollow Crown\n"
            "  Iron Lanterns\n"
            "  Cinderfall\n"
            "  [Pop Pack]\n"
            "  Satellite Sweetheart\n"
            "  Velvet Riot\n"
            "  Glass Harbour | 0 | store_new\n"
            "# The Voltage\n"
            "  Last Train | store_downloaded\n"
            "  Neon Lights | 160\n"
            "  [Overcharged] | 400\n"
            "  Neon Lights | 160\n"
            "  Last Train | store_downloaded\n");
}

TEST_F(StoreBrowserTest, NewReleasesGroupByYearNewestFirst) {
  Build();
  Browse({"new_releases"});
  EXPECT_EQ(mBrowser->CurrentSort(), Symbol("by_release"));
  // The filter does not mark new releases; the headings are tokens.
  EXPECT_EQ(Rows(),
            "# 2009\n"
            "  Echo Chamber\n"
            "  Glass Harbour\n"
            "  Paper Moons\n"
            "  [Lanterns and Paper]\n"
            "  Glass Harbour\n"
            "  Paper Moons\n");
}

TEST_F(StoreBrowserTest, SortsTurnRoundAndAnUnknownOneKeepsTheCurrent) {
  Build();
  Browse({"all_music"});
  std::vector<Symbol> seen;
  for (int i = 0; i < 3; i++) {
    seen.push_back(mBrowser->CurrentSort());
    EXPECT_EQ(mBrowser->Handle(Message(Symbol("next_sort")), true).Int(), 0);
  }
  EXPECT_EQ(seen, (std::vector<Symbol>{"by_name", "by_artist", "by_release"}));
  EXPECT_EQ(mBrowser->CurrentSort(), Symbol("by_name")) << "after the last, the first again";
  // by_name groups by first letter; an unknown sort keeps it and still makes the rows again.
  int rows = mBrowser->NumData();
  mBrowser->SetSort(Symbol("by_tempo"));
  EXPECT_EQ(mBrowser->CurrentSort(), Symbol("by_name"));
  EXPECT_EQ(mBrowser->NumData(), rows);
  EXPECT_EQ(Slot(*mBrowser, "group", 0), "123");
  EXPECT_EQ(Slot(*mBrowser, "song", 1), "1999 Summers");
  // The Thunder Stair sorts under T for the article skipped, past Talons.
  int thunder = -1, talons = -1;
  for (int i = 0; i < mBrowser->NumData(); i++) {
    if (mBrowser->DataSymbol(i) == Symbol("s_thunder") && thunder < 0) thunder = i;
    if (mBrowser->DataSymbol(i) == Symbol("a_kestrel")) talons = i;
  }
  EXPECT_GT(thunder, talons);
  EXPECT_EQ(mBrowser->PosToShortcut(thunder), Symbol("T"));

  // Another filter starts at the first of its own sorts.
  mBrowser->SetSort(Symbol("by_release"));
  Browse({"genres", "pop"});
  EXPECT_EQ(mBrowser->CurrentSort(), Symbol("by_artist"));
}

TEST_F(StoreBrowserTest, ShortcutsComeFromTheScriptOrTheHeadings) {
  Build();
  Browse({"all_music"});
  mBrowser->SetSort(Symbol("by_artist"));
  mGroups->InitData(nullptr);
  // By the sort's shortcut script: the artists' letters (the article skipped), each once.
  std::vector<Symbol> groups;
  for (int i = 0; i < mGroups->NumData(); i++) groups.push_back(mGroups->DataSymbol(i));
  EXPECT_EQ(groups, (std::vector<Symbol>{"B", "D", "E", "F", "G", "H", "K", "L", "M", "O", "V"}));
  EXPECT_TRUE(mGroups->IsActive(0));
  int dunmo = 0;
  while (dunmo < mBrowser->NumData() && Slot(*mBrowser, "group", dunmo) != "Dunmo") dunmo++;
  EXPECT_EQ(mBrowser->ShortcutToPos(Symbol("D")), dunmo + 1) << "Dunmo's first song";
  EXPECT_EQ(mBrowser->PosToShortcut(dunmo), Symbol("D")) << "a heading row takes the group of the row after it";
  EXPECT_EQ(mBrowser->ShortcutToPos(Symbol("Q")), 0);

  // By fixed groups: all are listed, only those the rows hold are active.
  mBrowser->SetSort(Symbol("by_release"));
  mGroups->InitData(nullptr);
  ASSERT_EQ(mGroups->NumData(), 3);
  EXPECT_EQ(mGroups->DataSymbol(2), Symbol("older"));
  EXPECT_TRUE(mGroups->IsActive(0));
  EXPECT_FALSE(mGroups->IsActive(2));
  EXPECT_EQ(mGroups->Handle(Message(Symbol("is_active"), 1), true).Int(), 1);
  EXPECT_EQ(mGroups->Handle(Message(Symbol("get"), Symbol("name")), false).Type(), kDataUnhandled);
  int y2008 = mBrowser->ShortcutToPos(Symbol("2008"));
  ASSERT_GT(y2008, 0);
  EXPECT_EQ(Slot(*mBrowser, "group", y2008 - 1), "2008");
  EXPECT_EQ(mBrowser->PosToShortcut(y2008 + 1), Symbol("2008"));
  EXPECT_EQ(Slot(*mGroups, "group", 0), "2009");
}

TEST_F(StoreBrowserTest, FiltersListTheirLevelsAndKeepOnlyAvailableOffers) {
  Build({"s_rust"});
  mSelected.Stack() = {Symbol("genres")};
  const StoreFilter* genres = mFilterList->FindFilter(Symbol("genres"));
  ASSERT_NE(genres, nullptr);
  EXPECT_EQ(genres->NumSubFilters(), 1);
  EXPECT_TRUE(genres->AllowSortToggle());
  EXPECT_FALSE(mFilterList->FindFilter(Symbol("new_releases"))->AllowSortToggle());
  EXPECT_EQ(genres->SortDifficultyPart(), Symbol("drum"));

  mFilterList->Handle(Message(Symbol("set_depth"), 1), true);
  ASSERT_EQ(mFilterList->NumData(), 3);
  EXPECT_EQ(mFilterList->DataSymbol(2), Symbol("pop"));
  EXPECT_EQ(Slot(*mFilterList, "filter", 0), "rock");
  EXPECT_EQ(Slot(*mFilterList, "other", 0), "");
  mFilterList->SetDepth(0);
  ASSERT_EQ(mFilterList->NumData(), 3);
  EXPECT_EQ(mFilterList->DataSymbol(0), Symbol("new_releases"));

  // Rock songs, whatever the script says of an unavailable one.
  mSelected.Stack() = {Symbol("genres"), Symbol("rock")};
  std::vector<StoreOffer*> rock;
  genres->Filter(mOffers, mSelected, rock);
  std::string names;
  for (const StoreOffer* o : rock) names += std::string(o->ShortName().Str()) + " ";
  EXPECT_EQ(names, "s_neon s_train s_static s_thunder s_drift s_echo s_ultra s_zeal ");
  EXPECT_FALSE(genres->IncludeOffer(*Offer("s_rust"), mSelected));
}

TEST_F(StoreBrowserTest, ComparisonsAskTheSortsScriptsWithTheSongFirst) {
  Build();
  Browse({"all_music"});
  mBrowser->SetSort(Symbol("by_artist"));
  StoreSort* sort = mBrowser->CurrentStoreSort();
  ASSERT_NE(sort, nullptr);
  const StoreOffer& song = *Offer("s_neon");
  const StoreOffer& album = *Offer("a_voltage");
  const StoreOffer& pack = *Offer("p_pop");
  // Songs before albums and packs of one artist (kind 7), whichever way round they are asked.
  EXPECT_TRUE((*sort)(song, album));
  EXPECT_FALSE((*sort)(album, song));
  EXPECT_EQ(StoreSort::FindOfferCmp(album, song), Symbol());
  EXPECT_EQ(StoreSort::FindOfferCmp(song, pack), Symbol("cmp_song_to_pack"));
  // Artists first: "Various" before "The Voltage" (the article skipped).
  EXPECT_TRUE((*sort)(pack, album));
}

TEST_F(StoreBrowserTest, TheBuiltInCriteria) {
  Build();
  StoreSort sort;
  const StoreOffer& neon = *Offer("s_neon");     // rank guitar 1, 2008, The Voltage, Neon Lights
  const StoreOffer& train = *Offer("s_train");   // rank guitar 2, 2008
  const StoreOffer& anvil = *Offer("s_anvil");   // rank guitar 0, 1979, Kestrel
  const StoreOffer& hollow = *Offer("s_hollow");  // rank guitar 2, 1994, Fenwy Hall
  const StoreOffer& thunder = *Offer("s_thunder");  // "The Thunder Stair"
  const StoreOffer& thorn = *Offer("s_zeal");       // "Thornfield"
  struct Case {
    const char* what;
    const StoreOffer* a;
    const StoreOffer* b;
    const char* criteria;
    int answer;
  } cases[] = {
      {"artist, article skipped", &neon, &anvil, "(0)", 1},
      {"name, article skipped", &thunder, &thorn, "(1)", 1},
      {"name as written", &thunder, &thorn, "(2)", -1},
      {"release date descending", &anvil, &neon, "(3 0)", 1},
      {"release date ascending", &anvil, &neon, "(3 1)", -1},
      {"equal ranks fall through", &train, &hollow, "(4 guitar) (1)", 1},
      {"ranks", &neon, &train, "(4 guitar)", -1},
      {"genre", &neon, &anvil, "(5)", 1},
      {"origin of store offers", &neon, &anvil, "(6)", 0},
      {"all answer 0", &neon, &neon, "(0) (1) (6) (9)", 0},
      {"fixed", &neon, &anvil, "(7) (0)", -1},
      {"the first deciding one wins", &neon, &anvil, "(3 1) (7)", 1},
  };
  for (const Case& c : cases) {
    DataArray* criteria = DataReadString(c.criteria);
    DataArrayPtr msg{DataNode(0), DataNode(Symbol("cmp")), DataNode(const_cast<StoreOffer*>(c.a)),
                     DataNode(const_cast<StoreOffer*>(c.b))};
    for (int i = 0; i < criteria->Size(); i++) msg->Insert(msg->Size(), criteria->Node(i));
    criteria->Release();
    int answer = sort.Handle(msg.Ptr(), true).Int();
    EXPECT_EQ((answer > 0) - (answer < 0), c.answer) << c.what;
  }
}

TEST_F(StoreBrowserTest, SortsArePreparedOnEveryApplication) {
  Build();
  *DataVariable("pcmp_inits") = DataNode(0);
  Browse({"all_music"});
  mBrowser->ApplySort();
  EXPECT_EQ(DataVariable("pcmp_inits")->Int(), 2);
}

}  // namespace

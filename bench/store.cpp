// The store's model over a large catalogue: reading the catalogue text (a few hundred KB) as the
// store does (aim: at most 50 ms), choosing its filters as the store does once it is in (ten
// filters, each tried alone over 1,000 offers; aim: at most 100 ms), and sorting 1,000 offers
// by script comparisons into the browser's rows (aim: at most 100 ms); and entering the store
// from its server on loopback to the browser's first rows (300 offers; aim: at most 300 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "frontend/StorePanel.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreCatalogue.h"
#include "frontend/store/StoreFilter.h"
#include "platform/ContentMgr.h"
#include "platform/WiiCommerceMgr.h"
#include "platform/WiiContentMgr.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/nand/NAND.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/CacheMgr.h"
#include "util/HttpWii.h"
#include "util/LoadMgr.h"
#include "util/LocalStoreServer.h"
#include "util/NetCacheMgr.h"

namespace {

// The browser's sort by artist, as both configurations below hold it.
const char* kBenchByArtist = R"((sorts
      (by_artist
         (localize_heading 0)
         (browser_group ($o) {$o first_char artist 1})
         (cmp_song_to_song ($a $b) {$this cmp $a $b (0) (1)})
         (cmp_song_to_album ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_song_to_pack ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_album_to_album ($a $b) {$this cmp $a $b (0) (1)})
         (cmp_album_to_pack ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_pack_to_pack ($a $b) {$this cmp $a $b (1)}))))";

// A configuration's text with the sort in its place (the "%s").
std::string WithSorts(const char* config) {
  std::string s = config;
  return s.replace(s.find("%s"), 2, kBenchByArtist);
}

const char* kBenchStoreConfig = R"(
(system (titles zora))
(store
   (filters
      (f0 (include ($o $f) 1) (sorts by_artist) (allow_shortcut 1) (show_new_release 1) (sort_difficulty_part band))
      (f1 (include ($o $f) {$o is_new_release}) (sorts by_artist))
      (f2 (include ($o $f) {== {$o get_data (genre)} rock}) (sorts by_artist))
      (f3 (include ($o $f) {== {$o get_data (genre)} metal}) (sorts by_artist))
      (f4 (include ($o $f) {== {$o get_data (genre)} pop}) (sorts by_artist))
      (f5 (include ($o $f) {== {$o offer_type} song}) (sorts by_artist))
      (f6 (include ($o $f) {== {$o offer_type} album}) (sorts by_artist))
      (f7 (include ($o $f) {== {$o offer_type} pack}) (sorts by_artist))
      (f8 (include ($o $f) {< {$o year_released} 1990}) (sorts by_artist))
      (f9 (include ($o $f) {>= {$o year_released} 1990}) (sorts by_artist)))
   %s)
)";

// n offers, a tenth of them albums of the songs before them; names and artists spread over the
// alphabet so that the sort has work to do.
std::string Catalogue(int n) {
  static const char* kGenres[] = {"rock", "metal", "pop"};
  std::string c = "(motd \"m\") (new_releases (display_rate 2.0) (crossfade_duration 0.5)) (offers\n";
  for (int i = 1; i <= n; i++) {
    bool album = i % 10 == 0;
    unsigned h = unsigned(i) * 2654435761u;
    std::string name = std::string(1, char('A' + h % 26)) + char('a' + (h >> 5) % 26) + " song " + std::to_string(i);
    std::string artist = std::string(1, char('A' + (h >> 10) % 26)) + "rtist " + std::to_string(h % 97);
    c += "(o" + std::to_string(i) + " (type " + (album ? "album" : "song") + ") (index \"" + std::to_string(i) +
         "\") (id " + std::to_string(2 * i - 1) + ") (game_code \"HOST\") (date_released \"" +
         std::to_string(1960 + int(h % 50)) + "-01-01\") (name \"" + name + "\") (artist \"" + artist +
         "\") (description \"A description of some length for the offer's page, " + name + "\") (new_release " +
         std::to_string(int(h % 7 == 0)) + ") (genre " + kGenres[h % 3] + ") (song_ids " + std::to_string(i) + ")";
    if (album) c += " (songs o" + std::to_string(i - 1) + " o" + std::to_string(i - 2) + " \"Bonus\")";
    c += ")\n";
  }
  return c + ")\n";
}

struct Model {
  explicit Model(int n) {
    std::string text = Catalogue(n);
    mCatalogue = ReadStoreCatalogue("bench.dta", text.data(), int(text.size()));
    MakeStoreOffers(mCatalogue, false, mOffers);
    for (auto& o : mOffers) o->SetAvailable(true);
    DataArray* filters = SystemConfig("store", "filters");
    for (int i = 1; i < filters->Size(); i++) mFilters.push_back(std::make_unique<StoreFilter>(filters->Array(i)));
    mSelected.Stack().push_back(Symbol("f0"));
    mFilterList = std::make_unique<FilterProvider>(mOffers, mFilters, &mSelected);
    mBrowser = std::make_unique<StoreOfferProvider>(mOffers, *mFilterList, mSelected, SystemConfig("store", "sorts"));
  }
  ~Model() {
    mBrowser.reset();
    mFilterList.reset();
    mFilters.clear();
    mOffers.clear();
    if (mCatalogue) mCatalogue->Release();
  }
  DataArray* mCatalogue;
  StoreOfferList mOffers;
  StoreFilterList mFilters;
  SelectedFilter mSelected;
  std::unique_ptr<FilterProvider> mFilterList;
  std::unique_ptr<StoreOfferProvider> mBrowser;
};

void BM_StoreCatalogueRead(benchmark::State& state) {
  ScopedConfig config(WithSorts(kBenchStoreConfig).c_str());
  std::string text = Catalogue(1000);
  for (auto _ : state) {
    DataArray* a = ReadStoreCatalogue("bench.dta", text.data(), int(text.size()));
    StoreOfferList offers;
    MakeStoreOffers(a, false, offers);
    benchmark::DoNotOptimize(offers.size());
    offers.clear();
    if (a) a->Release();
  }
  state.counters["KB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_StoreCatalogueRead)->Unit(benchmark::kMillisecond);

// Each filter alone over every offer: the store keeps the filters that select something.
void BM_StoreFilterSelection(benchmark::State& state) {
  ScopedConfig config(WithSorts(kBenchStoreConfig).c_str());
  Model m(1000);
  for (auto _ : state) {
    int kept = 0;
    std::vector<StoreOffer*> out;
    for (const auto& f : m.mFilters) {
      SelectedFilter alone;
      alone.Stack().push_back(f->FilterName());
      f->Filter(m.mOffers, alone, out);
      kept += !out.empty();
    }
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_StoreFilterSelection)->Unit(benchmark::kMillisecond);

void BM_StoreApplySort(benchmark::State& state) {
  ScopedConfig config(WithSorts(kBenchStoreConfig).c_str());
  Model m(1000);
  m.mBrowser->InitData(nullptr);
  for (auto _ : state) {
    // The rows from the filter's order each time, as after a filter change.
    m.mBrowser->InitData(nullptr);
    benchmark::DoNotOptimize(m.mBrowser->NumData());
  }
  state.counters["rows"] = m.mBrowser->NumData();
}
BENCHMARK(BM_StoreApplySort)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- Entering the store ---------------------------------------------------------------------------
// The whole road a player waits on: the store panel's load against the program's own store server
// on loopback (the shop's session, the catalogue of 300 offers downloaded through the network cache
// into a fresh cache, read and checked, the shop's enumeration of every offer) up to the browser's
// first rows under its first filter (aim: at most 300 ms).
namespace {

const char* kBenchEnterConfig = R"(
(system (titles zora))
(net
   (game (name "zora") (code "HOST"))
   (cache (file_name "bench_store_cache") (banner_name "b") (banner_desc "d") (quota 32768))
   (http (max_body 16777216)))
(store
   (titles "HOST")
   (netcache_init "a" "b" 0 16384 "c" 0
      (servers (store (server "") (port 0) (root "/") (index "catalogue.txt")))
      (default_server store))
   (filters
      (all (include ($o $f) 1) (sorts by_artist) (allow_shortcut 1) (show_new_release 1) (sort_difficulty_part band)))
   %s)
(objects (StorePanel (types (store))) (SynthFader (types)) (BandLabel (types)) (UIListLabel (types)) (UIListMesh (types)))
(synth (mics 0))
(ui (ui_event_mgr (dialog_events (store_load_failed (init ($code) 0))) (transition_events)))
)";

// The shop sells every offer of the catalogue as its pair of contents.
std::string BenchShop(int n) {
  std::string s = "balance 1000\ntitle HOST version 1 size 65536\n";
  for (int i = 1; i <= n; i++) {
    s += "set HOST " + std::to_string(2 * i - 1) + " item " + std::to_string(1000 + 2 * i - 1) +
         " points 100 size 4096 inodes 4 files sold/list\n";
    s += "set HOST " + std::to_string(2 * i) + " item " + std::to_string(1000 + 2 * i) +
         " points 60 size 4096 inodes 4 files sold/song\n";
  }
  return s;
}

void Services(int passes) {
  for (int i = 0; i < passes; i++) {
    TheWiiCommerceMgr.Poll();
    TheContentMgr->PollRefresh();
    if (TheNetCacheMgr) TheNetCacheMgr->Poll();
    TheLoadMgr.Poll();
  }
}

void BM_StoreEnterFromLocalServer(benchmark::State& state) {
  const int offers = int(state.range(0));
  ScopedConfig config(WithSorts(kBenchEnterConfig).c_str());
  TempDir flash, store;
  std::string old = NANDRoot();
  NANDSetRoot(flash.Path().c_str());
  store.Write("catalogue.txt", Catalogue(offers));
  store.Write("shop/catalogue.txt", BenchShop(offers));
  store.Write("shop/sold/list/content/songs/songs.dta", "; none\n");
  store.Write("shop/sold/song/content/songs/readme.txt", "song\n");
  TheTaskMgr.Init();
  TheWiiContentMgr.PreInit();
  TheWiiContentMgr.Init();
  TheWiiCommerceMgr.Init();
  CacheMgrInit();
  NetCacheMgrInit();
  TheHttpWii.Init();
  UIEventMgr::Init();
  bool served = LocalStoreServerStart(store.Path().c_str());
  int rows = 0, failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A cold cache each time: the catalogue comes from the server, not from flash.
    std::filesystem::remove_all(flash.Path() + "/bench_store_cache");
    auto panel = std::make_unique<StorePanel>();
    panel->SetName("store_panel", ObjectDir::sMainDir);
    panel->SetType("store");
    state.ResumeTiming();
    panel->Load();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (served && !panel->IsLoaded() && std::chrono::steady_clock::now() < end) {
      Services(1);
      std::this_thread::yield();
    }
    panel->FinishLoad();
    panel->PushFilter(Symbol("all"));
    StoreOfferProvider* browser = panel->GetOfferProvider();
    if (browser) browser->InitData(nullptr);
    rows = browser ? browser->NumData() : 0;
    failed += !panel->LoadOk();
    state.PauseTiming();
    panel->Unload();
    for (int i = 0; i < 200 && TheNetCacheMgr && !TheNetCacheMgr->IsUnloaded(); i++) Services(1);
    panel->SetName(nullptr, nullptr);
    panel.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  state.counters["failed"] = failed;
  LocalStoreServerStop();
  UIEventMgr::Terminate();
  NetCacheMgrTerminate();
  CacheMgrTerminate();
  TheHttpWii.Terminate();
  TheWiiCommerceMgr.DestroyCommerce();
  TheWiiContentMgr.Terminate();
  TheTaskMgr.Terminate();
  NANDSetRoot(old.c_str());
}
BENCHMARK(BM_StoreEnterFromLocalServer)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

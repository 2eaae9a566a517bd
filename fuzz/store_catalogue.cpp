// Fuzz target for the store's catalogue, which comes from the store's server: with plan bit 0
// clear the rest of the input is the catalogue's text, with it set the text is deflated here into
// the ".dtz" form first. Whatever is read becomes the store's offers, which are then browsed:
// filtered, sorted by a script comparison with headings and albums opened, asked for shortcuts,
// ownership and every offer's keys.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/store/InfoProvider.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreCatalogue.h"
#include "frontend/store/StoreFilter.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"
#include "util/Compress.h"

namespace {

const char* kStore = R"(
(system (titles zora))
(store
   (filters (all (include ($o $f) 1) (sorts by_name) (allow_shortcut 1) (show_new_release 1) (sort_difficulty_part band)))
   (sorts
      (by_name (localize_heading 0)
         (browser_group ($o) {$o first_char name 1})
         (shortcut_group ($o) {$o first_char artist 1})
         (cmp_song_to_song ($a $b) {$this cmp $a $b (1) (0) (3 1) (4 guitar) (5)})
         (cmp_song_to_album ($a $b) {$this cmp $a $b (2) (7)})
         (cmp_song_to_pack ($a $b) {$this cmp $a $b (2) (7)})
         (cmp_album_to_album ($a $b) {$this cmp $a $b (1)})
         (cmp_album_to_pack ($a $b) {$this cmp $a $b (1) (7)})
         (cmp_pack_to_pack ($a $b) {$this cmp $a $b (1)}))))
)";

void Browse(DataArray* catalogue) {
  StoreOfferList offers;
  MakeStoreOffers(catalogue, true, offers);
  for (auto& o : offers) {
    o->SetAvailable(o->StoreIndexNumber() % 3 != 0);
    o->SetOwned(o->ContentId() % 2 == 0);
    (void)o->CostStr();
    (void)o->DateReleased().Year();
    for (int i = 0; i < o->NumSongs(); i++) (void)o->Song(i);
  }
  StoreFilterList filters;
  filters.push_back(std::make_unique<StoreFilter>(SystemConfig("store", "filters")->Array(1)));
  SelectedFilter selected;
  selected.Stack().push_back(Symbol("all"));
  FilterProvider filterList(offers, filters, &selected);
  StoreOfferProvider browser(offers, filterList, selected, SystemConfig("store", "sorts"));
  browser.InitData(nullptr);
  StoreGroupProvider groups(&browser);
  groups.InitData(nullptr);
  InfoProvider info(&browser);
  for (int i = 0; i < browser.NumData(); i++) {
    (void)browser.PosToShortcut(i);
    if (StoreOffer* o = browser.Rows()[size_t(i)].mOffer) {
      (void)browser.ShowBrowserPurchased(o);
      info.SetOffer(o, true);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1 || size > (1u << 16)) return 0;
  static DataArray* sConfig = DataReadString(kStore);
  SetSystemConfig(sConfig);
  const char* text = reinterpret_cast<const char*>(data + 1);
  int n = int(size - 1);
  DataArray* catalogue = nullptr;
  if (data[0] & 1) {
    std::vector<char> dtz(size_t(CompressBound(n)) + 4);
    int packed = int(dtz.size()) - 4;
    if (!CompressMem(text, n, dtz.data(), packed)) return 0;
    for (int i = 0; i < 4; i++) dtz[size_t(packed + i)] = char((uint32_t(n) >> (8 * i)) & 0xFF);
    catalogue = ReadStoreCatalogue("fuzz.dtz", dtz.data(), packed + 4);
  } else {
    catalogue = ReadStoreCatalogue("fuzz.dta", text, n);
  }
  if (catalogue) {
    Browse(catalogue);
    catalogue->Release();
  }
  SetSystemConfig(nullptr);
  return 0;
}

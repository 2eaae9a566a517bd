// StoreCatalogue: the bounded read and the check of the whole before any value is used.
#include "frontend/store/StoreCatalogue.h"

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataOutside.h"
#include "util/NetLoader.h"

// Element 0 of the offers list is its key, so the offers number Size() - 1: a list of size 4097
// holds 4096 offers and passes, one of size 4098 is refused. The check for plain data runs first,
// so the search for the list only walks values already known to be within the bounds.
const char* CheckStoreCatalogue(const DataArray* catalogue) {
  if (const char* why = DataCheckPlain(catalogue, kStoreCatalogueMaxDepth, kStoreCatalogueMaxNodes)) return why;
  DataArray* offers = catalogue->FindArray("offers", false);
  if (!offers) return "it has no offers";
  if (offers->Size() - 1 > kStoreCatalogueMaxOffers) return "it holds too many offers";
  return nullptr;
}

DataArray* ReadStoreCatalogue(const char* name, const char* bytes, int size) {
  if (!bytes || size <= 0 || size > kStoreCatalogueMaxBytes) {
    TheDebug.Notify(kNoticeContent, "the store's catalogue %s is empty or too large", name);
    return nullptr;
  }
  // The bound is passed on as well because the test above sees only the bytes as they came, and a
  // packed catalogue can inflate far past them.
  DataArray* catalogue = DataNetLoader::ReadData(name, bytes, size, kStoreCatalogueMaxBytes);
  if (!catalogue) {
    TheDebug.Notify(kNoticeContent, "the store's catalogue %s does not read", name);
    return nullptr;
  }
  if (const char* why = CheckStoreCatalogue(catalogue)) {
    TheDebug.Notify(kNoticeContent, "the store's catalogue %s is refused: %s", name, why);
    // A refused catalogue gives its reference back here; an accepted one hands that reference to
    // the caller.
    catalogue->Release();
    return nullptr;
  }
  return catalogue;
}

void MakeStoreOffers(DataArray* catalogue, bool keepTest, StoreOfferList& out) {
  out.clear();
  DataArray* offers = catalogue ? catalogue->FindArray("offers", false) : nullptr;
  // A null catalogue, or one with no offers list, leaves out empty. Counting starts at 1 to step
  // over the key, so the first offer is reported as offer 1.
  for (int i = 1; offers && i < offers->Size(); i++) {
    DataArray* entry = offers->Type(i) == kDataArray ? offers->Node(i).LiteralArray() : nullptr;
    if (const char* why = CheckStoreOffer(entry)) {
      TheDebug.Notify(kNoticeContent, "the store leaves out offer %d: %s", i, why);
      continue;
    }
    auto offer = std::make_unique<StoreOffer>(entry);
    // Both questions are asked of a built offer, which is freed at the end of the turn unless it
    // was moved into out.
    if (offer->IsTest() && !keepTest) continue;
    if (offer->ValidTitle()) out.push_back(std::move(offer));
  }
}

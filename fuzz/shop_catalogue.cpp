// Fuzz target for the shop's catalogue: read as text, then served by the shop over a flash folder
// of its own (connect, every listing into a small work buffer, a purchase and a download of each
// set it names), so that nothing the catalogue says reaches memory or a path unchecked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sdk/HostTree.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/ec/EC.h"
#include "sdk/ec/ECCatalogue.h"
#include "sdk/ec/ECHost.h"
#include "sdk/nand/NAND.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"

namespace {
void* Alloc(uint32_t size, uint32_t) { return ::operator new(size); }
void Free(void* p) { ::operator delete(p); }

ECResult Run(ECOpId op) {
  ECResult r = EC_ERROR_NOT_DONE;
  for (int i = 0; i < 64 && r == EC_ERROR_NOT_DONE; i++) r = EC_GetProgress(op, nullptr);
  return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1u << 16)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  ECCatalogue catalogue;
  ECReadCatalogue(text, size, "fuzz", catalogue);

  static TempDir sFlash;
  NANDSetRoot(sFlash.Path().c_str());
  sFlash.Write("shop/catalogue.txt", std::string(text, size));
  sFlash.Write("shop/sold/content/songs/songs.dta", "(song)");
  EC_Init(Alloc, Free);
  if (Run(EC_Connect()) == EC_ERROR_OK) {
    const char* attributes[] = {"Prices", "MaxUserFileSize", "MaxUserInodes", "storeindex"};
    ECNameValue filters[] = {{"PricingSelection", "PURCHASABLE"}, {"storeindex", "1"}};
    for (const ECCatalogueTitle& t : catalogue.mTitles) {
      uint64_t title = CNTDataTitleId(t.mCode);
      ECContentSet sets[4];
      char work[256];
      uint32_t count = 4;
      Run(EC_ListContentSets(attributes, 4, filters, 1 + (size & 1), &title, 1, 0, sets, &count, work, sizeof(work)));
      ECTitleContent contents[8];
      count = 8;
      Run(EC_ListTitleContents(title, contents, &count));
      Run(EC_DownloadTitle(title, 2));
    }
    for (const ECCatalogueSet& s : catalogue.mSets) {
      uint64_t title = CNTDataTitleId(s.mCode);
      Run(EC_PurchaseDataTitle(title, s.mItem, s.mPoints));
      uint16_t content = uint16_t(s.mContent);
      Run(EC_DownloadContents(title, &content, 1));
    }
  }
  EC_Shutdown();
  // What the shop wrote goes before the next input.
  std::remove((sFlash.Path() + "/shop/account.txt").c_str());
  HostTreeRemove(sFlash.Path() + "/title");
  return 0;
}

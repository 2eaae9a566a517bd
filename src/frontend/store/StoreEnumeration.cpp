// StoreEnumeration: the matching of products with offers.
#include "frontend/store/StoreEnumeration.h"

#include <algorithm>

#include "frontend/shell/InputMgr.h"
#include "gameplay/BandUser.h"
#include "platform/PlatformMgr.h"

StoreError StoreEnumeration::Finish(bool keepTest) {
  // This is the answer if no product matches, and also the answer without purchase privilege; a
  // single match below turns it into kStoreErrorNone.
  StoreError result = keepTest ? kStoreErrorNone : mOffers.empty() ? kStoreErrorNoOffers : kStoreErrorNoMatch;
  BandUser* user = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  if (!ThePlatformMgr.UserHasPurchasePrivilege(user ? user->GetLocalUser() : nullptr)) return result;
  for (auto& offer : mOffers) {
    // Content index and title code must both agree, and the first such product wins.
    auto product = std::find_if(mProducts.begin(), mProducts.end(), [&](const EnumProduct& p) { return p == *offer; });
    if (product != mProducts.end()) {
      offer->SetAvailable(true);
      offer->SetContentId(product->mContentIndex);
      offer->SetTitleCode(product->mTitleCode);
      offer->SetOwned(product->mOwned);
      offer->SetInstalled(product->mInstalled);
      result = kStoreErrorNone;
      continue;
    }
    // Listed before and gone now: the store's view of the shop no longer holds.
    if (offer->IsAvailable() && !offer->IsTest()) return kStoreErrorShop;
    // Reached by an offer that was not available before, or by a test offer, which may drop out
    // without ending the matching. Offers handled before an early return keep what was set on
    // them.
    offer->SetAvailable(false);
    offer->SetOwned(false);
    offer->SetPrice(offer->IsTest() ? StoreOffer::kUnknownPrice : 0);
  }
  return result;
}

// StoreEnumeration: what the shop lists for this console, as products (a content of a title,
// whether the account owns it and whether it is installed), and their matching with the
// catalogue's offers. WiiEnumeration (frontend/WiiEnumeration.h) asks the console's shop.
#pragma once

#include <cstdint>
#include <list>

#include "frontend/store/StoreOffer.h"
#include "util/String.h"

// What Finish answers, and the store's errors (StorePanel).
enum StoreError {
  kStoreErrorNone = 0,
  kStoreErrorNoMatch = 1,
  kStoreErrorNetwork = 2,
  kStoreErrorMaintenance = 3,
  kStoreErrorShop = 4,
  kStoreErrorCatalogue = 5,
  kStoreErrorNoOffers = 7,
  kStoreErrorService = 8,
  kStoreErrorUpdate = 9,
};

class StoreEnumeration {
 public:
  struct EnumProduct {
    uint16_t mContentIndex = 0;
    String mTitleCode;
    // For the first content of a pair, both halves are owned.
    bool mOwned = false;
    bool mInstalled = false;
    bool operator==(const StoreOffer& offer) const {
      return mContentIndex == offer.ContentId() && mTitleCode == offer.TitleCode();
    }
  };

  explicit StoreEnumeration(StoreOfferList& offers) : mOffers(offers) {}
  virtual ~StoreEnumeration() {}
  StoreEnumeration(const StoreEnumeration&) = delete;
  StoreEnumeration& operator=(const StoreEnumeration&) = delete;

  virtual void Start() = 0;
  virtual bool IsEnumerating() const = 0;
  virtual bool IsSuccess() const = 0;
  virtual void Poll() = 0;

  // Applies the products to the offers: 0 when some offer matched (or test offers are kept), 1
  // when none did, 7 without offers, 4 when an offer listed before is listed no more (the
  // matching stops there). Without purchase privilege no offer changes.
  StoreError Finish(bool keepTest);
  const std::list<EnumProduct>& Products() const { return mProducts; }

 protected:
  std::list<EnumProduct> mProducts;
  StoreOfferList& mOffers;
};

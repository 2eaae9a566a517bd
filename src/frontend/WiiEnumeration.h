// WiiEnumeration: the store's enumeration over the console's shop. Title by title of the store
// configuration's titles, the shop lists the title's contents (QueryOffers); each listing turns
// into products, two contents a product pair after content 0, each checked against the mounted
// downloaded content. A title that cannot be asked, or a listing that fails, fails the whole
// enumeration: the store then shows its shop error instead of offers without prices.
#pragma once

#include <map>
#include <vector>

#include "frontend/store/StoreEnumeration.h"
#include "platform/WiiCommerceMgr.h"
#include "script/Object.h"

class WiiEnumeration : public StoreEnumeration, public Cvn::Object {
  OBJ_CLASS_NAME(WiiEnumeration)

  enum State { kReady = 0, kWaiting = 1, kAllDone = 2, kNotIssued = 3, kSucceeded = 4, kFailed = 5 };

  explicit WiiEnumeration(StoreOfferList& offers);

  void Start() override;
  bool IsEnumerating() const override { return mState != kSucceeded && mState != kFailed; }
  bool IsSuccess() const override { return mState == kSucceeded; }
  void Poll() override;
  int GetState() const { return mState; }

 private:
  DataNode OnMsg(DataArray* msg);
  // The current title's listing into products.
  void AddProducts();
  bool Installed(uint16_t index) const;

  uint16_t mTitleNum = 0;
  String mCurrentTitle;
  std::vector<String> mTitles;
  WiiCommerceMgr::ContentMap mListing;
  int mState = kReady;
};

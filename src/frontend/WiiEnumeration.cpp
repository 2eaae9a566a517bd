// WiiEnumeration: one QueryOffers per title, answered by platform_mgr_op_complete.
#include "frontend/WiiEnumeration.h"

#include <cstring>

#include "platform/ContentMgr.h"
#include "platform/System.h"
#include "script/PropSync.h"
#include "util/MakeString.h"

namespace {
// A title code longer than this names no content of ours ("CODE/005" names a content).
constexpr size_t kMaxTitleCode = 5;
}  // namespace

// Start loads the title list, and Poll then asks the shop about one title at a time. The answer
// arrives in OnMsg, which turns the listing into products and sets the state back to kReady, so
// that the next Poll moves on to the next title. Poll has to keep being called until the state
// settles on success or failure.
WiiEnumeration::WiiEnumeration(StoreOfferList& offers) : StoreEnumeration(offers) {}

void WiiEnumeration::Start() {
  mState = kReady;
  mProducts.clear();
  mTitles.clear();
  DataArray* titles = SystemConfig("store", "titles");
  // Entry 0 is skipped, as are entries that are neither string nor symbol. With no titles at all,
  // the first Poll ends in success with no products.
  for (int i = 1; titles && i < titles->Size(); i++) {
    if (titles->Type(i) == kDataString || titles->Type(i) == kDataSymbol) mTitles.push_back(titles->LiteralStr(i));
  }
  mTitleNum = 0;
}

void WiiEnumeration::Poll() {
  if (mState == kReady) {
    if (mTitleNum == mTitles.size()) {
      mState = kAllDone;
    } else {
      mListing.clear();
      mCurrentTitle = mTitles[mTitleNum++];
      // The title and listing are members because they must outlast this call: OnMsg reads both
      // when the answer comes.
      mState = TheWiiCommerceMgr.QueryOffers(mCurrentTitle.c_str(), &mListing, this) ? kWaiting : kNotIssued;
    }
  }
  // kAllDone and kNotIssued are passing states; IsEnumerating stays true until they are settled
  // here.
  if (mState == kAllDone) mState = kSucceeded;
  if (mState == kNotIssued) mState = kFailed;
}

bool WiiEnumeration::Installed(uint16_t index) const {
  String root;
  return TheContentMgr && TheContentMgr->Contains(MakeString("%s/%03d", mCurrentTitle.c_str(), int(index)), root);
}

void WiiEnumeration::AddProducts() {
  if (std::strlen(mCurrentTitle.c_str()) > kMaxTitleCode) return;
  auto make = [this](const std::pair<const int, bool>& entry) {
    EnumProduct p;
    p.mContentIndex = uint16_t(entry.first);
    p.mOwned = entry.second;
    p.mTitleCode = mCurrentTitle;
    p.mInstalled = Installed(p.mContentIndex);
    return p;
  };
  // Contents 0, 1, 2, 3 give product 0 alone, then the pair 1 and 2, then 3 alone as an unpaired
  // last entry.
  for (auto it = mListing.begin(); it != mListing.end(); ++it) {
    EnumProduct a = make(*it);
    if (a.mContentIndex == 0) {
      mProducts.push_back(a);
      continue;
    }
    auto next = std::next(it);
    if (next == mListing.end()) {
      mProducts.push_back(a);
      break;
    }
    EnumProduct b = make(*next);
    // The first of a pair counts as owned only if the second is too; the second keeps its own
    // flag.
    if (!b.mOwned) a.mOwned = false;
    mProducts.push_back(a);
    mProducts.push_back(b);
    it = next;
  }
}

DataNode WiiEnumeration::OnMsg(DataArray* msg) {
  // A message without an integer result counts as 0, a failure.
  int result = msg->Size() > 2 && msg->Type(2) == kDataInt ? msg->LiteralInt(2) : 0;
  if (mState != kWaiting) return DataNode(1);
  if (result == 0) {
    // The shop could not list the title: a failure, never a success with what came before.
    mState = kNotIssued;
    return DataNode(1);
  }
  AddProducts();
  mState = kReady;
  return DataNode(1);
}

BEGIN_HANDLERS(WiiEnumeration)
  HANDLE(platform_mgr_op_complete, OnMsg)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(WiiEnumeration)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// WiiCommerceMgr: the shop's operations, followed one at a time. A listing writes its sets into
// a table of the manager's; a song is the pair of sets listed one after the other, so prices and
// offers are read a pair at a time. An operation that makes no progress for 60 seconds is
// cancelled. The configuration's shop keys are placeholders on the host and never shown.
#include "platform/WiiCommerceMgr.h"

#include <cstdio>
#include <cstring>

#include "platform/System.h"
#include "platform/WiiContentMgr.h"
#include "script/Dir.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/nhttp/NHTTP.h"
#include "sdk/sc/SC.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// Keeps one current shop operation and follows it to its end. A request starts an EC operation,
// Follow records its id and kind, and Poll asks for progress until Succeeded or Failed stores the
// outcome and Tell sends it to the callback. InitCommerce must come first, as it allocates the
// tables that listings fill and DestroyCommerce frees. The checks on price, balance and space read
// the purchase table, so they need a finished purchase listing. Offsets and remaining counts carry
// prices and offers over several pages.
WiiCommerceMgr TheWiiCommerceMgr;

namespace {

constexpr uint32_t kWorkSize = 32768;
constexpr uint32_t kPurchaseCapacity = 2;
// Even, so a full page ends on a complete pair; Succeeded adds prices up within one page and
// carries no half pair to the next.
constexpr uint32_t kPageCapacity = 40;
constexpr uint32_t kTitleContentsCapacity = 510;
constexpr float kStallMs = 60000.0f;

constexpr uint32_t kHttpPriority = 17;
void* HttpAlloc(uint32_t size, int align) { return MemAlloc(int(size), align); }
void HttpFree(void* block) { MemFree(block); }

// List passes the count 4, which must match this table. The results are looked up by name, so the
// order does not matter here.
const char* const kAttributes[] = {"Prices", "MaxUserFileSize", "MaxUserInodes", "storeindex"};

// A configuration text, or "" when the key is missing.
const char* ConfigText(Symbol a, Symbol b, Symbol c) {
  DataArray* found = SystemConfig(a, b, c);
  // Element 0 is the key itself, so a value exists only from size 2 on.
  return found && found->Size() > 1 ? found->Str(1) : "";
}

// Accepts only a text made wholly of digits with a value up to max. Null, empty, signed or too
// large text sets ok to false and gives 0, so callers that must tell a real 0 from a failure have
// to look at ok.
uint64_t ReadDecimal(const char* text, uint64_t max, bool& ok) {
  ok = text && *text;
  uint64_t v = 0;
  for (const char* p = text; ok && *p; p++) {
    // Tests the limit before multiplying, so v cannot overflow. With max 255 and v at 25, the
    // digit 5 gives (255 - 5) / 10 = 25 and passes, while the digit 6 gives 24 and is refused.
    if (*p < '0' || *p > '9' || v > (max - uint64_t(*p - '0')) / 10) {
      ok = false;
    } else {
      v = v * 10 + uint64_t(*p - '0');
    }
  }
  return ok ? v : 0;
}

// Gives the number of units, not the rounded amount: 17 clusters in units of 8 are 3 blocks.
uint32_t RoundUp(uint64_t n, uint64_t unit) { return uint32_t((n + unit - 1) / unit); }

// A script argument that may be a number or a text, as text.
const char* ArgText(DataArray* msg, int i) {
  const DataNode& n = msg->Evaluate(i);
  return n.Type() == kDataInt ? MakeString("%d", n.LiteralInt()) : msg->Str(i);
}

}  // namespace

uint64_t WiiCommerceMgr::MakeDataTitleId(const char* code) { return CNTDataTitleId(code); }

void WiiCommerceMgr::Listing::Allocate(uint32_t capacity, uint32_t workSize) {
  // Drops earlier tables first, so connecting again does not leak them.
  Free();
  mSets = new ECContentSet[capacity]();
  mCapacity = mCount = capacity;
  mWork = new char[workSize];
  mWorkSize = workSize;
}

void WiiCommerceMgr::Listing::Free() {
  delete[] mSets;
  delete[] mWork;
  // Null pointers make a second Free harmless; DestroyCommerce and the destructor both call it.
  mSets = nullptr;
  mWork = nullptr;
  mCapacity = mCount = mWorkSize = 0;
}

WiiCommerceMgr::WiiCommerceMgr() : mCallback(this) {}

WiiCommerceMgr::~WiiCommerceMgr() {
  mPurchase.Free();
  mPricesList.Free();
  mOffersList.Free();
  delete[] mTitleContents;
}

void WiiCommerceMgr::Init() { SetName("commerce_mgr", ObjectDir::sMainDir); }

// ---- The connection ------------------------------------------------------------------------

bool WiiCommerceMgr::InitCommerce(Cvn::Object* callback) {
  // The keys are read and handed on, never printed ("pcpw" is not used).
  const char* appId = ConfigText("net", "commerce", "appid");
  const char* tin = ConfigText("net", "commerce", "tin");
  EC_SetParameter("AppId", appId);
  EC_SetParameter("TIN", tin);
  mParentalRestriction = SCCheckPCShoppingRestriction() != 0;
  if (TheWiiContentMgr.GetMode() == WiiContentMgr::kSDMode) {
    EC_SetParameter("SPACE_CHECK_POLICY", "SPACE_CHECK_ENTIRE_FS");
  }
  mPurchase.Allocate(kPurchaseCapacity, kWorkSize);
  mPricesList.Allocate(kPageCapacity, kWorkSize);
  mOffersList.Allocate(kPageCapacity, kWorkSize);
  // Downloads go through the HTTP library, which runs while the shop connection is open.
  if (!mHttpOpen) mHttpOpen = NHTTPStartup(HttpAlloc, HttpFree, kHttpPriority) == NHTTP_ERROR_NONE;
  ECOpId op = EC_Connect();
  // Ids below 1 mean the operation did not start. The callback and the current operation then stay
  // as they were, while the tables stay allocated until the next Allocate or Free.
  if (op < 1) return false;
  mCallback = callback;
  mCurrentOp = op;
  mKind = kConnect;
  mOpen = true;
  mSongsDownloaded = false;
  TheWiiContentMgr.MountContent(Symbol());
  CM_CNTSDCacheClearRSO();
  mPricesOffset = mOffersOffset = 0;
  // Starts at 1 so that prices_remaining and offers_remaining answer yes before the first page has
  // been listed.
  mPricesRemaining = mOffersRemaining = 1;
  // The listings start again from their first page: what earlier pages gave goes.
  mPrices.clear();
  mOffers.clear();
  mOwnership.clear();
  mPurchasePending = mUpdated = mUpdateScreenShown = false;
  return true;
}

void WiiCommerceMgr::DestroyCommerce() {
  EC_SetParameter("PCPW", "");
  // The id is kept, so Poll still follows the operation to its end. Succeeded then finds the
  // listing tables gone and does not read them.
  if (mCurrentOp != -1) EC_CancelOperation();
  mPurchase.Free();
  mPricesList.Free();
  mOffersList.Free();
  mOpen = false;
  if (mHttpOpen) NHTTPCleanupAsync();
  mHttpOpen = false;
}

// ---- Listings ------------------------------------------------------------------------------

bool WiiCommerceMgr::Follow(ECOpId op, OpKind kind) {
  // A refused start changes nothing, so an operation already being followed stays current.
  if (op < 1) return false;
  mCurrentOp = op;
  mKind = kind;
  return true;
}

bool WiiCommerceMgr::List(Listing& listing, uint32_t capacity, uint32_t numFilters, uint64_t title, uint32_t offset,
                          OpKind kind) {
  if (!listing.Exists()) return false;
  // The title id is kept in a member because the operation gets its address and runs on after this
  // method returns. The filters and the index text are members too.
  mTitleId = title;
  // The count goes in as the room available and comes back as the number of sets listed, so it has
  // to be set again before each listing.
  listing.mCount = capacity < listing.mCapacity ? capacity : listing.mCapacity;
  ECOpId op = EC_ListContentSets(kAttributes, 4, mFilters, numFilters, &mTitleId, 1, offset, listing.mSets,
                                 &listing.mCount, listing.mWork, listing.mWorkSize);
  return Follow(op, kind);
}

bool WiiCommerceMgr::RequestPurchase(const char* code, const char* index) {
  std::snprintf(mIndexText, sizeof(mIndexText), "%s", index ? index : "");
  mFilters[0] = {"storeindex", mIndexText};
  mFilters[1] = {"PricingSelection", "RELEASED"};
  // Every purchase listing asks for the song's two sets again.
  bool started = List(mPurchase, kPurchaseCapacity, 2, MakeDataTitleId(code ? code : ""), 0, kListPurchase);
  Timer::Sleep(1);
  // A listing that could not start is remembered, and Succeeded asks for it again when another
  // operation completes.
  if (!started) {
    mPurchasePending = true;
    std::snprintf(mPendingCode, sizeof(mPendingCode), "%s", code ? code : "");
    std::snprintf(mPendingIndex, sizeof(mPendingIndex), "%s", mIndexText);
  }
  return started;
}

bool WiiCommerceMgr::RequestPrices(const char* code, Cvn::Object* callback) {
  // A waiting purchase goes first: the call reports success but lists nothing and leaves the
  // callback alone. RequestOffers does the same.
  if (mPurchasePending) return true;
  mCallback = callback;
  mFilters[0] = {"PricingSelection", "RELEASED"};
  return List(mPricesList, kPageCapacity, 1, MakeDataTitleId(code ? code : ""), mPricesOffset, kListPrices);
}

bool WiiCommerceMgr::RequestOffers(Cvn::Object* callback) {
  if (mPurchasePending) return true;
  mCallback = callback;
  mFilters[0] = {"PricingSelection", "PURCHASABLE"};
  return List(mOffersList, kPageCapacity, 1, MakeDataTitleId(ConfigText("net", "game", "code")), mOffersOffset,
              kListOffers);
}

bool WiiCommerceMgr::QueryOffers(const char* code, ContentMap* map, Cvn::Object* callback) {
  if (map) map->clear();
  if (!mTitleContents) mTitleContents = new ECTitleContent[kTitleContentsCapacity]();
  // The table is kept between queries, but the count is overwritten by each one and must go back
  // to the full capacity.
  mTitleContentsCount = kTitleContentsCapacity;
  if (!Follow(EC_ListTitleContents(MakeDataTitleId(code ? code : ""), mTitleContents, &mTitleContentsCount),
              kListTitleContents)) {
    return false;
  }
  // Succeeded writes into this map when the operation ends, so the caller has to keep it alive
  // until then. It may be null.
  mContentMap = map;
  mCallback = callback;
  return true;
}

// ---- Purchase and download -------------------------------------------------------------------

int WiiCommerceMgr::Points(const ECContentSet& set) {
  bool ok;
  // A set without a price, or with an amount that is not a plain number up to 1000000, gives -1.
  // That keeps it apart from a price of 0.
  uint64_t v = set.mPrice ? ReadDecimal(set.mPrice->mAmount, 1000000, ok) : (ok = false, 0);
  return ok ? int(v) : -1;
}

// Gives 0 for a missing attribute as well as for one that is not a decimal number within 32 bits;
// the first attribute with the name decides.
uint64_t WiiCommerceMgr::Attribute(const ECContentSet& set, const char* name) {
  for (uint32_t i = 0; set.mAttributes && i < set.mNumAttributes; i++) {
    const ECNameValue& a = set.mAttributes[i];
    if (a.mName && std::strcmp(a.mName, name) == 0) {
      bool ok;
      return ReadDecimal(a.mValue, 0xFFFFFFFFull, ok);
    }
  }
  return 0;
}

bool WiiCommerceMgr::PurchaseContentUnit(int n) {
  CM_CNTSDCacheClearRSO();
  if ((n != 0 && n != 1) || !TwoSets()) return false;
  const ECContentSet& set = mPurchase.mSets[n];
  mPrice = Points(set);
  // Points gives -1 for a set without a price, so this check also guards the use of set.mPrice
  // below.
  if (mPrice < 0) return false;
  return Follow(EC_PurchaseDataTitle(set.mTitleId, set.mPrice->mItemId, mPrice), kPurchase);
}

bool WiiCommerceMgr::DownloadContentUnit(const char* code, int index) {
  CM_CNTSDCacheClearRSO();
  // A song takes two contents in a row, so index + 1 must be in range too: index 3 downloads
  // contents 3 and 4.
  if (index < 1 || index + 1 >= int(kCNTMaxContents)) return false;
  uint64_t title = MakeDataTitleId(code ? code : "");
  uint16_t contents[2] = {uint16_t(index), uint16_t(index + 1)};
  if (TheWiiContentMgr.GetMode() == WiiContentMgr::kSDMode) {
    CM_CNTSDCachePushDeleteContentRSO(2, title, uint32_t(index), uint32_t(index + 1));
  }
  if (!Follow(EC_DownloadContents(title, contents, 2), kDownloadContents)) return false;
  // Set back only once the download has started; Poll compares new progress with this value.
  mPercent = 0;
  return true;
}

bool WiiCommerceMgr::UpdateTitle(const char* code) {
  return Follow(EC_DownloadTitle(MakeDataTitleId(code ? code : ""), 0), kUpdateTitle);
}

bool WiiCommerceMgr::UpdateTitleAndContents() {
  DataArray* titles = SystemConfig("store", "titles");
  const char* code = titles && titles->Size() > 1 ? titles->Str(1) : "";
  // The separate kind is what makes Poll show the update screen and both endings set mUpdated.
  return Follow(EC_DownloadTitle(MakeDataTitleId(code), 2), kUpdateTitleAndContents);
}

bool WiiCommerceMgr::DeleteContent(bool force, const char* index) {
  const char* name;
  // The text "-1" stands for the song in the purchase listing, taken by the first content of its
  // first set. Other texts are song numbers from 1 to 255.
  if (index && std::strcmp(index, "-1") == 0) {
    if (!TwoSets() || mPurchase.mSets[0].mNumContents < 1) return false;
    const ECContentSet& set = mPurchase.mSets[0];
    name = WiiContentMgr::GetContentName(set.mTitleId, set.mContents[0]);
  } else {
    bool ok;
    uint64_t n = ReadDecimal(index, 255, ok);
    if (!ok || n == 0) return false;
    // Songs take two contents each, starting at 1, so song 1 begins at content 1, song 2 at 3 and
    // song 255 at 509. Only the first content's name is passed on.
    name = WiiContentMgr::GetContentName(MakeDataTitleId(ConfigText("net", "game", "code")), int(2 * n - 1));
  }
  return TheWiiContentMgr.DeleteContent(Symbol(name), force);
}

void WiiCommerceMgr::GetTitleInfo() { EC_GetTitleInfo(MakeDataTitleId("k4QE"), &mTitleInfo); }

// ---- Checks on the purchase listing -----------------------------------------------------------

bool WiiCommerceMgr::CheckPurchasable() {
  if (!mPurchase.Exists()) return false;
  for (uint32_t i = 0; i < mPurchase.mCount; i++) {
    if (!mPurchase.mSets[i].mPrice) return false;
  }
  return true;
}

int WiiCommerceMgr::GetContentPoints() {
  if (!TwoSets()) return 0;
  int a = Points(mPurchase.mSets[0]), b = Points(mPurchase.mSets[1]);
  // One unusable price makes the total 0, so half a song's price is not shown as the whole.
  return a < 0 || b < 0 ? 0 : a + b;
}

bool WiiCommerceMgr::CheckPoints() {
  ECBalance balance;
  if (!TwoSets() || EC_GetCachedBalance(&balance) != EC_ERROR_OK) return false;
  int a = Points(mPurchase.mSets[0]), b = Points(mPurchase.mSets[1]);
  // An unusable price is -1 and would lower the sum, so both are tested first. Each price is at
  // most 1000000, so the sum fits an int.
  return a >= 0 && b >= 0 && balance.mPoints >= a + b;
}

int WiiCommerceMgr::CurrentPoints() {
  ECBalance balance;
  return EC_GetCachedBalance(&balance) == EC_ERROR_OK ? balance.mPoints : 0;
}

int WiiCommerceMgr::GetContentSize() {
  if (!TwoSets()) return 0;
  uint64_t size = Attribute(mPurchase.mSets[0], "MaxUserFileSize") + Attribute(mPurchase.mSets[1], "MaxUserFileSize");
  // The extra counts have no value until EC_GetOverhead succeeds, so they are read only then. The
  // result is in blocks of 8 clusters: 17 clusters and 1 extra make 18, which is 3 blocks.
  uint32_t clusters = RoundUp(size, kCNTClusterBytes), extraClusters, extraInodes;
  if (EC_GetOverhead(1, &extraClusters, &extraInodes) == EC_ERROR_OK) clusters += extraClusters;
  return int(RoundUp(clusters, 8));
}

// Gives 0 when the song fits and the number of blocks it needs when space is short. It gives 2 in
// SD mode without a card, and 1 when no pair is listed, the check itself fails or only inodes are
// short.
int WiiCommerceMgr::CheckContentSize() {
  uint32_t extraClusters = 0, extraInodes = 0;
  bool overhead = EC_GetOverhead(1, &extraClusters, &extraInodes) == EC_ERROR_OK;
  if (TheWiiContentMgr.GetMode() == WiiContentMgr::kSDMode) {
    if (!TheWiiContentMgr.SDCardInserted()) return 2;
    if (!TwoSets()) return 1;
    uint64_t size = Attribute(mPurchase.mSets[0], "MaxUserFileSize") + Attribute(mPurchase.mSets[1], "MaxUserFileSize");
    if (size == 0) return 0;
    uint32_t clusters = RoundUp(size, kCNTClusterBytes) + (overhead ? extraClusters : 0);
    int blocks = int(RoundUp(clusters, 8));
    return TheWiiContentMgr.SDGetFreeBlocks() < blocks ? blocks : 0;
  }
  if (!TwoSets()) return 1;
  const ECContentSet& first = mPurchase.mSets[0];
  // Signed, because subtracting the size of the first content below can take it under zero; the
  // song then needs no more space and the result is 0.
  int64_t size = int64_t(Attribute(first, "MaxUserFileSize") + Attribute(mPurchase.mSets[1], "MaxUserFileSize"));
  if (first.mNumContents > 0) {
    size -= TheWiiContentMgr.ContentSize(Symbol(WiiContentMgr::GetContentName(first.mTitleId, first.mContents[0])));
  }
  uint32_t inodes = uint32_t(Attribute(first, "MaxUserInodes") + Attribute(mPurchase.mSets[1], "MaxUserInodes"));
  if (size <= 0) return 0;
  uint32_t clusters = RoundUp(uint64_t(size), kCNTClusterBytes) + (overhead ? extraClusters : 0);
  inodes += overhead ? extraInodes : 0;
  uint32_t flags = 0;
  int r = CM_CNTSDNANDCheckRSO(clusters, inodes, &flags);
  // Tested before the inode flag, so when both are set the caller gets the number of blocks.
  if (r == 0 && (flags & CNTSD_CHECK_USER_CLUSTERS)) return int(RoundUp(clusters, 8));
  if (r != 0 || (flags & CNTSD_CHECK_USER_INODES)) return 1;
  return 0;
}

bool WiiCommerceMgr::NeedSync() { return EC_GetIsSyncNeeded() == EC_ERROR_SYNC_NEEDED; }

bool WiiCommerceMgr::SetParentalControlPin(const char* pin) {
  ECResult r = EC_SetParameter("PCPW", pin ? pin : "");
  // EC_ERROR_NO_PARENTAL_PIN counts as success too, so a console without a pin is not refused.
  return r == EC_ERROR_OK || r == EC_ERROR_NO_PARENTAL_PIN;
}

// ---- Following the operation --------------------------------------------------------------------

void WiiCommerceMgr::StopTimer() { mTimer.Reset(); }

void WiiCommerceMgr::RestartTimer() {
  // Reset before Start makes the 60 seconds count from zero again.
  mTimer.Reset();
  mTimer.Start();
}

void WiiCommerceMgr::Tell(int result) {
  static Message sMsg("platform_mgr_op_complete", 0);
  Cvn::Object* callback = mCallback;
  // Cleared before the message goes out, so each callback hears one result, and one set by the
  // handler for its next request is not lost.
  mCallback = nullptr;
  if (!callback) return;
  sMsg.Arg(0) = DataNode(result);
  callback->Handle(sMsg, false);
}

void WiiCommerceMgr::Poll() {
  if (mCurrentOp == -1) return;
  ECProgress progress = {};
  ECResult r = EC_GetProgress(mCurrentOp, &progress);
  if (r == EC_ERROR_NOT_DONE) {
    // The stall timer starts at the first poll that finds the operation unfinished, not when the
    // request is made.
    if (!mTimer.Running()) {
      mTimer.Start();
    } else if (mTimer.SplitMs() > kStallMs) {
      // The cancelled operation ends with a failure at a later poll.
      EC_CancelOperation();
      // The id is kept, so polling goes on. The next unfinished poll starts the timer afresh and
      // allows the cancel another 60 seconds.
      StopTimer();
      return;
    }
    // The total is 0 until there is something to measure, so the update screen waits for a real
    // download. It is pushed once per connection.
    if (progress.mTotalSize > 0) {
      if (mKind == kUpdateTitleAndContents && !mUpdateScreenShown) {
        mUpdateScreenShown = true;
        if (mPushScreen) mPushScreen("store_update_contents_screen");
      }
      // Multiplying before dividing keeps the percentage: 50 of 200 gives 25, where dividing first
      // would give 0.
      int64_t pct = progress.mDownloadedSize * 100 / progress.mTotalSize;
      int percent = pct > 100 ? 100 : pct < 0 ? 0 : int(pct);
      // Only a change of the whole percent restarts the stall timer, so a download that stays on
      // one number for over 60 seconds is cancelled.
      if (percent != mPercent) {
        RestartTimer();
        mPercent = percent;
      }
    }
    return;
  }
  // EC_ERROR_NOTHING_TO_DO counts as success, since the wanted state is already there.
  if (r >= 0 || r == EC_ERROR_NOTHING_TO_DO) {
    Succeeded();
  } else {
    Failed(progress);
  }
}

void WiiCommerceMgr::Succeeded() {
  // A listing whose tables went with the connection ends unheard.
  bool gone = ((mKind == kListPrices && !mPricesList.Exists()) || (mKind == kListOffers && !mOffersList.Exists()) ||
               (mKind == kListPurchase && !mPurchase.Exists()));
  if (gone) {
    mCurrentOp = -1;
    StopTimer();
    return;
  }
  mLastResult = 0;
  if (mKind == kListTitleContents) {
    for (uint32_t i = 0; i < mTitleContentsCount && i < kTitleContentsCapacity; i++) {
      bool bought = (mTitleContents[i].mFlags & 2) != 0;
      // The caller's map is optional, but mOwnership is filled either way.
      if (mContentMap) (*mContentMap)[mTitleContents[i].mIndex] = bought;
      mOwnership[mTitleContents[i].mIndex] = bought;
    }
  } else if (mKind == kListPrices || mKind == kListOffers) {
    Listing& l = mKind == kListPrices ? mPricesList : mOffersList;
    // Collects the price of one pair. With sets of 80 and 120, the first leaves 80 here, the
    // second makes it 200, which is stored under its store index, and the sum then returns to 0.
    int sum = 0;
    for (uint32_t i = 0; i < l.mCount && i < l.mCapacity; i++) {
      const ECContentSet& set = l.mSets[i];
      int points = Points(set);
      // An unusable price is -1 and adds nothing.
      sum += points > 0 ? points : 0;
      for (uint32_t k = 0; set.mAttributes && k < set.mNumAttributes; k++) {
        const ECNameValue& a = set.mAttributes[k];
        if (!a.mName || std::strcmp(a.mName, "storeindex") != 0) continue;
        bool ok;
        int store = int(ReadDecimal(a.mValue, 0x7FFFFFFF, ok));
        if (!ok) continue;
        // The second set of a pair carries the full sum, so the price is stored there. The first
        // set of a pair adds the song to the offers, so each pair is entered once.
        if (i % 2 == 1) mPrices[store] = sum;
        else if (mKind == kListOffers) mOffers.push_back(store);
      }
      if (i % 2 == 1) sum = 0;
    }
    if (mKind == kListPrices) {
      // The next request starts after this page. An empty page leaves the offset alone and sets
      // the remaining count to 0, which tells the script to stop asking.
      mPricesRemaining = l.mCount;
      mPricesOffset += l.mCount;
    } else {
      mOffersRemaining = l.mCount;
      mOffersOffset += l.mCount;
    }
  } else if (mKind == kDownloadContents) {
    // The content manager has to look again to take in the contents just downloaded.
    TheWiiContentMgr.SetRefreshRequested(true);
    TheWiiContentMgr.StartRefresh();
  } else if (mKind == kUpdateTitleAndContents) {
    mUpdated = true;
  }
  // Cleared before Tell, so a handler that starts the next operation keeps its id. StopTimer
  // afterwards is no problem, because Poll starts the timer again.
  mCurrentOp = -1;
  Tell(1);
  StopTimer();
  if (mPurchasePending) {
    mPurchasePending = false;
    char code[8], index[8];
    // Copied out because RequestPurchase writes these same members when it is refused again, and
    // snprintf must not read from the buffer it writes.
    std::memcpy(code, mPendingCode, sizeof(code));
    std::memcpy(index, mPendingIndex, sizeof(index));
    RequestPurchase(code, index);
  }
}

void WiiCommerceMgr::Failed(const ECProgress& progress) {
  int result = 0;
  if (mKind == kConnect) {
    // The detailed error code is preferred, with the status used when it is 0.
    ECResult e = progress.mErrCode ? progress.mErrCode : progress.mStatus;
    // A failed connection tells its cause: 2 for no network, 3 for maintenance, 4 for a required
    // update and 0 for the rest. The value 1 is left out because Succeeded sends it.
    result = e == EC_ERROR_NET_UNAVAILABLE ? 2 : e == EC_ERROR_SERVER_MAINTENANCE ? 3 : e == EC_ERROR_UPDATE_REQUIRED ? 4 : 0;
    TheWiiContentMgr.RestartEcommerce();
  } else {
    // A failed update of the title still ends the update, but as a failure.
    if (mKind == kUpdateTitleAndContents) mUpdated = true;
    mErrorCode = EC_GetCustomerSupportCode(progress.mErrCode ? progress.mErrCode : progress.mStatus);
  }
  mLastResult = progress.mStatus;
  // As in Succeeded, the id is cleared before Tell so that the handler can start another
  // operation.
  mCurrentOp = -1;
  Tell(result);
  StopTimer();
}

// ---- Script messages --------------------------------------------------------------------------------

DataNode WiiCommerceMgr::OnCancel(DataArray*) {
  if (mCurrentOp != -1) {
    ECOpId op = EC_CancelOperation();
    if (op >= 1) {
      // The cancel is an operation of its own and is followed in place of the old one, so the
      // results of a cancelled listing are not read. If the cancel does not start, the old
      // operation stays current.
      mCurrentOp = op;
      mKind = kCancel;
    }
  }
  return DataNode(0);
}

// Arguments start at index 2. init_commerce passes no callback and so clears the one set before
// it. Purchases, downloads and updates take none either, so the script uses set_commerce_callback,
// and again for each operation, because Tell drops the callback after one message.
BEGIN_HANDLERS(WiiCommerceMgr)
  HANDLE_EXPR(init_commerce, InitCommerce(nullptr) ? 1 : 0)
  HANDLE_ACTION(destroy_commerce, DestroyCommerce())
  HANDLE_EXPR(update_title, UpdateTitle(_msg->Str(2)) ? 1 : 0)
  HANDLE_EXPR(update_title_and_contents, UpdateTitleAndContents() ? 1 : 0)
  HANDLE_EXPR(updated_title_and_contents, mUpdated ? 1 : 0)
  HANDLE_EXPR(request_purchase, RequestPurchase(_msg->Str(2), ArgText(_msg, 3)) ? 1 : 0)
  HANDLE_EXPR(request_prices, RequestPrices(_msg->Str(2), _msg->GetObj(3)) ? 1 : 0)
  HANDLE_EXPR(request_offers, RequestOffers(_msg->GetObj(2)) ? 1 : 0)
  HANDLE_EXPR(prices_remaining, mPricesRemaining > 0 ? 1 : 0)
  HANDLE_EXPR(offers_remaining, mOffersRemaining > 0 ? 1 : 0)
  HANDLE_EXPR(just_listed_content_sets_prices, mKind == kListPrices ? 1 : 0)
  HANDLE_EXPR(purchase_content, PurchaseContentUnit(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(download_content, DownloadContentUnit(_msg->Str(2), _msg->Int(3)) ? 1 : 0)
  HANDLE_EXPR(check_content_size, CheckContentSize())
  HANDLE_EXPR(check_points, CheckPoints() ? 1 : 0)
  HANDLE_EXPR(check_purchasable, CheckPurchasable() ? 1 : 0)
  HANDLE_EXPR(current_points, CurrentPoints())
  HANDLE_EXPR(get_content_points, GetContentPoints())
  HANDLE_ACTION(set_commerce_callback, mCallback = _msg->GetObj(2))
  HANDLE_EXPR(commerce_percent, mPercent)
  HANDLE_EXPR(need_songs_download, mSongsDownloaded ? 0 : 1)
  HANDLE_ACTION(set_songs_download, mSongsDownloaded = _msg->Int(2) != 0)
  HANDLE_EXPR(get_content_size, GetContentSize())
  HANDLE_EXPR(delete_content, DeleteContent(_msg->Int(2) != 0, ArgText(_msg, 3)) ? 1 : 0)
  HANDLE_EXPR(need_sync, NeedSync() ? 1 : 0)
  HANDLE_EXPR(commerce_error_code, mErrorCode)
  HANDLE_EXPR(parental_control_active, mParentalRestriction ? 1 : 0)
  HANDLE_EXPR(set_parental_control_pin, SetParentalControlPin(_msg->Str(2)) ? 1 : 0)
  HANDLE_EXPR(check_purchase_sync, 1)
  HANDLE(cancel_current_operation, OnCancel)
  HANDLE_EXPR(is_current_operation, mCurrentOp != -1 ? 1 : 0)
  HANDLE_ACTION(get_title_info, GetTitleInfo())
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(WiiCommerceMgr)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS

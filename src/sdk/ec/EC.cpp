// EC: the shop over its local catalogue. Operations advance only when their progress is asked,
// and write into the caller's memory only in the query that completes them; a cancelled
// operation writes nothing, so a caller may free its tables once it has cancelled.
#include "sdk/ec/EC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/HostPath.h"
#include "sdk/HostStore.h"
#include "sdk/HostTree.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/ec/ECCatalogue.h"
#include "sdk/ec/ECHost.h"
#include "sdk/nand/NAND.h"
#include "sdk/sc/SC.h"

namespace {

struct Op {
  ECHostOp mKind;
  int mPolls = 0;
  int mNeeded = 2;
  bool mDone = false;
  bool mCancelled = false;
  bool mStalled = false;
  bool mInjected = false;
  ECResult mInjectedResult = 0;
  ECResult mResult = 0;
  ECResult mErr = 0;
  int64_t mTotal = 0;
  int64_t mDownloaded = 0;
  // Listings.
  std::vector<std::string> mAttributes;
  std::vector<std::pair<std::string, std::string>> mFilters;
  std::vector<uint64_t> mTitles;
  uint32_t mOffset = 0;
  ECContentSet* mSets = nullptr;
  ECTitleContent* mContents = nullptr;
  uint32_t* mCount = nullptr;
  char* mWork = nullptr;
  uint32_t mWorkSize = 0;
  // Purchases and downloads.
  uint64_t mTitle = 0;
  int32_t mItem = 0;
  int32_t mPoints = 0;
  std::vector<uint16_t> mIndexes;
};

struct Faults {
  bool mHasResult = false;
  ECResult mResult = 0;
  bool mStartFailure = false;
  bool mStall = false;
};

bool gInit = false;
bool gConnected = false;
std::map<ECOpId, Op> gOps;
ECOpId gNextOp = 1;
ECCatalogue gCatalogue;
int32_t gBalance = 0;
std::set<int32_t> gOwned;
std::map<uint64_t, uint32_t> gInstalledVersions;
std::map<std::string, bool> gParamsSet;
Faults gFaults[kECHostNumOps];
bool gHasInitResult = false;
ECResult gInitResult = 0;
bool gSyncNeeded = false;
std::string gParentalPin;
constexpr size_t kMaxOps = 64;

std::string gShopFolder;

std::string ShopFile(const char* name) { return std::string(ECHostShopFolder()) + "/" + name; }
// The account is the console's: it stays in flash wherever the shop sells from.
std::string AccountFile() { return std::string(NANDRoot()) + "/shop/account.txt"; }

bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// A fresh view of the shop: the catalogue, then the account kept beside it.
void LoadShop() {
  gCatalogue = ECCatalogue();
  std::string text;
  if (ReadText(ShopFile("catalogue.txt"), text)) ECReadCatalogue(text.data(), text.size(), "catalogue.txt", gCatalogue);
  gBalance = gCatalogue.mBalance;
  gOwned.clear();
  ECCatalogue account;
  if (ReadText(AccountFile(), text)) {
    ECReadCatalogue(text.data(), text.size(), "account.txt", account);
    if (account.mHasBalance) gBalance = account.mBalance;
    gOwned.insert(account.mOwned.begin(), account.mOwned.end());
  }
  gOwned.insert(gCatalogue.mOwned.begin(), gCatalogue.mOwned.end());
}

bool SaveAccount() {
  std::vector<int32_t> owned(gOwned.begin(), gOwned.end());
  std::string text = ECWriteAccount(gBalance, owned);
  return HostStoreMakeFolders(std::string(NANDRoot()) + "/shop") &&
         HostStoreWriteFile(AccountFile(), text.data(), text.size());
}

const ECCatalogueSet* FindSet(uint64_t title, uint32_t content) {
  for (const ECCatalogueSet& s : gCatalogue.mSets) {
    if (CNTDataTitleId(s.mCode) == title && s.mContent == content) return &s;
  }
  return nullptr;
}

const ECCatalogueTitle* FindTitle(uint64_t title) {
  for (const ECCatalogueTitle& t : gCatalogue.mTitles) {
    if (CNTDataTitleId(t.mCode) == title) return &t;
  }
  return nullptr;
}

// The folder a set sells, inside the shop folder.
bool SetFolder(const ECCatalogueSet& set, std::string& out) {
  return HostResolve(ECHostShopFolder(), set.mFiles.c_str(), out) && HostIsFolder(out);
}

bool TakeStartFailure(ECHostOp kind) {
  if (!gFaults[kind].mStartFailure) return false;
  gFaults[kind].mStartFailure = false;
  return true;
}

ECOpId Start(Op op) {
  if (TakeStartFailure(op.mKind)) return 0;
  Faults& f = gFaults[op.mKind];
  if (f.mHasResult) {
    op.mInjected = true;
    op.mInjectedResult = f.mResult;
    f.mHasResult = false;
  }
  op.mStalled = f.mStall;
  f.mStall = false;
  // Old finished operations go first; those in progress stay.
  for (auto it = gOps.begin(); gOps.size() >= kMaxOps && it != gOps.end();) {
    it = it->second.mDone ? gOps.erase(it) : std::next(it);
  }
  ECOpId id = gNextOp++;
  gOps[id] = std::move(op);
  return id;
}

// ---- What completing each kind does ------------------------------------------------------

std::string AttributeValue(const ECCatalogueSet& s, const std::string& name) {
  if (name == "MaxUserFileSize") return std::to_string(s.mMaxFileSize);
  if (name == "MaxUserInodes") return std::to_string(s.mMaxInodes);
  if (name == "storeindex") return std::to_string(s.StoreIndex());
  return std::string();
}

bool Passes(const ECCatalogueSet& s, const Op& op) {
  if (std::find(op.mTitles.begin(), op.mTitles.end(), CNTDataTitleId(s.mCode)) == op.mTitles.end()) return false;
  for (const auto& [name, value] : op.mFilters) {
    if (name == "PricingSelection") {
      bool ok = value == "RELEASED" ? s.mReleased : value == "PURCHASABLE" ? s.mReleased && !gOwned.count(s.mItem) : false;
      if (!ok) return false;
    } else {
      std::string have = AttributeValue(s, name);
      if (have.empty() || have != value) return false;
    }
  }
  return true;
}

// Hands out aligned pieces of the caller's work buffer.
class Arena {
 public:
  Arena(char* base, uint32_t size) : mBase(base), mSize(size) {}
  void* Take(size_t bytes, size_t align) {
    size_t at = (mUsed + align - 1) / align * align;
    if (!mBase || at + bytes > mSize) return nullptr;
    mUsed = at + bytes;
    return mBase + at;
  }
  const char* Text(const std::string& s) {
    char* p = static_cast<char*>(Take(s.size() + 1, 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
  }

 private:
  char* mBase;
  uint32_t mSize;
  size_t mUsed = 0;
};

ECResult CompleteListing(Op& op) {
  std::vector<const ECCatalogueSet*> found;
  for (const ECCatalogueSet& s : gCatalogue.mSets) {
    if (Passes(s, op)) found.push_back(&s);
  }
  std::sort(found.begin(), found.end(), [](const ECCatalogueSet* a, const ECCatalogueSet* b) {
    int c = std::strcmp(a->mCode, b->mCode);
    return c != 0 ? c < 0 : a->mContent < b->mContent;
  });
  uint32_t capacity = *op.mCount;
  uint32_t listed = 0;
  Arena arena(op.mWork, op.mWorkSize);
  bool wantPrices = std::find(op.mAttributes.begin(), op.mAttributes.end(), "Prices") != op.mAttributes.end();
  for (size_t i = op.mOffset; i < found.size() && listed < capacity; i++) {
    const ECCatalogueSet& s = *found[i];
    ECContentSet& out = op.mSets[listed];
    out = ECContentSet();
    out.mTitleId = CNTDataTitleId(s.mCode);
    if (wantPrices) {
      ECPrice* price = static_cast<ECPrice*>(arena.Take(sizeof(ECPrice), alignof(ECPrice)));
      if (!price) return EC_ERROR_BUFFER_TOO_SMALL;
      price->mItemId = s.mItem;
      price->mAmount = arena.Text(std::to_string(s.mPoints));
      price->mCurrency = arena.Text("POINTS");
      if (!price->mAmount || !price->mCurrency) return EC_ERROR_BUFFER_TOO_SMALL;
      out.mPrice = price;
    }
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const std::string& a : op.mAttributes) {
      std::string v = AttributeValue(s, a);
      if (!v.empty()) attrs.emplace_back(a, v);
    }
    ECNameValue* nv = static_cast<ECNameValue*>(arena.Take(sizeof(ECNameValue) * (attrs.size() + 1), alignof(ECNameValue)));
    uint16_t* contents = static_cast<uint16_t*>(arena.Take(sizeof(uint16_t), alignof(uint16_t)));
    if (!nv || !contents) return EC_ERROR_BUFFER_TOO_SMALL;
    for (size_t k = 0; k < attrs.size(); k++) {
      nv[k].mName = arena.Text(attrs[k].first);
      nv[k].mValue = arena.Text(attrs[k].second);
      if (!nv[k].mName || !nv[k].mValue) return EC_ERROR_BUFFER_TOO_SMALL;
    }
    contents[0] = uint16_t(s.mContent);
    out.mAttributes = nv;
    out.mNumAttributes = uint32_t(attrs.size());
    out.mContents = contents;
    out.mNumContents = 1;
    listed++;
  }
  *op.mCount = listed;
  return EC_ERROR_OK;
}

ECResult CompleteTitleContents(Op& op) {
  uint32_t capacity = *op.mCount, listed = 0;
  for (const ECCatalogueSet& s : gCatalogue.mSets) {
    if (CNTDataTitleId(s.mCode) != op.mTitle || listed >= capacity) continue;
    op.mContents[listed].mFlags = 1u | (gOwned.count(s.mItem) ? 2u : 0u);
    op.mContents[listed].mIndex = uint16_t(s.mContent);
    listed++;
  }
  *op.mCount = listed;
  return EC_ERROR_OK;
}

ECResult CompletePurchase(Op& op) {
  const ECCatalogueSet* sold = nullptr;
  for (const ECCatalogueSet& s : gCatalogue.mSets) {
    if (CNTDataTitleId(s.mCode) == op.mTitle && s.mItem == op.mItem) sold = &s;
  }
  if (!sold || !sold->mReleased) return EC_ERROR_NOT_FOUND;
  if (op.mPoints != sold->mPoints) return EC_ERROR_INVALID;
  if (gOwned.count(sold->mItem)) return EC_ERROR_NOTHING_TO_DO;
  if (gBalance < sold->mPoints) return EC_ERROR_INSUFFICIENT_FUNDS;
  gBalance -= sold->mPoints;
  gOwned.insert(sold->mItem);
  if (!SaveAccount()) {
    gBalance += sold->mPoints;
    gOwned.erase(sold->mItem);
    return EC_ERROR_FAIL;
  }
  return EC_ERROR_OK;
}

ECResult CompleteDownload(Op& op) {
  std::vector<std::pair<std::string, std::string>> moves;
  uint32_t clusters = 0, inodes = 0;
  for (uint16_t index : op.mIndexes) {
    const ECCatalogueSet* s = FindSet(op.mTitle, index);
    if (!s) return EC_ERROR_NOT_FOUND;
    if (!gOwned.count(s->mItem)) return EC_ERROR_NO_RIGHTS;
    std::string from, to;
    HostTreeSize size;
    if (!SetFolder(*s, from) || !HostTreeMeasure(from, size) || !CNTContentFolder(op.mTitle, index, to)) {
      return EC_ERROR_NOT_FOUND;
    }
    clusters += CNTClusters(size.mBytes) + size.mFiles;
    inodes += size.mFiles + 1;
    moves.emplace_back(from, to);
  }
  uint32_t freeClusters, freeInodes;
  CNTFlashFree(freeClusters, freeInodes);
  if (clusters > freeClusters || inodes > freeInodes) return EC_ERROR_NO_SPACE;
  // Every content of the set is staged before any goes in, so that a failed download leaves the
  // copies installed before it as they were; each then goes in whole or not at all.
  std::vector<std::string> staged(moves.size());
  for (size_t i = 0; i < moves.size(); i++) {
    if (!HostTreeStage(moves[i].first, moves[i].second, staged[i])) {
      for (size_t k = 0; k < i; k++) HostTreeRemove(staged[k]);
      return EC_ERROR_DOWNLOAD;
    }
  }
  ECResult result = EC_ERROR_OK;
  for (size_t i = 0; i < moves.size(); i++) {
    if (!HostStoreReplaceFolder(staged[i], moves[i].second)) result = EC_ERROR_DOWNLOAD;
  }
  return result;
}

ECResult CompleteTitle(Op& op) {
  const ECCatalogueTitle* t = FindTitle(op.mTitle);
  if (!t) return EC_ERROR_NOT_FOUND;
  if (gInstalledVersions[op.mTitle] == t->mVersion) return EC_ERROR_NOTHING_TO_DO;
  gInstalledVersions[op.mTitle] = t->mVersion;
  return EC_ERROR_OK;
}

ECResult Complete(Op& op) {
  switch (op.mKind) {
    case kECHostConnect:
      LoadShop();
      gConnected = true;
      return EC_ERROR_OK;
    case kECHostListContentSets: return CompleteListing(op);
    case kECHostListTitleContents: return CompleteTitleContents(op);
    case kECHostPurchase: return CompletePurchase(op);
    case kECHostDownloadContents: return CompleteDownload(op);
    case kECHostDownloadTitle: return CompleteTitle(op);
    default: return EC_ERROR_OK;
  }
}

bool Succeeded(ECResult r) { return r >= 0 || r == EC_ERROR_NOTHING_TO_DO; }

void Finish(Op& op, ECResult result) {
  op.mDone = true;
  op.mResult = result;
  op.mErr = Succeeded(result) ? 0 : result;
}

// One step of an operation in progress.
void Advance(Op& op) {
  if (op.mCancelled) return Finish(op, EC_ERROR_CANCELED);
  if (op.mStalled) return;
  op.mPolls++;
  if (op.mTotal > 0) {
    op.mDownloaded = std::min(op.mTotal, op.mDownloaded + std::max<int64_t>(1, (op.mTotal + 3) / 4));
    if (op.mDownloaded < op.mTotal) return;
  } else if (op.mPolls < op.mNeeded) {
    return;
  }
  // An injected failure ends it before it does anything; an injected success does the work.
  if (op.mInjected && !Succeeded(op.mInjectedResult)) return Finish(op, op.mInjectedResult);
  ECResult r = Complete(op);
  Finish(op, op.mInjected && Succeeded(r) ? op.mInjectedResult : r);
}

bool Ready() { return gInit && gConnected; }

}  // namespace

// ---- The library's calls ----------------------------------------------------------------------

ECResult EC_Init(ECAllocFunc alloc, ECFreeFunc free) {
  if (!alloc || !free) return EC_ERROR_INVALID;
  gInit = true;
  gConnected = false;
  gOps.clear();
  if (gHasInitResult) {
    gHasInitResult = false;
    return gInitResult;
  }
  return EC_ERROR_OK;
}

ECResult EC_Shutdown() {
  gInit = gConnected = false;
  gOps.clear();
  gParamsSet.clear();
  return EC_ERROR_OK;
}

ECResult EC_GetContentInfos(uint64_t titleId, ECContentInfo* infos, uint32_t* count) {
  std::string folder;
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  if (!count || !CNTTitleFolder(titleId, folder)) return EC_ERROR_INVALID;
  uint32_t highest = 0;
  std::vector<bool> installed(kCNTMaxContents, false);
  for (uint32_t i = 0; i < kCNTMaxContents; i++) {
    std::string content;
    if (CNTContentFolder(titleId, i, content) && HostIsFolder(content)) {
      installed[i] = true;
      highest = i + 1;
    }
  }
  if (!infos) {
    *count = highest;
    return EC_ERROR_OK;
  }
  uint32_t n = std::min(*count, highest);
  for (uint32_t i = 0; i < n; i++) {
    infos[i] = ECContentInfo();
    infos[i].mState = installed[i] ? uint32_t(EC_CONTENT_INSTALLED) : 0u;
    infos[i].mIndex = uint16_t(i);
  }
  *count = n;
  return EC_ERROR_OK;
}

ECResult EC_DeleteContents(uint64_t titleId, const uint16_t* contents, uint32_t count) {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  ECResult r = EC_ERROR_OK;
  for (uint32_t i = 0; i < count; i++) {
    std::string folder;
    if (!CNTContentFolder(titleId, contents[i], folder) || !HostTreeRemove(folder)) r = EC_ERROR_FAIL;
  }
  return r;
}

ECResult EC_SetParameter(const char* name, const char* value) {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  if (!name || !value) return EC_ERROR_INVALID;
  gParamsSet[name] = *value != 0;
  if (std::strcmp(name, "PCPW") == 0 && *value) {
    if (!SCCheckPCShoppingRestriction()) return EC_ERROR_NO_PARENTAL_PIN;
    return gParentalPin == value ? EC_ERROR_OK : EC_ERROR_FAIL;
  }
  return EC_ERROR_OK;
}

ECOpId EC_Connect() {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  Op op;
  op.mKind = kECHostConnect;
  return Start(op);
}

ECOpId EC_ListContentSets(const char* const* attributes, uint32_t numAttributes, const ECNameValue* filters,
                          uint32_t numFilters, const uint64_t* titleIds, uint32_t numTitles, uint32_t offset,
                          ECContentSet* sets, uint32_t* count, void* work, uint32_t workSize) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  if (!sets || !count || !work || (numAttributes && !attributes) || (numFilters && !filters) || !titleIds) {
    return EC_ERROR_INVALID;
  }
  Op op;
  op.mKind = kECHostListContentSets;
  for (uint32_t i = 0; i < numAttributes; i++) op.mAttributes.push_back(attributes[i] ? attributes[i] : "");
  for (uint32_t i = 0; i < numFilters; i++) {
    op.mFilters.emplace_back(filters[i].mName ? filters[i].mName : "", filters[i].mValue ? filters[i].mValue : "");
  }
  op.mTitles.assign(titleIds, titleIds + numTitles);
  op.mOffset = offset;
  op.mSets = sets;
  op.mCount = count;
  op.mWork = static_cast<char*>(work);
  op.mWorkSize = workSize;
  return Start(op);
}

ECOpId EC_ListTitleContents(uint64_t titleId, ECTitleContent* contents, uint32_t* count) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  if (!contents || !count) return EC_ERROR_INVALID;
  Op op;
  op.mKind = kECHostListTitleContents;
  op.mTitle = titleId;
  op.mContents = contents;
  op.mCount = count;
  return Start(op);
}

ECOpId EC_PurchaseDataTitle(uint64_t titleId, int32_t itemId, int32_t points) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  Op op;
  op.mKind = kECHostPurchase;
  op.mNeeded = 3;
  op.mTitle = titleId;
  op.mItem = itemId;
  op.mPoints = points;
  return Start(op);
}

ECOpId EC_DownloadContents(uint64_t titleId, const uint16_t* contents, uint32_t count) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  if (!contents || count == 0 || count > kCNTMaxContents) return EC_ERROR_INVALID;
  Op op;
  op.mKind = kECHostDownloadContents;
  op.mTitle = titleId;
  op.mIndexes.assign(contents, contents + count);
  // The size is what the shop will send; a set it cannot find fails at the end.
  for (uint16_t index : op.mIndexes) {
    std::string from;
    HostTreeSize size;
    const ECCatalogueSet* s = FindSet(titleId, index);
    if (s && SetFolder(*s, from) && HostTreeMeasure(from, size)) op.mTotal += int64_t(size.mBytes);
  }
  return Start(op);
}

ECOpId EC_DownloadTitle(uint64_t titleId, uint32_t options) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  Op op;
  op.mKind = kECHostDownloadTitle;
  op.mTitle = titleId;
  const ECCatalogueTitle* t = FindTitle(titleId);
  op.mTotal = t ? int64_t(t->mSize) : 0;
  op.mNeeded = 4;
  return Start(op);
}

ECResult EC_GetTitleInfo(uint64_t titleId, ECTitleInfo* info) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  const ECCatalogueTitle* t = FindTitle(titleId);
  if (!info || !t) return EC_ERROR_NOT_FOUND;
  info->mTitleId = titleId;
  info->mVersion = t->mVersion;
  info->mInstalledVersion = gInstalledVersions[titleId];
  info->mSize = t->mSize;
  return EC_ERROR_OK;
}

ECResult EC_GetProgress(ECOpId id, ECProgress* progress) {
  auto it = gOps.find(id);
  if (!gInit || it == gOps.end()) return EC_ERROR_INVALID;
  Op& op = it->second;
  if (!op.mDone) Advance(op);
  ECResult status = op.mDone ? op.mResult : EC_ERROR_NOT_DONE;
  if (progress) {
    progress->mStatus = status;
    progress->mErrCode = op.mErr;
    progress->mDownloadedSize = op.mDownloaded;
    progress->mTotalSize = op.mTotal;
  }
  return status;
}

ECOpId EC_CancelOperation() {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  for (auto& [id, op] : gOps) {
    if (!op.mDone) op.mCancelled = true;
  }
  Op op;
  op.mKind = kECHostCancel;
  op.mNeeded = 1;
  return Start(op);
}

ECResult EC_GetCachedBalance(ECBalance* balance) {
  if (!Ready()) return EC_ERROR_NOT_CONNECTED;
  if (!balance) return EC_ERROR_INVALID;
  balance->mPoints = gBalance;
  return EC_ERROR_OK;
}

ECResult EC_GetOverhead(uint32_t kind, uint32_t* clusters, uint32_t* inodes) {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  if (!clusters || !inodes) return EC_ERROR_INVALID;
  // A ticket and a title record per install.
  *clusters = kind == 1 ? 2 : 1;
  *inodes = 2;
  return EC_ERROR_OK;
}

ECResult EC_GetIsSyncNeeded() {
  if (!gInit) return EC_ERROR_NOT_INITIALIZED;
  return gSyncNeeded ? EC_ERROR_SYNC_NEEDED : EC_ERROR_OK;
}

int32_t EC_GetCustomerSupportCode(ECResult error) { return error < 0 ? 200000 + (-error % 10000) : 0; }

// ---- Host controls -------------------------------------------------------------------------

const char* ECHostShopFolder() {
  static std::string sFolder;
  sFolder = gShopFolder.empty() ? std::string(NANDRoot()) + "/shop" : gShopFolder;
  return sFolder.c_str();
}

void ECHostSetShopFolder(const char* folder) { gShopFolder = folder ? folder : ""; }

void ECHostInjectResult(ECHostOp op, ECResult result) {
  if (op < 0 || op >= kECHostNumOps) return;
  gFaults[op].mHasResult = true;
  gFaults[op].mResult = result;
}

void ECHostInjectStartFailure(ECHostOp op) {
  if (op >= 0 && op < kECHostNumOps) gFaults[op].mStartFailure = true;
}

void ECHostInjectStall(ECHostOp op) {
  if (op >= 0 && op < kECHostNumOps) gFaults[op].mStall = true;
}

void ECHostInjectInitResult(ECResult result) {
  gHasInitResult = true;
  gInitResult = result;
}

void ECHostSetSyncNeeded(bool needed) { gSyncNeeded = needed; }

void ECHostSetParentalPin(const char* pin) { gParentalPin = pin ? pin : ""; }

void ECHostClearFaults() {
  for (Faults& f : gFaults) f = Faults();
  gHasInitResult = false;
  gSyncNeeded = false;
  gParentalPin.clear();
  gInstalledVersions.clear();
}

bool ECHostParameterSet(const char* name) {
  auto it = gParamsSet.find(name ? name : "");
  return it != gParamsSet.end() && it->second;
}

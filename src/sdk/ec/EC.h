// EC: the console's shop library on the host. The shop's servers are a local catalogue in the
// flash folder (shop/catalogue.txt, ECCatalogue.h) with the content files it sells beside it;
// the account (points and what was bought) is kept in shop/account.txt. Every operation runs over
// several progress queries, and results can be injected for tests (ECHost.h).
#pragma once

#include <cstdint>

typedef int32_t ECResult;
// An operation's id; below 1 when the operation did not start.
typedef int32_t ECOpId;

enum : ECResult {
  EC_ERROR_OK = 0,
  EC_ERROR_FAIL = -4001,
  EC_ERROR_NOT_INITIALIZED = -4002,
  EC_ERROR_INVALID = -4003,
  EC_ERROR_NOT_CONNECTED = -4004,
  EC_ERROR_NOT_DONE = -4009,  // the operation is still in progress
  EC_ERROR_CANCELED = -4012,
  EC_ERROR_BUFFER_TOO_SMALL = -4020,
  EC_ERROR_NO_SPACE = -4032,
  EC_ERROR_INSUFFICIENT_FUNDS = -4034,
  EC_ERROR_NO_RIGHTS = -4037,  // a download of what was never bought
  EC_ERROR_NOT_FOUND = -4041,
  EC_ERROR_DOWNLOAD = -4050,  // the transfer broke off
  EC_ERROR_SYNC_NEEDED = -4066,
  EC_ERROR_NO_PARENTAL_PIN = -4075,  // no restriction is set: any pin will do
  EC_ERROR_NEED_ACCOUNT = -4080,
  EC_ERROR_NET_UNAVAILABLE = -4085,
  EC_ERROR_SERVER_MAINTENANCE = -4086,
  EC_ERROR_NOTHING_TO_DO = -4113,  // already bought, already installed
  EC_ERROR_UPDATE_REQUIRED = -4116,
};

typedef void* (*ECAllocFunc)(uint32_t size, uint32_t align);
typedef void (*ECFreeFunc)(void* block);

ECResult EC_Init(ECAllocFunc alloc, ECFreeFunc free);
ECResult EC_Shutdown();

// The contents of a data title in flash: with null infos only the count (the highest content
// number present, plus one); otherwise up to *count records, one per number from 0.
struct ECContentInfo {
  uint32_t mState;  // 3 installed, 0 not
  uint16_t mIndex;
  uint16_t mType;
  uint64_t mSize;
};
enum : uint32_t { EC_CONTENT_INSTALLED = 3 };
ECResult EC_GetContentInfos(uint64_t titleId, ECContentInfo* infos, uint32_t* count);
ECResult EC_DeleteContents(uint64_t titleId, const uint16_t* contents, uint32_t count);

// "AppId", "TIN", "PCPW" (the parental pin), "SPACE_CHECK_POLICY". Values are never shown.
ECResult EC_SetParameter(const char* name, const char* value);
ECOpId EC_Connect();

struct ECNameValue {
  const char* mName;
  const char* mValue;
};
struct ECPrice {
  int32_t mItemId;
  const char* mAmount;  // decimal text, in points
  const char* mCurrency;
};
// What a listing writes; its texts and arrays lie in the work buffer the listing was given.
struct ECContentSet {
  uint64_t mTitleId;
  const ECPrice* mPrice;  // null when the set has none
  const ECNameValue* mAttributes;
  uint32_t mNumAttributes;
  const uint16_t* mContents;
  uint32_t mNumContents;
};
// Lists the content sets of the titles that pass every filter ("PricingSelection" "RELEASED" or
// "PURCHASABLE", or an attribute's value), from `offset` on, into sets (capacity in *count, the
// number listed out). The sets of one title come in content order. Written when it completes.
ECOpId EC_ListContentSets(const char* const* attributes, uint32_t numAttributes, const ECNameValue* filters,
                          uint32_t numFilters, const uint64_t* titleIds, uint32_t numTitles, uint32_t offset,
                          ECContentSet* sets, uint32_t* count, void* work, uint32_t workSize);

struct ECTitleContent {
  uint32_t mFlags;  // bit 0 sold by the shop, bit 1 bought
  uint16_t mIndex;
};
ECOpId EC_ListTitleContents(uint64_t titleId, ECTitleContent* contents, uint32_t* count);
ECOpId EC_PurchaseDataTitle(uint64_t titleId, int32_t itemId, int32_t points);
// The bought contents land in flash, whole or not at all.
ECOpId EC_DownloadContents(uint64_t titleId, const uint16_t* contents, uint32_t count);
ECOpId EC_DownloadTitle(uint64_t titleId, uint32_t options);

struct ECTitleInfo {
  uint64_t mTitleId;
  uint32_t mVersion;
  uint32_t mInstalledVersion;
  uint64_t mSize;
};
ECResult EC_GetTitleInfo(uint64_t titleId, ECTitleInfo* info);

struct ECProgress {
  ECResult mStatus;
  ECResult mErrCode;  // what went wrong, for the customer-support code
  int64_t mDownloadedSize;
  int64_t mTotalSize;  // 0 while the operation has no size
};
// EC_ERROR_NOT_DONE while in progress; then the operation's result (0 or more, or
// EC_ERROR_NOTHING_TO_DO, on success), the same on every later query.
ECResult EC_GetProgress(ECOpId op, ECProgress* progress);
// Every operation in progress ends with EC_ERROR_CANCELED; the cancel is an operation itself.
ECOpId EC_CancelOperation();

struct ECBalance {
  int32_t mPoints;
};
// The balance as of the last connect.
ECResult EC_GetCachedBalance(ECBalance* balance);
// The clusters and inodes an install needs beyond its files.
ECResult EC_GetOverhead(uint32_t kind, uint32_t* clusters, uint32_t* inodes);
ECResult EC_GetIsSyncNeeded();
int32_t EC_GetCustomerSupportCode(ECResult error);

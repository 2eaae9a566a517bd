// WiiCommerceMgr: the game's side of the console's shop. It opens the connection, lists the songs
// for sale and their prices in points, checks the balance and the free space, buys a song,
// downloads its pair of contents and keeps the game's own data title up to date. Each shop
// operation is asynchronous; the manager follows one at a time from the platform manager's poll
// and tells one callback object how it ended ("platform_mgr_op_complete" with 1 or 0).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/Timer.h"
#include "script/Msg.h"
#include "script/ObjPtr.h"
#include "sdk/ec/EC.h"

class WiiCommerceMgr : public MsgSource {
  OBJ_CLASS_NAME(WiiCommerceMgr)

 public:
  enum OpKind {
    kConnect = 0,
    kListTitleContents = 1,
    kListPrices = 2,
    kDownloadContents = 3,
    kUpdateTitle = 4,
    kListPurchase = 5,
    kPurchase = 6,
    kCancel = 7,
    kListOffers = 8,
    kUpdateTitleAndContents = 10,
  };
  // Content number -> bought, as QueryOffers fills it.
  typedef std::map<int, bool> ContentMap;
  // How the UI is asked to push a screen of the main directory, by name (installed by the UI).
  typedef void PushScreenFunc(const char* screen);

  WiiCommerceMgr();
  ~WiiCommerceMgr() override;

  // Names the manager "commerce_mgr".
  void Init();
  // Once a frame, from the platform manager's poll.
  void Poll();

  bool InitCommerce(Cvn::Object* callback);
  void DestroyCommerce();
  bool RequestPurchase(const char* code, const char* index);
  bool RequestPrices(const char* code, Cvn::Object* callback);
  bool RequestOffers(Cvn::Object* callback);
  // For the store's enumeration of songs.
  bool QueryOffers(const char* code, ContentMap* map, Cvn::Object* callback);
  bool PurchaseContentUnit(int n);
  bool DownloadContentUnit(const char* code, int index);
  bool UpdateTitle(const char* code);
  bool UpdateTitleAndContents();
  bool DeleteContent(bool force, const char* index);
  void GetTitleInfo();

  bool CheckPurchasable();
  int GetContentPoints();
  bool CheckPoints();
  int CurrentPoints();
  int GetContentSize();
  int CheckContentSize();
  bool NeedSync();
  bool SetParentalControlPin(const char* pin);

  bool IsOpen() const { return mOpen; }
  // The HTTP library runs: downloads may go out.
  bool ShopConnectionOpen() const { return mHttpOpen; }
  bool IsCurrentOperation() const { return mCurrentOp != -1; }
  OpKind CurrentKind() const { return mKind; }
  int Percent() const { return mPercent; }
  int ErrorCode() const { return mErrorCode; }
  bool Updated() const { return mUpdated; }
  bool PurchasePending() const { return mPurchasePending; }
  bool ParentalRestriction() const { return mParentalRestriction; }
  // Store index -> price in points, and the store indexes on offer in listing order.
  const std::map<int, int>& Prices() const { return mPrices; }
  void ClearPrices() { mPrices.clear(); }
  const std::vector<int>& Offers() const { return mOffers; }
  // Content number -> bought, of every title whose contents were listed since the connection
  // opened; the store enters a number it looks up and does not find as not bought.
  std::map<int, bool>& ContentOwnership() { return mOwnership; }
  const ECTitleInfo& TitleInfo() const { return mTitleInfo; }
  void SetPushScreenFunc(PushScreenFunc* func) { mPushScreen = func; }
  // The object told how the next operation ends (null: nobody).
  void SetCallback(Cvn::Object* callback) { mCallback = callback; }

  // The data title of a code: 0x00010005, then the code's four characters.
  static uint64_t MakeDataTitleId(const char* code);

 private:
  // A listing's table, with the work buffer its texts are written into (one each, so that one
  // listing never overwrites the texts of another).
  struct Listing {
    ECContentSet* mSets = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mCount = 0;
    char* mWork = nullptr;
    void Allocate(uint32_t capacity, uint32_t workSize);
    void Free();
    bool Exists() const { return mSets != nullptr; }
    uint32_t mWorkSize = 0;
  };

  // Starts following op (when it started) as kind.
  bool Follow(ECOpId op, OpKind kind);
  bool List(Listing& listing, uint32_t capacity, uint32_t numFilters, uint64_t title, uint32_t offset, OpKind kind);
  void Succeeded();
  void Failed(const ECProgress& progress);
  void Tell(int result);
  void StopTimer();
  void RestartTimer();
  // The price's amount in points; -1 when the set has none that reads.
  static int Points(const ECContentSet& set);
  // The attribute's value as a number; 0 when missing or not a number.
  static uint64_t Attribute(const ECContentSet& set, const char* name);
  bool TwoSets() const { return mPurchase.Exists() && mPurchase.mCount == 2; }
  DataNode OnCancel(DataArray*);

  ECOpId mCurrentOp = -1;
  OpKind mKind = kConnect;
  Timer mTimer;
  ECResult mLastResult = 0;
  uint64_t mTitleId = 0;
  int mPrice = 0;
  Listing mPurchase;
  Listing mPricesList;
  Listing mOffersList;
  uint32_t mPricesOffset = 0;
  uint32_t mPricesRemaining = 1;
  uint32_t mOffersOffset = 0;
  uint32_t mOffersRemaining = 1;
  ECTitleContent* mTitleContents = nullptr;
  uint32_t mTitleContentsCount = 0;
  ContentMap* mContentMap = nullptr;
  ECNameValue mFilters[2] = {};
  char mIndexText[8] = {};
  int mPercent = 0;
  bool mSongsDownloaded = false;
  int mErrorCode = 0;
  bool mOpen = false;
  bool mHttpOpen = false;
  bool mParentalRestriction = false;
  bool mPurchasePending = false;
  char mPendingCode[8] = {};
  char mPendingIndex[8] = {};
  ObjPtr<Cvn::Object> mCallback;
  std::map<int, int> mPrices;
  std::vector<int> mOffers;
  std::map<int, bool> mOwnership;
  ECTitleInfo mTitleInfo = {};
  bool mUpdated = false;
  bool mUpdateScreenShown = false;
  PushScreenFunc* mPushScreen = nullptr;
};

extern WiiCommerceMgr TheWiiCommerceMgr;

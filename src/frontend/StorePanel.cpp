// StorePanel: the load's road (shop session, catalogue, enumeration), what the finished load
// builds, the per-frame art, enumeration and re-enumeration, the errors, and the script messages.
#include "frontend/StorePanel.h"

#include <algorithm>
#include <set>

#include "frontend/WiiEnumeration.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/store/InfoProvider.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreCatalogue.h"
#include "frontend/store/StoreListPanel.h"
#include "frontend/store/StoreMainPanel.h"
#include "frontend/store/StorePreviewMgr.h"
#include "frontend/store/StoreUIPanel.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/WiiCommerceMgr.h"
#include "render/Bitmap.h"
#include "render/Tex.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "ui/UIManager.h"
#include "util/BufStream.h"
#include "util/MakeString.h"
#include "util/NetCacheLoader.h"
#include "util/NetCacheMgr.h"
#include "util/NetLoader.h"

namespace {
struct StoreKeys {
  Symbol storePanel{"store_panel"}, storeLoadFailed{"store_load_failed"}, init{"init"}, enumStart{"enum_start"},
      enumFinished{"enum_finished"}, checkoutFinished{"checkout_finished"}, contentInstalled{"content_installed"},
      artLoaded{"art_loaded"}, newReleases{"new_releases"}, offers{"offers"}, motd{"motd"}, album{"album"},
      song{"song"}, filters{"filters"}, sorts{"sorts"};
};
const StoreKeys& SK() {
  // Built on the first call rather than at program start, so the symbols do not depend on the
  // order in which static objects are set up.
  static const StoreKeys sKeys;
  return sKeys;
}

// The configuration's store array, or null.
DataArray* StoreConfig(Symbol key) {
  DataArray* store = SystemConfig("store");
  return store ? store->FindArray(key, false) : nullptr;
}

// A null target is passed over, so callers hand in TheUI, TheContentMgr or an art requester
// without testing it first.
void SendTo(Cvn::Object* target, Symbol name, bool warn) {
  if (!target) return;
  Message msg(name);
  target->Handle(msg, warn);
}

// The online server is logging in: the shop session waits for it. No online server logs in yet.
bool ServerLoggingIn() { return TheShellNetServices.isServerLoggingIn && TheShellNetServices.isServerLoggingIn(); }
}  // namespace

void StorePanelInit() { REGISTER_OBJ_FACTORY(StoreListPanel); }

StorePanel::StorePanel()
    : mFilterProvider(nullptr),
      mOfferProvider(nullptr),
      mInfoProvider(nullptr),
      mGroupProvider(nullptr),
      mInfoSongProvider(nullptr),
      mFilterDepth(0),
      mSelectedFilter(nullptr),
      mDecadeOptions(nullptr),
      mLoadOk(false),
      mShowTestOffers(false),
      mCatalogueLoader(nullptr),
      mCatalogue(nullptr),
      mCurrentArtLoader(nullptr),
      mArtTex(this),
      mArtRequester(this),
      mPreviewMgr(nullptr),
      mEnumeration(nullptr),
      mCommerceReady(false),
      mReenumeratePending(false),
      mInCheckout(false),
      mCurrentOffer(this),
      mCommerceStarted(false),
      mWasEnumerating(false) {}

// The qualified name makes plain that this class's Unload runs, as virtual calls in a destructor
// do not reach a derived class. After an ordinary Unload the pointers are null and the deletes
// here do nothing.
StorePanel::~StorePanel() { StorePanel::Unload(); }

StorePanel* StorePanel::Instance() {
  return ObjectDir::sMainDir ? dynamic_cast<StorePanel*>(ObjectDir::sMainDir->FindObject(SK().storePanel.Str(), false))
                             : nullptr;
}

void StorePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void StorePanel::Enter() {
  UIPanel::Enter();
  mReenumeratePending = false;
}

void StorePanel::Exit() { UIPanel::Exit(); }

bool StorePanel::Exiting() { return UIPanel::Exiting(); }

bool StorePanel::Unloading() {
  // Unload asks the net cache to unload but does not wait for it. A panel that is not up therefore
  // counts as unloading until the cache reports that it has finished.
  if (!IsUp() && TheNetCacheMgr && !TheNetCacheMgr->IsUnloaded()) return true;
  return UIPanel::Unloading();
}

// ---- Loading ------------------------------------------------------------------------------------

void StorePanel::Load() {
  UIPanel::Load();
  // True until ExitError or a script's load_ok clears it. IsLoaded, FinishLoad and Poll all read
  // it to tell a live store from a failed one.
  mLoadOk = true;
  mFilterDepth = 0;
  delete mSelectedFilter;
  mSelectedFilter = new SelectedFilter;
  if (TheNetCacheMgr) TheNetCacheMgr->Load();
  delete mPreviewMgr;
  mPreviewMgr = new StorePreviewMgr;
  mPreviewMgr->AddSink(this);
  // Cleared so that IsLoaded opens a new shop session for this load and waits for its answer.
  mInCheckout = mCommerceReady = mCommerceStarted = false;
}

// Polled until it answers true, and each call carries the load one step further: shop session, net
// cache, catalogue, enumeration. A failure also ends in true once the base is loaded, so the load
// finishes instead of hanging; FinishLoad then sees mLoadOk false and builds nothing.
bool StorePanel::IsLoaded() {
  bool base = UIPanel::IsLoaded();
  if (!mCommerceStarted) {
    if (ServerLoggingIn()) return base && !mLoadOk;
    // Set before the attempt, so InitCommerce is called once per load even when it fails.
    mCommerceStarted = true;
    if (!TheWiiCommerceMgr.InitCommerce(this)) ExitError(kStoreErrorShop);
  }
  // OnOpComplete sets mCommerceReady when the session's answer arrives. Until then the load can
  // end only through an error.
  if (!mCommerceReady) return base && !mLoadOk;
  // This stands above the catalogue's own polling, so the enumeration starts one call later. If
  // call 5 finishes the catalogue, done is true but mEnumeration is still null and the answer is
  // false; call 6 creates the enumeration, starts it and polls it.
  if (mCatalogueLoader && mCatalogueLoader->IsLoaded()) {
    if (!mEnumeration) {
      mEnumeration = new WiiEnumeration(mOffers);
      mEnumeration->Start();
    }
    mEnumeration->Poll();
  }
  bool done = false;
  if (!TheNetCacheMgr) {
    ExitError(kStoreErrorCatalogue);
    done = true;
  } else if (TheNetCacheMgr->IsReady()) {
    if (!mCatalogueLoader) mCatalogueLoader = new DataNetLoader(TheNetCacheMgr->GetServerIndexFile());
    mCatalogueLoader->PollLoading();
    if (mCatalogueLoader->IsLoaded()) {
      // The catalogue is the server's: read as data only, and refused whole unless it is plain
      // data within the store's bounds.
      if (const char* why = CheckStoreCatalogue(mCatalogueLoader->GetData())) {
        TheDebug.Notify(kNoticeNet, "store: the catalogue %s is refused: %s", TheNetCacheMgr->GetServerIndexFile(), why);
        ExitError(kStoreErrorCatalogue);
      }
      done = true;
    } else if (mCatalogueLoader->HasFailed()) {
      ExitError(kStoreErrorCatalogue);
      done = true;
    }
  } else if (TheNetCacheMgr->HasFailed()) {
    HandleNetCacheMgrFailure(TheNetCacheMgr->GetFailType());
    done = true;
  }
  // After an error, done is enough. Otherwise the enumeration must also exist and have ended;
  // whether it succeeded is judged in FinishLoad.
  return base && done && (!mLoadOk || (mCommerceReady && mEnumeration && !mEnumeration->IsEnumerating()));
}

void StorePanel::FinishLoad() {
  UIPanel::FinishLoad();
  if (!mLoadOk) return;
  if (mCatalogue) mCatalogue->Release();
  mCatalogue = mCatalogueLoader ? mCatalogueLoader->GetData() : nullptr;
  // The panel takes its own reference before the loader is deleted, so the catalogue stays valid
  // for Motd and GetNewReleaseData until Unload releases it.
  if (mCatalogue) mCatalogue->AddRef();
  delete mCatalogueLoader;
  mCatalogueLoader = nullptr;
  // The enumeration was created while mOffers was still empty. The list is filled here, ahead of
  // FinishEnum and of the decades, filters and providers, which are made from it.
  BuildOffers();
  // A store that fails here keeps none of its offers: nothing is shown of a half-built store.
  if (!mEnumeration || !mEnumeration->IsSuccess()) {
    mOffers.clear();
    ExitError(kStoreErrorShop);
    return;
  }
  // The load's own enumeration is settled right here. With the flag left set, the first
  // PollEnumeration would take it for a newly ended one and announce enum_finished.
  mWasEnumerating = false;
  if (StoreError e = FinishEnum()) {
    mOffers.clear();
    ExitError(e);
    return;
  }
  for (auto& offer : mOffers) {
    bool in = true;
    // One missing song is enough to make the answer false: with songs 1, 2 and 3 in the offer and
    // 2 unknown to the library, it is not in the library. An offer without songs counts as in it.
    for (int id : offer->SongsInOffer()) in = in && TheSongMgr && TheSongMgr->HasSong(id);
    offer->SetInLibrary(in);
  }
  BuildDecades();
  BuildFilters();
  // The order follows the constructors: the offer provider needs the filter provider, and the
  // other three need the offer provider. Nothing older is deleted here, so Unload must have run
  // between two loads.
  mFilterProvider = new FilterProvider(mOffers, mFilters, mSelectedFilter);
  mOfferProvider = new StoreOfferProvider(mOffers, *mFilterProvider, *mSelectedFilter, StoreConfig(SK().sorts));
  mGroupProvider = new StoreGroupProvider(mOfferProvider);
  mInfoProvider = new InfoProvider(mOfferProvider);
  mInfoSongProvider = new InfoSongProvider(mOfferProvider);
}

void StorePanel::BuildOffers() {
  mOffers.clear();
  if (mCatalogue) MakeStoreOffers(mCatalogue, mShowTestOffers, mOffers);
}

void StorePanel::BuildDecades() {
  std::set<int> decades;
  for (const auto& offer : mOffers) {
    Symbol type = offer->OfferType();
    // The integer division drops the last digit of the year: 1987 / 10 * 10 gives 1980. The set
    // removes duplicates and keeps the decades in ascending order, so the options come out sorted.
    if (type == SK().album || type == SK().song) decades.insert(offer->DateReleased().Year() / 10 * 10);
  }
  if (mDecadeOptions) mDecadeOptions->Release();
  mDecadeOptions = new DataArray(int(decades.size()));
  int i = 0;
  for (int d : decades) mDecadeOptions->Node(i++) = DataNode(Symbol(MakeString("%i", d)));
}

// Keeps the configured filters that would show at least one offer, so the player is not led to an
// empty list. Without a filters array in the configuration the list stays empty.
void StorePanel::BuildFilters() {
  mFilters.clear();
  DataArray* defs = StoreConfig(SK().filters);
  if (!defs) return;
  // Element 0 is the key that FindArray matched, so the definitions start at 1.
  for (int i = 1; i < defs->Size(); i++) {
    if (defs->Type(i) != kDataArray) continue;
    auto filter = std::make_unique<StoreFilter>(defs->Array(i));
    bool keep = false;
    if (filter->FilterName() == SK().newReleases) {
      for (const auto& offer : mOffers) keep = keep || (offer->IsNewRelease() && offer->IsAvailable());
    } else {
      // The filter is tried as the sole selection against the whole offer list, which keeps the
      // result independent of what mSelectedFilter holds. New releases are judged above by the
      // offers' own flags instead.
      SelectedFilter alone;
      alone.Stack().push_back(filter->FilterName());
      std::vector<StoreOffer*> picked;
      filter->Filter(mOffers, alone, picked);
      keep = !picked.empty();
    }
    if (keep) mFilters.push_back(std::move(filter));
  }
}

// Deletes in the reverse of the order in which FinishLoad made them, so no provider outlives one
// it was built on. The nulls make a second call harmless and let the queries answer that there is
// nothing.
void StorePanel::DeleteProviders() {
  delete mInfoSongProvider;
  delete mInfoProvider;
  delete mGroupProvider;
  delete mOfferProvider;
  delete mFilterProvider;
  mInfoSongProvider = nullptr;
  mInfoProvider = nullptr;
  mGroupProvider = nullptr;
  mOfferProvider = nullptr;
  mFilterProvider = nullptr;
}

void StorePanel::Unload() {
  // The shop session and its callback go first, so that no completion is delivered to a panel that
  // is half taken down.
  TheWiiCommerceMgr.DestroyCommerce();
  TheWiiCommerceMgr.SetCallback(nullptr);
  delete mEnumeration;
  mEnumeration = nullptr;
  if (mPreviewMgr) mPreviewMgr->RemoveSink(this);
  delete mPreviewMgr;
  mPreviewMgr = nullptr;
  for (NetCacheLoader* l : mArtLoaders) {
    // The loaders are handed back to the cache manager, which made them, rather than deleted here.
    // This has to come before the manager's own Unload further down.
    if (TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(l);
  }
  mArtLoaders.clear();
  CancelArt();
  // What refers to the offers goes before the offers: the current offer, then the providers, then
  // the filters.
  mCurrentOffer = nullptr;
  DeleteProviders();
  mFilters.clear();
  mOffers.clear();
  if (mDecadeOptions) mDecadeOptions->Release();
  mDecadeOptions = nullptr;
  delete mSelectedFilter;
  mSelectedFilter = nullptr;
  if (mCatalogue) mCatalogue->Release();
  mCatalogue = nullptr;
  delete mCatalogueLoader;
  mCatalogueLoader = nullptr;
  mCommerceReady = mCommerceStarted = mInCheckout = mReenumeratePending = false;
  if (TheNetCacheMgr) TheNetCacheMgr->Unload();
  UIPanel::Unload();
}

// ---- Per frame ----------------------------------------------------------------------------------

void StorePanel::Poll() {
  if (!mLoadOk) return;
  UIPanel::Poll();
  if (mPreviewMgr) mPreviewMgr->Poll();
  // Tested again because the polls above can lead to exit_error or a cleared load_ok, and a failed
  // store should do no further work this frame.
  if (!mLoadOk) return;
  if (TheNetCacheMgr && TheNetCacheMgr->HasFailed()) {
    HandleNetCacheMgrFailure(TheNetCacheMgr->GetFailType());
    if (!mLoadOk) return;
  }
  PollArt();
  PollEnumeration();
}

// Answers true only when the picture has been put on the texture; PollArt sends art_loaded on that
// alone.
bool StorePanel::ReadArt(NetCacheLoader* loader) {
  int size = loader->GetSize();
  const char* buffer = loader->GetBuffer();
  // The art is the server's: its size is bounded before anything is read from it.
  if (!buffer || size <= 0 || size > kMaxArtBytes) {
    TheDebug.Notify(kNoticeNet, "store: the art %s (%d bytes) is not shown", loader->GetRemotePath().c_str(), size);
    return false;
  }
  BufStream s(const_cast<char*>(buffer), size, true);
  RndBitmap bitmap;
  if (!bitmap.Load(s)) return false;
  // A texture that already has a size takes the picture at any time. An empty one takes it only
  // while the requester is the focused panel, compared by name, so art that arrives after the
  // player has moved on is dropped. Both names are tested first because a std::string cannot be
  // made from null.
  bool show = mArtTex && ((mArtTex->Width() > 0 && mArtTex->Height() > 0) ||
                          (mArtRequester && TheUI && TheUI->FocusPanel() && mArtRequester->Name() &&
                           TheUI->FocusPanel()->Name() && std::string(mArtRequester->Name()) == TheUI->FocusPanel()->Name()));
  if (!show) return false;
  mArtTex->SetBitmap(bitmap, nullptr, false);
  return true;
}

// Only the latest request is shown. A loader that finishes after another took its place is handed
// back unread, and so is a failed one.
void StorePanel::PollArt() {
  for (auto it = mArtLoaders.begin(); it != mArtLoaders.end();) {
    NetCacheLoader* l = *it;
    if (l->IsLoaded() && l == mCurrentArtLoader) {
      bool shown = ReadArt(l);
      // Copied out because CancelArt clears mArtRequester. The message goes last, so that a
      // load_art made in answer to it is not wiped by that CancelArt.
      Cvn::Object* requester = mArtRequester;
      it = mArtLoaders.erase(it);
      if (TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(l);
      CancelArt();
      if (shown) SendTo(requester, SK().artLoaded, false);
    } else if (l->IsLoaded() || l->HasFailed()) {
      if (l == mCurrentArtLoader) CancelArt();
      it = mArtLoaders.erase(it);
      if (TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(l);
    } else {
      ++it;
    }
  }
}

// mWasEnumerating turns the end of an enumeration into an event handled once. The Poll below may
// finish the work, in which case the end is dealt with in the same frame.
void StorePanel::PollEnumeration() {
  if (!mEnumeration) return;
  if (mEnumeration->IsEnumerating()) {
    mEnumeration->Poll();
    mWasEnumerating = true;
  }
  if (mWasEnumerating && !mEnumeration->IsEnumerating()) {
    mWasEnumerating = false;
    if (!mEnumeration->IsSuccess()) {
      ExitError(kStoreErrorShop);
      return;
    }
    if (StoreError e = FinishEnum()) {
      ExitError(e);
      return;
    }
    Message finished(SK().enumFinished);
    if (TypeDef()) HandleType(finished);
    if (TheUI) TheUI->Handle(finished, false);
    return;
  }
  // A re-enumeration asked for by FinishCheckout waits here until no checkout is open and no
  // enumeration is running.
  if (!mInCheckout && mReenumeratePending && !mEnumeration->IsEnumerating()) {
    mReenumeratePending = false;
    mEnumeration->Start();
    mWasEnumerating = true;
    Message start(SK().enumStart);
    if (TypeDef()) HandleType(start);
  }
}

// ---- Queries and operations ---------------------------------------------------------------------

bool StorePanel::IsEnumerating() const { return mEnumeration && mEnumeration->IsEnumerating(); }

StoreOffer* StorePanel::FindOffer(Symbol shortName) const {
  return mOfferProvider ? mOfferProvider->FindOffer(shortName) : nullptr;
}

const char* StorePanel::Motd() const {
  DataArray* motd = mCatalogue ? mCatalogue->FindArray(SK().motd, false) : nullptr;
  // The catalogue comes from the server, so the entry's length and type are checked before it is
  // read as text; anything else gives an empty string.
  return motd && motd->Size() > 1 && (motd->Type(1) == kDataString || motd->Type(1) == kDataSymbol) ? motd->Str(1) : "";
}

DataArray* StorePanel::GetNewReleaseData() const {
  return mCatalogue ? mCatalogue->FindArray(SK().newReleases, false) : nullptr;
}

Symbol StorePanel::CurSelectedFilter() const {
  // Looks at the entry at the current depth, one past the choices made so far. It exists after a
  // PopFilter, which leaves the choice just backed out of in place, so this answers what was last
  // picked at this level.
  return mSelectedFilter && mFilterDepth >= 0 && size_t(mFilterDepth) < mSelectedFilter->Stack().size()
             ? mSelectedFilter->Stack()[size_t(mFilterDepth)]
             : Symbol();
}

Symbol StorePanel::Filter(int i) const { return mSelectedFilter ? mSelectedFilter->Filter(i) : Symbol(); }

StoreFilter* StorePanel::CurStoreFilter() const {
  // The bottom of the stack is the main filter; the entries above it are choices within that
  // filter.
  if (!mFilterProvider || !mSelectedFilter || mSelectedFilter->Stack().empty()) return nullptr;
  return mFilterProvider->FindFilter(mSelectedFilter->Stack()[0]);
}

int StorePanel::NumFiltersRequired() const {
  StoreFilter* f = CurStoreFilter();
  // The main filter itself is the extra one: with two sub-filters three choices are needed, and
  // with no filter chosen yet, one.
  return (f ? f->NumSubFilters() : 0) + 1;
}

Symbol StorePanel::SortDifficultyPart() const {
  StoreFilter* f = CurStoreFilter();
  return f ? f->SortDifficultyPart() : Symbol();
}

// Writes over a choice remembered at this depth or adds a new one. With PopFilter it keeps the
// stack as long as the depth or one longer, provided nothing else changes the stack.
void StorePanel::PushFilter(Symbol name) {
  if (!mSelectedFilter) return;
  std::vector<Symbol>& stack = mSelectedFilter->Stack();
  if (size_t(mFilterDepth) < stack.size()) {
    stack[size_t(mFilterDepth)] = name;
  } else {
    stack.push_back(name);
  }
  mFilterDepth++;
}

void StorePanel::PopFilter() {
  if (!mSelectedFilter || mFilterDepth <= 0) return;
  std::vector<Symbol>& stack = mSelectedFilter->Stack();
  // Only a choice remembered from a deeper level is removed. After pushing A and B the depth is 2;
  // the first pop keeps both and goes to depth 1, where B is remembered; the second removes B and
  // goes to depth 0, where A is remembered.
  if (stack.size() > size_t(mFilterDepth)) stack.pop_back();
  mFilterDepth--;
}

// A path already being loaded is shared rather than asked for twice. The new request takes over as
// the current one, while earlier loaders stay in the list until PollArt clears them out.
void StorePanel::LoadArt(const String& path, RndTex* tex, Cvn::Object* requester) {
  NetCacheLoader* found = nullptr;
  for (NetCacheLoader* l : mArtLoaders) {
    if (l->GetRemotePath() == path) found = l;
  }
  if (!found && TheNetCacheMgr) {
    found = TheNetCacheMgr->AddNetCacheLoader(path);
    if (found) mArtLoaders.push_back(found);
  }
  mCurrentArtLoader = found;
  mArtTex = tex;
  mArtRequester = requester;
}

void StorePanel::CancelArt() {
  mCurrentArtLoader = nullptr;
  mArtTex = nullptr;
  mArtRequester = nullptr;
}

void StorePanel::CheckOut(StoreOffer* offer) {
  if (!offer || !offer->IsAvailable()) {
    TheDebug.Notify(kNoticeUI, "store: an offer that is not for sale cannot be checked out");
    return;
  }
  mCurrentOffer = offer;
  // Checking out only marks the state. While it is set PollEnumeration starts no re-enumeration;
  // FinishCheckout or CancelCheckout ends it.
  mInCheckout = true;
}

void StorePanel::FinishCheckout() {
  SendTo(TheUI, SK().checkoutFinished, false);
  mInCheckout = false;
  // The enumeration is not started here but by a later PollEnumeration, which can go ahead because
  // mInCheckout has just been cleared. CancelCheckout asks for none.
  mReenumeratePending = true;
  SendTo(TheContentMgr, SK().contentInstalled, true);
}

void StorePanel::CancelCheckout() { mInCheckout = false; }

void StorePanel::ExitError(int code) {
  // Cleared before the early return below, so the store stops polling even when no event can be
  // shown or the event is already up.
  mLoadOk = false;
  TheDebug.Notify(kNoticeNet, "store: error %d", code);
  // Every store error reaches the player, connected to the online service or not, once while
  // the event is current.
  if (!TheUIEventMgr || TheUIEventMgr->CurrentEvent() == SK().storeLoadFailed) return;
  Message args(SK().init, DataNode(code));
  TheUIEventMgr->TriggerEvent(SK().storeLoadFailed, args);
  if (TheShellNetServices.forceLogout) TheShellNetServices.forceLogout();
}

StoreError StorePanel::FinishEnum() {
  // Zero means success to the callers, which treat any other value as an error to report. Having
  // no enumeration at all counts as a shop error.
  return mEnumeration ? mEnumeration->Finish(mShowTestOffers) : kStoreErrorShop;
}

void StorePanel::HandleNetCacheMgrFailure(int failType) {
  // Type 0 carries no reason, so the manager is asked once more. Then 2 becomes a network error, 3
  // maintenance, and every other value, a remaining 0 included, a catalogue error.
  if (failType == 0 && TheNetCacheMgr) failType = TheNetCacheMgr->GetFailType();
  ExitError(failType == 2 ? kStoreErrorNetwork : failType == 3 ? kStoreErrorMaintenance : kStoreErrorCatalogue);
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode StorePanel::OnOpComplete(DataArray* msg) {
  // Once the session is ready, later completions are no longer the load's concern and are ignored.
  if (mCommerceReady) return DataNode(1);
  // A missing or non-integer result reads as 0, which is a failure: a shop error if the platform
  // holds a DWC error, a service error if not. Values other than 0, 2, 3 and 4, such as 1, open
  // the session.
  int result = msg->Size() > 2 && msg->Type(2) == kDataInt ? msg->Int(2) : 0;
  switch (result) {
    case 2: ExitError(kStoreErrorNetwork); break;
    case 3: ExitError(kStoreErrorMaintenance); break;
    case 4: ExitError(kStoreErrorUpdate); break;
    case 0: ExitError(ThePlatformMgr.GetLastDWCError() != 0 ? kStoreErrorShop : kStoreErrorService); break;
    default: mCommerceReady = true; break;
  }
  return DataNode(1);
}

DataNode StorePanel::OnFindPack(DataArray* msg) {
  StoreOffer* song = msg->Obj<StoreOffer>(2);
  // An argument that is not an offer, or a store without providers, gives the script a null
  // object.
  return DataNode(static_cast<Cvn::Object*>(mOfferProvider && song ? mOfferProvider->FindPack(song) : nullptr));
}

DataNode StorePanel::OnFindAlbum(DataArray* msg) {
  StoreOffer* song = msg->Obj<StoreOffer>(2);
  return DataNode(static_cast<Cvn::Object*>(mOfferProvider && song ? mOfferProvider->FindAlbum(song) : nullptr));
}

namespace {
// An array for a script, or 0 without one.
DataNode StoreArrayNode(DataArray* a) { return a ? DataNode(a, kDataArray) : DataNode(0); }
}  // namespace

BEGIN_HANDLERS(StorePanel)
  HANDLE_EXPR(motd, Motd())
  HANDLE_EXPR(get_new_release_data, StoreArrayNode(GetNewReleaseData()))
  HANDLE_EXPR(cur_selected_filter, CurSelectedFilter())
  HANDLE_EXPR(filter, Filter(_msg->Int(2)))
  HANDLE_EXPR(selected_filter, static_cast<Cvn::Object*>(mSelectedFilter))
  HANDLE_EXPR(cur_filter_depth, mFilterDepth)
  HANDLE_EXPR(num_filters_required, NumFiltersRequired())
  HANDLE_EXPR(find_offer, static_cast<Cvn::Object*>(FindOffer(_msg->ForceSym(2))))
  HANDLE(find_pack, OnFindPack)
  HANDLE(find_album, OnFindAlbum)
  HANDLE_EXPR(decade_options, StoreArrayNode(mDecadeOptions))
  HANDLE_EXPR(cur_store_filter, static_cast<Cvn::Object*>(CurStoreFilter()))
  HANDLE_EXPR(sort_difficulty_part, SortDifficultyPart())
  HANDLE_ACTION(push_filter, PushFilter(_msg->ForceSym(2)))
  HANDLE_ACTION(pop_filter, PopFilter())
  HANDLE_ACTION(load_art, LoadArt(_msg->Str(2), _msg->Obj<RndTex>(3), _msg->GetObj(4)))
  HANDLE_ACTION(cancel_art, CancelArt())
  HANDLE_ACTION(check_out, CheckOut(_msg->Obj<StoreOffer>(2)))
  HANDLE_ACTION(exit_error, ExitError(_msg->Int(2)))
  HANDLE_ACTION(finish_checkout, FinishCheckout())
  HANDLE_ACTION(cancel_checkout, CancelCheckout())
  HANDLE_EXPR(in_checkout, mInCheckout ? 1 : 0)
  HANDLE_EXPR(is_enumerating, IsEnumerating() ? 1 : 0)
  HANDLE(platform_mgr_op_complete, OnOpComplete)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

// A property that takes an object takes one of its class only; anything else clears it.
template <class T>
T* As(const DataNode& v) {
  return v.Type() == kDataObject ? dynamic_cast<T*>(v.GetObj()) : nullptr;
}

// The providers are the panel's own, made by its load and deleted by its unload: a script may
// read them, never hand the panel one to delete.
#define STORE_PROVIDER_PROP(name, member)                                                  \
  SYNC_PROP_SET(name, static_cast<Cvn::Object*>(member),                                  \
                TheDebug.Notify(kNoticeUI, "store: the %s is the store's own", #name))

// Scripts may write current_offer and load_ok. Writing 0 to load_ok stops Poll as an error would,
// but without the notice or the event that ExitError raises.
BEGIN_PROPSYNCS(StorePanel)
  SYNC_PROP_SET(current_offer, static_cast<Cvn::Object*>(mCurrentOffer.Ptr()), mCurrentOffer = As<StoreOffer>(_val))
  STORE_PROVIDER_PROP(filter_provider, mFilterProvider)
  STORE_PROVIDER_PROP(offer_provider, mOfferProvider)
  STORE_PROVIDER_PROP(group_provider, mGroupProvider)
  STORE_PROVIDER_PROP(info_provider, mInfoProvider)
  STORE_PROVIDER_PROP(info_song_provider, mInfoSongProvider)
  SYNC_PROP_SET(load_ok, mLoadOk ? 1 : 0, mLoadOk = _val.Int() != 0)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

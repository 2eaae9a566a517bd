// StorePanel ("store_panel"): the music store's controlling panel, which owns everything the store
// screens show. While its screen loads it opens the shop's session, downloads the store's
// catalogue through the network cache, enumerates what the shop lists for this console, and then
// builds the offers, the filters and the list providers. While it is up it loads cover art on
// request, drives the previews, keeps the stack of filters the player has drilled into, records
// the offer being bought (and that a checkout is under way) and, after a finished purchase, tells
// the UI and the content manager and enumerates the shop again.
//
// Every failure on this road ends in one store error (StoreError), which always reaches the
// player: the UI event "store_load_failed" (init CODE), raised once while it is current. A failed
// store still finishes loading, so that the UI can move on; it then polls and builds nothing.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "frontend/store/StoreEnumeration.h"
#include "frontend/store/StoreFilter.h"
#include "frontend/store/StoreOffer.h"
#include "script/ObjPtr.h"
#include "ui/UIPanel.h"
#include "util/String.h"

class DataNetLoader;
class FilterProvider;
class InfoProvider;
class InfoSongProvider;
class NetCacheLoader;
class RndTex;
class StoreGroupProvider;
class StoreOfferProvider;
class StorePreviewMgr;

class StorePanel : public UIPanel {
  OBJ_CLASS(StorePanel)

 public:
  // The largest cover art read from a download.
  static constexpr int kMaxArtBytes = 1 << 20;

  StorePanel();
  ~StorePanel() override;

  // The object named "store_panel" in the main directory, when it is a store panel.
  static StorePanel* Instance();

  // The type from "objects" "StorePanel" "types".
  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  bool Exiting() override;
  bool Unloading() override;
  void Poll() override;
  using UIPanel::Load;
  void Load() override;
  void Unload() override;
  bool IsLoaded() override;
  void FinishLoad() override;

  bool IsEnumerating() const;
  // From check_out until finish_checkout or cancel_checkout: the store's buttons wait meanwhile.
  bool InCheckout() const { return mInCheckout; }
  StoreOffer* FindOffer(Symbol shortName) const;
  // The catalogue's message of the day; "" without one.
  const char* Motd() const;
  // The catalogue's new_releases array, or null.
  DataArray* GetNewReleaseData() const;
  Symbol CurSelectedFilter() const;
  Symbol Filter(int i) const;
  // The filter at the bottom of the stack, or null when none is pushed.
  StoreFilter* CurStoreFilter() const;
  int NumFiltersRequired() const;
  Symbol SortDifficultyPart() const;
  void PushFilter(Symbol name);
  void PopFilter();

  // Asks for the art at path into tex; requester hears art_loaded once it is there. A request for
  // a path already downloading shares its download; an earlier request is not cancelled, but only
  // the latest is delivered.
  void LoadArt(const String& path, RndTex* tex, Cvn::Object* requester);
  void CancelArt();
  // The offer is about to be bought (it must be available): the checkout is under way.
  void CheckOut(StoreOffer* offer);
  // The purchase ended with the content installed: the UI and the content manager hear of it and
  // the shop is enumerated again once the checkout is over.
  void FinishCheckout();
  // The purchase was abandoned or failed: the checkout is over, nothing changes.
  void CancelCheckout();
  void ExitError(int code);
  StoreError FinishEnum();
  // A network cache failure: fail type 2 is error 2, 3 is 3, any other 5 (0: the cache's own).
  void HandleNetCacheMgrFailure(int failType);

  bool LoadOk() const { return mLoadOk; }
  bool CommerceReady() const { return mCommerceReady; }
  int FilterDepth() const { return mFilterDepth; }
  SelectedFilter* GetSelectedFilter() const { return mSelectedFilter; }
  const StoreOfferList& Offers() const { return mOffers; }
  const StoreFilterList& Filters() const { return mFilters; }
  DataArray* DecadeOptions() const { return mDecadeOptions; }
  FilterProvider* GetFilterProvider() const { return mFilterProvider; }
  StoreOfferProvider* GetOfferProvider() const { return mOfferProvider; }
  StoreGroupProvider* GetGroupProvider() const { return mGroupProvider; }
  InfoProvider* GetInfoProvider() const { return mInfoProvider; }
  InfoSongProvider* GetInfoSongProvider() const { return mInfoSongProvider; }
  StorePreviewMgr* PreviewMgr() const { return mPreviewMgr; }
  StoreEnumeration* Enumeration() const { return mEnumeration; }
  StoreOffer* CurrentOffer() const { return mCurrentOffer; }
  bool ReenumeratePending() const { return mReenumeratePending; }
  const std::list<NetCacheLoader*>& ArtLoaders() const { return mArtLoaders; }
  NetCacheLoader* CurrentArtLoader() const { return mCurrentArtLoader; }
  void SetShowTestOffers(bool show) { mShowTestOffers = show; }

 private:
  DataNode OnOpComplete(DataArray* msg);
  DataNode OnFindPack(DataArray* msg);
  DataNode OnFindAlbum(DataArray* msg);
  void PollArt();
  void PollEnumeration();
  void BuildOffers();
  void BuildDecades();
  void BuildFilters();
  void DeleteProviders();
  // Puts a loaded download's art (within the bound) into the current texture; false when it is
  // no image, or the texture is not to take it.
  bool ReadArt(NetCacheLoader* loader);

  FilterProvider* mFilterProvider;
  StoreOfferProvider* mOfferProvider;
  InfoProvider* mInfoProvider;
  StoreGroupProvider* mGroupProvider;
  InfoSongProvider* mInfoSongProvider;
  StoreFilterList mFilters;
  int mFilterDepth;
  SelectedFilter* mSelectedFilter;
  StoreOfferList mOffers;
  DataArray* mDecadeOptions;
  bool mLoadOk;
  bool mShowTestOffers;
  DataNetLoader* mCatalogueLoader;
  DataArray* mCatalogue;
  std::list<NetCacheLoader*> mArtLoaders;
  NetCacheLoader* mCurrentArtLoader;
  ObjPtr<RndTex> mArtTex;
  ObjPtr<Cvn::Object> mArtRequester;
  StorePreviewMgr* mPreviewMgr;
  StoreEnumeration* mEnumeration;
  bool mCommerceReady;
  bool mReenumeratePending;
  bool mInCheckout;
  ObjPtr<StoreOffer> mCurrentOffer;
  bool mCommerceStarted;
  // The enumeration ran at the last poll: its end is noticed once.
  bool mWasEnumerating;
};

// Registers the store's list panel (the front end's start-up table makes the other store classes).
void StorePanelInit();

// OfferProvider, StoreOfferProvider and StoreGroupProvider: the store's browser. The offers that
// pass the selected filter, sorted by one of the sorts the filter allows, with a heading row
// before each group of the sort and, under each album or pack, rows for its available songs;
// the shortcut groups the player can jump to; and the store's ownership and price questions.
//
// Rows point at the store's offers, which stay at one address until they are removed: removing
// offers (RemoveInvalidOffers) filters and rebuilds the rows at once, so no row outlives its
// offer.
#pragma once

#include <vector>

#include "frontend/store/StoreFilter.h"
#include "frontend/store/StoreOffer.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class StoreSort;

class OfferProvider : public virtual Cvn::Object, public UIListProvider {
  OBJ_ABSTRACT_CLASS(OfferProvider)

  // A sort per element after the key of sorts, in order; the provider owns them.
  explicit OfferProvider(DataArray* sorts);
  ~OfferProvider() override;

  virtual bool AllowActiveShortcut(Symbol shortcut) const { return true; }
  virtual void GetRepresentedShortcuts(std::vector<Symbol>& out) const = 0;
  virtual void GetSorts(const std::vector<StoreSort*>& all, std::vector<StoreSort*>& out) const = 0;
  virtual void ApplySort() = 0;

  // The current sort, or null while the filter allows none.
  StoreSort* CurrentStoreSort() const;
  Symbol CurrentSort() const;
  // The first current sort of that name becomes current (an unknown name keeps it); then the
  // rows are rebuilt.
  void SetSort(Symbol name);
  void OnNextSort();
  void GetShortcuts(std::vector<Symbol>& groups, std::vector<Symbol>& active) const;
  const std::vector<StoreSort*>& AllSorts() const { return mAllSorts; }

 protected:
  std::vector<StoreSort*> mCurrentSorts;
  unsigned int mCurrentSort = 0;
  std::vector<StoreSort*> mAllSorts;
};

class StoreOfferProvider : public OfferProvider {
  OBJ_CLASS_NAME(StoreOfferProvider)

  struct Element {
    // Null for a heading row.
    StoreOffer* mOffer = nullptr;
    Symbol mHeading;
  };

  StoreOfferProvider(StoreOfferList& offers, FilterProvider& filters, const SelectedFilter& selected, DataArray* sorts);
  ~StoreOfferProvider() override;

  void GetRepresentedShortcuts(std::vector<Symbol>& out) const override;
  void GetSorts(const std::vector<StoreSort*>& all, std::vector<StoreSort*>& out) const override;
  void ApplySort() override;

  void InitData(RndDir* dir) override;
  int NumData() const override { return int(mRows.size()); }
  bool IsActive(int data) const override;
  Symbol DataSymbol(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;

  StoreOffer* FindOffer(Symbol shortName) const;
  StoreOffer* FindPack(const StoreOffer* song) const;
  StoreOffer* FindAlbum(const StoreOffer* song) const;
  bool ShowBrowserPurchased(const StoreOffer* offer) const;
  // The shop's prices into the offers; the shop's price list is emptied.
  void UpdateOfferPrices();
  // Offers the shop does not list and whose two contents are not both owned leave the store;
  // the rows are rebuilt.
  void RemoveInvalidOffers();
  Symbol PosToShortcut(int row) const;
  int ShortcutToPos(Symbol shortcut) const;

  const std::vector<Element>& Rows() const { return mRows; }
  const std::vector<StoreOffer*>& FilteredOffers() const { return mFiltered; }

 private:
  // The value of the current sort's script under key for the offer, as a symbol; empty without
  // the script.
  Symbol SortScriptSym(Symbol key, const StoreOffer* offer) const;
  bool HasShortcutGroup() const;
  void Refilter();
  const StoreOffer* RowOffer(int data) const;

  StoreOfferList& mOffers;
  FilterProvider& mFilterProvider;
  const SelectedFilter& mSelected;
  std::vector<StoreOffer*> mFiltered;
  std::vector<Element> mRows;
  RndMat* mGroupMat = nullptr;
  RndMat* mSongMat = nullptr;
};

class StoreGroupProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(StoreGroupProvider)

  explicit StoreGroupProvider(const OfferProvider* offers) : mOfferProvider(offers) {}

  void InitData(RndDir* dir) override;
  int NumData() const override { return int(mGroups.size()); }
  Symbol DataSymbol(int data) const override;
  bool IsActive(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;

 private:
  const OfferProvider* mOfferProvider;
  std::vector<Symbol> mActive;
  std::vector<Symbol> mGroups;
};

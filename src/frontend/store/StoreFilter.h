// StoreFilter: one of the store's filters, defined in the store configuration: a script that says
// which offers it shows (include, given the offer and the filter stack), the sorts it allows,
// and nested levels of options (sub) that the player picks one by one. SelectedFilter is the
// stack of names chosen, one per level; FilterProvider lists the filters, or the options of one
// level of the current filter.
#pragma once

#include <memory>
#include <vector>

#include "frontend/store/StoreOffer.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class StoreSort;

class SelectedFilter : public Cvn::Object {
  OBJ_CLASS(SelectedFilter)

  SelectedFilter() {}
  // Entry i; the empty symbol past the stack.
  Symbol Filter(int i) const;
  std::vector<Symbol>& Stack() { return mStack; }
  const std::vector<Symbol>& Stack() const { return mStack; }

 private:
  std::vector<Symbol> mStack;
};

struct SubStoreFilter {
  Symbol mKey;
  // Every element of the level's options, element 0 included.
  std::vector<Symbol> mOptions;
};

class StoreFilter : public Cvn::Object {
  OBJ_CLASS_NAME(StoreFilter)

  explicit StoreFilter(DataArray* def);

  Symbol FilterName() const;
  bool operator==(Symbol name) const { return FilterName() == name; }
  int NumSubFilters() const { return int(mSubFilters.size()); }
  // The options of a level; none past the levels.
  const std::vector<Symbol>& SubOptions(int level) const;
  bool AllowSortToggle() const;
  bool AllowShortcut() const;
  bool ShowNewRelease() const;
  Symbol SortDifficultyPart() const;

  // Never an offer that is not available; otherwise what include answers.
  bool IncludeOffer(const StoreOffer& offer, const SelectedFilter& selected) const;
  // The offers of in that it includes, in order.
  void Filter(const StoreOfferList& in, const SelectedFilter& selected, std::vector<StoreOffer*>& out) const;
  // The sorts of all that the filter names, in its order; a name no sort has is left out with a
  // notice.
  void GetSorts(const std::vector<StoreSort*>& all, std::vector<StoreSort*>& out) const;

 private:
  int Flag(Symbol key) const;

  DataArray* mDef;
  std::vector<SubStoreFilter> mSubFilters;
};

typedef std::vector<std::unique_ptr<StoreFilter>> StoreFilterList;

class FilterProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(FilterProvider)

  FilterProvider(const StoreOfferList& offers, const StoreFilterList& filters, SelectedFilter* selected);

  // The filter of that name, or null.
  StoreFilter* FindFilter(Symbol name) const;
  // The filter at the bottom of the stack, or null when none has been pushed.
  StoreFilter* CurFilter() const;
  // 0: the filters' names; d: the options of level d - 1 of the current filter.
  virtual void SetDepth(int depth);
  int Depth() const { return mDepth; }

  void InitData(RndDir* dir) override;
  int NumData() const override { return int(mRows.size()); }
  Symbol DataSymbol(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;

 private:
  const StoreOfferList* mOffers;
  std::vector<Symbol> mRows;
  const StoreFilterList* mFilters;
  SelectedFilter* mSelected;
  int mDepth = 0;
  RndMat* mBgMat = nullptr;
};

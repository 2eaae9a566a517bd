// InfoProvider and InfoSongProvider: the two lists that describe one offer of the store: what can
// be done with it (preview, buy, download again, delete, view its album or pack, go back), and
// the tracks of an album or pack. The store's screens point them at an offer with set_offer.
#pragma once

#include <vector>

#include "frontend/store/StoreOffer.h"
#include "script/ObjPtr.h"
#include "ui/UIListProvider.h"

class StoreOfferProvider;

class InfoProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(InfoProvider)

  explicit InfoProvider(const StoreOfferProvider* offers);

  // The actions for the offer (null: exit alone).
  void SetOffer(StoreOffer* offer, bool allowPreview);
  void SetBackOffer(StoreOffer* offer) { mBackOffer = offer; }
  StoreOffer* GetOffer() const { return mOffer; }

  int NumData() const override { return int(mActions.size()); }
  Symbol DataSymbol(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  const std::vector<Symbol>& Actions() const { return mActions; }

 private:
  DataNode OnSetOffer(DataArray* msg);

  const StoreOfferProvider* mOfferProvider;
  ObjPtr<StoreOffer> mOffer;
  ObjPtr<StoreOffer> mBackOffer;
  std::vector<Symbol> mActions;
};

class InfoSongProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(InfoSongProvider)

  explicit InfoSongProvider(const StoreOfferProvider* offers);

  void SetOffer(StoreOffer* offer) { mOffer = offer; }
  int NumData() const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;

 private:
  const StoreOfferProvider* mOfferProvider;
  ObjPtr<StoreOffer> mOffer;
};

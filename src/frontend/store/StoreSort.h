// StoreSort, least form: one of the store's sorts, as far as its headings are shown: whether they
// are localisation tokens (its definition's "localize_heading"). Comparing offers comes with the
// store.
#pragma once

#include "script/Object.h"

class StoreSort : public Cvn::Object {
  OBJ_CLASS(StoreSort)

  StoreSort() {}
  explicit StoreSort(bool localizeHeading) : mLocalizeHeading(localizeHeading) {}

  bool LocalizeHeading() const { return mLocalizeHeading; }

 private:
  bool mLocalizeHeading = false;
};

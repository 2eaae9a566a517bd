// StoreSort: one of the store's sorts. Its definition in the store configuration is also its type
// definition: the type's handlers pcmp_init and cmp_<type>_to_<type> order two offers, calling
// back into the built-in criteria through the message cmp. The sort's name, its headings and its
// shortcut groups are the definition's keys (OfferProvider.h reads them).
#pragma once

#include "script/Object.h"

class Offer;

class StoreSort : public Cvn::Object {
  OBJ_CLASS(StoreSort)

  StoreSort() {}
  explicit StoreSort(bool localizeHeading) : mLocalizeHeading(localizeHeading) {}
  // The definition becomes the type; localize_heading gives the flag.
  explicit StoreSort(DataArray* def);

  bool LocalizeHeading() const { return mLocalizeHeading; }
  // Element 0 of the definition.
  Symbol SortName() const;

  // Sends pcmp_init to the type.
  void Init();
  // a orders before b.
  bool operator()(const Offer& a, const Offer& b) const;
  // The comparison message of a pair of offer types, a's first; empty for a pair without one.
  static Symbol FindOfferCmp(const Offer& a, const Offer& b);

  // The built-in criteria, each negative when a orders first.
  static int AlphaCmp(const Offer& a, const Offer& b, const DataArray* path, bool skip);
  static int GenreCmp(const Offer& a, const Offer& b, const DataArray* path, bool skip);
  static int NumericCmp(const Offer& a, const Offer& b, const DataArray* path, bool ascending);
  static int DateReleasedCmp(const Offer& a, const Offer& b, bool ascending);
  static int OriginCmp(const Offer& a, const Offer& b);

 private:
  // cmp a b criterion...: the first criterion that answers non-zero decides.
  DataNode OnCmp(DataArray* msg);

  bool mLocalizeHeading = false;
};

// StoreOffer, least form: one offer of the music store over its entry in the store's catalogue
// (a keyed array): its name, description, release date and price, and any further key the store's
// sorts, filters and labels read. Its availability, content and the providers come with the store.
#pragma once

#include "platform/DateTime.h"
#include "script/DataArray.h"
#include "script/Object.h"
#include "util/String.h"

class Offer : public Cvn::Object {
  OBJ_CLASS_NAME(Offer)

  // Holds a reference to the catalogue entry (none: an empty one).
  explicit Offer(DataArray* data);
  ~Offer() override;
  Offer(const Offer&) = delete;
  Offer& operator=(const Offer&) = delete;

  // The value at the end of the key path: each symbol of path a key of the entry in turn (the
  // first one first), the last key's first value. A key the entry lacks gives a notice and an
  // empty string.
  DataNode GetData(const DataArray* path) const;
  // The text of a key; "" when the entry lacks it.
  const char* Text(Symbol key) const;
  DataArray* Data() const { return mData; }

 private:
  DataArray* mData;
};

class StoreOffer : public Offer {
  OBJ_CLASS_NAME(StoreOffer)

  // The entry's "name", "description" and "date_released" (ten characters, year-month-day).
  explicit StoreOffer(DataArray* data);

  const char* OfferName() const { return Text("name"); }
  const char* Description() const { return Text("description"); }
  const DateTime& DateReleased() const { return mDateReleased; }
  // The price in points, or a blank while none has arrived (9999).
  String CostStr() const;
  void SetPrice(int points) { mPrice = points; }

 private:
  DateTime mDateReleased;
  int mPrice;
};

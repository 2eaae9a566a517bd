// StoreOffer: the catalogue entry's keys and the price text.
#include "frontend/store/StoreOffer.h"

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/MakeString.h"

Offer::Offer(DataArray* data) : mData(data ? data : new DataArray(0)) {
  if (data) mData->AddRef();
}

Offer::~Offer() { mData->Release(); }

DataNode Offer::GetData(const DataArray* path) const {
  DataArray* at = mData;
  for (int i = 0; path && i < path->Size(); i++) {
    DataArray* next = at->FindArray(path->ForceSym(i), false);
    if (!next || next->Size() < 2) {
      TheDebug.Notify(kNoticeUI, "offer %s has no %s", Text("name"), path->ForceSym(i));
      return DataNode("");
    }
    at = next;
  }
  return at == mData ? DataNode("") : at->Node(1);
}

const char* Offer::Text(Symbol key) const {
  DataArray* entry = mData->FindArray(key, false);
  return entry && entry->Size() > 1 && (entry->Type(1) == kDataString || entry->Type(1) == kDataSymbol)
             ? entry->LiteralStr(1)
             : "";
}

StoreOffer::StoreOffer(DataArray* data) : Offer(data), mPrice(9999) { mDateReleased.ParseDate(Text("date_released")); }

String StoreOffer::CostStr() const { return mPrice != 9999 ? String(MakeString("%i", mPrice)) : String(" "); }

BEGIN_HANDLERS(Offer)
  HANDLE_EXPR(get_data, GetData(_msg->Array(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Offer)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(StoreOffer)
  HANDLE_EXPR(offer_name, OfferName())
  HANDLE_EXPR(description, Description())
  HANDLE_EXPR(cost_str, CostStr().c_str())
  HANDLE_SUPERCLASS(Offer)
END_HANDLERS

BEGIN_PROPSYNCS(StoreOffer)
  SYNC_SUPERCLASS(Offer)
END_PROPSYNCS

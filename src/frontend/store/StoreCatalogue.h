// StoreCatalogue: reading the store's catalogue, which comes from the store's server and so is
// outside data. The bytes are read as data only (a ".dtz" inflated within a bound, text read with
// nothing run or included), then refused whole unless every value is plain data within the
// bounds below: reading a value of it can then never run anything. Offers that lack a key they
// need are left out one by one (CheckStoreOffer), each with a notice.
#pragma once

#include "frontend/store/StoreOffer.h"

class DataArray;

// The largest catalogue read, inflated, and how deep and large it may be.
constexpr int kStoreCatalogueMaxBytes = 4 << 20;
constexpr int kStoreCatalogueMaxDepth = 12;
constexpr int kStoreCatalogueMaxNodes = 1 << 20;
constexpr int kStoreCatalogueMaxOffers = 4096;

// The catalogue, with one reference for the caller, or null (with a notice naming the file) when
// it does not read or is refused.
DataArray* ReadStoreCatalogue(const char* name, const char* bytes, int size);
// Null when an array already read may serve as the catalogue: plain data within the bounds, and
// an offers list of at most the most offers; else why not.
const char* CheckStoreCatalogue(const DataArray* catalogue);
// The catalogue's offers, in order: each entry that CheckStoreOffer passes (others left out with
// a notice), unless it is a test offer and test offers are not kept, or it is not meant for
// this title (ValidTitle).
void MakeStoreOffers(DataArray* catalogue, bool keepTest, StoreOfferList& out);

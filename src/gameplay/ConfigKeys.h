// ConfigKeys: the lookups of configuration keys that gameplay cannot do without. A missing key is
// reported with the key's whole path and the file (and line) of the list it is missing from, and
// the lookup answers the empty value, so the game goes on with that rule at zero.
#pragma once

#include "util/Symbol.h"

class DataArray;

// The child list of parent keyed key. parentPath names parent for the notice ("scoring
// star_power"); a null parent answers null with no notice (its own absence was reported).
DataArray* RequiredArray(DataArray* parent, Symbol key, const char* parentPath);
DataArray* RequiredArray(DataArray* parent, int key, const char* parentPath);
// Element 1 of the child list keyed key.
float RequiredFloat(DataArray* parent, Symbol key, const char* parentPath);
int RequiredInt(DataArray* parent, Symbol key, const char* parentPath);
// The top-level configuration tree name, or null with a notice.
DataArray* RequiredConfig(Symbol name);

// SynthConfig: the notice for a missing required entry.
#include "audio/SynthConfig.h"

#include "platform/Debug.h"
#include "script/DataArray.h"

DataArray* RequiredEntry(const DataArray* cfg, Symbol key, const char* where) {
  DataArray* a = cfg ? cfg->FindArray(key, false) : nullptr;
  if (a && a->Size() >= 2) return a;
  TheDebug.Notify(kNoticeSynth, "the required entry (%s %s) is missing", where, key);
  return nullptr;
}

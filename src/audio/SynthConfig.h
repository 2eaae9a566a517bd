// SynthConfig: required entries of the audio engine's configuration arrays ("synth" "mic",
// "synth" "fx" and what scripts hand the synth in their place).
#pragma once

#include "util/Symbol.h"

class DataArray;

// The child (key value ...) of cfg; null, with a notice naming where it was looked for, when cfg
// is null or the key is missing or has no value. Callers then keep their current setting.
DataArray* RequiredEntry(const DataArray* cfg, Symbol key, const char* where);

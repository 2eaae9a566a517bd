// TimeConversion: the script functions over the current maps.
#include "math/TimeConversion.h"

#include "script/DataFunc.h"

namespace {

// Exposes four of the inline conversions to scripts: each handler reads a float at index 1 and
// returns the result as a DataNode, using whichever maps are current at the call.
DataNode OnSecondsToBeat(DataArray* a) { return SecondsToBeat(a->Float(1)); }
DataNode OnBeatToSeconds(DataArray* a) { return BeatToSeconds(a->Float(1)); }
DataNode OnBeatToMs(DataArray* a) { return BeatToMs(a->Float(1)); }
DataNode OnMsToTick(DataArray* a) { return MsToTick(a->Float(1)); }

}  // namespace

void TimeConversionInit() {
  DataRegisterFunc("seconds_to_beat", OnSecondsToBeat);
  DataRegisterFunc("beat_to_seconds", OnBeatToSeconds);
  DataRegisterFunc("beat_to_ms", OnBeatToMs);
  DataRegisterFunc("ms_to_tick", OnMsToTick);
}

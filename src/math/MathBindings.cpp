// MathBindings: the math's script functions, registered as one table.
#include "math/MathBindings.h"

#include "math/BSP.h"
#include "math/TimeConversion.h"
#include "script/DataFunc.h"

namespace {

DataNode OnSecondsToBeat(DataArray* a) { return SecondsToBeat(a->Float(1)); }
DataNode OnBeatToSeconds(DataArray* a) { return BeatToSeconds(a->Float(1)); }
DataNode OnBeatToMs(DataArray* a) { return BeatToMs(a->Float(1)); }
DataNode OnMsToTick(DataArray* a) { return MsToTick(a->Float(1)); }

// "set_bsp_params" posTol dirTol maxDepth maxCandidates checkScale
DataNode OnSetBSPParams(DataArray* a) {
  if (!DataHasArgs(a, 5)) return 0;  // the parameters are unchanged
  SetBSPParams(a->Float(1), a->Float(2), a->Int(3), a->Int(4), a->Float(5));
  return 0;
}

const DataFuncEntry kMathFuncs[] = {
    {"seconds_to_beat", OnSecondsToBeat},
    {"beat_to_seconds", OnBeatToSeconds},
    {"beat_to_ms", OnBeatToMs},
    {"ms_to_tick", OnMsToTick},
    {"set_bsp_params", OnSetBSPParams},
};

}  // namespace

void MathBindingsInit() { DataRegisterFuncs(kMathFuncs); }

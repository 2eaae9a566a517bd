// MathConfig: the "math" array read into a MathConfig.
#include "math/MathConfig.h"

#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
// Builds a MathConfig that starts from the struct's defaults and is overwritten key by key, so a
// key that is not found leaves its default standing; the BSP keys go through a helper that also
// reports the value kept.
template <class T>
void ReadBSPKey(const DataArray* math, const char* key, T& value) {
  // The cast to double lets one %g print both the int and the float settings.
  if (!math->FindData(key, value, false))
    TheDebug.Notify(kNoticeMath, "%s missing; it stays %g", key, double(value));
}
}  // namespace

MathConfig MathReadConfig(const DataArray* math) {
  MathConfig out;
  if (!math) return out;
  math->FindData("sin_table_size", out.mSinTableSize, false);
  ReadBSPKey(math, "bsp_check_scale", out.mBSPCheckScale);
  ReadBSPKey(math, "bsp_max_candidates", out.mBSPMaxCandidates);
  ReadBSPKey(math, "bsp_max_depth", out.mBSPMaxDepth);
  ReadBSPKey(math, "bsp_dir_tol", out.mBSPDirTol);
  ReadBSPKey(math, "bsp_pos_tol", out.mBSPPosTol);
  return out;
}

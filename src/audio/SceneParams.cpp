// SceneParams: stored settings checked as they are read.
#include "audio/SceneParams.h"

#include <cmath>

#include "platform/Debug.h"
#include "script/Object.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// For values already stored in place, where the earlier value is lost and the caller has to supply
// one.
void CheckParam(float& value, float fallback, Cvn::Object* obj, const char* name) {
  if (std::isfinite(value)) return;
  TheDebug.Notify(kNoticeSynth, "%s: the stored %s is not a number; it stays %g", Cvn::PathName(obj), name, fallback);
  value = fallback;
}

bool ReadParam(BinStream& s, float& value, Cvn::Object* obj, const char* name) {
  // Read into a copy, so value changes only once the number is known to be finite.
  float v = value;
  s >> v;
  if (!std::isfinite(v)) {
    TheDebug.Notify(kNoticeSynth, "%s: the stored %s is not a number; it is left as it was", Cvn::PathName(obj), name);
    return false;
  }
  value = v;
  return true;
}

// Needs low <= high. Both ends are allowed: in 0 to 100, 100 stays without a notice and 120
// becomes 100.
void ClampParam(int& value, int low, int high, Cvn::Object* obj, const char* name) {
  if (value >= low && value <= high) return;
  int clamped = value < low ? low : high;
  TheDebug.Notify(kNoticeSynth, "%s: the stored %s %d lies outside %d to %d; it becomes %d", Cvn::PathName(obj), name,
                  value, low, high, clamped);
  value = clamped;
}

void ReadPercent(BinStream& s, int& value, Cvn::Object* obj, const char* name) {
  int32_t v = value;
  s >> v;
  value = v;
  ClampParam(value, 0, 100, obj, name);
}

// True also when the value was clamped; false means only that it was not finite. ReadParam has
// turned away NaN by then, which would fail both comparisons and be clamped to 100.
bool ReadPercent(BinStream& s, float& value, Cvn::Object* obj, const char* name) {
  if (!ReadParam(s, value, obj, name)) return false;
  if (value >= 0.0f && value <= 100.0f) return true;
  float clamped = value < 0.0f ? 0.0f : 100.0f;
  TheDebug.Notify(kNoticeSynth, "%s: the stored %s %g lies outside 0 to 100; it becomes %g", Cvn::PathName(obj), name,
                  value, clamped);
  value = clamped;
  return true;
}

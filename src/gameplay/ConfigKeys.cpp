// ConfigKeys: required lookups with their notices.
#include "gameplay/ConfigKeys.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

namespace {
// Both RequiredArray overloads report through here. A parentPath of "scoring crowd" and the key
// "range" name the key as (scoring crowd range), followed by what DataWhere says of the parent.
void Missing(DataArray* parent, const char* parentPath, const char* key) {
  TheDebug.Notify(kNoticeGame, "the required key (%s %s) is missing%s", parentPath, key, DataWhere(parent));
}
}  // namespace

DataArray* RequiredArray(DataArray* parent, Symbol key, const char* parentPath) {
  if (!parent) return nullptr;
  DataArray* a = parent->FindArray(key, false);
  if (!a) Missing(parent, parentPath, key.Str());
  return a;
}

DataArray* RequiredArray(DataArray* parent, int key, const char* parentPath) {
  if (!parent) return nullptr;
  DataArray* a = parent->FindArray(key, false);
  // The integer key is turned into text because Missing takes a string.
  if (!a) Missing(parent, parentPath, MakeString("%d", key));
  return a;
}

float RequiredFloat(DataArray* parent, Symbol key, const char* parentPath) {
  DataArray* a = RequiredArray(parent, key, parentPath);
  // Element 0 is the key itself, so (note_weight 0.05) answers 0.05. A missing key has already
  // been reported by RequiredArray.
  return a ? a->Float(1) : 0.0f;
}

int RequiredInt(DataArray* parent, Symbol key, const char* parentPath) {
  DataArray* a = RequiredArray(parent, key, parentPath);
  return a ? a->Int(1) : 0;
}

DataArray* RequiredConfig(Symbol name) {
  // There is no parent list at the top level, so this notice names the key alone.
  DataArray* a = SystemConfig(name);
  if (!a) TheDebug.Notify(kNoticeGame, "the required key (%s) is missing from the configuration", name);
  return a;
}

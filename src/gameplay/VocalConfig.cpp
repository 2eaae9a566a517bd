// VocalConfig: reading the "scoring" "vocals" keys, with a notice for each one missing.
#include "gameplay/VocalConfig.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

// Looks up vocal scoring numbers by key in a subtree fetched once, at construction; a missing key
// or element gives 0 and a notice instead of stopping the game.
VocalConfig::VocalConfig() {
  static const Symbol kScoring("scoring"), kVocals("vocals");
  mTree = SystemConfig(kScoring, kVocals);
}

DataArray* VocalConfig::Array(const char* key) const {
  DataArray* a = mTree ? mTree->FindArray(Symbol(key), false) : nullptr;
  if (!a) TheDebug.Notify(kNoticeGame, "the configuration has no (scoring vocals %s)", key);
  return a;
}

float VocalConfig::Value(const char* key, int element) const {
  DataArray* a = Array(key);
  if (!a) return 0.0f;
  // The size counts the key's name: four difficulties make a size of 5, and expert reads element
  // 4.
  if (element >= a->Size()) {
    TheDebug.Notify(kNoticeGame, "(scoring vocals %s) has no element %d", key, element);
    return 0.0f;
  }
  return a->Float(element);
}

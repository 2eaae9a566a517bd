// VocalConfig: the vocal scoring keys of the configuration tree "scoring" "vocals". A key holds
// one value after its name, or one per difficulty: the value for difficulty d is element d + 1.
#pragma once

class DataArray;

class VocalConfig {
 public:
  // The tree as the configuration holds it now.
  VocalConfig();

  // The value after the key; 0 with a notice naming the key when it is missing.
  float Float(const char* key) const { return Value(key, 1); }
  // The value for the difficulty (0 easy to 3 expert).
  float Float(const char* key, int difficulty) const { return Value(key, difficulty + 1); }
  int Int(const char* key, int difficulty) const { return int(Float(key, difficulty)); }
  // The key's whole list (its name first), or null with a notice.
  DataArray* Array(const char* key) const;

 private:
  float Value(const char* key, int element) const;

  DataArray* mTree;
};

// DataConditionals: the stack of #ifdef and #ifndef conditions open across reads; what is read
// is kept only while every open condition holds.
#pragma once

#include <algorithm>
#include <vector>

class DataConditionals {
 public:
  // True while some open condition is false.
  bool Skipping() const { return std::find(mOpen.begin(), mOpen.end(), false) != mOpen.end(); }
  int Depth() const { return int(mOpen.size()); }

  void Push(bool holds) { mOpen.push_back(holds); }
  // #else and #endif act on the innermost condition; false, changing nothing, when none is open.
  bool Else() {
    if (mOpen.empty()) return false;
    mOpen.back() = !mOpen.back();
    return true;
  }
  bool Endif() {
    if (mOpen.empty()) return false;
    mOpen.pop_back();
    return true;
  }
  // Drops the conditions opened beyond depth.
  void Truncate(int depth) {
    if (depth < Depth()) mOpen.resize(size_t(depth));
  }

 private:
  std::vector<bool> mOpen;
};

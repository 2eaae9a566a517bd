// CachedMemStream: a memory stream that says it is a cached (platform) scene file, and a helper
// that runs a save-and-load check in both forms.
#pragma once

#include "util/MemStream.h"

class CachedMemStream : public MemStream {
 public:
  bool Cached() const override { return true; }
};

// f(stream, cached) on a fresh plain memory stream, then on a fresh cached one.
template <class F>
void ForEachSceneForm(F f) {
  {
    MemStream plain;
    f(static_cast<BinStream&>(plain), false);
  }
  CachedMemStream cached;
  f(static_cast<BinStream&>(cached), true);
}

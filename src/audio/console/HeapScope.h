// HeapScope: the named heap pushed for a scope, as the console layer places its voice, mixer and
// sample memory ("main") and its copied voice buffers ("fast"); without such a heap the current
// one stays.
#pragma once

#include "util/MemMgr.h"

class HeapScope {
 public:
  explicit HeapScope(const char* name) : mPushed(false) {
    int heap = name ? MemFindHeap(name) : -1;
    if (heap >= 0) {
      MemPushHeap(heap);
      mPushed = true;
    }
  }
  ~HeapScope() {
    if (mPushed) MemPopHeap();
  }
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;

 private:
  bool mPushed;
};

// ProcCounter: the masks of the two cycles.
#include "render/ProcCounter.h"

void ProcCounter::SetEvenOddDisabled(bool off) {
  // Setting the same value again must not restart the cycle.
  if (off == mEvenOddDisabled) return;
  mEvenOddDisabled = off;
  if (off) mCount = -1;
}

int ProcCounter::ProcCommands() {
  if (mProcAndLock && mCount == 0) return 0;
  if (mEvenOddDisabled) return 7;
  int mask;
  switch (mCount) {
    case -1: mask = 7; break;
    case 0: mask = 1; break;
    case 1: mask = mTriFrameRendering ? 4 : 6; break;
    case 2: mask = 2; break;
    default: mask = 0; break;
  }
  mCount++;
  // From -1 the count goes 0, 1, 0 on the two-frame cycle and 0, 1, 2, 0 on the three-frame one.
  if (mCount > (mTriFrameRendering ? 2 : 1)) mCount = 0;
  return mask;
}

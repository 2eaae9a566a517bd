// A virtual pad's presses as a person makes them in the program's own runs: each button is held
// until what it does is seen (however long the controller takes to be read), then let go, and a
// few passes of rest follow before the next.
#pragma once

#include <string>

#include "sdk/hostinput/HostPads.h"

class PadPresses {
 public:
  // Once a pass, with what a press changes as it stands now; true while a press is under way
  // (held, or resting after it), when the caller makes no other.
  bool Busy(int pad, const std::string& seen) {
    if (mHeld) {
      if (seen == mBefore) return true;
      HostVirtualPadButton(pad, mHeld, false);
      mHeld = nullptr;
      mRest = 3;
      return true;
    }
    if (mRest > 0) {
      mRest--;
      return true;
    }
    return false;
  }
  void Hold(int pad, const char* button, const std::string& seen) {
    mBefore = seen;
    HostVirtualPadButton(pad, button, true);
    mHeld = button;
  }

 private:
  std::string mBefore;
  const char* mHeld = nullptr;
  int mRest = 0;
};

// RndOverlay: the named debug overlays of the configuration, each with its shown flag, the timer
// restarted when it is toggled and the callback that draws it.
#pragma once

#include <vector>

#include "platform/Timer.h"
#include "util/Symbol.h"

class RndOverlay {
 public:
  class Callback {
   public:
    virtual ~Callback() {}
    // Draws the overlay with its top at y (a fraction of the screen height); a different result
    // means it drew itself and is where the next overlay starts.
    virtual float UpdateOverlay(RndOverlay* overlay, float y) { return y; }
  };

  // One overlay per definition of "rnd" "overlays" (its name first; "showing" optional), in
  // order; the earlier ones are deleted first.
  static void Init();
  static void Terminate();
  // The first overlay of that name; null when none (the notice only with fail).
  static RndOverlay* Find(Symbol name, bool fail);

  const char* Name() const { return mName.Str(); }
  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  Callback* GetCallback() const { return mCallback; }
  void SetCallback(Callback* callback) { mCallback = callback; }
  Timer& ShowTimer() { return mShowTimer; }

 private:
  explicit RndOverlay(Symbol name) : mName(name) {}

  Symbol mName;
  bool mShowing = false;
  Callback* mCallback = nullptr;
  Timer mShowTimer;

  // Never destroyed: overlays are found until the very end of the run.
  static std::vector<RndOverlay*>& sOverlays;
};

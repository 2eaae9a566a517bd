// The hands of a person playing the guitar tutorial's level on the keyboard's guitar: each fret
// held alone and strummed three times once the tuning drill runs, then three hammer-on runs once
// the hammer-on drill does. A key goes in once its wait (in passes) has run out.
#pragma once

#include <vector>

#include "frontend/tutorial/GuitarTutorialPanel.h"
#include "sdk/hostinput/HostKeys.h"

struct TutorialKey {
  int wait;  // passes after the key before
  int usage;
  bool down;
};

class TutorialHands {
 public:
  // The keyboard profile's keys by USB usage: 1 to 5 the frets (1 also confirms), Down strums.
  static constexpr int kFretKey = 0x1E, kStrumKey = 0x51;

  // Once a pass of the level: the drill's keys as it begins, then the next key due.
  void Play(const GuitarTutorialPanel& p) {
    if (mKeys.empty() && p.IsTuning() && !mTuned) {
      mTuned = true;
      mKeys = TuningKeys();
    }
    if (mKeys.empty() && p.IsHopoTraining() && !mHammered) {
      mHammered = true;
      mKeys = HopoKeys();
    }
    Push();
  }
  void Push() {
    if (mKeys.empty() || --mKeys.front().wait > 0) return;
    HostKeysPushKey(mKeys.front().usage, mKeys.front().down, false);
    mKeys.erase(mKeys.begin());
  }
  // A key of the menus: pressed, then let go two passes later.
  void Tap(int usage) { mKeys = {{0, usage, true}, {2, usage, false}}; }

 private:
  static std::vector<TutorialKey> TuningKeys() {
    std::vector<TutorialKey> keys;
    for (int f = 0; f < 5; f++) {
      keys.push_back({6, kFretKey + f, true});
      for (int n = 0; n < 3; n++) {
        keys.push_back({3, kStrumKey, true});
        keys.push_back({3, kStrumKey, false});
      }
      keys.push_back({3, kFretKey + f, false});
    }
    return keys;
  }
  // Three runs: a strum on green, then red and yellow without strumming, 100 ms apart.
  static std::vector<TutorialKey> HopoKeys() {
    std::vector<TutorialKey> keys;
    for (int run = 0; run < 3; run++) {
      keys.push_back({20, kFretKey, true});
      keys.push_back({2, kStrumKey, true});
      keys.push_back({2, kStrumKey, false});
      keys.push_back({4, kFretKey + 1, true});
      keys.push_back({1, kFretKey, false});
      keys.push_back({5, kFretKey + 2, true});
      keys.push_back({1, kFretKey + 1, false});
      keys.push_back({4, kFretKey + 2, false});
    }
    return keys;
  }

  std::vector<TutorialKey> mKeys;
  bool mTuned = false, mHammered = false;
};

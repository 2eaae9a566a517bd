// WaitBounded: the game's few blocking waits (the song audio after a jump in drum-trainer modes
// or when the shuttle stops, the disc spinning up again after a pause). Each polls until it is
// done, resting a millisecond between polls, and gives up with a notice after a bounded time, so
// that a stalled stream or drive never hangs the game.
#pragma once

#include "platform/Debug.h"
#include "platform/Timer.h"

// True when done() came true; false, with a notice naming what was waited for, after limitMs.
template <class Done, class Poll>
bool WaitBounded(const char* what, float limitMs, Done done, Poll poll) {
  Timer timer;
  timer.Restart();
  while (!done()) {
    if (timer.SplitMs() >= limitMs) {
      TheDebug.Notify(kNoticeGame, "%s is not ready after %d ms; the game goes on without it", what, int(limitMs));
      return false;
    }
    poll();
    Timer::Sleep(1);
  }
  return true;
}

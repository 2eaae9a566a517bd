// HostKeys: the host's keyboard (SDL key events) as the console's USB keyboard on channel 0. SDL
// sends key events only to a window of its own; without one the keyboard stays silent.
//
// Every key event carries the host time it happened at, so that a key played between two frames
// (or through a slow one) is judged when it was pressed: in a window on an X server, the server's
// own time of the key, carried onto the OS clock; a key pushed by a test, the OS time of the push;
// any other, the time SDL took it in.
#pragma once

#include <cstdint>

// Starts SDL's event subsystem and attaches the keyboard; false when SDL cannot start.
bool HostKeysOpen();
void HostKeysClose();
bool HostKeysOpened();
// Takes the key events SDL has queued (only those): the seated keyboard's to the pads, the rest
// to the keyboard library, which is not called yet.
void HostKeysRead();
// Reads as above and delivers the library's attach handlers and keys.
void HostKeysPoll();
// A key event as SDL would queue it (by scancode, which is the key's USB usage), at the OS time
// of the call, for tests.
void HostKeysPushKey(int usage, bool down, bool repeat);

// X server time (ms, wrapping) onto the OS clock (ticks): each event seen at the OS time `seen`
// tells how far behind the server its clock is at least; an event's time is the server's time
// plus the least lag seen, never later than when it was seen.
class HostKeysServerClock {
 public:
  int64_t Map(uint32_t serverMs, int64_t seen);

 private:
  bool mStarted = false;
  uint32_t mLastServerMs = 0;
  int64_t mServerMs = 0;  // unwrapped
  int64_t mLeastLag = 0;  // OS ticks minus server ticks
};

// HostKeys: the host's keyboard (SDL key events) as the console's USB keyboard on channel 0. SDL
// sends key events only to a window of its own; without one the keyboard stays silent.
#pragma once

// Starts SDL's event subsystem and attaches the keyboard; false when SDL cannot start.
bool HostKeysOpen();
void HostKeysClose();
bool HostKeysOpened();
// Takes the key events SDL has queued (only those) and delivers the library's attach handlers.
void HostKeysPoll();
// A key event as SDL would queue it (by scancode, which is the key's USB usage), for tests.
void HostKeysPushKey(int usage, bool down, bool repeat);

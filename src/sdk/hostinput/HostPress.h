// HostPress: "any button" on the host, for a screen that waits for one before the game's
// controllers and keyboard are set up (the boot splash): a key pressed in the program's window,
// or a button held on any game controller or joystick.
#pragma once

// Starts reading the controllers (SDL's joystick subsystem); true when it could.
bool HostPressOpen();
void HostPressClose();
// A key went down since the last call (its events are taken), or a controller's button is down.
bool HostAnyButtonPressed();

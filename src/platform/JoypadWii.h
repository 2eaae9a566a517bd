// JoypadWii: the console's remotes, attachments and USB instruments as pads.
#pragma once

// Turns the remotes' pointer sensing on or off.
void JoypadWiiEnableDPD(bool enable);

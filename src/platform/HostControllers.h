// HostControllers: the host's game controllers and keyboard behind the console's input libraries.
// The mapping file "config/host_controllers.dta" lists the profiles: each names the texts that pick
// it from a controller's name, what the controller stands for (a remote, a guitar or drums on a
// remote, or a USB instrument with its product id) and which of its controls set which of the
// console's buttons and values.
#pragma once

#include <vector>

#include "sdk/hostinput/HostPads.h"

class DataArray;

// Reads the profiles of a mapping file's tree; a profile or control it cannot read is skipped with
// a notice. The USB instruments take the vendor id given.
void HostControllersProfiles(const DataArray* file, uint16_t usbVendor, std::vector<HostPadProfile>& out);
// Opens the host's controllers with the profiles of the tree (only SDL's virtual ones with
// virtualOnly, for tests); false, with a notice, when SDL cannot start.
bool HostControllersOpen(const DataArray* file, bool virtualOnly);
// From the system pre-start unless headless: the mapping file, the controllers, the keyboard.
void HostControllersInit();
void HostControllersTerminate();
// The pads and their controllers are logged as they connect while host controllers are open.
bool HostControllersLogging();

// JoypadWii: no remotes until the console joypad back-end is built.
#include "platform/JoypadWii.h"

#include "util/ServiceLog.h"

void JoypadWiiEnableDPD(bool enable) { ServiceLog("JoypadWiiEnableDPD"); }

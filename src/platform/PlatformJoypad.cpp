// PlatformJoypad: the functions installed, or those of a console with no remote.
#include "platform/PlatformJoypad.h"

namespace {
const PlatformJoypadFuncs kNoRemotes = {
    [](bool) {},
    [] { return 0; },
    [](int, WiiRemoteSample*) { return -1; },
    [](int) {},
    [](Cvn::Object*) {},
    [](bool) {},
};
const PlatformJoypadFuncs* gFuncs = &kNoRemotes;
}  // namespace

void SetPlatformJoypad(const PlatformJoypadFuncs* funcs) { gFuncs = funcs ? funcs : &kNoRemotes; }

const PlatformJoypadFuncs& PlatformJoypad() { return *gFuncs; }

// OS power and reset on the host: the console's power and reset buttons are the host's signals
// (SIGINT, SIGTERM and SIGHUP press power, SIGUSR1 reset), and its ways out of the program end the
// process. The callbacks run inside the signal handler, as they run in interrupt context on the
// console: they may only store the request.
#pragma once

#include <cstdint>

typedef void (*OSPowerCallback)();
typedef void (*OSResetCallback)();

// Installs the callback and the signal handlers that call it; returns the one it replaces.
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);
OSResetCallback OSSetResetCallback(OSResetCallback callback);

// Host only: presses a button as its signal does.
void OSHostPressPower();
void OSHostPressReset();

// The process's status when the console restarts: whatever started the program may start it
// again. Powering off and returning to a system menu end with 0.
constexpr int OS_HOST_RESTART_STATUS = 3;

// None of these returns.
[[noreturn]] void OSShutdownSystem();
[[noreturn]] void OSRestart(uint32_t resetCode);
[[noreturn]] void OSReturnToMenu();
[[noreturn]] void OSReturnToDataManager();

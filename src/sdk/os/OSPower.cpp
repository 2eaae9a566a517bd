// OS power and reset: signal handlers that call the installed callbacks; the ways out end the
// process at once, from whichever thread asks.
#include "sdk/os/OSPower.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<OSPowerCallback> gPower{nullptr};
std::atomic<OSResetCallback> gReset{nullptr};
static_assert(std::atomic<OSPowerCallback>::is_always_lock_free, "the signal handlers read these");

void OnPowerSignal(int) {
  if (OSPowerCallback cb = gPower.load()) cb();
}

void OnResetSignal(int) {
  if (OSResetCallback cb = gReset.load()) cb();
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Static destructors would race the threads still running, so the process ends without them;
// what was written through stdio is flushed first.
[[noreturn]] void End(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}
}  // namespace

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
  OSPowerCallback old = gPower.exchange(callback);
  Install(SIGINT, OnPowerSignal);
  Install(SIGTERM, OnPowerSignal);
  Install(SIGHUP, OnPowerSignal);  // the terminal gone: the machine's power, as far as we can tell
  return old;
}

OSResetCallback OSSetResetCallback(OSResetCallback callback) {
  OSResetCallback old = gReset.exchange(callback);
  Install(SIGUSR1, OnResetSignal);
  return old;
}

void OSHostPressPower() { OnPowerSignal(SIGTERM); }

void OSHostPressReset() { OnResetSignal(SIGUSR1); }

void OSShutdownSystem() { End(0); }

void OSRestart(uint32_t) { End(OS_HOST_RESTART_STATUS); }

void OSReturnToMenu() { End(0); }

void OSReturnToDataManager() { End(0); }

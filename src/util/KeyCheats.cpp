// KeyCheats: the switch; the sequences come with the joypads.
#include "util/KeyCheats.h"

#include "util/ServiceLog.h"

namespace {
bool gKeyCheatsEnabled = false;
}

void EnableKeyCheats(bool enable) {
  ServiceLog(enable ? "EnableKeyCheats(true)" : "EnableKeyCheats(false)");
  gKeyCheatsEnabled = enable;
}

bool KeyCheatsEnabled() { return gKeyCheatsEnabled; }

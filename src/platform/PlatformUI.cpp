// PlatformUI: the UI manager handed down.
#include "platform/PlatformUI.h"

namespace {
PlatformUI* gUI = nullptr;
}

void SetPlatformUI(PlatformUI* ui) { gUI = ui; }

PlatformUI* ThePlatformUI() { return gUI; }

// PlatformRnd: the renderer handed down. The pointer is constant-initialised, so a renderer made
// during static construction may hand itself down in its constructor.
#include "platform/PlatformRnd.h"

namespace {
PlatformRnd* gRnd = nullptr;
}

void SetPlatformRnd(PlatformRnd* rnd) { gRnd = rnd; }

PlatformRnd* ThePlatformRnd() { return gRnd; }

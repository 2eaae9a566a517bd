// Rnd: frames that draw nothing until the renderer is built.
#include "render/Rnd.h"

#include "platform/JoypadWii.h"
#include "util/ServiceLog.h"

namespace {
const Rnd* gStarted = nullptr;
}

void Rnd::Init() {
  ServiceLog("Rnd::Init");
  // The on-screen keyboard's pointer reaches further across a wide screen.
  gStarted = this;
  JoypadSetAspectFunc([] { return int(gStarted->GetAspect()); });
}

void Rnd::SetClearColor(const Cvn::Color& color) { ServiceLog("Rnd::SetClearColor"); }

void Rnd::BeginDrawing() { ServiceLog("Rnd::BeginDrawing"); }

void Rnd::EndDrawing() { ServiceLog("Rnd::EndDrawing"); }

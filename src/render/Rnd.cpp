// Rnd: frames that draw nothing until the renderer is built.
#include "render/Rnd.h"

#include "util/ServiceLog.h"

void Rnd::Init() { ServiceLog("Rnd::Init"); }

void Rnd::SetClearColor(const Cvn::Color& color) { ServiceLog("Rnd::SetClearColor"); }

void Rnd::BeginDrawing() { ServiceLog("Rnd::BeginDrawing"); }

void Rnd::EndDrawing() { ServiceLog("Rnd::EndDrawing"); }

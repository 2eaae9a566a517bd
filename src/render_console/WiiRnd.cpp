// WiiRnd: frames are paced by the video stand-in; nothing is drawn until the back-end is built.
#include "render_console/WiiRnd.h"

#include "sdk/vi/VI.h"
#include "util/ServiceLog.h"

WiiRnd TheWiiRnd;

// The console back-end is the renderer the layers below reach through TheRnd.
WiiRnd::WiiRnd() { TheRnd = this; }

void WiiRnd::PreInit() { ServiceLog("WiiRnd::PreInit"); }

void WiiRnd::WiiPreInit() { ServiceLog("WiiRnd::WiiPreInit"); }

void WiiRnd::SetFullScrProj() {}

void WiiRnd::DrawBlackBackground() {}

void WiiRnd::GXReInit(bool full) {}

void WiiRnd::BeginDrawing() { Rnd::BeginDrawing(); }

void WiiRnd::BeginDrawing(bool platformLayer) { Rnd::BeginDrawing(); }

void WiiRnd::EndDrawing() {
  Rnd::EndDrawing();
  VIWaitForRetrace();
}

bool WiiRnd::GetProgressiveScan() { return VIGetScanMode() == VI_PROGRESSIVE; }

bool WiiRnd::Ntsc() {
  unsigned format = VIGetTvFormat();
  return format != VI_PAL && format != VI_MPAL;
}

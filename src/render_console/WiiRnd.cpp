// WiiRnd: frames are paced by the video stand-in; nothing is drawn until the back-end is built.
#include "render_console/WiiRnd.h"

#include "platform/PlatformMgr.h"
#include "render_console/WiiMovie.h"
#include "sdk/sc/SC.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "util/ServiceLog.h"

WiiRnd TheWiiRnd;

namespace {
// The icons sit in the frame's top left corner, this far in.
constexpr float kIconMargin = 32.0f;
}  // namespace

// The console back-end is the renderer the layers below reach, through TheRnd and as the
// platform's renderer.
WiiRnd::WiiRnd() {
  TheRnd = this;
  SetPlatformRnd(this);
}

void WiiRnd::PreInit() {
  ServiceLog("WiiRnd::PreInit");
  if (SCGetAspectRatio() == SC_ASPECT_RATIO_16x9) SetAspect(kWidescreen);
  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  DiscErrorMgrWii* disc = ThePlatformMgr.GetDiscErrorMgr();
  // Once, however often the pre-init runs.
  home->UnregisterCallback(this);
  disc->UnregisterCallback(this);
  home->RegisterCallback(this);
  disc->RegisterCallback(this);
}

void WiiRnd::WiiPreInit() {
  ServiceLog("WiiRnd::WiiPreInit");
  Rnd::PreInit();
  // The console's classes under the generic names.
  WiiMovie::Init();
}

void WiiRnd::SetFullScrProj() {}

void WiiRnd::DrawBlackBackground() {}

void WiiRnd::GXReInit(bool full) {}

void WiiRnd::BeginDrawing() { Rnd::BeginDrawing(); }

void WiiRnd::BeginDrawing(bool platformLayer) { Rnd::BeginDrawing(); }

void WiiRnd::EndDrawing() {
  Rnd::EndDrawing();
  VIWaitForRetrace();
}

void WiiRnd::DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) {
  mTexturesDrawn++;
}

void WiiRnd::DrawIcon(short alpha, void* palette) {
  if (const TPLTexture* tex = TPLGet(static_cast<TPLPalette*>(palette), 0)) {
    DrawTexture(*tex, kIconMargin, kIconMargin, tex->width, tex->height, uint8_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
  }
}

void WiiRnd::HomeMenuDraw() {
  BeginDrawing(true);
  ThePlatformMgr.GetHomeMenu()->Draw();
  EndDrawing();
}

void WiiRnd::HomeMenuBannedDraw(short alpha, void* palette) { DrawIcon(alpha, palette); }

void WiiRnd::SDIconDraw(short alpha, void* palette) { DrawIcon(alpha, palette); }

void WiiRnd::HomeMenuClose(bool) {
  GXReInit(true);
  VIBlankForRetraces(2);
}

void WiiRnd::DiscErrorDraw(void* picture) {
  BeginDrawing(true);
  DrawBlackBackground();
  if (const TPLTexture* tex = TPLGet(static_cast<TPLPalette*>(picture), 0)) {
    DrawTexture(*tex, 0, 0, float(Width()), float(Height()), 255);
  }
  ThePlatformMgr.GetHomeMenu()->ShowBannedIcon();
  EndDrawing();
}

bool WiiRnd::GetProgressiveScan() { return VIGetScanMode() == VI_PROGRESSIVE; }

bool WiiRnd::Ntsc() {
  unsigned format = VIGetTvFormat();
  return format != VI_PAL && format != VI_MPAL;
}

// WiiRnd's drawing for the platform layer and the console's own screens: the black background,
// the boot splash's pictures, the HOME menu's frame and icons, the disc-error screen. Direct GX
// calls, outside the material system; each restores the projection it changes.
#include "platform/PlatformMgr.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "sdk/sc/SC.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"

namespace {

// A picture of the host's texture palettes on texture map 0, clamped and filtered.
void LoadPicture(const TPLTexture& texture) {
  GXTexObj obj;
  GXInitTexObj(&obj, texture.rgba, texture.width, texture.height, GX_TF_HOST_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

// The icons' set-up: position and texture 0 as 16-bit integers (format 3); the texture's colour,
// its alpha times the alpha of register 0; blended over what is there, without depth.
void IconSetUp(uint8_t alpha) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A0, GX_CA_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevColor(GX_TEVREG0, GXColor{255, 255, 255, alpha});
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 255});
}

void IconQuad(int x0, int y0, int x1, int y1) {
  GXBegin(GX_QUADS, GX_VTXFMT3, 4);
  GXPosition2s16(int16_t(x0), int16_t(y1));
  GXTexCoord2s16(0, 1);
  GXPosition2s16(int16_t(x1), int16_t(y1));
  GXTexCoord2s16(1, 1);
  GXPosition2s16(int16_t(x1), int16_t(y0));
  GXTexCoord2s16(1, 0);
  GXPosition2s16(int16_t(x0), int16_t(y0));
  GXTexCoord2s16(0, 0);
  GXEnd();
}

bool Wide() { return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9; }

void SaveView(float* proj, float* viewport) {
  GXGetProjectionv(proj);
  GXGetViewportv(viewport);
}

void RestoreView(const float* proj, const float* v) {
  GXSetProjectionv(proj);
  GXSetViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace

void WiiRnd::DrawBlackBackground() {
  if (!gPreInitComplete) return;
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{0, 0, 0, 255});
  GXSetChanMatColor(GX_COLOR0A0, GXColor{0, 0, 0, 255});
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  float w = mRenderMode.fbWidth, h = mRenderMode.efbHeight;
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  GXPosition3f32(0, 0, 0);
  GXColor4u8(0, 0, 0, 255);
  GXPosition3f32(w, 0, 0);
  GXColor4u8(0, 0, 0, 255);
  GXPosition3f32(w, h, 0);
  GXColor4u8(0, 0, 0, 255);
  GXPosition3f32(0, h, 0);
  GXColor4u8(0, 0, 0, 255);
  GXEnd();
}

void WiiRnd::DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) {
  mTexturesDrawn++;
  if (!gPreInitComplete || !texture.rgba) return;
  LoadPicture(texture);
  IconSetUp(alpha);
  IconQuad(int(x), int(y), int(x + w), int(y + h));
}

void WiiRnd::DrawDone() {
  if (gPreInitComplete) GXDrawDone();
}

void WiiRnd::DrawIcon(short alpha, void* palette, bool right) {
  const TPLTexture* tex = TPLGet(static_cast<TPLPalette*>(palette), 0);
  if (!tex) return;
  ClearSwapTables();
  float proj[7], viewport[6];
  SaveView(proj, viewport);
  SetFullScrProj();
  int d = Wide() ? 5 : 0;
  int w = mRenderMode.fbWidth;
  int x0 = right ? w - 120 + d : 64 + d, x1 = right ? w - 64 - d : 120 - d;
  mTexturesDrawn++;
  LoadPicture(*tex);
  IconSetUp(uint8_t(alpha & 0xFF));
  IconQuad(x0, 64, x1, 120);
  RestoreView(proj, viewport);
}

void WiiRnd::HomeMenuBannedDraw(short alpha, void* palette) { DrawIcon(alpha, palette, false); }

void WiiRnd::SDIconDraw(short alpha, void* palette) { DrawIcon(alpha, palette, true); }

void WiiRnd::HomeMenuDraw() {
  if (mOverscan) {
    mOverscan = false;
    mOverscanSuspended = true;
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    ConfigureRenderMode();
    ChangeYScale(false);
  }
  BeginDrawing(true);
  if (mOverscanSuspended) {
    VISetBlack(false);
    VIFlush();
  }
  SaveView(mSavedProj, mSavedViewport);
  Mtx44 ortho;
  float half = Wide() ? 416 : 304;
  C_MTXOrtho(ortho, 228, -228, -half, half, 0, 500);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  ThePlatformMgr.GetHomeMenu()->Draw();
  RestoreView(mSavedProj, mSavedViewport);
  EndDrawing();
}

void WiiRnd::HomeMenuClose(bool) {
  GXReInit(true);
  if (mOverscanSuspended) {
    mOverscan = true;
    mOverscanSuspended = false;
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    ConfigureRenderMode();
    ChangeYScale(true);
    VISetBlack(false);
    VIFlush();
  }
}

void WiiRnd::DiscErrorDraw(void* picture) {
  BeginDrawing(true);
  DrawBlackBackground();
  SaveView(mSavedProj, mSavedViewport);
  SetFullScrProj();
  if (const TPLTexture* tex = TPLGet(static_cast<TPLPalette*>(picture), 0)) {
    int w = mRenderMode.fbWidth, h = mRenderMode.efbHeight;
    int d = Wide() ? 25 : 0;
    int x0 = w / 4 + d, y0 = h / 4;
    mTexturesDrawn++;
    LoadPicture(*tex);
    IconSetUp(255);
    IconQuad(x0, y0, w - x0, h - y0);
  }
  RestoreView(mSavedProj, mSavedViewport);
  ThePlatformMgr.GetHomeMenu()->ShowBannedIcon();
  EndDrawing();
}

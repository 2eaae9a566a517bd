// WiiRnd's immediate drawing and the console's own screens: rectangles, text in the console
// font, lines and quads, the modal message, the black background, the boot splash's pictures, the
// HOME menu's frame and icons, the disc-error screen, and the crowd region's save and restore.
// Direct GX calls (rectangles through the material); each restores the projection it changes.
#include <algorithm>
#include <utility>

#include "math/Geo.h"
#include "platform/PlatformMgr.h"
#include "render/RndOverlay.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/mtx/MTX.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSFont.h"
#include "sdk/sc/SC.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"

namespace {

// A picture of the host's texture palettes on texture map 0, clamped and filtered.
void LoadPicture(const TPLTexture& texture) {
  GXTexObj obj;
  GXInitTexObj(&obj, texture.rgba, texture.width, texture.height, GX_TF_HOST_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

// A stage of those inputs that adds, clamps and writes the previous-result register.
void AddStage(uint32_t stage, uint32_t coord, uint32_t map, uint32_t chan, const uint32_t (&c)[4], const uint32_t (&a)[4]) {
  GXSetTevOrder(stage, coord, map, chan);
  GXSetTevColorIn(stage, c[0], c[1], c[2], c[3]);
  GXSetTevAlphaIn(stage, a[0], a[1], a[2], a[3]);
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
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
  AddStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
           {GX_CA_ZERO, GX_CA_TEXA, GX_CA_A0, GX_CA_ZERO});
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

// The processor's quantised store of a colour: each component times 256, saturated.
uint8_t DrawQ(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }
GXColor DrawQ(const Cvn::Color& c) { return GXColor{DrawQ(c.r), DrawQ(c.g), DrawQ(c.b), DrawQ(c.a)}; }

void SaveView(float* proj, float* viewport) {
  GXGetProjectionv(proj);
  GXGetViewportv(viewport);
}

void RestoreView(const float* proj, const float* v) {
  GXSetProjectionv(proj);
  GXSetViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace

// ---- Immediate drawing --------------------------------------------------------------------------

void WiiRnd::DrawRect(const Cvn::Rect& r, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                      const Cvn::Color* c3) {
  if (!gPreInitComplete) return;
  float saved[7];
  GXGetProjectionv(saved);
  GXSetProjection(mOrtho, GX_ORTHOGRAPHIC);
  GXLoadPosMtxImm(mIdentity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  // Top left, bottom left, bottom right, top right.
  GXColor c[4];
  c[0] = c[1] = c[2] = c[3] = DrawQ(color);
  if (c3) {
    c[1] = c[2] = DrawQ(*c3);
  } else if (c2) {
    c[2] = c[3] = DrawQ(*c2);
  }
  bool noDepth = !mat;
  if (!mat) mat = DefaultMat();
  for (WiiMat* pass = dynamic_cast<WiiMat*>(mat); pass;) {
    RndMat* next = pass->Select();
    if (noDepth) {
      GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
      WiiMat::sCurrent = nullptr;
    }
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 255});
    GXBegin(GX_QUADS, GX_VTXFMT6, 4);
    const float corners[4][2] = {{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}};
    const uint8_t st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; i++) {
      GXPosition3f32(corners[i][0], corners[i][1], 0);
      GXColor4u8(c[i].r, c[i].g, c[i].b, c[i].a);
      GXTexCoord2u8(st[i][0], st[i][1]);
    }
    GXEnd();
    pass = dynamic_cast<WiiMat*>(next);
  }
  GXSetProjectionv(saved);
}

Vector2& WiiRnd::DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool draw) {
  static Vector2 sPen;
  const OSFontHeader* font = OSGetFont();
  int lineHeight = font ? font->cellHeight * 3 / 4 : 0;
  bool drawing = draw && font && gPreInitComplete;
  float saved[7];
  if (drawing) {
    GXGetProjectionv(saved);
    GXSetProjection(mOrtho, GX_ORTHOGRAPHIC);
    GXLoadPosMtxImm(mIdentity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    // Texture times the colour, added over what is there.
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 255});
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, DrawQ(color));
    GXSetNumTexGens(1);
    Mtx texels = {{1.0f / font->sheetWidth, 0, 0, 0}, {0, 1.0f / font->sheetHeight, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(texels, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  }
  float x = pos.x, y = pos.y, widest = pos.x;
  const void* loaded = nullptr;
  for (const char* s = text ? text : ""; *s;) {
    if (*s == '\n') {
      s++;
      // A line feed that ends the text adds no line.
      if (!*s) break;
      widest = std::max(widest, x);
      x = pos.x;
      y += float(lineHeight);
      continue;
    }
    void* image = nullptr;
    int32_t tx = 0, ty = 0, width = 0;
    s = OSGetFontTexture(s, &image, &tx, &ty, &width);
    if (drawing && image) {
      if (image != loaded) {
        GXTexObj sheet;
        GXInitTexObj(&sheet, image, font->sheetWidth, font->sheetHeight, font->sheetFormat, GX_CLAMP, GX_CLAMP,
                     GX_FALSE);
        GXInitTexObjLOD(&sheet, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&sheet, GX_TEXMAP0);
        loaded = image;
      }
      int16_t x0 = int16_t(x), y0 = int16_t(y), x1 = int16_t(x + float(width / 2)), y1 = int16_t(y + float(lineHeight));
      int16_t s0 = int16_t(tx), t0 = int16_t(ty), s1 = int16_t(tx + width), t1 = int16_t(ty + font->cellHeight);
      GXBegin(GX_QUADS, GX_VTXFMT7, 4);
      GXPosition3s16(x0, y0, 0);
      GXTexCoord2s16(s0, t0);
      GXPosition3s16(x1, y0, 0);
      GXTexCoord2s16(s1, t0);
      GXPosition3s16(x1, y1, 0);
      GXTexCoord2s16(s1, t1);
      GXPosition3s16(x0, y1, 0);
      GXTexCoord2s16(s0, t1);
      GXEnd();
    }
    x += float(width / 2);
  }
  if (drawing) {
    GXSetProjectionv(saved);
    WiiMat::sCurrent = nullptr;
  }
  sPen.x = std::max(x, widest);
  sPen.y = y + float(lineHeight);
  return sPen;
}

void WiiRnd::DrawLine(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool) {
  if (!gPreInitComplete) return;
  GXLoadPosMtxImm(mIdentity, GX_PNMTX0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXColor c = DrawQ(color);
  GXBegin(GX_LINES, GX_VTXFMT6, 2);
  GXPosition3f32(a.x, a.y, a.z);
  GXColor4u8(c.r, c.g, c.b, c.a);
  GXPosition3f32(b.x, b.y, b.z);
  GXColor4u8(c.r, c.g, c.b, c.a);
  GXEnd();
}

void WiiRnd::DrawQuad(int w, int h) {
  if (w == 0) w = mInWorld ? 608 : Width();
  if (h == 0) h = Height();
  DrawQuad(Cvn::Rect(0, 0, float(w), float(h)));
}

void WiiRnd::DrawQuad(const Cvn::Rect& c) {
  if (!gPreInitComplete) return;
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  // The rectangle's fields hold the two corners.
  float x0 = c.x, y0 = c.y, x1 = c.w, y1 = c.h;
  GXBegin(GX_QUADS, GX_VTXFMT6, 4);
  GXPosition3f32(x0, y0, 0);
  GXTexCoord2u8(0, 0);
  GXPosition3f32(x0, y1, 0);
  GXTexCoord2u8(0, 1);
  GXPosition3f32(x1, y1, 0);
  GXTexCoord2u8(1, 1);
  GXPosition3f32(x1, y0, 0);
  GXTexCoord2u8(1, 0);
  GXEnd();
}

void WiiRnd::ModalDraw(bool fatal, const char* text) {
  if (!gPreInitComplete) return;
  Cvn::Color back = fatal ? Cvn::Color(0.5f, 0, 0, 1) : Cvn::Color(0.2f, 0, 0.4f, 1);
  DrawRect(Cvn::Rect(0, 0, float(Width()), float(Height())), back, nullptr, nullptr, nullptr);
  DrawString(text, Vector2(32, 32), Cvn::Color(1, 1, 1, 1), true);
  RndOverlay::DrawAll(true);
  // Straight to the first frame buffer and the screen, past the frame queue.
  GXCopyDisp(mXfb[0], GX_FALSE);
  DrawDone();
  VISetNextFrameBuffer(mXfb[0]);
  VISetBlack(false);
  VIFlush();
  VIHostPoll();
}

// Nobody can press a button for a message no window shows: without one the message is drawn
// and the program goes on.
void WiiModal(bool& fatal, char* message, bool wait) { TheWiiRnd.Modal(fatal, message, wait && VIHostWindowShown()); }

// ---- The crowd region ---------------------------------------------------------------------------

void WiiRnd::PrepareRenderAlley() {
  if (!mAlleyColorTex || !mAlleyDepthTex) return;
  mAlleyColorTex->CopyContent(false);
  // The impostors carry destination alpha: the region is cleared in the format that keeps it,
  // so that what the impostor does not cover stays transparent.
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  mAlleyDepthTex->CopyContent(true);
}

void WiiRnd::RestoreRenderAlley() {
  if (!mAlleyColorTex || !mAlleyDepthTex) return;
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  if (WiiMat* mat = dynamic_cast<WiiMat*>(DefaultMat())) mat->Select();
  WiiOrthoProj ortho;
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  // The depth texture replaces the depth only after texturing.
  bool before = !WiiMat::sCurrentZCompLoc;
  if (before) GXSetZCompLoc(GX_FALSE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  // The colour texture's texels, then the depth texture's map sampled for the depth.
  GXSetNumTevStages(2);
  AddStage(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
           {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
  AddStage(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
           {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
  mAlleyColorTex->Select(0);
  mAlleyDepthTex->Select(1);
  GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
  DrawQuad(mAlleyColorTex->Width(), mAlleyColorTex->Height());
  GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
  if (before) GXSetZCompLoc(GX_TRUE);
  WiiMat::sCurrent = nullptr;
}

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
  // In frame-buffer pixels whatever camera the frame last selected, and wound as the rectangles
  // are, so that the materials' culling of front faces keeps it.
  float saved[7];
  GXGetProjectionv(saved);
  GXSetProjection(mOrtho, GX_ORTHOGRAPHIC);
  GXLoadPosMtxImm(mIdentity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}}) {
    GXPosition3f32(x, y, 0);
    GXColor4u8(0, 0, 0, 255);
  }
  GXEnd();
  GXSetProjectionv(saved);
}

void WiiRnd::DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) {
  mTexturesDrawn++;
  if (!gPreInitComplete || !texture.rgba) return;
  LoadPicture(texture);
  IconSetUp(alpha);
  IconQuad(int(x), int(y), int(x + w), int(y + h));
}

// A queued frame may hold the graphics processor at its breakpoint until the display flips: the
// retraces that flip it are waited for here, so the wait cannot outlast the frames.
void WiiRnd::DrawDone() {
  if (!gPreInitComplete) return;
  GXFlush();
  for (;;) {
    bool level = OSDisableInterrupts();
    int queued = FrameQueueSize();
    OSRestoreInterrupts(level);
    if (queued == 0) break;
    if (GXHostManualGpu()) GXHostStepGpu();
    if (GXHostGpuHalted()) VIWaitForRetrace();
    else OSYieldThread();
  }
  GXDrawDone();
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

void WiiRnd::DiscErrorStart() { ThePlatformMgr.SetScreenSaver(true); }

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

// WiiRnd's video set-up: the render mode from the TV format and scan mode, the embedded and video
// frame buffers and the FIFO, the display copy, overscan and pixel aspect, and the screen-space
// projections. All on the main thread.
#include <algorithm>

#include "platform/PlatformMgr.h"
#include "platform/PlatformUI.h"
#include "render_console/WiiParticleSys.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiMesh.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

namespace {
constexpr uint32_t kFifoBytes = 0xD0000;

// A block from the "fast" heap once the heaps exist (the boot splash sets the video up before).
void* FastAlloc(int bytes) {
  int heap = MemNumHeaps() > 0 ? MemFindHeap("fast") : -1;
  if (heap >= 0) MemPushHeap(heap);
  void* p = MemAlloc(bytes, 32);
  if (heap >= 0) MemPopHeap();
  return p;
}

uint8_t Byte(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }

// Positions as floats, colour 0 as bytes, texture 0 as whole bytes (formats 0 and 6).
void PositionColorTexFormat(uint32_t fmt) {
  GXSetVtxAttrFmt(fmt, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(fmt, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(fmt, GX_VA_TEX0, GX_TEX_ST, GX_U8, 0);
}
}  // namespace

void WiiRnd::PreInit() {
  if (mPreInitDone) return;
  mPreInitDone = true;
  ServiceLog("WiiRnd::PreInit");
  MemFree(mXfb[0]);
  MemFree(mXfb[1]);
  MemFree(mFifoMem);
  mXfb[0] = mXfb[1] = mFifoMem = nullptr;
  mFifo = nullptr;

  ThePlatformMgr.InitGQR();
  VIInit();
  unsigned tv = VIGetTvFormat();
  mProgressive = VIGetScanMode() == VI_PROGRESSIVE;
  if (SCGetAspectRatio() == SC_ASPECT_RATIO_16x9) SetAspect(kWidescreen);
  // TV formats without a template of their own (MPAL among them) take the NTSC ones.
  const GXRenderModeObj* mode;
  if (tv == VI_PAL) mode = mProgressive ? &GXEurgb60Hz480Prog : &GXPal528IntDf;
  else if (tv == VI_EURGB60) mode = mProgressive ? &GXEurgb60Hz480Prog : &GXEurgb60Hz480IntDf;
  else mode = mProgressive ? &GXNtsc480Prog : &GXNtsc480IntDf;
  mRenderMode = *mode;

  SetScreenSize(608, 456);
  ConfigureRenderMode();
  VISetTimeToDimming(0);

  int xfbBytes = ((mRenderMode.fbWidth + 15) & ~15) * (Ntsc() ? 480 : 574) * 2;
  mXfb[0] = FastAlloc(xfbBytes);
  mXfb[1] = FastAlloc(xfbBytes);
  mFifoMem = FastAlloc(int(kFifoBytes));
  mFifo = GXInit(mFifoMem, kFifoBytes);

  GXSetPixelFmt(mRenderMode.aa ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  SetDispCopy();
  GXSetCullMode(GX_CULL_NONE);
  GXSetDispCopyGamma(GX_GM_1_0);
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();
  GXSetMisc(GX_MT_XF_FLUSH, GX_XF_FLUSH_SAFE);

  C_MTXOrtho(mOrtho, 0, mRenderMode.efbHeight, 0, mRenderMode.fbWidth, 0, -100);
  C_MTXOrtho(mOrtho608, 0, mRenderMode.efbHeight, 0, 608, 0, -100);
  PSMTXIdentity(mIdentity);

  PositionColorTexFormat(GX_VTXFMT0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);

  gPreInitComplete = true;

  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  DiscErrorMgrWii* disc = ThePlatformMgr.GetDiscErrorMgr();
  home->UnregisterCallback(this);
  disc->UnregisterCallback(this);
  home->RegisterCallback(this);
  disc->RegisterCallback(this);

  VISetNextFrameBuffer(mXfb[0]);
  InstallFrameQueue();
  GXSetMisc(GX_MT_XF_FLUSH, GX_XF_FLUSH_SAFE);
}

// The display copy from the render mode: the source, the Y scale (which the library reckons
// from the source's height), the copy clear and the destination.
void WiiRnd::SetDispCopy() {
  float scale = GXGetYScaleFactor(mRenderMode.efbHeight, mRenderMode.xfbHeight);
  GXSetDispCopySrc(0, 0, mRenderMode.fbWidth, mRenderMode.efbHeight);
  uint32_t lines = GXSetDispCopyYScale(scale);
  const Cvn::Color& c = ClearColor();
  GXSetCopyClear(GXColor{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}, 0xFFFFFF);
  GXSetDispCopyDst(mRenderMode.fbWidth, uint16_t(lines));
  GXSetCopyClamp(GX_CLAMP_TOP | GX_CLAMP_BOTTOM);
}

bool WiiRnd::Ntsc() {
  unsigned format = VIGetTvFormat();
  return format != VI_PAL && format != VI_MPAL;
}

float WiiRnd::YRatio() { return GetAspect() == kWidescreen ? 0.5625f : 0.75f; }

void WiiRnd::ConfigureRenderMode() {
  mRenderMode.fbWidth = uint16_t(Width());
  mRenderMode.efbHeight = uint16_t(Height());
  bool ntsc = Ntsc();
  uint16_t lines = mOverscan ? (ntsc ? 480 : 570) : (ntsc ? 456 : 540);
  mRenderMode.xfbHeight = mRenderMode.viHeight = lines;
  // Single precision throughout, but for the pixel aspect (10/11 or 59/54) over the frame
  // buffer's, which is rounded once from its exact quotient: so the widths come out as the
  // console's (704 on a 4:3 NTSC screen with overscan, 703 on a wide one).
  double pa = ntsc ? 10.0 / 11.0 : 59.0 / 54.0;
  float inv = 1.0f / YRatio();
  float fbAspect = float(mRenderMode.fbWidth) / float(mRenderMode.efbHeight);
  float height = float(mRenderMode.viHeight) * inv;
  float scale = inv * float(pa / double(fbAspect));
  mRenderMode.viWidth = uint16_t(height / scale);
  mRenderMode.viXOrigin = uint16_t(float(720 - mRenderMode.viWidth) * 0.5f + 0.5f);
  int maxLines = ntsc ? 480 : 574;
  mRenderMode.viYOrigin = mOverscan ? 0 : uint16_t(float(maxLines - mRenderMode.viHeight) * 0.5f + 0.5f);
  VIConfigure(&mRenderMode);
  VIFlush();
  if (!mOverscan) {
    VIWaitForRetrace();
    VIWaitForRetrace();
  }
}

void WiiRnd::GXReInit(bool wait) {
  GXSetPixelFmt(mRenderMode.aa ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  SetDispCopy();
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN);
  GXSetDither(GX_FALSE);
  CopyBuffer();
  GXSetDispCopyGamma(GX_GM_1_0);
  if (wait) {
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
  }
  GXSetMisc(GX_MT_XF_FLUSH, GX_XF_FLUSH_SAFE);
  C_MTXOrtho(mOrtho, 0, mRenderMode.efbHeight, 0, mRenderMode.fbWidth, 0, -100);
  PSMTXIdentity(mIdentity);
  PositionColorTexFormat(GX_VTXFMT6);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  WiiParticleSys::SetVertexFormat();
  InstallDrawSync();
  WiiMesh::Init();
}

void WiiRnd::ChangeYScale(bool blank) {
  if (blank) {
    VISetBlack(true);
    VIFlush();
  }
  SetDispCopy();
  for (int i = 0; i <= mFramesBuffered; i++) {
    BeginDrawing();
    EndWorld();
    if (PlatformUI* ui = ThePlatformUI()) ui->Draw();
    EndDrawing();
  }
  if (blank) {
    VISetBlack(false);
    VIFlush();
  }
}

void WiiRnd::SetOrthoProj() {
  GXSetProjection(mInWorld ? mOrtho608 : mOrtho, GX_ORTHOGRAPHIC);
  GXLoadPosMtxImm(mIdentity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

void WiiRnd::SetFullScrProj() {
  Mtx44 ortho;
  C_MTXOrtho(ortho, 0, mRenderMode.efbHeight, 0, mRenderMode.fbWidth, 0, -100);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx identity;
  PSMTXIdentity(identity);
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetViewport(0, 0, mRenderMode.fbWidth, mRenderMode.efbHeight, 0, 1);
  GXSetScissor(0, 0, mRenderMode.fbWidth, mRenderMode.efbHeight);
}

WiiOrthoProj::WiiOrthoProj() {
  GXGetProjectionv(mSaved);
  TheWiiRnd.SetOrthoProj();
}

WiiOrthoProj::~WiiOrthoProj() { GXSetProjectionv(mSaved); }

/*
 * Blends a blurred copy of the frame over the sharp one, with an opacity that each pixel's depth
 * picks from a small lookup texture. The constructor fills the lookup, Set turns the focal
 * distances into projected depths, and EndWorld copies the depth buffer and draws one full-screen
 * quad. In that quad an indirect texture stage shifts the lookup coordinate by the stored depth,
 * so the hardware works out the ramp. Set needs a camera at least once before the depths mean
 * anything.
 */
#include "render_console/WiiDOFProc.h"

#include <algorithm>
#include <cmath>

#include "render/Bitmap.h"
#include "render/Cam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"

namespace {

// 0.5 gives 128; 1.0 would give 256, and the clamp to 255 keeps it from wrapping to 0.
uint8_t Q(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }

// A 24-bit projected depth in 8-bit depth units: the high byte and the middle one's fraction.
float DepthUnits(unsigned d) { return float(d >> 16) + float((d >> 8) & 0xFF) / 255.0f; }

}  // namespace

WiiDOFProc::WiiDOFProc() {
  TheWiiRnd.RegisterPostProcessor(this);
  int h = TheWiiRnd.Height();
  mDepth = new WiiTex;
  mDepth->SetBitmap(304, h / 2, 16, RndTex::kDepthVolumeMap, false, nullptr);
  // Each texel holds a depth split over two bytes; filtering would average the bytes separately
  // and make up depths that no pixel has.
  mDepth->DisableFiltering(true);
  mLookup = new WiiTex;
  // The top row: a V from 1 through 0 at the middle; the bottom: 0 up to the middle, then rising.
  // A whole tile high (four rows), the top two and the bottom two alike.
  mLookup->SetBitmap(100, 4, 32, RndTex::kRendered, false, nullptr);
  RndBitmap bm;
  mLookup->LockBitmap(bm, 5);
  for (int x = 0; x < 100; x++) {
    // Column 75 gives 127 in both halves; column 25 gives 127 on top and 0 below.
    auto v = uint8_t(255.0f * std::fabs((x - 50) / 50.0f));
    auto r = uint8_t(255.0f * std::max(x / 50.0f - 1, 0.0f));
    for (int y = 0; y < 4; y++) {
      uint8_t g = y < 2 ? v : r;
      bm.SetPixelColor(x, y, g, g, g, g);
    }
  }
  mLookup->UnlockBitmap();
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX1, GX_TEX_ST, GX_S16, 0);
}

WiiDOFProc::~WiiDOFProc() {
  if (TheRnd) TheRnd->UnregisterPostProcessor(this);
  delete mDepth;
  delete mLookup;
}

void WiiDOFProc::Set(RndCam* cam, float focalPlane, float blurDepth, float maxBlur, float minBlur) {
  mCam = cam;
  mFocalPlane = focalPlane;
  RndPostProc::sDOFOverride.Apply(blurDepth, maxBlur, minBlur);
  mBlurDepth = blurDepth;
  mMaxBlur = maxBlur;
  mMinBlur = minBlur;
  mEnabled = mMaxBlur > 0;
  if (mBlurDepth <= 0.001f) mBlurDepth = 0.001f;
  // At a focal plane of 100 and a blur depth of 0.2, near becomes 80 and far 100, the focal plane
  // itself; the floor above keeps the two from meeting there.
  float nearDist = focalPlane * (1 - mBlurDepth);
  float farDist = std::max(focalPlane, nearDist + 0.001f);
  if (cam) {
    mNearDepth = DepthUnits(cam->ProjectZ(nearDist));
    mFarDepth = DepthUnits(cam->ProjectZ(farDist));
  }
}

void WiiDOFProc::SetTint(bool on, Cvn::Color tint) {
  mTint = on;
  mTintColor = tint;
}

void WiiDOFProc::EndWorld() {
  if (!mEnabled) return;
  int m = TheWiiRnd.ProcCmds();
  if (m & 4) {
    mDepth->CopyFullScreen();
    // Keeps the draws below from overtaking the depth copy in the pixel pipeline.
    if (m & 2) GXPixModeSync();
  }
  if (!(m & 2)) return;
  if (auto* mat = dynamic_cast<WiiMat*>(TheWiiRnd.DefaultMat())) mat->Select();
  WiiOrthoProj ortho;
  WiiPostProc::BlurFrameMip();
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetNumChans(0);
  GXSetNumTexGens(3);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD2, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
  GXSetNumTevStages(2);
  GXColor tint = mTint ? GXColor{Q(mTintColor.r), Q(mTintColor.g), Q(mTintColor.b), Q(mTintColor.a)} : GXColor{0, 0, 0, 0};
  GXSetTevKColor(GX_KCOLOR0, tint);
  float row = mTint ? 1.0f : 0.0f;
  // The blurred frame plus the tint, unclamped, into register 1.
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP7, GX_COLOR_NULL);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ONE, GX_CC_TEXC, GX_CC_KONST);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVREG1);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVREG1);
  GXSetTevColor(GX_TEVREG2, GXColor{0, 0, 0, uint8_t(255.0f * mMinBlur)});
  GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, uint8_t(255.0f * (mMaxBlur - mMinBlur))});
  // The opacity: minimum + lookup x (maximum - minimum).
  GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C1);
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A0, GX_CA_A2);
  GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  // The pixel's depth moves the lookup: 100 / s texels per depth unit, s the doubled span.
  float s = std::max(2 * (mFarDepth - mNearDepth), 0.1f);
  float k = 100 / s;
  // The indirect matrix takes entries below 1 with a shared power of two: a k of 10 becomes 0.625
  // with an exponent of 4.
  int e = 0;
  while (k >= 1) k *= 0.5f, e++;
  while (k < 0.5f) k *= 2, e--;
  // The first column weighs the middle depth byte and the second the high byte, matching
  // DepthUnits.
  const float mtx[2][3] = {{k / 255.0f, k, 0}, {0, 0, 0}};
  GXSetIndTexMtx(GX_ITM_0, mtx, int8_t(e));
  GXSetNumIndStages(1);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD2, GX_TEXMAP1);
  GXSetTexCoordScaleManually(GX_TEXCOORD2, GX_TRUE, uint16_t(mDepth->Width()), uint16_t(mDepth->Height()));
  GXSetTevIndWarp(GX_TEVSTAGE1, GX_INDTEXSTAGE0, GX_FALSE, GX_FALSE, GX_ITM_0);
  mLookup->Select(0);
  mDepth->Select(1);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  // With near 240 and far 245, s is 10: depth 240 reads the lookup at 0, 245 at its middle and 250
  // at its right end.
  float w = 608, h = float(TheWiiRnd.Height()), base = -mNearDepth / s;
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXBegin(GX_QUADS, GX_VTXFMT2, 4);
  const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& c : corners) {
    GXPosition3f32(c[0] * w, c[1] * h, 0);
    GXTexCoord2f32(base, row);
    GXTexCoord2s16(int16_t(c[0]), int16_t(c[1]));
  }
  GXEnd();
  // SelectParticles does not reset the indirect stage count, and neither material selection resets
  // the coordinate scale, so both go back here.
  GXSetNumIndStages(0);
  GXSetTevDirect(GX_TEVSTAGE1);
  GXSetTexCoordScaleManually(GX_TEXCOORD2, GX_FALSE, 0, 0);
}

/*
 * Carries pictures between frames by copying the embedded frame buffer into textures and drawing
 * them back as full-screen quads. BeginWorld restores a saved world, DoPost saves what the frame
 * has drawn, and DrawFinalTex puts the finished picture on the frame buffer. The renderer's
 * process-command mask picks the path in BeginWorld and DoPost. The captured flags record which
 * copies have been made, and CaptureFinal decides whether DrawFinalTex has anything to draw.
 */
#include "render_console/WiiSplitPostProc.h"

#include "render/Cam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"

namespace {

WiiTex* NewTarget(int bpp, int type) {
  auto* t = new WiiTex;
  t->SetBitmap(608, TheWiiRnd.Height(), bpp, type, false, nullptr);
  t->DisableFiltering(true);
  return t;
}

void SelectCamera() {
  if (RndCam::sCurrent) RndCam::sCurrent->Select();
}

// No depth, no lighting, one coordinate straight from the quad's, stage 0 unswapped.
void FlatState() {
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetNumIndStages(0);
  GXSetTevDirect(GX_TEVSTAGE0);
}

// Stage 0 gives the texture's colour, opaque.
void OpaqueTextureStage() {
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  // A stage outputs d plus a blend of a and b weighted by c. With the first three inputs zero the
  // result is d alone: the texel's colour here and the constant 1 for alpha below, so the alpha
  // stored in the texture has no effect.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

void SplitReplaceBlend() { GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP); }

}  // namespace

WiiSplitPostProc::WiiSplitPostProc()
    : mWorldColor(NewTarget(16, RndTex::kRendered)),
      mWorldDepth(NewTarget(24, RndTex::kDepthVolumeMap)),
      mFinal(NewTarget(16, RndTex::kRendered)) {
  TheWiiRnd.RegisterPostProcessor(this);
}

WiiSplitPostProc::~WiiSplitPostProc() {
  TheWiiRnd.UnregisterPostProcessor(this);
  delete mWorldColor;
  delete mWorldDepth;
  delete mFinal;
}

void WiiSplitPostProc::BeginWorld() {
  int m = TheWiiRnd.ProcCmds();
  if (m == 7) return;
  // In the cycle 1, 4, 2 the frame with 4 needs the saved depth as well, because new geometry must
  // be hidden by the old. The frame with 2 draws no more world, so the colour alone is enough.
  if (m & 4) {
    if (mWorldCaptured) DrawWorldTex();
  } else if (m == 2) {
    DrawWorldColorTex();
  }
}

void WiiSplitPostProc::DoPost() {
  int m = TheWiiRnd.ProcCmds();
  // A frame that finishes no picture of its own shows the last one.
  mFinalDrawn = true;
  if (m == 7) {
    CaptureFinal();
    mFinalCaptured = true;
    return;
  }
  // The colour copy must not clear: a clear also resets the depth buffer, which the next copy
  // still has to read. The second copy clears both.
  if (m == 1) {
    mWorldColor->CopyContent(false);
    mWorldDepth->CopyContent(true);
    mWorldCaptured = true;
  }
  if (m == 4) mWorldColor->CopyContent(true);
  if (m & 2) {
    CaptureFinal();
    GXPixModeSync();
    mFinalCaptured = true;
  }
}

void WiiSplitPostProc::DrawWorldTex() {
  SelectCamera();
  WiiOrthoProj ortho;
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  // The depth test has to come after texturing while the quad is drawn, or the depth read from the
  // texture would arrive too late to be written. The earlier setting is put back at the end.
  bool moved = WiiMat::sCurrentZCompLoc;
  if (moved) GXSetZCompLoc(GX_FALSE);
  GXSetAlphaUpdate(GX_TRUE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetNumChans(0);
  GXSetNumIndStages(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  // The depth texture is read by the last active stage. Stage 0 therefore fetches the colour, and
  // stage 1 looks up the depth in map 1 while passing the colour and alpha through unchanged.
  GXSetNumTevStages(2);
  for (uint32_t st = 0; st < 2; st++) {
    GXSetTevDirect(st);
    GXSetTevSwapMode(st, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevOrder(st, GX_TEXCOORD0, st == 0 ? GX_TEXMAP0 : GX_TEXMAP1, GX_COLOR_NULL);
    GXSetTevColorIn(st, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, st == 0 ? GX_CC_TEXC : GX_CC_CPREV);
    GXSetTevAlphaIn(st, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, st == 0 ? GX_CA_TEXA : GX_CA_APREV);
    GXSetTevColorOp(st, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(st, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  }
  mWorldColor->Select(0);
  mWorldDepth->Select(1);
  GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
  SplitReplaceBlend();
  TheWiiRnd.DrawQuad(0, 0);
  GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
  if (moved) GXSetZCompLoc(GX_TRUE);
}

void WiiSplitPostProc::DrawWorldColorTex() {
  SelectCamera();
  WiiOrthoProj ortho;
  FlatState();
  OpaqueTextureStage();
  mWorldColor->Select(0);
  SplitReplaceBlend();
  TheWiiRnd.DrawQuad(0, 0);
}

WiiPostProc* WiiSplitPostProc::FinalPasses() {
  // The hooks go to the debug override when one exists.
  WiiPostProc* p = WiiPostProc::Override();
  if (!p) p = dynamic_cast<WiiPostProc*>(RndPostProc::Current());
  return p;
}

// Without a post-processor's stages and unstretched, drawing the picture back would put every
// pixel where it is: the frame stays as drawn and the copy clears only its depth.
void WiiSplitPostProc::CaptureFinal() {
  mFinalDrawn = FinalPasses() || TheWiiRnd.Width() != mFinal->Width() || TheWiiRnd.Height() != mFinal->Height();
  if (mFinalDrawn) {
    mFinal->CopyContent(true);
    return;
  }
  // The clear that follows a copy obeys the colour mask, so with colour updates off the picture
  // stays in the frame buffer while its depth is reset.
  GXSetColorUpdate(GX_FALSE);
  mFinal->CopyContent(true);
  GXSetColorUpdate(GX_TRUE);
}

void WiiSplitPostProc::DrawFinalTex() {
  if (!mFinalCaptured || !mFinalDrawn) return;
  SelectCamera();
  WiiOrthoProj ortho;
  FlatState();
  WiiPostProc* p = FinalPasses();
  // With post-processors suppressed the picture is still drawn, with the plain stage and quad, and
  // ClearFinalTEV still runs.
  bool passes = p && !TheWiiRnd.PostProcsSuppressed();
  if (passes) p->PrepareFinalTEV();
  else OpaqueTextureStage();
  mFinal->Select(0);
  SplitReplaceBlend();
  if (passes) p->DrawKaleidoscope();
  else TheWiiRnd.DrawQuad(TheWiiRnd.Width(), TheWiiRnd.Height());
  if (p) p->ClearFinalTEV();
}

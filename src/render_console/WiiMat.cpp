// WiiMat: the material's graphics-processor state, step by step as Select programs it.
#include "render_console/WiiMat.h"

#include <algorithm>
#include <cmath>

#include "math/Rot.h"
#include "platform/File.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "util/FilePath.h"
#include "util/ExactCast.h"

// The material whose state was programmed last. Select and SelectParticles return early on it, so
// it must not outlive its object.
WiiMat* WiiMat::sCurrent = nullptr;
// The transform of the object being drawn, borrowed and not owned. Texture matrices built from
// positions or normals include it; null means that they go without a model transform.
const Transform* WiiMat::sCurrentModelXfm = nullptr;
// Mirrors the cut-out flag last sent, so true stands for a depth comparison after texturing, the
// reverse of the GX argument.
bool WiiMat::sCurrentZCompLoc = true;
// Owned here, as is the blob: SetFade samples the gradient and SetRimLighting the blob, and each
// drops its stage when the texture is not there.
RndTex* WiiMat::sGradientTex = nullptr;
RndTex* WiiMat::sBlobTex = nullptr;

namespace {

// Colours reach the graphics processor as the processor's quantised stores make them: each
// component times 256, saturated.
uint8_t MatQ(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }
GXColor MatQ(const Cvn::Color& c) { return GXColor{MatQ(c.r), MatQ(c.g), MatQ(c.b), MatQ(c.a)}; }

// The fixed index maps of the selection's running counters.
uint32_t StageId(int i) {
  // An index past the end lands on the last stage instead of outside the hardware's range. Making
  // the stage direct again clears an indirect warp that an earlier draw may have left on it.
  uint32_t stage = uint32_t(std::clamp(i, 0, GX_MAX_TEVSTAGE - 1));
  GXSetTevDirect(stage);
  return stage;
}
uint32_t TexCoordId(int i) { return uint32_t(std::clamp(i, 0, GX_MAX_TEXCOORD - 1)); }
uint32_t TexMapId(int i) { return uint32_t(std::clamp(i, 0, GX_MAX_TEXMAP - 1)); }
// Index 0 is the third matrix: the first belongs to SetTexGen and the second to
// SetModelviewTexGen. Each matrix takes three rows, hence the factor 3.
uint32_t TexMtx(int i) { return GX_TEXMTX0 + 3 * uint32_t(std::clamp(i + 2, 2, 9)); }
uint32_t PTTexMtx(int i) { return GX_PTTEXMTX0 + 3 * uint32_t(std::clamp(i, 0, 7)); }

// A stage whose colour and alpha add (no bias, scale 1 unless given), clamp and go to the
// previous-result register.
void StageOps(uint32_t stage, uint32_t colorScale = GX_CS_SCALE_1, uint32_t colorOp = GX_TEV_ADD) {
  GXSetTevColorOp(stage, colorOp, GX_TB_ZERO, colorScale, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// What the material reads of the current environment.
struct EnvView {
  // False without an environment; the other fields then keep their defaults, which mean black
  // ambient, no fog, no fade and no lights.
  bool present = false;
  Cvn::Color ambient{0, 0, 0, 1};
  bool fogEnable = false;
  float fogStart = 0, fogEnd = 0;
  Cvn::Color fogColor{0, 0, 0, 0};
  bool fadeOut = false;
  float fadeStart = 0, fadeEnd = 0, fadeMax = 1;
  bool useColorAdjust = false;
  Transform colorXfm;
  uint32_t lightMask = 0;
  bool dirLightsOnly = true;
  bool projLights = false;
};

EnvView View(RndEnviron* env) {
  EnvView v;
  v.colorXfm.Reset();
  if (!env) return v;
  v.present = true;
  v.ambient = env->AmbientColor();
  v.fogEnable = env->FogEnable();
  v.fogStart = env->FogStart();
  v.fogEnd = env->FogEnd();
  v.fogColor = env->FogColor();
  v.fadeOut = env->FadeOut();
  v.fadeStart = env->FadeStart();
  v.fadeEnd = env->FadeEnd();
  v.fadeMax = env->FadeMax();
  v.useColorAdjust = env->UseColorAdjust();
  v.colorXfm = env->ColorXfm();
  v.dirLightsOnly = env->DirLights();
  // Another kind of environment leaves the mask at 0, so its objects get ambient light only. The
  // mask is the one from the last UpdateLights.
  if (WiiEnviron* w = ExactCast<WiiEnviron>(env)) {
    v.lightMask = w->LightMask();
    v.projLights = w->ProjLights();
  }
  return v;
}

// A transform's 3 x 3 part transposed, no translation.
Transform Transposed(const Transform& t) {
  Transform r;
  // For a pure rotation this is also the inverse, which is how SetTexGen uses it on the camera.
  r.m.Set(t.m.x.x, t.m.y.x, t.m.z.x, t.m.x.y, t.m.y.y, t.m.z.y, t.m.x.z, t.m.y.z, t.m.z.z);
  r.v.Zero();
  return r;
}

// Into [-pi, pi).
float Wrap(float a) {
  constexpr float kPi = 3.14159265358979f;
  float w = std::fmod(a + kPi, 2 * kPi);
  // fmod keeps the sign of its argument, so a negative remainder needs a whole turn more. 3 pi / 2
  // comes out as -pi / 2, and -3 pi / 2 as pi / 2.
  return w < 0 ? w + kPi : w - kPi;
}

}  // namespace

void WiiViewXfm(RndCam* cam, Transform& out) {
  // Without a camera only the change from the engine's axes to the hardware's remains. A WiiCam
  // keeps the product ready; for another camera it is multiplied out here.
  if (!cam) {
    out = WiiCam::sWiiXfm;
    return;
  }
  if (WiiCam* wc = ExactCast<WiiCam>(cam)) {
    out = wc->WiiXfm();
    return;
  }
  Multiply(cam->ViewXfm(), WiiCam::sWiiXfm, out);
}

WiiMat::~WiiMat() {
  // A new material could be allocated at the same address and be taken for the one already
  // programmed.
  if (sCurrent == this) sCurrent = nullptr;
}

// ---- Start-up ---------------------------------------------------------------------------------

void WiiMat::PreInit() {
  // Deleting first lets a second call replace the texture without leaking the old one.
  delete sGradientTex;
  sGradientTex = dynamic_cast<RndTex*>(Cvn::Object::NewObject(Symbol("Tex")));
  // The disc's world folder: the file system's own root lies outside the data root here.
  if (sGradientTex) sGradientTex->SetBitmap(FilePath(FileRoot(), "world/gradient64x64_keep.bmp"));
}

void WiiMat::Init() {
  REGISTER_OBJ_FACTORY(WiiMat);
  delete sBlobTex;
  sBlobTex = dynamic_cast<RndTex*>(Cvn::Object::NewObject(Symbol("Tex")));
  if (!sBlobTex) return;
  // Black inside 0.7 of 75 texels from the centre, white beyond 1.1.
  sBlobTex->SetBitmap(128, 128, 32, RndTex::kRendered, false, nullptr);
  RndBitmap bm;
  sBlobTex->LockBitmap(bm, 5);
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      float dx = std::fabs((x - 64) / 75.0f), dy = std::fabs((y - 64) / 75.0f);
      float d = std::sqrt(dx * dx + dy * dy);
      // 60 texels right of the centre d is 0.8, a quarter of the way up the ramp, which gives 63.
      uint8_t g = uint8_t(std::clamp((d - 0.7f) / 0.4f, 0.0f, 1.0f) * 255.0f);
      bm.SetPixelColor(x, y, g, g, g, 255);
    }
  }
  sBlobTex->UnlockBitmap();
}

void WiiMat::Terminate() {
  delete sGradientTex;
  delete sBlobTex;
  sGradientTex = sBlobTex = nullptr;
  // The textures are gone, so the state mirrors go back to their starting values too; the model
  // transform is only forgotten, since its owner frees it.
  sCurrent = nullptr;
  sCurrentModelXfm = nullptr;
  sCurrentZCompLoc = true;
}

// ---- State setters ------------------------------------------------------------------------------

void WiiMat::SetAlphaCutout(bool cut, int threshold) {
  if (cut) {
    // The test is strict: with a threshold of 128 an alpha of 128 fails and 129 passes. The second
    // comparison never passes, so under OR it changes nothing.
    GXSetAlphaCompare(GX_GREATER, uint8_t(threshold & 0xFF), GX_AOP_OR, GX_NEVER, 0);
  } else {
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
  }
  // The hardware is touched only when the flag changes.
  if (cut != sCurrentZCompLoc) {
    // A cut-out's depth is written only for the texels that pass: compare after texturing.
    GXSetZCompLoc(cut ? GX_FALSE : GX_TRUE);
    sCurrentZCompLoc = cut;
  }
}

void WiiMat::SetZBufferMode(int zMode) {
  // A mode not listed keeps the depth state of the material before.
  switch (zMode) {
    // With the comparison switched off the function is not consulted, so pixels are drawn and
    // leave the depth buffer alone.
    case kZModeDisable: GXSetZMode(GX_FALSE, GX_NEVER, GX_FALSE); break;
    case kZModeNormal: GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE); break;
    // Tested against the depth buffer but not written to it, so surfaces behind a transparent one
    // can still be drawn later.
    case kZModeTransparent: GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE); break;
    case kZModeForce: GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE); break;
    case kZModeDecal: GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE); break;
    default: break;
  }
}

void WiiMat::SetFrameBlend(int blend) {
  switch (blend) {
    case kDest: GXSetBlendMode(GX_BM_BLEND, GX_BL_ZERO, GX_BL_ONE, GX_LO_NOOP); break;
    case kSrc: GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP); break;
    case kAdd: GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP); break;
    case kSrcAlphaAdd: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP); break;
    // The subtract mode takes the source from the destination and ignores the two factors.
    case kSubtract: GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP); break;
    case kMultiply: GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, GX_LO_NOOP); break;
    // The source factor is one because Select has already multiplied the material colour by its
    // alpha.
    case kPreMultAlpha: GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCALPHA, GX_LO_NOOP); break;
    // Ordinary alpha blending also serves every blend value without a case of its own.
    default: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP); break;
  }
}

void WiiMat::SetFog(bool on, RndEnviron* env, RndCam* cam) {
  EnvView v = View(env);
  if (on && v.present && v.fogEnable && cam) {
    // A vertical field of view of 0 marks an orthographic camera, whose depth needs the other fog
    // formula.
    GXSetFog(cam->YFov() == 0 ? GX_FOG_ORTHO_LIN : GX_FOG_PERSP_LIN, v.fogStart, v.fogEnd, cam->NearPlane(),
             cam->FarPlane(), MatQ(v.fogColor));
  } else {
    // Fog stays in the hardware between materials, so it has to be switched off explicitly.
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 0});
  }
}

// ---- Selection ----------------------------------------------------------------------------------

void WiiMat::Reset() {
  // These flags describe the matrix slots of one selection. Without the reset a matrix left by
  // another material would pass for this one's, and the counter would run out of slots.
  mTexMtxLoaded = false;
  mTexMtxCounter = 0;
  mModelViewLoaded = false;
}

RndMat* WiiMat::Select() {
  // The hardware already holds this state. Only the material's own dirty flags are looked at, not
  // a change of camera or environment.
  if (sCurrent == this && Dirty() == 0) return nullptr;
  Reset();
  RndEnviron* env = RndEnviron::sCurrent;
  RndCam* cam = RndCam::sCurrent;
  EnvView v = View(env);

  GXSetCullMode(Cull() ? GX_CULL_FRONT : GX_CULL_NONE);

  Cvn::Color matColor(GetColor().r, GetColor().g, GetColor().b, Alpha());
  if (GetBlend() == kPreMultAlpha) PreMultiplyAlpha(matColor);
  GXColor mat = MatQ(matColor), amb = MatQ(v.ambient);
  GXSetChanMatColor(GX_COLOR0A0, mat);
  GXSetChanMatColor(GX_COLOR1A1, mat);
  GXSetChanAmbColor(GX_COLOR0A0, amb);
  GXSetChanAmbColor(GX_COLOR1A1, amb);

  // With no lights an enabled channel gives material times ambient.
  bool prelit = Prelit();
  // The alpha channels stay enabled so that the ambient alpha multiplies in; with prelit meshes
  // channel 0 takes the vertex alpha and channel 1 the register.
  GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_REG, prelit ? GX_SRC_VTX : GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE,
                GX_AF_NONE);
  GXSetChanCtrl(GX_ALPHA1, GX_TRUE, GX_SRC_REG, prelit ? GX_SRC_REG : GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE,
                GX_AF_NONE);
  int numChans = 1;
  // Directional lights keep their full strength at any distance, while point lights need the
  // attenuation that WiiLight sets up.
  uint32_t attn = v.dirLightsOnly ? GX_AF_NONE : GX_AF_SPOT;
  if (!UseEnviron()) {
    GXSetNumChans(1);
    // A disabled channel hands its material colour on unlit, so neither ambient nor lights apply.
    GXSetChanCtrl(GX_COLOR0, GX_FALSE, GX_SRC_REG, prelit ? GX_SRC_VTX : GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE,
                  GX_AF_NONE);
  } else if (prelit) {
    // Two channels: the first multiplies the baked vertex colour by ambient, the second collects
    // the hardware lights. SetStageState adds them up when it is told of two.
    numChans = 2;
    GXSetNumChans(2);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    // Ambient is already in channel 0; zero here keeps it from being counted twice.
    GXSetChanAmbColor(GX_COLOR1, GXColor{0, 0, 0, 0});
    GXSetChanCtrl(GX_COLOR1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, v.lightMask, GX_DF_CLAMP, attn);
  } else {
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, v.lightMask, GX_DF_CLAMP, attn);
  }

  SetAlphaCutout(AlphaCut(), AlphaThreshold());
  SetZBufferMode(GetZMode());
  SetFrameBlend(GetBlend());
  // Blends that do not replace the destination take no fog.
  int blend = GetBlend();
  bool fogBlend = blend != kDest && blend != kAdd && blend != kSrcAlphaAdd && blend != kSubtract;
  SetFog(Fog() && fogBlend, env, cam);

  // Both counters go by reference through the steps below, and each step claims the next free
  // index. The order of the calls is the order of the stages, and every stage works on the result
  // of the one before, so moving a call changes the picture.
  int texGens = 0, stages = 0;
  SetStageState(texGens, stages, Intensify(), numChans);
  SetColor2Stage(stages);
  // The rim comes after the second colour, which therefore does not tint it, and before the colour
  // transform, which does change it.
  SetRimLighting(texGens, stages, cam);
  if (!(TheRnd && TheRnd->PostProcsSuppressed())) {
    // Fading changes only the alpha, which these two blends do not read.
    if (blend != kSrc && blend != kAdd) SetFade(texGens, stages, env, cam);
    SetColorXfm(stages, env);
  }
  GXSetNumIndStages(0);
  int indStages = 0;
  WiiEnviron* wenv = ExactCast<WiiEnviron>(env);
  if (ProjLights() && UseEnviron() && wenv && v.projLights) {
    const ObjPtrList<RndLight>& lights = wenv->Lights();
    int index = 0;
    // Walks the floor spots alone; the search resumes one past the last hit, and a light without a
    // texture uses up no index.
    for (auto it = WiiEnviron::FindProjLight(lights.begin(), lights.end()); it != lights.end();
         it = WiiEnviron::FindProjLight(std::next(it), lights.end())) {
      WiiLight* light = ExactCast<WiiLight>(*it);
      if (!light || !light->Texture()) continue;
      ConfigProjectedLightStages(light, index++, texGens, stages, indStages);
    }
    GXSetNumIndStages(uint8_t(indStages));
  }
  EndSelection(texGens, stages);
  // Projected lights depend on the model transform: such materials are programmed for every
  // object.
  SetDirty(v.present && v.projLights ? kDirtyColor : 0);
  return NextPass();
}

void WiiMat::SelectParticles() {
  if (sCurrent == this && Dirty() == 0) return;
  Reset();
  RndEnviron* env = RndEnviron::sCurrent;
  EnvView v = View(env);
  GXSetCullMode(GX_CULL_NONE);
  // Without an environment white ambient leaves the vertex colours as they are.
  GXSetChanAmbColor(GX_COLOR0A0, v.present ? MatQ(v.ambient) : GXColor{255, 255, 255, 255});
  GXSetChanCtrl(GX_COLOR0, UseEnviron() ? GX_TRUE : GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE,
                GX_AF_NONE);
  // The channel is disabled, so a particle's vertex alpha goes through without the ambient alpha.
  GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumChans(1);
  SetAlphaCutout(AlphaCut(), AlphaThreshold());
  SetZBufferMode(GetZMode());
  SetFog(false, env, RndCam::sCurrent);
  SetFrameBlend(GetBlend());
  int texGens = 0, stages = 0;
  // Particles get just the texture stages: no second colour, rim, fade, colour transform or
  // projected light.
  SetStageState(texGens, stages, Intensify(), 1);
  EndSelection(texGens, stages);
  SetDirty(0);
}

// The common end of both selections. The counts can be sent only now, when every step has claimed
// its stages and coordinates.
void WiiMat::EndSelection(int texGens, int stages) {
  // A constant destination alpha would replace the one that the stages compute.
  GXSetDstAlpha(GX_FALSE, 0);
  GXSetAlphaUpdate(AlphaWrite() ? GX_TRUE : GX_FALSE);
  GXSetNumTexGens(uint8_t(texGens));
  GXSetNumTevStages(uint8_t(stages));
  mLastTexGens = texGens, mLastStages = stages;
  sCurrent = this;
}

// ---- Stages -------------------------------------------------------------------------------------

namespace {
// A texture the graphics processor can sample: a console texture with memory.
WiiTex* Sampled(RndTex* tex) {
  WiiTex* t = ExactCast<WiiTex>(tex);
  // Null also when the texture has no texels yet; callers then leave the stage out or fall back to
  // constants.
  return t && t->Texels() ? t : nullptr;
}
}  // namespace

void WiiMat::SetStageState(int& texGens, int& stages, bool intensify, int numChans) {
  int blend = GetBlend();
  // Neither blend reads the source alpha, and without a cut-out nothing else tests it, so a
  // constant 1 replaces the texture's alpha and the alpha plane's stage is saved.
  bool opaque = (blend == kSrc || blend == kAdd) && !AlphaCut();
  WiiTex* tex = Sampled(GetDiffuseTex());
  uint32_t map = GX_TEXMAP_NULL, coord = GX_TEXCOORD_NULL;
  uint32_t colorIn = GX_CC_ONE, alphaIn = GX_CA_KONST;
  if (tex) {
    // Map and coordinate take the same number, so one counter serves both.
    map = TexMapId(texGens);
    coord = TexCoordId(texGens);
    texGens++;
    // An intensity texture acts as alpha only.
    colorIn = tex->Format() == GX_TF_I8 ? GX_CC_ONE : GX_CC_TEXC;
    alphaIn = GX_CA_TEXA;
    tex->SetTexWrapMode(GetTexWrap(), GetTexWrap());
    tex->Select(int(map));
    SetTexGen(coord);
  }
  if (opaque) alphaIn = GX_CA_KONST;

  bool lit = numChans == 2;
  if (lit) {
    uint32_t s = StageId(stages++);
    GXSetTevOrder(s, coord, map, GX_COLOR1A1);
    // A stage computes d + (1 - c) x a + c x b. With a and d zero that is the product of b and c:
    // here the texture times the light of channel 1.
    GXSetTevColorIn(s, GX_CC_ZERO, colorIn, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(s, GX_CA_ZERO, alphaIn, GX_CA_RASA, GX_CA_ZERO);
    StageOps(s);
    GXSetTevKAlphaSel(s, GX_TEV_KASEL_1);
    GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  {
    uint32_t s = StageId(stages++);
    GXSetTevOrder(s, coord, map, GX_COLOR0A0);
    // With two channels the previous result comes in as d, giving texture x lights + texture x
    // vertex colour x ambient. The clamp applies after each stage, so 0.7 and 0.6 add up to 1.
    GXSetTevColorIn(s, GX_CC_ZERO, colorIn, GX_CC_RASC, lit ? GX_CC_CPREV : GX_CC_ZERO);
    GXSetTevAlphaIn(s, GX_CA_ZERO, alphaIn, GX_CA_RASA, lit ? GX_CA_APREV : GX_CA_ZERO);
    // The doubling covers the whole sum, the previous stage included: 0.3 becomes 0.6, and
    // anything from 0.5 up becomes 1.
    StageOps(s, intensify ? GX_CS_SCALE_2 : GX_CS_SCALE_1);
    GXSetTevKAlphaSel(s, GX_TEV_KASEL_1);
    GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  // The alpha of a texture with a separate alpha plane is that plane's green (swap table 1).
  if (tex && tex->HasAlpha() && !opaque) {
    uint32_t s = StageId(stages++);
    uint32_t c = TexCoordId(texGens), m = TexMapId(texGens);
    texGens++;
    tex->SelectAlpha(int(m));
    GXSetTevOrder(s, c, m, GX_COLOR0A0);
    GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    // Replaces the alpha of the stages above instead of adding to it; the colour passes through
    // unchanged.
    GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    StageOps(s);
    GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP1);
    SetTexGen(c);
  }
  WiiTex* emissive = Sampled(EmissiveMap());
  if (emissive && EmissiveMultiplier() > 0) {
    uint32_t s = StageId(stages++);
    uint32_t c, m;
    if (emissive != tex) {
      c = TexCoordId(texGens);
      m = TexMapId(texGens);
      texGens++;
      emissive->SetTexWrapMode(GetTexWrap(), GetTexWrap());
      emissive->Select(int(m));
      SetTexGen(c);
    } else {
      // The same texture needs no second map. Its last coordinate is 0, or 1 after an alpha plane,
      // and the two are generated alike.
      c = TexCoordId(texGens - 1);
      m = map;
    }
    // A multiplier of 0.5 gives 128; from 1 up it saturates at 255, so the map is never brightened
    // beyond its own values.
    uint8_t k = MatQ(EmissiveMultiplier());
    GXSetTevKColor(GX_KCOLOR1, GXColor{k, k, k, k});
    GXSetTevOrder(s, c, m, GX_COLOR_NULL);
    // Added after the lighting and the doubling, so the glow depends on neither.
    GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_CPREV);
    GXSetTevKColorSel(s, GX_TEV_KCSEL_K1);
    GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    StageOps(s);
    GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
}

void WiiMat::SetTexGen(uint32_t coord) {
  int mode = GetTexGen();
  const Transform& t = TexXfm();
  // Diffuse, alpha plane and emissive map share one matrix, so only the first call of a selection
  // loads it; the later ones just point their coordinate at it.
  if (!mTexMtxLoaded) {
    mTexMtxLoaded = true;
    Mtx m;
    switch (mode) {
      case kTexGenXfm:
        WiiRnd::MakeWiiMtxTex(t, true, m);
        GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
        break;
      case kTexGenXfmOrigin:
        WiiRnd::MakeWiiMtxTex(t, false, m);
        GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
        break;
      case kTexGenProjected: {
        // Positions into the transform's frame: s = x, t = -z there.
        Transform inv;
        FastInvert(t.m, inv.m);
        // The inverse of a rotation plus translation: the negated translation has to be taken
        // through the inverted 3 x 3 part as well.
        Multiply(-t.v, inv.m, inv.v);
        // Turns (x, y, z) into (x, -z, y): the point (2, 5, 3) gets s = 2 and t = -3.
        Transform swap = {Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)), Vector3(0, 0, 0)};
        Transform g;
        // The hardware feeds object-space positions, so the model transform comes first; without
        // one they are taken as world positions.
        if (sCurrentModelXfm) Multiply(*sCurrentModelXfm, inv, g);
        else g = inv;
        Multiply(g, swap, g);
        WiiRnd::MakeWiiMtx(g, m);
        GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
        break;
      }
      case kTexGenSphere:
      case kTexGenEnviron: {
        Transform c;
        if (RndCam* cam = RndCam::sCurrent) c = cam->WorldXfm();
        else c.Reset();
        // These two modes map directions, so where the camera stands must not matter.
        c.v.Zero();
        Transform ct;
        Multiply(c, Transposed(t), ct);
        // Takes x and z from -1..1 to texture space with t pointing down: (1, 0, 0) lands at (1,
        // 0.5) and (0, 0, 1) at (0.5, 0).
        const Transform half = {Cvn::Matrix3(Vector3(0.5f, 0, 0), Vector3(0, 0, 1), Vector3(0, -0.5f, 0)),
                                Vector3(0.5f, 0.5f, 0)};
        Transform g;
        if (mode == kTexGenSphere) {
          Vector3 euler;
          MakeEuler(ct.m, euler);
          // Wrapping has to come before halving: 3 pi / 2 is the same turn as -pi / 2, but half of
          // the first is 3 pi / 4 and half of the second -pi / 4.
          euler.x = Wrap(euler.x) * 0.5f;
          euler.z = Wrap(euler.z) * 0.5f;
          Transform r;
          MakeRotMatrix(euler, r.m, false);
          r.v.Zero();
          // Normals go into the camera's frame first and then through the halved rotation.
          Multiply(Transposed(c), r, g);
          Multiply(g, half, g);
        } else {
          const Transform yz = {Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)), Vector3(0, 0, 0)};
          Multiply(yz, ct, g);
          Multiply(g, half, g);
        }
        WiiRnd::MakeWiiMtx(g, m);
        GXLoadTexMtxImm(m, GX_TEXMTX0, mode == kTexGenSphere ? GX_MTX2x4 : GX_MTX3x4);
        break;
      }
      default: break;
    }
  }
  // Each mode's source, through the matrix loaded above (the identity for none).
  uint32_t src, mtx = GX_TEXMTX0;
  switch (mode) {
    case kTexGenNone: src = GX_TG_TEX0, mtx = GX_IDENTITY; break;
    case kTexGenXfm:
    case kTexGenXfmOrigin: src = GX_TG_TEX0; break;
    case kTexGenProjected: src = GX_TG_POS; break;
    case kTexGenSphere: src = GX_TG_NRM; break;
    case kTexGenEnviron: src = GX_TG_BINRM; break;
    // An unknown mode leaves the coordinate's generator as it was.
    default: return;
  }
  GXSetTexCoordGen2(coord, GX_TG_MTX2x4, src, mtx, GX_FALSE, GX_PTIDENTITY);
}

void WiiMat::SetRimLighting(int& texGens, int& stages, RndCam* cam) {
  WiiTex* blob = Sampled(sBlobTex);
  // Leaving before any counter moves keeps stages, coordinates and matrix slots free for the later
  // steps.
  if (!RimAlwaysShow() || !cam || !blob) return;
  uint32_t s = StageId(stages++);
  uint32_t c = TexCoordId(texGens), map = TexMapId(texGens);
  texGens++;
  int i = mTexMtxCounter++;
  GXColor rim = MatQ(Rim());
  // Register 2, because SetColorXfm fills registers 0 and 1 within the same selection.
  GXSetTevColor(GX_TEVREG2, rim);
  // Normals into the eye space: the inverse transpose of the model-view.
  Transform view;
  WiiViewXfm(cam, view);
  Mtx mv, model;
  WiiRnd::MakeWiiMtx(view, mv);
  if (sCurrentModelXfm) {
    WiiRnd::MakeWiiMtx(*sCurrentModelXfm, model);
    PSMTXConcat(mv, model, mv);
  }
  Mtx inv, nrm;
  // A model-view that cannot be inverted, such as one with a zero scale, falls back to the
  // object's own normals.
  if (!PSMTXInverse(mv, inv)) PSMTXIdentity(inv);
  // Under a scale of 2 along x a surface normal has to shrink by 2 along x to stay perpendicular;
  // the plain model-view would stretch it.
  PSMTXTranspose(inv, nrm);
  GXLoadTexMtxImm(nrm, TexMtx(i), GX_MTX3x4);
  // The normalised eye-space normal (x, y) lands on the rim texture at ((x + 1) / 2, (y + 1) / 2):
  // the centre, black, faces the camera; the ring, white, is the silhouette.
  Mtx post = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 1}};
  GXLoadTexMtxImm(post, PTTexMtx(i), GX_MTX3x4);
  // The normal is brought to unit length between the two matrices, undoing any scale. A unit
  // normal of (0.6, 0.8) then reads the texture at (0.8, 0.9).
  GXSetTexCoordGen2(c, GX_TG_MTX3x4, GX_TG_NRM, TexMtx(i), GX_TRUE, PTTexMtx(i));
  GXSetTevOrder(s, c, map, GX_COLOR_NULL);
  GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_C2, GX_CC_TEXC, GX_CC_CPREV);
  GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  StageOps(s);
  GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  blob->Select(int(map));
}

void WiiMat::SetModelviewTexGen() {
  // Loaded at most once per selection, and only when a step asks for it.
  if (mModelViewLoaded) return;
  mModelViewLoaded = true;
  Transform view;
  WiiViewXfm(RndCam::sCurrent, view);
  Mtx mv;
  WiiRnd::MakeWiiMtx(view, mv);
  if (sCurrentModelXfm) {
    Mtx model;
    WiiRnd::MakeWiiMtx(*sCurrentModelXfm, model);
    // Positions need the translation too, so this is the plain model-view and not the inverse
    // transpose of the rim.
    PSMTXConcat(mv, model, mv);
  }
  GXLoadTexMtxImm(mv, GX_TEXMTX1, GX_MTX3x4);
}

void WiiMat::SetFade(int& texGens, int& stages, RndEnviron* env, RndCam* cam) {
  EnvView v = View(env);
  WiiTex* gradient = Sampled(sGradientTex);
  // Equal start and end would make the divisor of the coordinate zero.
  if (!FadeOut() || !v.present || !v.fadeOut || v.fadeStart == v.fadeEnd || !gradient) return;
  uint32_t s = StageId(stages++);
  uint32_t c = TexCoordId(texGens), map = TexMapId(texGens);
  texGens++;
  int i = mTexMtxCounter++;
  SetModelviewTexGen();
  // The eye-space depth in front of the camera, from the fade's start to its end.
  Mtx post = {{0, 0, -1, -v.fadeStart}, {0, 0, 0, 0}, {0, 0, 0, v.fadeEnd - v.fadeStart}};
  GXLoadTexMtxImm(post, PTTexMtx(i), GX_MTX3x4);
  GXSetTexCoordGen2(c, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX1, GX_FALSE, PTTexMtx(i));
  GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP1);
  GXSetTevOrder(s, c, map, GX_COLOR_NULL);
  GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
  // The gradient's green, moved into alpha by swap table 1, scales the alpha so far.
  GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV, GX_CA_ZERO);
  StageOps(s);
  gradient->Select(int(map));
  if (v.fadeMax < 1) {
    // A second multiplication sets a ceiling: a maximum of 0.5 stores 127 and halves the alpha at
    // every distance.
    uint32_t s2 = StageId(stages++);
    GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 0, uint8_t(std::clamp(v.fadeMax, 0.0f, 1.0f) * 255.0f)});
    GXSetTevOrder(s2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevColorIn(s2, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    GXSetTevAlphaIn(s2, GX_CA_ZERO, GX_CA_KONST, GX_CA_APREV, GX_CA_ZERO);
    GXSetTevKAlphaSel(s2, GX_TEV_KASEL_K0_A);
    StageOps(s2);
    GXSetTevSwapMode(s2, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
}

// Changes one constant and no stage, so objects that share a selected material can each set their
// own colour between draws.
void WiiMat::SetInstanceColor(const Cvn::Color& color) { GXSetTevKColor(GX_KCOLOR3, MatQ(color)); }

void WiiMat::SetColor2Stage(int& stages) {
  const int mode = Color2Flags();
  if (mode != kColor2Instance && mode != kColor2Second) return;
  // Konstant colour 3 is no other stage's.
  SetInstanceColor(mode == kColor2Second ? Color2() : Cvn::Color(1, 1, 1, 1));
  uint32_t s = StageId(stages++);
  GXSetTevOrder(s, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_KONST, GX_CC_CPREV, GX_CC_ZERO);
  GXSetTevKColorSel(s, GX_TEV_KCSEL_K3);
  GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  StageOps(s);
  GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
}

void WiiMat::SetColorXfm(int& stages, RndEnviron* env) {
  EnvView v = View(env);
  if (!v.present || !ColorAdjust() || !v.useColorAdjust) return;
  uint32_t s = StageId(stages++);
  // A quarter of the transform, so that the stage's scale of 4 brings it back within the signed
  // registers' range; only the diagonal is applied.
  Transform x = v.colorXfm;
  // A factor of 2 is stored as 0.5 and an offset of 0.5 as 0.125; the stage then gives (0.5 x c +
  // 0.125) x 4 = 2 x c + 0.5.
  for (int r = 0; r < 3; r++) x.m[r] = x.m[r] * 0.25f;
  x.v = x.v * 0.25f;
  // The colour factors are stored as 0 to 1, so a negative one needs the subtracting operation.
  // The sign of the first diagonal entry decides for all three. A factor of -1 with an offset of 1
  // becomes (0.25 - 0.25 x c) x 4, which is 1 - c.
  bool subtract = x.m.x.x < 0;
  if (subtract) {
    for (int r = 0; r < 3; r++) x.m[r] = -x.m[r];
  }
  auto s10 = [](float f) { return int16_t(f * 255.0f); };
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{s10(std::clamp(x.m.x.x, 0.0f, 1.0f)), s10(std::clamp(x.m.y.y, 0.0f, 1.0f)),
                                          s10(std::clamp(x.m.z.z, 0.0f, 1.0f)), 0});
  // Offsets may be negative, which is why the signed ten-bit registers are used.
  GXSetTevColorS10(GX_TEVREG1, GXColorS10{s10(std::clamp(x.v.x, -1.0f, 1.0f)), s10(std::clamp(x.v.y, -1.0f, 1.0f)),
                                          s10(std::clamp(x.v.z, -1.0f, 1.0f)), 0});
  GXSetTevOrder(s, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_C0, GX_CC_CPREV, GX_CC_C1);
  GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  StageOps(s, GX_CS_SCALE_4, subtract ? GX_TEV_SUB : GX_TEV_ADD);
  GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
}

void WiiMat::ConfigProjectedLightStages(WiiLight* light, int index, int& texGens, int& stages, int& indStages) {
  WiiTex* tex = Sampled(light->Texture());
  // Index 0 to 2 picks both the matrix slot and the konstant colour, so a fourth projected light
  // is dropped. The projection starts from object positions and needs the model transform.
  if (index < 0 || index > 2 || !sCurrentModelXfm || !tex) return;
  uint32_t map = TexMapId(texGens), coord = TexCoordId(texGens);
  texGens++;
  tex->SetTexWrapMode(0, 0);
  tex->Select(int(map));
  // The light's cone seen from its apex, over the object's positions.
  const Transform& w = light->WorldXfm();
  Vector3 apex = light->CalcAdjustedPos(), target = w.v - w.m.y;
  Vec eye = {apex.x, apex.y, apex.z}, up = {w.m.z.x, w.m.z.y, w.m.z.z}, at = {target.x, target.y, target.z};
  Mtx view, proj, texXfm, model, m;
  C_MTXLookAt(view, &eye, &up, &at);
  // The halves take the cone's -1..1 to 0..1, so the texture spans the cone exactly once.
  C_MTXLightPerspective(proj, light->GetLightFieldOfView(), 1, 0.5f, 0.5f, 0.5f, 0.5f);
  WiiRnd::MakeWiiMtx(light->TextureXfm(), texXfm);
  WiiRnd::MakeWiiMtx(*sCurrentModelXfm, model);
  // Applied right to left: object to world, world to the light's view, then the projection, and
  // last the texture's own transform.
  PSMTXConcat(view, model, m);
  PSMTXConcat(proj, m, m);
  PSMTXConcat(texXfm, m, m);
  // Counted down from the eighth matrix (7, 6, 5), away from the rim's slots, which count up from
  // 2.
  uint32_t texMtx = GX_TEXMTX0 + 3 * uint32_t(7 - index);
  GXLoadTexMtxImm(m, texMtx, GX_MTX3x4);
  uint32_t konst = GX_KCOLOR0 + uint32_t(index);
  GXSetTevKColor(konst, MatQ(light->GetColor()));
  // All three rows are used, so the hardware divides by the third and the texture spreads with
  // distance from the apex.
  GXSetTexCoordGen2(coord, GX_TG_MTX3x4, GX_TG_POS, texMtx, GX_FALSE, GX_PTIDENTITY);
  uint32_t s = StageId(stages++);
  GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevKColorSel(s, GX_TEV_KCSEL_K0 + uint32_t(index));
  GXSetTevOrder(s, coord, map, GX_COLOR_NULL);
  GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
  GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  StageOps(s);
  if (!light->OnlyProjection()) {
    uint32_t s2 = StageId(stages++);
    // Must match Select, which puts the hardware lights into channel 1 for prelit meshes and
    // channel 0 otherwise.
    GXSetTevOrder(s2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, Prelit() ? GX_COLOR1A1 : GX_COLOR0A0);
    // Multiplies the whole colour so far by that channel, not the projected texture alone.
    GXSetTevColorIn(s2, GX_CC_ZERO, GX_CC_RASC, GX_CC_CPREV, GX_CC_ZERO);
    GXSetTevAlphaIn(s2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    StageOps(s2);
    GXSetTevSwapMode(s2, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  (void)indStages;
}

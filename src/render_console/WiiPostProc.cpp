/*
 * Draws full-screen picture effects with GX texture stages, working straight on the frame buffer.
 * DoPost copies the frame to a half-size texture on map 7, then runs its passes in a fixed order,
 * and each one blends a quad over what the earlier ones left. PrepareFinalTEV sets the stages that
 * colour-correct and refract the final picture, ClearFinalTEV undoes them, and DrawKaleidoscope
 * gives the geometry. The work textures and the two frame-mip flags are shared by all instances:
 * Init must have made the textures, and Reset must clear the flags before a new frame can be
 * captured. A debug override, driven by script functions, takes the place of the other instances
 * while it exists.
 */
#include "render_console/WiiPostProc.h"

#include <algorithm>
#include <cmath>

#include "math/Rand.h"
#include "render/Bitmap.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiSplitPostProc.h"
#include "render_console/WiiTex.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "platform/File.h"
#include "util/FilePath.h"

// Half-size copy of the frame, bound to map 7 for the passes that read the frame. BlurFrameMip
// later replaces its content with a blurred one.
WiiTex* WiiPostProc::sBloomTex = nullptr;
// Luminance of the whole frame, used as the indirect map in LookupByLuminance.
WiiTex* WiiPostProc::sGrayscaleTex = nullptr;
// Holds the corner of the frame buffer that BlurFrameMip draws over, so that it can be put back.
WiiTex* WiiPostProc::sWorkTex = nullptr;
// Quarter-size glow that DoBloom stretches over the frame.
WiiTex* WiiPostProc::sBloomMipTex = nullptr;
WiiTex* WiiPostProc::sVignetteTex = nullptr;
// Both flags stay set until Reset or Terminate. While the first is set, DoPost reuses the copy it
// has instead of taking a new one.
bool WiiPostProc::sFrameMipCaptured = false;
bool WiiPostProc::sFrameMipBlurred = false;

namespace {

// The debug override: while it exists, no other settings draw.
WiiPostProc* sOverride = nullptr;

uint8_t PostQ(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }
GXColor PostQ(const Cvn::Color& c) { return GXColor{PostQ(c.r), PostQ(c.g), PostQ(c.b), PostQ(c.a)}; }
// The values the passes multiply by 255 and truncate.
uint8_t T(float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

// A texture matrix takes three rows of matrix memory, so the ids are three apart.
uint32_t PostTexMtx(int i) { return uint32_t(GX_TEXMTX0 + 3 * i); }
// Twelve blur weights in the four constant registers: register i / 3, channel i mod 3.
uint32_t KColorSel(int i) { return uint32_t(GX_TEV_KCSEL_K0_R + i / 3 + 4 * (i % 3)); }

int FrameH() { return TheWiiRnd.Height(); }

// The offset is in texture coordinates, where 1 is the whole texture, so callers divide texels by
// the size first.
void LoadTranslation(int i, float x, float y) {
  Mtx m;
  PSMTXTrans(m, x, y, 0);
  GXLoadTexMtxImm(m, PostTexMtx(i), GX_MTX2x4);
}

// No depth, no lighting, the texture coordinates straight from the quad's.
void PassState(int texGens) {
  // The depth test passes everywhere and writes nothing, so a pass covers the whole quad and
  // leaves the depth buffer as it was.
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetNumChans(0);
  GXSetNumIndStages(0);
  GXSetNumTexGens(uint8_t(texGens));
  for (int i = 0; i < texGens; i++) GXSetTexCoordGen(uint32_t(GX_TEXCOORD0 + i), GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
}

// One stage giving the texture's colour (or nothing when map is null) with alpha `ka`.
void Stage(int st, uint32_t coord, uint32_t map) {
  // The colour inputs are left to the caller, and alpha comes out as 0. A pass that blends by
  // alpha must therefore set its alpha inputs after this call, not before.
  GXSetTevOrder(uint32_t(st), coord, map, GX_COLOR_NULL);
  GXSetTevDirect(uint32_t(st));
  // Both operations go back to a plain clamped add, so a scale or a subtraction set by an earlier
  // pass on this stage does not carry over.
  GXSetTevColorOp(uint32_t(st), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(uint32_t(st), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaIn(uint32_t(st), GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
}

void AlphaBlend() { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP); }
// Factors one and zero overwrite the frame buffer whatever the source alpha is, which suits stages
// that leave alpha at 0.
void ReplaceBlend() { GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP); }

// The caller owns the texture.
WiiTex* NewTex(int w, int h, int bpp, int type, bool noFilter) {
  auto* t = new WiiTex;
  t->SetBitmap(w, h, bpp, type, false, nullptr);
  if (noFilter) t->DisableFiltering(true);
  return t;
}

// Eight taps of the texture in `map` at the offsets (texels of a w x h texture), weights chosen
// per stage by `ksel`, summed into the last stage with its scale.
void TapStages(int taps, uint32_t map, const float (*offset)[2], const uint32_t* ksel, uint32_t lastScale) {
  // One texture coordinate and one stage go to each tap, and GX has eight coordinates, so eight is
  // the limit. The caller binds the texture, loads the weights into the constant registers and
  // sets the blend.
  GXSetNumTexGens(uint8_t(taps));
  GXSetNumTevStages(uint8_t(taps));
  for (int i = 0; i < taps; i++) {
    LoadTranslation(i, offset[i][0], offset[i][1]);
    GXSetTexCoordGen(uint32_t(GX_TEXCOORD0 + i), GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(i));
    Stage(i, uint32_t(GX_TEXCOORD0 + i), map);
    GXSetTevKColorSel(uint32_t(i), ksel[i]);
    // A stage computes d + (1 - c) * a + c * b. With a at zero this is the running sum plus weight
    // times texel, and the first tap starts from zero.
    GXSetTevColorIn(uint32_t(i), GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
    bool last = i == taps - 1;
    // The partial sums are not clamped, so a sum above 1 survives until the last stage scales it.
    // Clamping earlier would flatten the bright parts before a GX_CS_DIVIDE_2.
    GXSetTevColorOp(uint32_t(i), GX_TEV_ADD, GX_TB_ZERO, last ? lastScale : uint32_t(GX_CS_SCALE_1), last ? GX_TRUE : GX_FALSE,
                    GX_TEVPREV);
  }
}

// ---- The debug presets ------------------------------------------------------------------------------
// Each function steps its own preset counter and puts the preset on the override (none while no
// override exists, but for pp_override itself), and shows the preset's text on the cheat display.

Cvn::Object* sCheatDisplay = nullptr;
// Records that the lookup was made, even when it found nothing, so a missing display is not
// searched for at each preset. Terminate clears it.
bool sCheatDisplayLooked = false;

void ShowPreset(const char* text) {
  if (!sCheatDisplayLooked) {
    sCheatDisplayLooked = true;
    sCheatDisplay = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("cheat_display", false) : nullptr;
  }
  if (!sCheatDisplay) return;
  Message m(Symbol("show"), DataNode(text));
  sCheatDisplay->Handle(m, false);
}

// The presets' maps: the world scene lies above this layer, so they are looked up in the main
// directory; none there, no map.
RndTex* PresetMap(const char* name) {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<RndTex>(name, false) : nullptr;
}

// Needs a live override. Step checks for one before it applies a preset.
void Set(const char* name, const DataNode& v) { sOverride->SetProperty(Symbol(name), v); }
// Sets one component at a time through a two-symbol property path: the property's name, then x or
// y.
void SetVec(const char* name, float x, float y) {
  DataArrayPtr px(Symbol(name), Symbol("x")), py(Symbol(name), Symbol("y"));
  sOverride->SetProperty(px.Ptr(), DataNode(x));
  sOverride->SetProperty(py.Ptr(), DataNode(y));
}
// A map that is not found becomes a null object node, which clears the property.
DataNode Tex(const char* name) { return DataNode(static_cast<Cvn::Object*>(PresetMap(name))); }
// Red goes in the low byte and blue in the third: Color(1, 0, 0) is 0x0000FF and Color(0, 1, 0) is
// 0x00FF00.
int Color(float r, float g, float b) { return int(T(b)) << 16 | int(T(g)) << 8 | int(T(r)); }

// The functions are lambdas without captures, so they reach the override through the global
// pointer.
struct Preset {
  const char* text;
  void (*apply)();
};

// The counter moves before the preset is applied, so the first call from zero gives entry 1 and
// "Disabled" at entry 0 comes round last: with four presets, 1, 2, 3, 0. Without an override the
// counter stays where it is.
template <size_t N>
DataNode Step(const Preset (&presets)[N], int& counter) {
  if (!sOverride) return DataNode(0);
  counter = (counter + 1) % int(N);
  presets[counter].apply();
  ShowPreset(presets[counter].text);
  return DataNode(0);
}

// Zero at start-up. The effect counters keep their place when the override is deleted; Terminate
// resets only the override's own.
int sBloomPreset, sNoisePreset, sColorPreset, sChromaticPreset, sGradientPreset, sMotionPreset, sTrailPreset,
    sKaleidoPreset, sRefractPreset, sOverridePreset;

// Toggles between 1, which makes and registers the override, and 0, which removes it. The pointer
// is checked along with the counter, so an override that already went away is not deleted twice.
DataNode OnOverride(DataArray*) {
  sOverridePreset = (sOverridePreset + 1) % 2;
  if (sOverridePreset == 1 && !sOverride) {
    sOverride = dynamic_cast<WiiPostProc*>(Cvn::Object::NewObject(Symbol("PostProc")));
    if (sOverride) TheWiiRnd.RegisterPostProcessor(sOverride);
    ShowPreset("PP OVERRIDE: Enabled");
  } else if (sOverridePreset == 0 && sOverride) {
    WiiPostProc* o = sOverride;
    // Unregistered first, so that the renderer does not keep a pointer to a deleted object.
    TheWiiRnd.UnregisterPostProcessor(o);
    sOverride = nullptr;
    delete o;
    ShowPreset("PP OVERRIDE: Disabled");
  }
  return DataNode(0);
}

DataNode OnBloom(DataArray*) {
  static const Preset p[] = {
      {"PP BLOOM: Disabled", [] { Set("bloom_intensity", DataNode(0.0f)), Set("bloom_threshold", DataNode(1.0f)); }},
      {"PP BLOOM: Average", [] {
         Set("bloom_intensity", DataNode(1.0f)), Set("bloom_threshold", DataNode(3.0f));
         Set("bloom_color", DataNode(Color(1, 1, 1)));
       }},
      {"PP BLOOM: Bright", [] {
         Set("bloom_intensity", DataNode(2.0f)), Set("bloom_threshold", DataNode(0.0f));
         Set("bloom_color", DataNode(Color(1, 1, 1)));
       }},
      {"PP BLOOM: Green", [] {
         Set("bloom_intensity", DataNode(1.5f)), Set("bloom_threshold", DataNode(2.0f));
         Set("bloom_color", DataNode(Color(0, 1, 0)));
       }},
  };
  return Step(p, sBloomPreset);
}

DataNode OnNoise(DataArray*) {
  static const Preset p[] = {
      {"PP NOISE: Disabled", [] { Set("noise_intensity", DataNode(0.0f)); }},
      {"PP NOISE: Average", [] { Set("noise_intensity", DataNode(0.3f)), SetVec("noise_base_scale", 8, 12), Set("noise_map", Tex("noise_mono.tex")); }},
      {"PP NOISE: Heavy", [] { Set("noise_intensity", DataNode(0.9f)), SetVec("noise_base_scale", 3, 5), Set("noise_map", Tex("noise_mono.tex")); }},
      {"PP NOISE: Video", [] {
         Set("noise_intensity", DataNode(0.8f)), SetVec("noise_base_scale", 6, 8);
         Set("noise_map", Tex("noise_horizontal_stripes.tex"));
       }},
  };
  return Step(p, sNoisePreset);
}

// A preset sets only the properties it names, so the others keep what the step before left: Invert
// follows Desaturate and stays without colour. Disabled sets all five back.
DataNode OnColorCorrect(DataArray*) {
  static const Preset p[] = {
      {"PP COLOR CORRECT: Disabled", [] {
         Set("saturation", DataNode(0.0f)), Set("out_lo", DataNode(0)), Set("out_hi", DataNode(0xFFFFFF));
         Set("contrast", DataNode(0.0f)), Set("brightness", DataNode(0.0f));
       }},
      {"PP COLOR CORRECT: Desaturate", [] { Set("saturation", DataNode(-100.0f)); }},
      {"PP COLOR CORRECT: Invert", [] { Set("out_lo", DataNode(0xFFFFFF)), Set("out_hi", DataNode(0)); }},
      {"PP COLOR CORRECT: Contrast", [] {
         Set("saturation", DataNode(-100.0f)), Set("contrast", DataNode(80.0f)), Set("brightness", DataNode(100.0f));
       }},
  };
  DataNode r = Step(p, sColorPreset);
  // The colour matrix is derived from the properties and has to be rebuilt after they change. The
  // check is needed because Step does nothing without an override.
  if (sOverride) const_cast<RndColorXfm&>(sOverride->ColorXfm()).AdjustColorXfm();
  return r;
}

DataNode OnChromatic(DataArray*) {
  static const Preset p[] = {
      {"PP CHROMATIC ABBERATION: Disabled", [] { Set("chromatic_aberration_offset", DataNode(0.0f)); }},
      {"PP CHROMATIC ABBERATION: Average", [] { Set("chromatic_aberration_offset", DataNode(2.0f)); }},
      {"PP CHROMATIC ABBERATION: Large", [] { Set("chromatic_aberration_offset", DataNode(10.0f)); }},
  };
  return Step(p, sChromaticPreset);
}

DataNode OnGradient(DataArray*) {
  static const Preset p[] = {
      {"PP GRADIENT: Disabled", [] { Set("gradient_map", DataNode(static_cast<Cvn::Object*>(nullptr))), Set("gradient_map_opacity", DataNode(0.0f)); }},
      {"PP GRADIENT: Black/Red 2 level posterize", [] { Set("gradient_map", Tex("posterize_black_red_2.tex")), Set("gradient_map_opacity", DataNode(1.0f)); }},
      {"PP GRADIENT: Black/Red 8 level posterize", [] { Set("gradient_map", Tex("posterize_black_red_8.tex")), Set("gradient_map_opacity", DataNode(1.0f)); }},
      {"PP GRADIENT: Black/White 8 level posterize", [] { Set("gradient_map", Tex("posterize_black_white_8.tex")), Set("gradient_map_opacity", DataNode(0.5f)); }},
  };
  return Step(p, sGradientPreset);
}

DataNode OnMotionBlur(DataArray*) {
  static const Preset p[] = {
      {"PP MOTION BLUR: Disabled", [] { Set("motion_blur_blend", DataNode(0.0f)), Set("motion_blur_weight", DataNode(Color(1, 1, 1))); }},
      {"PP MOTION BLUR: Average", [] { Set("motion_blur_blend", DataNode(0.5f)), Set("motion_blur_weight", DataNode(Color(1, 1, 1))); }},
      {"PP MOTION BLUR: Large", [] { Set("motion_blur_blend", DataNode(0.9f)), Set("motion_blur_weight", DataNode(Color(1, 1, 1))); }},
      {"PP MOTION BLUR: Red", [] { Set("motion_blur_blend", DataNode(0.5f)), Set("motion_blur_weight", DataNode(Color(1, 0, 0))); }},
  };
  return Step(p, sMotionPreset);
}

DataNode OnLightTrails(DataArray*) {
  static const Preset p[] = {
      {"PP LIGHT TRAILS: Disabled", [] { Set("threshold", DataNode(1.0f)), Set("duration", DataNode(0.0f)); }},
      {"PP LIGHT TRAILS: Average", [] { Set("threshold", DataNode(0.6f)), Set("duration", DataNode(0.4f)); }},
      {"PP LIGHT TRAILS: Large", [] { Set("threshold", DataNode(0.4f)), Set("duration", DataNode(2.0f)); }},
  };
  return Step(p, sTrailPreset);
}

DataNode OnKaleido(DataArray*) {
  static const Preset p[] = {
      {"PP KALEIDOSCOPE: Disabled", [] {
         Set("kaleidoscope_complexity", DataNode(0.0f)), Set("kaleidoscope_size", DataNode(0.0f));
         Set("kaleidoscope_flipUVs", DataNode(1));
       }},
      {"PP KALEIDOSCOPE: 4 slices", [] {
         Set("kaleidoscope_complexity", DataNode(8.0f)), Set("kaleidoscope_size", DataNode(0.5f));
         Set("kaleidoscope_flipUVs", DataNode(1));
       }},
      {"PP KALEIDOSCOPE: 16 slices", [] {
         Set("kaleidoscope_complexity", DataNode(20.0f)), Set("kaleidoscope_size", DataNode(1.0f));
         Set("kaleidoscope_flipUVs", DataNode(1));
       }},
      {"PP KALEIDOSCOPE: 8 no flip", [] {
         Set("kaleidoscope_complexity", DataNode(20.0f)), Set("kaleidoscope_size", DataNode(0.2f));
         Set("kaleidoscope_flipUVs", DataNode(0));
       }},
  };
  return Step(p, sKaleidoPreset);
}

DataNode OnRefraction(DataArray*) {
  static const Preset p[] = {
      {"PP REFRACTION: Disabled", [] {
         Set("refract_map", DataNode(static_cast<Cvn::Object*>(nullptr))), Set("refract_dist", DataNode(0.0f));
         SetVec("refract_scale", 0, 0);
       }},
      {"PP REFRACTION: Average", [] {
         Set("refract_map", Tex("underwater_distortion_norm.tex")), Set("refract_dist", DataNode(0.005f));
         SetVec("refract_scale", 2, 2);
       }},
      {"PP REFRACTION: Large", [] {
         Set("refract_map", Tex("underwater_distortion_norm.tex")), Set("refract_dist", DataNode(0.1f));
         SetVec("refract_scale", 8, 8);
       }},
  };
  return Step(p, sRefractPreset);
}

// Script names of the handlers, registered by Init.
const DataFuncEntry kPresetFuncs[] = {
    {"pp_override", OnOverride},       {"pp_bloom", OnBloom},          {"pp_noise", OnNoise},
    {"pp_colorcorrect", OnColorCorrect}, {"pp_chromatic", OnChromatic}, {"pp_gradient", OnGradient},
    {"pp_motionblur", OnMotionBlur},   {"pp_lighttrails", OnLightTrails}, {"pp_kaleido", OnKaleido},
    {"pp_refraction", OnRefraction},
};

}  // namespace

WiiPostProc* WiiPostProc::Override() { return sOverride; }

// ---- Start-up -----------------------------------------------------------------------------------

void WiiPostProc::PreInit() {
  // The vignette texture is made here and not in Init, and Terminate leaves it alone, so it
  // outlives a new Init. The delete makes a second call harmless to memory.
  delete sVignetteTex;
  // The factory for "Tex" must already be registered. If it gives something other than a WiiTex,
  // the pointer is null and the Vignette pass is skipped.
  sVignetteTex = dynamic_cast<WiiTex*>(Cvn::Object::NewObject(Symbol("Tex")));
  if (sVignetteTex) sVignetteTex->SetBitmap(FilePath(FileRoot(), "world/vignette_keep.png"));
}

void WiiPostProc::Init() {
  // A repeated Init frees the earlier textures first.
  Terminate();
  int h = FrameH();
  // 304 is half of the 608 pixel frame width. With a frame height of 480 the textures are 304 x
  // 240, 608 x 480, 304 x 240 and 152 x 120.
  sBloomTex = NewTex(304, h / 2, 16, RndTex::kRendered, false);
  sGrayscaleTex = NewTex(608, h, 8, RndTex::kRendered, true);
  // Must match sBloomTex in size, because it saves exactly the corner in which that texture is
  // blurred.
  sWorkTex = NewTex(304, h / 2, 16, RndTex::kRendered, true);
  sBloomMipTex = NewTex(152, h / 4, 16, RndTex::kRendered, false);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  // Nine fraction bits make 512 stand for 1.0. DrawKaleidoscope writes its texture coordinates in
  // these units.
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_S16, 9);
  Cvn::Object::RegisterFactory(Symbol("PostProc"), NewObject);
  DataRegisterFuncs(kPresetFuncs);
}

void WiiPostProc::Terminate() {
  delete sBloomTex;
  delete sGrayscaleTex;
  delete sWorkTex;
  delete sBloomMipTex;
  sBloomTex = sGrayscaleTex = sWorkTex = sBloomMipTex = nullptr;
  sFrameMipCaptured = sFrameMipBlurred = false;
  // The override is taken out of the renderer before it is deleted, and the renderer itself may
  // already be gone.
  if (WiiPostProc* o = sOverride) {
    if (TheRnd) TheRnd->UnregisterPostProcessor(o);
    sOverride = nullptr;
    delete o;
  }
  // Goes with the override's removal: left at 1, the next pp_override would step to 0 and do
  // nothing instead of enabling.
  sOverridePreset = 0;
  // The cached pointer is dropped so that the display is looked up again after the next start.
  sCheatDisplay = nullptr;
  sCheatDisplayLooked = false;
}

WiiPostProc::WiiPostProc() {
  // Where the noise map sits when the noise is stationary. Select picks a new place.
  mNoiseOffset[0] = LookRand().Float();
  mNoiseOffset[1] = LookRand().Float();
}

WiiPostProc::~WiiPostProc() {
  // The posterize lookup belongs to the instance, unlike the shared textures.
  delete mPosterizeTex;
  // Covers an override deleted by other code, which would otherwise leave a dangling pointer that
  // the other instances keep testing.
  if (sOverride == this) sOverride = nullptr;
}

void WiiPostProc::Select() {
  RndPostProc::Select();
  // Rebuilds the colour matrix from the current settings before PrepareFinalTEV reads it.
  const_cast<RndColorXfm&>(ColorXfm()).AdjustColorXfm();
  mNoiseOffset[0] = LookRand().Float();
  mNoiseOffset[1] = LookRand().Float();
}

void WiiPostProc::EndWorld() {
  if (sOverride && sOverride != this) return;
  if (TheWiiRnd.ProcCmds() == 0) return;
  if (auto* mat = dynamic_cast<WiiMat*>(TheWiiRnd.DefaultMat())) mat->Select();
}

// Must run between frames: without it DoPost goes on using the old copy, and BlurFrameMip returns
// at once.
void WiiPostProc::Reset() { sFrameMipCaptured = sFrameMipBlurred = false; }

// ---- The frame mip --------------------------------------------------------------------------------

void WiiPostProc::CaptureFrameMip() {
  if (!sBloomTex) return;
  sBloomTex->CopyFullScreen();
  // Makes the graphics processor finish the copy before later drawing samples the texture.
  GXPixModeSync();
  // Map 7 is reserved for the frame copy. The passes put their own textures on maps 0 and 1, so
  // the binding lasts through DoPost.
  sBloomTex->Select(7);
  sFrameMipCaptured = true;
}

void WiiPostProc::BlurFrameMip() {
  // The blur is done once per capture; later calls find the result in sBloomMipTex.
  if (sFrameMipBlurred || !sBloomTex) return;
  if (!sFrameMipCaptured) CaptureFrameMip();
  int h = FrameH();
  WiiOrthoProj ortho;
  // The blur draws into a corner of the frame buffer, so the picture there is saved first and
  // drawn back at the end.
  sWorkTex->CopyContent(false);
  PassState(0);
  // A horizontal and a vertical four-tap blur, averaged.
  static const float kOffsets[4] = {-2, -1, 1, 2};
  float offset[8][2];
  uint32_t ksel[8];
  for (int i = 0; i < 8; i++) {
    // Even taps go sideways and odd ones up or down, and a pair shares its distance and weight.
    // Tap 5 has t = 2: one texel vertically, with weight 0.375.
    int t = i / 2;
    offset[i][0] = i % 2 ? 0 : kOffsets[t] / float(sBloomTex->Width());
    offset[i][1] = i % 2 ? kOffsets[t] / float(sBloomTex->Height()) : 0;
    ksel[i] = KColorSel(t);
  }
  // The four weights are 32, 96, 96 and 32 in 256ths, which add up to 1 for each direction. The
  // fourth lies in the red of the next register, where KColorSel(3) looks.
  GXSetTevKColor(GX_KCOLOR0, GXColor{PostQ(0.125f), PostQ(0.375f), PostQ(0.375f), 0});
  GXSetTevKColor(GX_KCOLOR1, GXColor{PostQ(0.125f), 0, 0, 0});
  // Two directions of total weight 1 add up to 2, and the last stage halves that.
  TapStages(8, GX_TEXMAP7, offset, ksel, GX_CS_DIVIDE_2);
  ReplaceBlend();
  TheWiiRnd.DrawQuad(304, h / 2);
  // From here on the sharp copy is gone and sBloomTex holds the blurred one. Passes that need the
  // sharp frame on map 7 have to run before the bloom.
  sBloomTex->CopyContent(false);
  // The source area is twice the texture's size each way, so the copy also halves the picture.
  sBloomMipTex->CopyFromFB(0, 0, 304, h / 2, false, true);
  // Works in the top corner of the area saved above: 152 x h / 4 lies within 304 x h / 2, so the
  // one saved copy covers both blurs.
  BlurBloomMip();
  // The corner back.
  PassState(1);
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  sWorkTex->Select(0);
  ReplaceBlend();
  // Same size as the saved corner, so texels and pixels match one to one.
  TheWiiRnd.DrawQuad(608 / 2, h / 2);
  sBloomTex->Select(7);
  sFrameMipBlurred = true;
}

void WiiPostProc::BlurBloomMip() {
  // The weights add up to 1 for one side of the blur. The two sides are added, so each axis
  // doubles the brightness, and bright areas saturate.
  static const float kWeights[8] = {0.2106043f, 0.2021813f, 0.1788801f, 0.1458581f,
                                    0.1096091f, 0.0759119f, 0.0484530f, 0.0285022f};
  GXSetTevKColor(GX_KCOLOR0, GXColor{PostQ(kWeights[0]), PostQ(kWeights[3]), PostQ(kWeights[6]), 0});
  GXSetTevKColor(GX_KCOLOR1, GXColor{PostQ(kWeights[1]), PostQ(kWeights[4]), PostQ(kWeights[7]), 0});
  GXSetTevKColor(GX_KCOLOR2, GXColor{PostQ(kWeights[2]), PostQ(kWeights[5]), 0, 0});
  int w = sBloomMipTex->Width(), h = sBloomMipTex->Height();
  PassState(0);
  for (int pass = 0; pass < 4; pass++) {
    // The passes run left, right, up, down in the sense of the offset's sign: 0 and 1 are
    // horizontal, 2 and 3 vertical, and the odd ones take positive offsets.
    bool horizontal = pass < 2, positive = pass % 2;
    float offset[8][2];
    uint32_t ksel[8];
    for (int k = 0; k < 8; k++) {
      // The half keeps the two sides apart: the nearest taps lie at -0.5 and +0.5 texel, the
      // farthest at 7.5, and the centre is not counted twice.
      float o = (k + 0.5f) * (positive ? 1 : -1);
      offset[k][0] = horizontal ? o / float(w) : 0;
      offset[k][1] = horizontal ? 0 : o / float(h);
      ksel[k] = KColorSel(k);
    }
    TapStages(8, GX_TEXMAP0, offset, ksel, GX_CS_SCALE_1);
    sBloomMipTex->Select(0);
    // The negative side overwrites the corner and the positive side is added to it.
    if (positive) GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP);
    else ReplaceBlend();
    TheWiiRnd.DrawQuad(w, h);
    // The texture is refreshed only when both sides are drawn, so both read the same source. The
    // vertical passes then start from the horizontal result.
    if (positive) {
      sBloomMipTex->CopyContent(false);
      GXPixModeSync();
      // The texture's memory has just changed, and the cache could still give the next pass the
      // old texels.
      TheWiiRnd.InvalidateTextureCache();
    }
  }
}

// ---- The passes -----------------------------------------------------------------------------------

void WiiPostProc::DoPost() {
  if (sOverride && sOverride != this) return;
  // The base class goes first, so the passes below see any values it updates.
  RndPostProc::DoPost();
  TheWiiRnd.ClearSwapTables();
  if (TheWiiRnd.ProcCmds() == 0) return;
  // Taken before any pass draws, so map 7 shows the frame without these effects.
  if (!sFrameMipCaptured) CaptureFrameMip();
  // Bit 2 of the commands enables the passes. The capture above happens without it too.
  if (!(TheWiiRnd.ProcCmds() & 2)) return;
  WiiOrthoProj ortho;
  // The order matters, since each pass works on the output of those before it. The chromatic pass
  // reads map 7 and so has to come before the bloom, which blurs that texture.
  DoHallOfTime();
  DoChromatic();
  DoPosterize();
  DoBloom();
  DoNoise();
  DoGradient();
  Vignette();
  // The light trail compares with the sharp frame on map 7, which the bloom has replaced. With
  // bloom on, MotionBlur blends in the previous picture instead.
  if (BloomIntensity() == 0) DoLightTrail();
  MotionBlur();
  GXSetNumIndStages(0);
}

void WiiPostProc::DoHallOfTime() {
  WiiTex* prev = TheWiiRnd.PostProcessTexture();
  // Needs the previous picture, which it draws behind the current one, slightly enlarged and
  // tinted.
  if (!HallOfTime() || !prev) return;
  PassState(1);
  // The equal test, together with the viewport below, lets the quad through only where nothing was
  // drawn in front of the cleared depth.
  GXSetZMode(GX_TRUE, GX_EQUAL, GX_FALSE);
  float vp[6];
  // Saved because the depth range is about to collapse. It is restored after the quad.
  GXGetViewportv(vp);
  // Near and far both at the far depth: only what is still cleared passes.
  GXSetViewport(0, 0, 608, float(FrameH()), 1, 1);
  // Coordinates are scaled about the centre of the picture. At rate 1, s is 0.95, and coordinate 1
  // becomes 0.5, then 0.475, then 0.975: the picture grows a little each frame and seems to recede
  // into a tunnel.
  float s = 1 - 0.05f * HallOfTimeRate();
  LoadTranslation(0, -0.5f, -0.5f);
  Mtx scale, trans, post;
  PSMTXScale(scale, s, s, 1);
  PSMTXTrans(trans, 0.5f, 0.5f, 0);
  PSMTXConcat(trans, scale, post);
  GXLoadTexMtxImm(post, GX_PTTEXMTX0, GX_MTX3x4);
  // The first matrix moves the centre to the origin, and the post matrix scales and moves it back.
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(0), GX_FALSE, GX_PTTEXMTX0);
  GXSetTevColor(GX_TEVREG0, PostQ(HallOfTimeColor()));
  uint8_t m = T(HallOfTimeMix());
  GXSetTevKColor(GX_KCOLOR0, GXColor{m, m, m, 0});
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  // Mixes from the previous picture to the colour: a mix of 0 keeps the picture, a mix of 1 gives
  // the plain colour.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_TEXC, GX_CC_C0, GX_CC_KONST, GX_CC_ZERO);
  prev->Select(0);
  ReplaceBlend();
  TheWiiRnd.DrawQuad(0, 0);
  GXSetViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
}

void WiiPostProc::DoChromatic() {
  if (!DoChromaticAberration()) return;
  float o = ChromaticAberrationOffset(), w = 608, h = float(FrameH());
  PassState(3);
  // The three samples lie o pixels from the centre, 120 degrees apart: straight sideways, then at
  // 0.5 and plus or minus 0.866. The offsets are divided by the frame size to become texture
  // coordinates.
  LoadTranslation(0, -o / w, 0);
  LoadTranslation(1, 0.5f * o / w, 0.8660254f * o / h);
  LoadTranslation(2, 0.5f * o / w, -0.8660254f * o / h);
  for (int i = 0; i < 3; i++) GXSetTexCoordGen(uint32_t(GX_TEXCOORD0 + i), GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(i));
  // Each register lets one channel through, so red, green and blue come from different samples and
  // the three stages add up to one colour.
  GXSetTevColor(GX_TEVREG0, GXColor{255, 0, 0, 0});
  GXSetTevColor(GX_TEVREG1, GXColor{0, 255, 0, 0});
  GXSetTevColor(GX_TEVREG2, GXColor{0, 0, 255, 0});
  GXSetNumTevStages(3);
  static const uint32_t kRegs[3] = {GX_CC_C0, GX_CC_C1, GX_CC_C2};
  for (int i = 0; i < 3; i++) {
    Stage(i, uint32_t(GX_TEXCOORD0 + i), GX_TEXMAP7);
    GXSetTevColorIn(uint32_t(i), GX_CC_ZERO, GX_CC_TEXC, kRegs[i], i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
  }
  // Half opaque: the split colours are averaged with the frame that is already there.
  GXSetTevKAlphaSel(GX_TEVSTAGE2, GX_TEV_KASEL_1_2);
  GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  AlphaBlend();
  TheWiiRnd.DrawQuad(0, 0);
}

void WiiPostProc::LookupByLuminance(WiiTex* lookup, float width, uint8_t alpha) {
  // Copies the frame buffer as it is now, so the lookup includes the passes drawn before it.
  sGrayscaleTex->CopyContent(false);
  GXPixModeSync();
  PassState(1);
  // The luminance offsets the lookup's coordinate: replaced by intensity x width / 255.
  GXSetNumIndStages(1);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0, GX_TEXMAP1);
  // Turns the intensity into a texel position: with width 128, intensity 0 gives texel 0 and 255
  // gives 128. Indirect matrix elements must lie between -1 and 1, so the width has to stay below
  // 255.
  const float m[2][3] = {{0, width / 255.0f, 0}, {0, 0, 0}};
  GXSetIndTexMtx(GX_ITM_0, m, 0);
  // Only the indirect stage uses this coordinate, and no normal stage pairs it with a texture to
  // take the size from, so the size is given by hand.
  GXSetTexCoordScaleManually(GX_TEXCOORD0, GX_TRUE, uint16_t(sGrayscaleTex->Width()), uint16_t(sGrayscaleTex->Height()));
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD_NULL, GX_TEXMAP0);
  // Unsigned offsets in replace mode: the ordinary coordinate is dropped and the offset alone
  // picks the texel.
  GXSetTevIndWarp(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_FALSE, GX_TRUE, GX_ITM_0);
  GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 0, alpha});
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  lookup->Select(0);
  sGrayscaleTex->Select(1);
  AlphaBlend();
  TheWiiRnd.DrawQuad(0, 0);
  // Undoes the manual size and the indirect stage, which would otherwise distort the passes that
  // follow.
  GXSetTexCoordScaleManually(GX_TEXCOORD0, GX_FALSE, 0, 0);
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetNumIndStages(0);
}

void WiiPostProc::DoPosterize() {
  float n = NumLevels();
  // Also turns away zero levels, which would divide by zero below.
  if (n * MinIntensity() < 1) return;
  // One row is looked up; the texture is a whole tile (four rows) high, every row the same.
  if (!mPosterizeTex) mPosterizeTex = NewTex(128, 4, 32, RndTex::kRendered, false);
  // The lookup is rebuilt only when the number of levels has changed since the last build.
  if (n != mPosterizeLevels) {
    RndBitmap bm;
    mPosterizeTex->LockBitmap(bm, 5);
    // With 5 levels a band is 25 texels wide, and the bands cover 125. The last loop fills texels
    // 125 to 127.
    int step = int(128 / n);
    // Texels past the last whole band keep the brightest band.
    uint8_t g = 0;
    auto put = [&](int x) {
      for (int y = 0; y < 4; y++) bm.SetPixelColor(x, y, g, g, g, 255);
    };
    for (int i = 0; i < n; i++) {
      // The bands start at black and end below white: 4 levels give 0, 63, 127 and 191.
      g = uint8_t(int(255 * i / n));
      // The limit matters for a fractional level count: 2.5 gives a step of 51 and a third band
      // from 102, which would run to 152.
      for (int j = 0; j < step && i * step + j < 128; j++) put(i * step + j);
    }
    for (int x = int(n) * step; x < 128; x++) put(x);
    mPosterizeTex->UnlockBitmap();
    mPosterizeLevels = n;
  }
  LookupByLuminance(mPosterizeTex, 128, 255);
}

void WiiPostProc::DoBloom() {
  if (!(BloomIntensity() > 0)) return;
  // Must come before the constants are set, because the blur loads the same registers and stages.
  BlurFrameMip();
  // The gain is intensity / threshold. It is stored as a quarter, since a register ends at 1, and
  // the stage multiplies by 4, so gains up to 4 fit. Intensity 1 and threshold 3 store 0.083, for
  // a gain of about 0.33. The floor of 0.01 avoids a division by zero.
  float k = BloomIntensity() * 0.25f / std::max(BloomThreshold(), 0.01f);
  const Cvn::Color& c = BloomColor();
  GXSetTevKColor(GX_KCOLOR1, PostQ(Cvn::Color(k * c.r, k * c.g, k * c.b, 1)));
  PassState(1);
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_TEVPREV);
  sBloomMipTex->Select(0);
  // A screen blend.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCCLR, GX_LO_NOOP);
  TheWiiRnd.DrawQuad(0, 0);
}

void WiiPostProc::DoNoise() {
  auto* map = dynamic_cast<WiiTex*>(NoiseMap());
  if (NoiseIntensity() == 0 || !map) return;
  const Vector2& base = NoiseBaseScale();
  // Scales first, then moves. Only the first two rows are loaded, so the z values have no effect.
  auto load = [](int i, float sx, float sy, float sz, float tx, float ty, float tz) {
    Mtx scale, trans, m;
    PSMTXScale(scale, sx, sy, sz);
    PSMTXTrans(trans, tx, ty, tz);
    PSMTXConcat(trans, scale, m);
    GXLoadTexMtxImm(m, PostTexMtx(i), GX_MTX2x4);
  };
  if (NoiseStationary()) {
    load(0, base.x, base.y, 0, mNoiseOffset[0], mNoiseOffset[1], 0);
    load(1, base.x, base.y, 1, mNoiseOffset[0], mNoiseOffset[1], 0);
  } else {
    for (int i = 0; i < 2; i++) {
      // New offsets at each draw make the noise flicker. The second layer has its own scale, so
      // the two do not line up.
      float r1 = LookRand().Float(), r2 = LookRand().Float(), r3 = LookRand().Float();
      float f = i ? NoiseScaleFactor() : 1;
      load(i, base.x * f, base.y * f, 0, r3, r2, r1);
    }
  }
  float in = NoiseIntensity();
  // The alpha is the share of the frame that is kept whatever the noise: intensity 0.3 gives 0.9,
  // 0.8 gives 0.4, and below 0.2 it stays at 1.
  GXSetTevKColor(GX_KCOLOR0, PostQ(Cvn::Color(in, in, in, std::min(1.2f - in, 1.0f))));
  PassState(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(0));
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(1));
  // The scaled coordinates go well past 1, so the map has to repeat.
  map->SetTexWrapMode(1, 1);
  map->Select(0);
  GXSetNumTevStages(2);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_ZERO);
  Stage(1, GX_TEXCOORD1, GX_TEXMAP0);
  // Gives 2 x intensity x the two noise samples. At intensity 0.3 with both samples 0.5 that is
  // 0.15, and with the alpha of 0.9 the frame is multiplied by 1.05.
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_FALSE, GX_TEVPREV);
  GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K0_A);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  // The frame times the noise plus the constant's alpha.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_SRCALPHA, GX_LO_NOOP);
  TheWiiRnd.DrawQuad(0, 0);
}

void WiiPostProc::DoGradient() {
  auto* map = dynamic_cast<WiiTex*>(GradientMap());
  if (!(GradientMapOpacity() > 0) || !map) return;
  // The map's first row of texels runs from the colour for black to the colour for white, and the
  // opacity becomes the blend alpha.
  LookupByLuminance(map, float(map->Width()), T(GradientMapOpacity()));
}

void WiiPostProc::Vignette() {
  if (!DoVignette() || !sVignetteTex) return;
  PassState(1);
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  // The texture is read through swap table 1. The stage goes back to table 0 at the end, or later
  // passes would get swapped channels.
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
  GXColor k = PostQ(VignetteColor());
  // Full intensity gives 127, so the vignette colour covers at most about half of the frame.
  k.a = T(VignetteIntensity() * 0.5f);
  GXSetTevKColor(GX_KCOLOR0, k);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
  // The alpha is the constant times the texture's alpha, so the texture shapes where the colour
  // shows.
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_KONST, GX_CA_TEXA, GX_CA_ZERO);
  sVignetteTex->Select(0);
  AlphaBlend();
  TheWiiRnd.DrawQuad(0, 0);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
}

void WiiPostProc::DoLightTrail() {
  WiiTex* prev = TheWiiRnd.PostProcessTexture();
  if (!BlendPrevious() || !prev) return;
  // The share of the trail's duration that passed in this frame: 1/60 s of 0.4 s is about 0.042,
  // or 10 of 255. At 1 the previous picture has faded completely and there is nothing to draw.
  float f = std::min(DeltaSecs() / PrevFrameDuration(), 1.0f);
  if (f == 1) return;
  uint8_t fb = T(f), tb = T(PrevFrameThreshold());
  GXSetTevKColor(GX_KCOLOR0, GXColor{fb, fb, fb, 0});
  GXSetTevKColor(GX_KCOLOR1, GXColor{tb, tb, tb, 0});
  PassState(2);
  GXSetNumTevStages(4);
  // Computes d minus the chosen constant, clamped at 0, into a register of its own so that the
  // next stages can use it.
  auto minus = [](int st, uint32_t d, uint32_t ksel, uint32_t out) {
    GXSetTevKColorSel(uint32_t(st), ksel);
    GXSetTevColorIn(uint32_t(st), GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, d);
    GXSetTevColorOp(uint32_t(st), GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, out);
    GXSetTevAlphaOp(uint32_t(st), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, out);
  };
  // The faded previous picture, it less the threshold, and the frame less the threshold.
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  minus(0, GX_CC_TEXC, GX_TEV_KCSEL_K0, GX_TEVREG0);
  Stage(1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL);
  minus(1, GX_CC_C0, GX_TEV_KCSEL_K1, GX_TEVREG1);
  Stage(2, GX_TEXCOORD1, GX_TEXMAP7);
  minus(2, GX_CC_TEXC, GX_TEV_KCSEL_K1, GX_TEVREG2);
  // Where the faded picture outshines the frame: it, opaque; elsewhere nothing.
  Stage(3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL);
  GXSetTevColorIn(GX_TEVSTAGE3, GX_CC_C1, GX_CC_C2, GX_CC_C0, GX_CC_ZERO);
  // Compares the three channels as one 24-bit number with blue on top, so green and red count only
  // when the blues are equal. The result is C0 where C1 is greater than C2, otherwise 0.
  GXSetTevColorOp(GX_TEVSTAGE3, GX_TEV_COMP_BGR24_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevKAlphaSel(GX_TEVSTAGE3, GX_TEV_KASEL_1);
  GXSetTevAlphaIn(GX_TEVSTAGE3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST, GX_CA_ZERO);
  // The same comparison decides the alpha: 1 where the trail wins and 0 elsewhere, so the blend
  // leaves the frame untouched there.
  GXSetTevAlphaOp(GX_TEVSTAGE3, GX_TEV_COMP_BGR24_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  prev->Select(0);
  AlphaBlend();
  TheWiiRnd.DrawQuad(0, 0);
}

void WiiPostProc::MotionBlur() {
  WiiTex* prev = TheWiiRnd.PostProcessTexture();
  if (!prev) return;
  float a;
  // Motion blur has priority. With bloom on, the light trail was skipped and a plain blend
  // replaces it: threshold 0.6 gives 0.4, and the cap of 0.9 makes sure that old pictures fade.
  if (DoMotionBlur()) a = MotionBlurBlend();
  else if (BloomIntensity() != 0 && BlendPrevious()) a = std::min(1 - PrevFrameThreshold(), 0.9f);
  else return;
  PassState(1);
  GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 0, T(a)});
  GXSetNumTevStages(1);
  Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  prev->Select(0);
  AlphaBlend();
  TheWiiRnd.DrawQuad(0, 0);
}

// ---- The final composite ------------------------------------------------------------------------------

void WiiPostProc::PrepareFinalTEV() {
  // Forwards instead of returning, because the final composite needs its stages set whichever
  // instance is asked.
  if (sOverride && sOverride != this) {
    sOverride->PrepareFinalTEV();
    return;
  }
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumIndStages(0);
  int stages = 0;
  if (!ColorXfmEnabled()) {
    Stage(0, GX_TEXCOORD0, GX_TEXMAP0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
    stages = 1;
  } else {
    const Transform& x = ColorXfm().mColorXfm;
    float M[3][3] = {{x.m.x.x, x.m.x.y, x.m.x.z}, {x.m.y.x, x.m.y.y, x.m.y.z}, {x.m.z.x, x.m.z.y, x.m.z.z}};
    float v[3] = {x.v.x, x.v.y, x.v.z};
    // Constant registers hold 0 to 1, so the matrix is scaled down by 1, 2 or 4 until its largest
    // entry fits. An entry of 1.5 gives 0.5; an entry of 3 passes both tests and gives 0.25. The
    // last stage scales back up.
    float s = 1;
    for (int i = 0; i < 12; i++) {
      float n = std::fabs(i < 9 ? M[i / 3][i % 3] : v[i - 9]);
      if (n > 1 && s == 1) s = 0.5f;
      if (n > 2 && s == 0.5f) {
        s = 0.25f;
        break;
      }
    }
    // The modulation applies to the matrix but not to the offset.
    float fm = s * ColorModulation();
    for (auto& row : M)
      for (float& e : row) e *= fm;
    for (float& e : v) e *= s;
    // The matrix is cut into its three wrapped diagonals, so one stage can multiply all channels
    // at once. The second holds what green adds to red, blue to green and red to blue, and so
    // needs the texture read as green, blue, red, which is swap table 2.
    float vecs[4][3] = {{M[0][0], M[1][1], M[2][2]}, {M[1][0], M[2][1], M[0][2]}, {M[2][0], M[0][1], M[1][2]}, {v[0], v[1], v[2]}};
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_BLUE, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_RED, GX_CH_GREEN, GX_CH_ALPHA);
    for (int i = 0; i < 4; i++) {
      float* e = vecs[i];
      // An empty diagonal costs no stage. The offset is kept even when it is zero, because its
      // stage scales the sum back and clamps it.
      if (i < 3 && e[0] == 0 && e[1] == 0 && e[2] == 0) continue;
      // Registers hold no negative numbers, so the sign of the first entry chooses between adding
      // and subtracting for the whole vector.
      bool sub = e[0] < 0;
      if (sub) e[0] = -e[0], e[1] = -e[1], e[2] = -e[2];
      GXSetTevKColor(uint32_t(GX_KCOLOR0 + i), GXColor{PostQ(e[0]), PostQ(e[1]), PostQ(e[2]), 255});
      uint32_t st = uint32_t(stages);
      GXSetTevKColorSel(st, uint32_t(GX_TEV_KCSEL_K0 + i));
      uint32_t op = sub ? GX_TEV_SUB : GX_TEV_ADD;
      uint32_t prevIn = stages == 0 ? GX_CC_ZERO : GX_CC_CPREV;
      if (i == 3) {
        Stage(stages, GX_TEXCOORD_NULL, GX_TEXMAP_NULL);
        GXSetTevColorIn(st, GX_CC_ZERO, GX_CC_ONE, GX_CC_KONST, prevIn);
        uint32_t scale = s == 0.5f ? GX_CS_SCALE_2 : s == 0.25f ? GX_CS_SCALE_4 : GX_CS_SCALE_1;
        GXSetTevColorOp(st, op, GX_TB_ZERO, scale, GX_TRUE, GX_TEVPREV);
      } else {
        if (stages == 0 || i == 0) {
          Stage(stages, GX_TEXCOORD0, GX_TEXMAP0);
        } else {
          // Later stages take over the previous stage's coordinate, so a refraction warp set on
          // stage 0 shifts all of them alike.
          Stage(stages, GX_TEXCOORD_NULL, GX_TEXMAP0);
          GXSetTevIndRepeat(st);
        }
        GXSetTevSwapMode(st, GX_TEV_SWAP0, uint32_t(GX_TEV_SWAP0 + (i == 0 ? 0 : i + 1)));
        GXSetTevColorIn(st, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, prevIn);
        // Not clamped, so a partial sum below 0 or above 1 can still be evened out by the stages
        // that follow.
        GXSetTevColorOp(st, op, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
      }
      GXSetTevKAlphaSel(st, GX_TEV_KASEL_1);
      GXSetTevAlphaIn(st, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
      stages++;
    }
  }
  GXSetNumTevStages(uint8_t(stages));
  auto* refract = dynamic_cast<WiiTex*>(RefractMap());
  if (DoRefraction() && refract) {
    // The caps bound the distortion and keep the indirect matrix in range: 608 x 0.05 / 128 is
    // about 0.24.
    float d = std::min(RefractDist(), 0.05f);
    float sx = std::min(RefractScale().x, 2.0f), sy = std::min(RefractScale().y, 2.0f);
    for (int i = 0; i < 2; i++) {
      float vel = i ? RefractVelocity().y : RefractVelocity().x;
      // Advances on each call, so calling this twice in a frame scrolls twice as fast. The
      // remainder keeps the value small, and the map repeats, so the wrap does not show.
      mRefractScroll[i] = std::fmod(mRefractScroll[i] + DeltaSecs() * vel, 1.0f);
    }
    // Signed offsets run from -128 to 127, so the largest shift is d times the screen: d = 0.005
    // moves a pixel by about 3 texels.
    const float m[2][3] = {{0, 0, 608 * d / 128}, {0, float(FrameH()) * d / 128, 0}};
    GXSetIndTexMtx(GX_ITM_0, m, 0);
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD1, GX_TEXMAP1);
    refract->SetTexWrapMode(1, 1);
    refract->Select(1);
    Mtx rot, scale, trans, tmp, mtx;
    PSMTXRotRad(rot, 'x', RefractAngle() * float(M_PI) / 180.0f);
    PSMTXScale(scale, sx, sy, 1);
    PSMTXTrans(trans, RefractPanning().x + mRefractScroll[0], RefractPanning().y + mRefractScroll[1], 0);
    PSMTXConcat(scale, rot, tmp);
    PSMTXConcat(trans, tmp, mtx);
    GXLoadTexMtxImm(mtx, PostTexMtx(1), GX_MTX2x4);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, PostTexMtx(1));
    // As in LookupByLuminance, only the indirect stage uses this coordinate, so its size is given
    // by hand.
    GXSetTexCoordScaleManually(GX_TEXCOORD1, GX_TRUE, uint16_t(refract->Width()), uint16_t(refract->Height()));
    // Here the offsets are signed and added to the ordinary coordinate, not put in its place.
    GXSetTevIndWarp(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_TRUE, GX_FALSE, GX_ITM_0);
  }
}

void WiiPostProc::ClearFinalTEV() {
  // Forwarded like PrepareFinalTEV, so the instance that set the stages clears them.
  if (sOverride && sOverride != this) {
    sOverride->ClearFinalTEV();
    return;
  }
  GXSetTexCoordScaleManually(GX_TEXCOORD0, GX_FALSE, 0, 0);
  GXSetTexCoordScaleManually(GX_TEXCOORD1, GX_FALSE, 0, 0);
  // PrepareFinalTEV uses at most four stages: three diagonals and the offset.
  for (uint32_t i = 0; i < 4; i++) {
    GXSetTevDirect(i);
    GXSetTevSwapMode(i, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  GXSetNumIndStages(0);
}

void WiiPostProc::DrawKaleidoscope() {
  if (sOverride && sOverride != this) {
    sOverride->DrawKaleidoscope();
    return;
  }
  float W = float(TheWiiRnd.Width()), H = float(TheWiiRnd.Height());
  float complexity = std::min(KaleidoscopeComplexity(), kMaxKaleidoscopeComplexity);
  // Fewer than two slices means no effect: the picture is drawn as one quad.
  if (complexity < 2) {
    TheWiiRnd.DrawQuad(int(W), int(H));
    return;
  }
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  if (complexity == 2) {
    // Mirrored halves.
    GXBegin(GX_QUADS, GX_VTXFMT5, 8);
    // Both halves show the right half of the picture: the left one runs from 1 to 0.5 and the
    // right one from 0.5 to 1, so they meet at the picture's centre.
    const float halves[2][2] = {{1, 0.5f}, {0.5f, 1}};
    for (int i = 0; i < 2; i++) {
      float x0 = i * W / 2, x1 = x0 + W / 2;
      auto u = [](float f) { return int16_t(std::lround(f * 512)); };
      GXPosition3f32(x0, 0, 0), GXTexCoord2s16(u(halves[i][0]), 0);
      GXPosition3f32(x0, H, 0), GXTexCoord2s16(u(halves[i][0]), 512);
      GXPosition3f32(x1, H, 0), GXTexCoord2s16(u(halves[i][1]), 512);
      GXPosition3f32(x1, 0, 0), GXTexCoord2s16(u(halves[i][1]), 0);
    }
    GXEnd();
    return;
  }
  GXSetCullMode(GX_CULL_NONE);
  // A fractional complexity is rounded up: 7.2 gives 8 slices of 45 degrees. Radii are in units of
  // 256 pixels.
  int n = int(std::ceil(complexity));
  float theta = 2 * float(M_PI) / float(n), R = 2 * KaleidoscopeSize(), a = KaleidoscopeAngle() * float(M_PI) / 180.0f;
  float f = 0.15f * float(n) / 18;
  struct P {
    int16_t s, t;
  };
  // A point around the middle of the texture, with angle 0 upwards: radius 1 at angle 0 is (256,
  // 0), the middle of the top edge.
  auto texAt = [](float r, float angle) {
    return P{int16_t(256 + 256 * r * std::sin(angle)), int16_t(256 - 256 * r * std::cos(angle))};
  };
  // The corners of the one wedge that all slices show. The angle setting enters only here, so it
  // turns the source picture and not the slices.
  P p1 = texAt(R, a), p2 = texAt(R, a + theta), p3 = texAt(R * f, a + theta / 2), centre{256, 256};
  auto vert = [&](float r, float angle, P tex) {
    GXPosition3f32(W / 2 + 256 * r * std::sin(angle), H / 2 - 256 * r * std::cos(angle), 0);
    GXTexCoord2s16(tex.s, tex.t);
  };
  bool flip = KaleidoscopeFlipUVs();
  // Edge i + k takes P1 when k follows the slice's parity (with the flag) or is 0 (without).
  auto edgeTex = [&](int i, int k, bool parity) { return (parity ? k == i % 2 : k == 0) ? p1 : p2; };
  GXBegin(GX_TRIANGLES, GX_VTXFMT5, uint16_t(3 * n));
  for (int i = 0; i < n; i++) {
    vert(0, 0, centre);
    vert(R, float(i) * theta, edgeTex(i, 0, flip));
    vert(R, float(i + 1) * theta, edgeTex(i, 1, flip));
  }
  GXEnd();
  float size = KaleidoscopeSize();
  // 1 / size rings, but at most 64 and none past the screen's corners: a size near 0 would ask
  // for no end of them.
  if (size < 1 && size > 0) {
    int rings = int(std::min(1 / size, 64.0f));
    // Half the screen's diagonal in pixels. With a size of 0.5 on 640 x 480, rings start at 256
    // and 768 pixels, and only the first lies within the 400 pixels to the corner.
    float rIn = R, reach = std::hypot(W, H) / 2;
    for (int j = 0; j < rings && 256 * rIn < reach; j++) {
      float rOut = rIn + 2 * size;
      // With the flag, rings alternate. The first has the wedge's corners on its inner edge,
      // matching the rim of the disc, and the centre on its outer edge; the next one starts from
      // the centre again.
      bool flipped = flip && j % 2 == 0;
      // Puts P3 a fraction f of the ring's width away from the edge that shows the centre, as it
      // lies near the centre in the texture.
      float fp = flipped ? f : 1 - f;
      for (int i = 0; i < n; i++) {
        P in0 = centre, in1 = centre, out0 = centre, out1 = centre;
        if (flipped) {
          in0 = edgeTex(i, 0, true), in1 = edgeTex(i, 1, true);
        } else {
          out0 = edgeTex(i, 0, flip), out1 = edgeTex(i, 1, flip);
        }
        // The fan's hub is P3 in the middle of the slice. The four corners follow, and the first
        // is repeated to close the fourth triangle.
        GXBegin(GX_TRIANGLEFAN, GX_VTXFMT5, 6);
        vert(rOut - 2 * size * fp, float(i) * theta + theta / 2, p3);
        vert(rIn, float(i) * theta, in0);
        vert(rIn, float(i + 1) * theta, in1);
        vert(rOut, float(i + 1) * theta, out1);
        vert(rOut, float(i) * theta, out0);
        vert(rIn, float(i) * theta, in0);
        GXEnd();
      }
      rIn = rOut;
    }
  }
}

// WiiPostProc: the console's post-processing settings ("PostProc"): the neutral settings with the
// frame-buffer passes that draw them after the world (hall of time, chromatic aberration,
// posterize, bloom, noise, gradient map, vignette, light trails, motion blur), and the hooks the
// split compositor calls when it puts the finished picture on the screen (colour transform,
// refraction, kaleidoscope). The frame mip (a half-size copy of the frame, blurred once a frame
// on demand) is shared with the depth of field.
#pragma once

#include "render/PostProc.h"

class WiiTex;

class WiiPostProc : public RndPostProc {
 public:
  static Cvn::Object* NewObject() { return new WiiPostProc; }

  WiiPostProc();
  ~WiiPostProc() override;

  // The vignette mask from the disc.
  static void PreInit();
  // The work textures (sized by the frame buffer's height), the kaleidoscope's vertex format and
  // the factory of "PostProc".
  static void Init();
  static void Terminate();
  // At the start of every frame: the frame mip is captured and blurred at most once a frame.
  static void Reset();
  static void CaptureFrameMip();
  static void BlurFrameMip();
  static void BlurBloomMip();
  // The debug override the "pp_" script functions make ("pp_override" toggles it): while it
  // exists no other settings draw and the final composite is its own. Null when off.
  static WiiPostProc* Override();

  void Select() override;
  void EndWorld() override;
  void DoPost() override;
  float Priority() override { return 1.2f; }

  // The final composite's stages (the compositor has the picture in map 0), its quad or the
  // kaleidoscope's slices, and the stages put back.
  void PrepareFinalTEV();
  void DrawKaleidoscope();
  void ClearFinalTEV();

  float NoiseOffsetX() const { return mNoiseOffset[0]; }
  float NoiseOffsetY() const { return mNoiseOffset[1]; }
  WiiTex* PosterizeTex() const { return mPosterizeTex; }

  static WiiTex* sBloomTex;
  static WiiTex* sGrayscaleTex;
  static WiiTex* sWorkTex;
  static WiiTex* sBloomMipTex;
  static WiiTex* sVignetteTex;
  static bool sFrameMipCaptured;
  static bool sFrameMipBlurred;

 private:
  void DoHallOfTime();
  void DoChromatic();
  void DoPosterize();
  void DoBloom();
  void DoNoise();
  void DoGradient();
  void Vignette();
  void DoLightTrail();
  void MotionBlur();
  // The luminance copy looked up in a texture's first row, `width` texels across.
  void LookupByLuminance(WiiTex* lookup, float width, uint8_t alpha);

  WiiTex* mPosterizeTex = nullptr;
  float mPosterizeLevels = -1;
  float mNoiseOffset[2];
  float mRefractScroll[2] = {0, 0};
};

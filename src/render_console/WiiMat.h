// WiiMat: the console's material. Select turns the material's settings into graphics-processor
// state before a draw, in a fixed order: cull mode, lighting channels, alpha test, depth mode,
// frame-buffer blend, fog, texture coordinates and the colour stages (diffuse, lit and base
// stages, a separate alpha map, emissive, rim light, distance fade, the environment's colour
// adjustment, projected lights). It returns the next pass, which the caller draws over the same
// geometry. The renderer registers it as "Mat".
//
// sCurrent is the material the graphics processor is programmed for: selecting it again while
// it is clean sends nothing. Code that programs stages, channels, blending or depth itself sets
// sCurrent to null afterwards, so that the next Select programs everything again.
#pragma once

#include <cstdint>

#include "math/Mtx.h"
#include "render/Mat.h"

class RndCam;
class RndEnviron;
class RndTex;
class WiiLight;

class WiiMat : public RndMat {
 public:
  static Cvn::Object* NewObject() { return new WiiMat; }

  // A current material that goes leaves none current.
  ~WiiMat() override;

  // The distance fade's gradient texture, again on a second call.
  static void PreInit();
  // The "Mat" factory and the rim light's texture.
  static void Init();
  // Both textures go (the renderer's end, and tests).
  static void Terminate();

  // The model-to-world transform of what draws next; null for geometry already in world space.
  static void SetCurrentModelTransform(const Transform* xfm) { sCurrentModelXfm = xfm; }
  // Programs the material (nothing when it is current and clean) and returns its next pass, or
  // null when nothing was programmed.
  RndMat* Select();
  // The reduced programming of particle systems: vertex colours, no rim, fade, colour
  // adjustment or projected lights.
  void SelectParticles();
  // The per-selection flags.
  void Reset();

  // State setters the post-processing passes use too.
  static void SetAlphaCutout(bool cut, int threshold);
  static void SetZBufferMode(int zMode);
  static void SetFrameBlend(int blend);
  static void SetFog(bool on, RndEnviron* env, RndCam* cam);
  // The tint of what draws next under a material of colour-2 mode kColor2Instance (white until
  // set): a multi-mesh gives each instance its own colour.
  static void SetInstanceColor(const Cvn::Color& color);

  // The steps of Select; the counts are the texture coordinates and colour stages used so far,
  // which each step advances by what it takes.
  void SetTexGen(uint32_t coord);
  void SetStageState(int& texGens, int& stages, bool intensify, int numChans);
  void SetRimLighting(int& texGens, int& stages, RndCam* cam);
  void SetFade(int& texGens, int& stages, RndEnviron* env, RndCam* cam);
  void SetColorXfm(int& stages, RndEnviron* env);
  // The colour so far times the second colour (kColor2Second) or the instance's
  // (kColor2Instance); no stage in the other modes.
  void SetColor2Stage(int& stages);
  void SetModelviewTexGen();
  // A floor spot's texture projected from its cone's apex (lights 0 to 2, with a model
  // transform): the texture times the light's colour added, then, unless the light only
  // projects, the sum times the lit colour. `indStages` is never advanced.
  void ConfigProjectedLightStages(WiiLight* light, int index, int& texGens, int& stages, int& indStages);

  static WiiMat* sCurrent;
  static const Transform* sCurrentModelXfm;
  // The depth compare runs after texturing (for alpha cut-outs); shared with the renderer's
  // crowd region, which puts back what it changes.
  static bool sCurrentZCompLoc;
  static RndTex* sGradientTex;
  static RndTex* sBlobTex;

  // The counters of the last selection, for tests and the statistics.
  int TexGens() const { return mLastTexGens; }
  int Stages() const { return mLastStages; }

 private:
  // Destination alpha off, alpha writes, the counts; the material is the current one.
  void EndSelection(int texGens, int stages);

  bool mTexMtxLoaded = false;
  int mTexMtxCounter = 0;
  bool mModelViewLoaded = false;
  int mLastTexGens = 0;
  int mLastStages = 0;
};

// The camera's GPU view transform (world to the graphics processor's eye space): the console
// camera's own, or worked out for another camera.
void WiiViewXfm(RndCam* cam, Transform& out);

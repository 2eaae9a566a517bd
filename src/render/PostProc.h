// PostProcessor: a full-screen pass around the world: BeginWorld before it is drawn, EndWorld
// after, then DoPost; the renderer runs its processors in ascending order of priority.
// RndPostProc ("PostProc"): one complete set of post-processing settings (bloom, a colour
// transform, posterizing, a kaleidoscope, flicker, noise, blending with the previous frame, hall
// of time trails, motion blur, a gradient map, refraction, chromatic aberration, a vignette,
// distortion). At most one is selected, and the selected one is the renderer's post-processor.
// Here the settings are stored, animated, saved and interpolated; the console back-end derives
// the class, registers it under the same name and draws the effects from the readers below.
#pragma once

#include "math/Color.h"
#include "math/Vec.h"
#include "render/ColorXfm.h"
#include "render/DOFProc.h"
#include "script/ObjPtr.h"

class RndTex;

class PostProcessor {
 public:
  virtual ~PostProcessor() {}
  virtual void BeginWorld() {}
  virtual void EndWorld() {}
  virtual void DoPost() {}
  virtual float Priority() { return 1.0f; }
};

class RndPostProc : public virtual Cvn::Object, public PostProcessor {
  OBJ_CLASS_NAMED("PostProc")
  static Cvn::Object* NewObject() { return new RndPostProc; }

  static constexpr int kRev = 30;
  // The back-end's kaleidoscope has tables of 24 slices.
  static constexpr float kMaxKaleidoscopeComplexity = 23.0f;

  RndPostProc();
  // Selected settings leave none selected; the textures are let go.
  ~RndPostProc() override;

  // Revision 30. Load reads every older revision (and a newer one as 30).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The settings after the object part of revision rev; render directories of revisions 5 to 7
  // embed such a block. A kaleidoscope complexity beyond the back-end's tables is held to them.
  void LoadRev(BinStream& s, int rev);
  // Every saved setting, for any copy type; the interpolation lock, the run-time values and the
  // distortion map size stay.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Makes this the selected settings: the one selected before is unregistered from the renderer
  // and sent "unselected", this one registered and sent "selected". Nothing when it already is.
  virtual void Select();
  // Nothing here: the back-end draws.
  void EndWorld() override {}
  // Brings the time step, the flicker and the previous-frame state up to date.
  void DoPost() override;
  virtual bool Distort() const;
  // Called on the selected settings at the start of every frame; nothing here.
  virtual void SetBloomColor() {}

  // This object becomes the blend of a and b at t (a null one stands for the other), unless its
  // interpolation lock is on: textures and the noise-stationary flag switch to b above 0, the
  // flip flag at 1; most values lerp; the colour matrix is rebuilt from the lerped adjustments;
  // hall of time comes from a alone.
  void Interp(const RndPostProc* a, const RndPostProc* b, float t);

  static RndPostProc* Current() { return sCurrent; }
  // Unregisters the selected settings from the renderer and sends them "unselected".
  static void Reset();

  // What debug scripts scale and offset every depth of field by.
  static DOFOverrideParams sDOFOverride;

  // ---- What the back-end reads (property names in quotes) -----------------------------------
  // Which effects are on.
  bool HallOfTime() const { return mHallOfTimeRate != 0; }
  // The blend is above 0 and the weight, each of red, green and blue × 255 truncated, not black.
  bool DoMotionBlur() const;
  bool DoGradientMap() const { return mGradientMapOpacity > 0 && mGradientMap; }
  bool DoRefraction() const { return mRefractMap && mRefractDist != 0; }
  bool DoChromaticAberration() const { return mChromaticAberrationOffset != 0; }
  bool DoVignette() const { return mVignetteIntensity != 0; }
  bool BlendPrevious() const { return mPrevFrameThreshold < 1 && mPrevFrameDuration > 0; }
  // The flicker darkens, or an adjustment or level differs from neutral (levels compared as
  // bytes, as DoMotionBlur compares).
  bool ColorXfmEnabled() const;

  const Cvn::Color& BloomColor() const { return mBloomColor; }                  // "bloom_color"
  float BloomThreshold() const { return mBloomThreshold; }                      // "bloom_threshold"
  float BloomIntensity() const { return mBloomIntensity; }                      // "bloom_intensity"
  RndTex* LuminanceMap() const { return mLuminanceMap; }                        // "luminance_map"
  bool ForceCurrentInterp() const { return mForceCurrentInterp; }               // "force_current_interp"
  // "hue", "saturation", "lightness", "contrast", "brightness", "in_lo", "in_hi", "out_lo",
  // "out_hi"; its matrix is rebuilt at every write of one of them.
  const RndColorXfm& ColorXfm() const { return mColorXfm; }
  float NumLevels() const { return mNumLevels; }                                // "num_levels"
  float MinIntensity() const { return mMinIntensity; }                          // "min_intensity"
  // At most kMaxKaleidoscopeComplexity; below 2 no kaleidoscope.
  float KaleidoscopeComplexity() const { return mKaleidoscopeComplexity; }      // "kaleidoscope_complexity"
  float KaleidoscopeSize() const { return mKaleidoscopeSize; }                  // "kaleidoscope_size"
  float KaleidoscopeAngle() const { return mKaleidoscopeAngle; }                // "kaleidoscope_angle"
  float KaleidoscopeRadius() const { return mKaleidoscopeRadius; }              // "kaleidoscope_radius"
  bool KaleidoscopeFlipUVs() const { return mKaleidoscopeFlipUVs; }             // "kaleidoscope_flipUVs"
  // Minimum and maximum of the random darkening, and of the seconds between its changes.
  const Vector2& FlickerIntensity() const { return mFlickerIntensity; }         // "flicker_intensity"
  const Vector2& FlickerSecsRange() const { return mFlickerSecsRange; }         // "flicker_secs_range"
  // The flicker's brightness factor now; 1 is none.
  float ColorModulation() const { return mColorModulation; }
  const Vector2& NoiseBaseScale() const { return mNoiseBaseScale; }             // "noise_base_scale"
  // The second noise layer's scale: the base scale × this.
  float NoiseScaleFactor() const { return mNoiseScaleFactor; }
  float NoiseIntensity() const { return mNoiseIntensity; }                      // "noise_intensity"
  bool NoiseStationary() const { return mNoiseStationary; }                     // "noise_stationary"
  RndTex* NoiseMap() const { return mNoiseMap; }                                // "noise_map"
  float PrevFrameThreshold() const { return mPrevFrameThreshold; }              // "threshold"
  float PrevFrameDuration() const { return mPrevFrameDuration; }                // "duration"
  // The light trails' blend values: the threshold, the time step over the duration, and 1/3.
  const Vector3& PrevFrameState() const { return mPrevFrameState; }
  float EmulateFps() const { return mEmulateFps; }                              // "emulate_fps"
  // Song seconds from the last DoPost to this one, held to 0..1.
  float DeltaSecs() const { return mDeltaSecs; }
  bool HallOfTimeSolid() const { return mHallOfTimeSolid; }                     // "hall_of_time_solid"
  float HallOfTimeRate() const { return mHallOfTimeRate; }                      // "hall_of_time_rate"
  const Cvn::Color& HallOfTimeColor() const { return mHallOfTimeColor; }        // "hall_of_time_color"
  float HallOfTimeMix() const { return mHallOfTimeMix; }                        // "hall_of_time_mix"
  const Cvn::Color& MotionBlurWeight() const { return mMotionBlurWeight; }      // "motion_blur_weight"
  float MotionBlurBlend() const { return mMotionBlurBlend; }                    // "motion_blur_blend"
  RndTex* GradientMap() const { return mGradientMap; }                          // "gradient_map"
  float GradientMapOpacity() const { return mGradientMapOpacity; }              // "gradient_map_opacity"
  float GradientMapIndex() const { return mGradientMapIndex; }                  // "gradient_map_index"
  float GradientMapStart() const { return mGradientMapStart; }                  // "gradient_map_start"
  float GradientMapEnd() const { return mGradientMapEnd; }                      // "gradient_map_end"
  RndTex* RefractMap() const { return mRefractMap; }                            // "refract_map"
  float RefractDist() const { return mRefractDist; }                            // "refract_dist"
  const Vector2& RefractScale() const { return mRefractScale; }                 // "refract_scale"
  const Vector2& RefractPanning() const { return mRefractPanning; }             // "refract_panning"
  const Vector2& RefractVelocity() const { return mRefractVelocity; }           // "refract_velocity"
  float RefractAngle() const { return mRefractAngle; }                          // "refract_angle"
  float ChromaticAberrationOffset() const { return mChromaticAberrationOffset; }  // "chromatic_aberration_offset"
  float DistortionScale() const { return mDistortionScale; }                    // "distortion_scale"
  // Width and height of the distortion map; fixed.
  int DistortionMapWidth() const { return mDistortionMapWidth; }
  int DistortionMapHeight() const { return mDistortionMapHeight; }
  const Cvn::Color& VignetteColor() const { return mVignetteColor; }            // "vignette_color"
  float VignetteIntensity() const { return mVignetteIntensity; }                // "vignette_intensity"

 protected:
  static RndPostProc* sCurrent;

 private:
  // Holds the kaleidoscope complexity within the back-end's tables, with a notice.
  void MendKaleidoscope();
  DataNode OnInterp(DataArray* msg);
  DataNode OnAllowedNormalMap(DataArray* msg);

  Cvn::Color mBloomColor;
  float mBloomThreshold;
  float mBloomIntensity;
  ObjPtr<RndTex> mLuminanceMap;
  bool mForceCurrentInterp;
  RndColorXfm mColorXfm;
  float mNumLevels;
  float mMinIntensity;
  float mKaleidoscopeComplexity;
  float mKaleidoscopeSize;
  float mKaleidoscopeAngle;
  float mKaleidoscopeRadius;
  bool mKaleidoscopeFlipUVs;
  Vector2 mFlickerIntensity;
  Vector2 mFlickerSecsRange;
  float mFlickerTimer;     // seconds since the last flicker change
  float mFlickerInterval;  // seconds until the next
  float mColorModulation;
  Vector2 mNoiseBaseScale;
  float mNoiseScaleFactor;
  float mNoiseIntensity;
  bool mNoiseStationary;
  ObjPtr<RndTex> mNoiseMap;
  float mPrevFrameThreshold;
  float mPrevFrameDuration;
  Vector3 mPrevFrameState;
  float mEmulateFps;
  float mClock;  // song seconds at the last DoPost
  float mDeltaSecs;
  bool mHallOfTimeSolid;
  float mHallOfTimeRate;
  Cvn::Color mHallOfTimeColor;
  float mHallOfTimeMix;
  Cvn::Color mMotionBlurWeight;
  float mMotionBlurBlend;
  ObjPtr<RndTex> mGradientMap;
  float mGradientMapOpacity;
  float mGradientMapIndex;
  float mGradientMapStart;
  float mGradientMapEnd;
  ObjPtr<RndTex> mRefractMap;
  float mRefractDist;
  Vector2 mRefractScale;
  Vector2 mRefractPanning;
  Vector2 mRefractVelocity;
  float mRefractAngle;
  float mChromaticAberrationOffset;
  float mDistortionScale;
  int mDistortionMapWidth;
  int mDistortionMapHeight;
  Cvn::Color mVignetteColor;
  float mVignetteIntensity;
};

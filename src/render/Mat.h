// RndMat: how a surface is drawn: colour and alpha, blending and depth testing, its textures and
// their coordinates, lighting options, specular, rim and normal-detail settings, fur and a next
// pass drawn over it; the shader options it is drawn with and the names of the shader types. The
// console back-end derives its material from this class and reads the settings below; every
// change marks the dirty flags, so that the back-end re-applies a material only when it changed.
#pragma once

#include <cstdint>

#include "math/Color.h"
#include "math/Mtx.h"
#include "script/ObjPtr.h"

class RndCubeTex;
class RndFur;
class RndTex;

// ---- Shader types -------------------------------------------------------------------------------

// The index of a shader type in the table of names; 20 has no name.
enum ShaderType {
  kBloomShader = 0,
  kBlurShader = 1,
  kDepthVolumeShader = 2,
  kDownsampleShader = 3,
  kDownsample4xShader = 4,
  kDownsampleDepthShader = 5,
  kDrawRectShader = 6,
  kErrorShader = 7,
  kFurShader = 8,
  kLineNozShader = 9,
  kLineShader = 10,
  kMovieShader = 11,
  kMultimeshShader = 12,
  kMultimeshBBShader = 13,
  kParticlesShader = 14,
  kPostprocErrorShader = 15,
  kPostprocessShader = 16,
  kPulseShader = 17,
  kShadowmapShader = 18,
  kStandardShader = 19,
  kUnwrapUVShader = 21,
  kNumShaderTypes = 22,
};

// Fills the names ("bloom" ... "unwrapuv"); the renderer's start-up calls it once.
void InitShaderOptions();
// The name of a shader type: empty before InitShaderOptions, for 20, and outside the table.
Symbol ShaderTypeName(int type);

// The shader a material is drawn with: the shader type in the low five bits of the option word,
// option bits above them (0x40: skinned), and one more byte. What draws the material sets them
// (GetDefaultMatShaderOpts in Utl.h).
struct MatShaderOptions {
  static constexpr uint32_t kShaderTypeMask = 0x1F;
  static constexpr uint32_t kSkinned = 0x40;

  int ShaderType() const { return int(mOptions & kShaderTypeMask); }
  void SetShaderType(int type) { mOptions = (mOptions & ~kShaderTypeMask) | (uint32_t(type) & kShaderTypeMask); }
  bool Skinned() const { return (mOptions & kSkinned) != 0; }
  void SetSkinned(bool on) { mOptions = on ? mOptions | kSkinned : mOptions & ~kSkinned; }
  bool operator==(const MatShaderOptions&) const = default;

  uint32_t mOptions = kStandardShader;
  uint8_t mExtra = 0;
};

// ---- Materials ----------------------------------------------------------------------------------

class RndMat : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Mat")
  static Cvn::Object* NewObject() { return new RndMat; }

  // How the source colour S is combined with the colour already drawn D. Stored as an int: a
  // value outside the table draws as kBlend.
  enum Blend : int {
    kDest = 0,          // D: the colour is left as it is
    kSrc = 1,           // S: opaque (the default)
    kAdd = 2,           // S + D
    kBlend = 3,         // S × alpha + D × (1 − alpha)
    kSrcAlphaAdd = 4,   // S × alpha + D
    kSubtract = 5,      // D − S
    kMultiply = 6,      // S × D
    kPreMultAlpha = 7,  // S + D × (1 − alpha)
  };
  // Depth test and write. A value outside the table leaves the depth state as it was.
  enum ZMode : int {
    kZModeDisable = 0,      // no test, no write
    kZModeNormal = 1,       // passes when nearer; writes (the default)
    kZModeTransparent = 2,  // passes when nearer or equal; no write
    kZModeForce = 3,        // always passes; writes
    kZModeDecal = 4,        // passes when nearer or equal; writes
  };
  // Where texture coordinates come from.
  enum TexGen : int {
    kTexGenNone = 0,        // the mesh's, as stored
    kTexGenXfm = 1,         // the mesh's through the texture transform's 2-D part about (0.5, 0.5)
    kTexGenSphere = 2,      // from the normals in the current camera's orientation
    kTexGenProjected = 3,   // world positions in the texture transform's frame: its x and −z
    kTexGenXfmOrigin = 4,   // the mesh's through the texture transform's 2-D part about the origin
    kTexGenEnviron = 5,     // from the binormals in the camera's orientation, × 0.5 + 0.5
  };
  // In both directions. 2 clamps as 0 does and 4 mirrors as 3 does; textures whose sides are not
  // powers of two always clamp.
  enum TexWrap : int {
    kTexWrapClamp = 0,
    kTexWrapRepeat = 1,
    kTexWrapClamp2 = 2,
    kTexWrapMirror = 3,
    kTexWrapMirror2 = 4,
  };
  // The dirty flags: kDirtyColor when colour, alpha or a specular colour or power changes,
  // kDirtyOther when any other drawing setting does. A new, loaded or copied material has both.
  enum DirtyFlags { kDirtyColor = 1, kDirtyOther = 2, kDirtyAll = 3 };
  static constexpr int kRev = 55;

  RndMat();
  ~RndMat() override;

  // Revision 55, field by field; Load reads every older revision and a newer one as 55 (with a
  // notice), and mends values outside the tables with a notice.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Content-only copies take only the diffuse texture, and only when exactly one of the two has
  // one; the others take everything but the loaded revision. The dirty flags end as 3.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Environment lighting and prelighting off, colour and alpha white.
  void MakeWhite();
  // A first map on a black specular colour turns the colour white (the power kept).
  void SetSpecularMap(RndTex* tex);
  // Drops an alpha mask that is not a screen mask; marks kDirtyOther.
  void AlphaMaskPostSync();
  // Sets the next pass unless it would lead back to this material (then none, with a notice):
  // the back-end draws the chain until it ends. False when refused.
  bool SetNextPass(RndMat* mat);

  // Null (no next pass), the current next pass, then every material of the directory tree that
  // is not on this material's chain of next passes.
  DataNode OnAllowedNextPass(const DataArray* msg);
  // The normal-map textures of the directory tree, null first.
  DataNode OnAllowedNormalMap(const DataArray* msg);

  // ---- What the back-end reads (property names in quotes) ------------------------------------
  unsigned Serial() const { return mSerial; }
  int Dirty() const { return mDirty; }
  // The back-end clears them once it has applied the material.
  void SetDirty(int flags) { mDirty = flags; }
  int LoadedRev() const { return mLoadedRev; }

  bool Intensify() const { return mIntensify; }                  // "intensify"
  int GetBlend() const { return mBlend; }                        // "blend"
  const Cvn::Color& GetColor() const { return mColor; }          // "color" and "alpha"
  float Alpha() const { return mColor.a; }
  bool UseEnviron() const { return mUseEnviron; }                // "use_environ"
  int GetZMode() const { return mZMode; }                        // "z_mode"
  int StencilMode() const { return mStencilMode; }               // "stencil_mode"
  int GetTexGen() const { return mTexGen; }                      // "tex_gen"
  int GetTexWrap() const { return mTexWrap; }                    // "tex_wrap"
  const Transform& TexXfm() const { return mTexXfm; }            // "tex_xfm"
  RndTex* GetDiffuseTex() const { return mDiffuseTex; }          // "diffuse_tex"
  bool Prelit() const { return mPrelit; }                        // "prelit"
  bool AlphaCut() const { return mAlphaCut; }                    // "alpha_cut"
  int AlphaThreshold() const { return mAlphaThreshold; }         // "alpha_threshold": low 8 bits
  bool AlphaWrite() const { return mAlphaWrite; }                // "alpha_write"
  RndMat* NextPass() const { return mNextPass; }                 // "next_pass"
  bool Cull() const { return mCull; }                            // "cull"
  bool PerPixelLit() const { return mPerPixelLit; }              // "per_pixel_lit"
  float EmissiveMultiplier() const { return mEmissiveMultiplier; }  // "emissive_multiplier"
  // Red, green, blue, and the power in the alpha slot.
  const Cvn::Color& Specular() const { return mSpecularRGB; }    // "specular_rgb", "specular_power"
  const Cvn::Color& Specular2() const { return mSpecular2RGB; }  // "specular2_rgb", "specular2_power"
  RndTex* NormalMap() const { return mNormalMap; }               // "normal_map"
  RndTex* EmissiveMap() const { return mEmissiveMap; }           // "emissive_map"
  RndTex* SpecularMap() const { return mSpecularMap; }           // "specular_map"
  RndCubeTex* EnvironMap() const { return mEnvironMap; }         // "environ_map"
  RndFur* GetFur() const { return mFur; }                        // "fur"
  float DeNormal() const { return mDeNormal; }                   // "de_normal"
  float Anisotropy() const { return mAnisotropy; }               // "anisotropy"
  bool ScreenAligned() const { return mScreenAligned; }          // "screen_aligned"
  int ShaderVariation() const { return mShaderVariation; }       // "shader_variation"
  // Red, green, blue, and the power in the alpha slot.
  const Cvn::Color& Rim() const { return mRimRGB; }              // "rim_rgb", "rim_power"
  RndTex* RimMap() const { return mRimMap; }                     // "rim_map"
  bool RimAlwaysShow() const { return mRimAlwaysShow; }          // "rim_always_show"
  // Carried by the scene file only.
  int ExtraInt() const { return mExtraInt; }
  const Cvn::Color& ExtraColor() const { return mExtraColor; }
  RndTex* NormDetailMap() const { return mNormDetailMap; }       // "norm_detail_map"
  float NormDetailTiling() const { return mNormDetailTiling; }   // "norm_detail_tiling"
  float NormDetailStrength() const { return mNormDetailStrength; }  // "norm_detail_strength"
  bool PointLights() const { return mPointLights; }              // "point_lights"
  bool ProjLights() const { return mProjLights; }                // "proj_lights"
  bool Fog() const { return mFog; }                              // "fog"
  bool FadeOut() const { return mFadeOut; }                      // "fade_out"
  bool ColorAdjust() const { return mColorAdjust; }              // "color_adjust"
  bool ForceTrilinear() const { return mForceTrilinear; }        // "ps3_force_trilinear"
  // Always a screen mask, or null.
  Cvn::Object* AlphaMask() const { return mAlphaMask; }          // "alpha_mask"
  const MatShaderOptions& ShaderOptions() const { return mShaderOptions; }
  // The colour-2 mode: how a crowd's colour variation tints the material, set while it draws and
  // never stored. A shared impostor is drawn untinted (kColor2Impostor) and each of its
  // billboards tinted by its instance's colour (kColor2Instance, the billboards' material); a
  // member drawn in full is tinted by the second colour (kColor2Second).
  enum Color2Mode { kColor2None = 0, kColor2Impostor = 1, kColor2Instance = 2, kColor2Second = 3 };
  int Color2Flags() const { return mColor2Flags; }
  const Cvn::Color& Color2() const { return mColor2; }

  // The setters other classes use; each marks the dirty flags as its property does.
  void SetColor(const Cvn::Color& color);  // red, green and blue: alpha is kept
  void SetAlpha(float alpha);
  void SetZMode(int mode);
  void SetTexXfm(const Transform& xfm);
  void SetDiffuseTex(RndTex* tex);
  void SetNormalMap(RndTex* tex);
  // The colour-2 mode, and the second colour when one is given; marks kDirtyOther.
  void SetColor2Flags(int mode, const Cvn::Color* color);
  // Marks nothing: the back-end reads them when it selects the shader.
  void SetShaderOptions(const MatShaderOptions& opts) { mShaderOptions = opts; }

 private:
  // Older files kept the fur settings inline: a fur object named "<base>.fur" takes them, and
  // stays only when the block's fur was on.
  void LoadEmbeddedFur(BinStream& s, int rev);
  // Puts enum values outside their tables back in them, with a notice.
  void MendEnums();

  unsigned mSerial;
  bool mIntensify;
  int mBlend;
  Cvn::Color mColor;
  bool mUseEnviron;
  int mZMode;
  int mStencilMode;
  int mTexGen;
  int mTexWrap;
  Transform mTexXfm;
  ObjPtr<RndTex> mDiffuseTex;
  bool mPrelit;
  bool mAlphaCut;
  int mAlphaThreshold;
  bool mAlphaWrite;
  ObjPtr<RndMat> mNextPass;
  bool mCull;
  bool mPerPixelLit;
  float mEmissiveMultiplier;
  Cvn::Color mSpecularRGB;
  Cvn::Color mSpecular2RGB;
  ObjPtr<RndTex> mNormalMap;
  ObjPtr<RndTex> mEmissiveMap;
  ObjPtr<RndTex> mSpecularMap;
  ObjPtr<RndCubeTex> mEnvironMap;
  ObjPtr<RndFur> mFur;
  float mDeNormal;
  float mAnisotropy;
  bool mScreenAligned;
  int mShaderVariation;
  Cvn::Color mRimRGB;
  ObjPtr<RndTex> mRimMap;
  bool mRimAlwaysShow;
  int mExtraInt;
  Cvn::Color mExtraColor;
  ObjPtr<RndTex> mNormDetailMap;
  float mNormDetailTiling;
  float mNormDetailStrength;
  bool mPointLights;
  bool mProjLights;
  bool mFog;
  bool mFadeOut;
  bool mColorAdjust;
  bool mForceTrilinear;
  ObjPtr<Cvn::Object> mAlphaMask;
  MatShaderOptions mShaderOptions;
  int mColor2Flags;
  Cvn::Color mColor2;
  int mDirty;
  int mLoadedRev;
};

// The material for a name's file base in dir: "<base>.mat" when there is one, else "<base>",
// else a new material named "<base>.mat" there (unnamed without a directory).
RndMat* LookupOrCreateMat(const char* name, ObjectDir* dir);

// RndMat: the defaults, the specular-map and alpha-mask rules, the chain of next passes, the saved
// form of every revision, copying, messages and properties; the shader type names and
// LookupOrCreateMat.
//
// Sections: shader type names; materials (set-up and setters); next passes and editor lists;
// the saved form; copying; messages and properties; LookupOrCreateMat.
#include "render/Mat.h"

#include <algorithm>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/CubeTex.h"
#include "render/Fur.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

// ---- Shader type names ---------------------------------------------------------------------------

namespace {
// Keeps a material's render state, its saved form and its chain of next passes. Setters for
// colours, modes and maps store a value and mark bits in mDirty, while Load and Copy write the
// members directly and then mark everything dirty. Next passes set by loading, copying or scripts
// go through SetNextPass, which refuses a loop. MendEnums and AlphaMaskPostSync run after members
// are written directly, to bring them back within their rules. InitShaderOptions must run before
// ShaderTypeName can give the names.
Symbol gShaderTypes[kNumShaderTypes];
}  // namespace

void InitShaderOptions() {
  // A name's place is its shader type number, so the order must match the types: fur is 8 and
  // standard 19.
  static const char* const kNames[kNumShaderTypes] = {
      "bloom",      "blur",           "depthvolume", "downsample", "downsample_4x", "downsample_depth",
      "drawrect",   "error",          "fur",         "line_noz",   "line",          "movie",
      "multimesh",  "multimesh_bb",   "particles",   "postproc_error", "postprocess", "pulse",
      "shadowmap",  "standard",       "",            "unwrapuv"};
  for (int i = 0; i < kNumShaderTypes; i++) gShaderTypes[i] = Symbol(kNames[i]);
}

// A number outside the table gives a default Symbol instead of reading past the array.
Symbol ShaderTypeName(int type) { return type >= 0 && type < kNumShaderTypes ? gShaderTypes[type] : Symbol(); }

// ---- Materials ----------------------------------------------------------------------------------

namespace {
// A new object of T's class through its factory (the back-end's class once it has registered),
// made in the load manager's edit mode and named in dir; T itself when no factory makes one.
template <class T>
T* NewEdited(const char* name, ObjectDir* dir) {
  TheLoadMgr.SetEditMode(true);
  // The factory is looked up first, so NewObject is asked only for a class that has one.
  Cvn::Object* o =
      Cvn::Object::RegisteredFactory(T::StaticClassName()) ? Cvn::Object::NewObject(T::StaticClassName()) : nullptr;
  T* t = dynamic_cast<T*>(o);
  // Reached with null when there is no factory, or with an object of another class, which is
  // deleted here before a plain T takes its place.
  if (!t) {
    delete o;
    t = new T;
  }
  // Without both a name and a directory the object stays unnamed, and the caller holds the only
  // pointer this function hands out.
  if (name && dir) t->SetName(name, dir);
  TheLoadMgr.SetEditMode(false);
  return t;
}

// Keeps the drawables of one material together in draw order the same way on every run.
unsigned gNextSerial = 0;

// A channel is black when, × 255 and truncated, its low eight bits are 0; a value no integer holds
// (a damaged file's) is not black.
bool IsBlack(const Cvn::Color& c) {
  auto dark = [](float v) {
    float x = v * 255.0f;
    // The bounds come before the cast because converting a float no int holds is undefined; a NaN
    // fails them too. 0.003 scales to 0.765 and truncates to 0, so it is black; 0.004 scales to
    // 1.02 and is not. A scaled value of 256 has low bits of 0 and counts as black.
    return x > -2147483520.0f && x < 2147483520.0f && (int(x) & 0xFF) == 0;
  };
  return dark(c.r) && dark(c.g) && dark(c.b);
}
}  // namespace

// Serials follow the order of construction, and neither Load nor Copy changes them. A new material
// starts all dirty, and mLoadedRev starts at kRev so that the version message has an answer before
// any load.
RndMat::RndMat()
    : mSerial(gNextSerial++),
      mIntensify(false),
      mBlend(kSrc),
      mColor(1, 1, 1, 1),
      mUseEnviron(true),
      mZMode(kZModeNormal),
      mStencilMode(0),
      mTexGen(kTexGenNone),
      mTexWrap(kTexWrapRepeat),
      mDiffuseTex(this),
      mPrelit(false),
      mAlphaCut(false),
      mAlphaThreshold(0),
      mAlphaWrite(false),
      mNextPass(this),
      mCull(true),
      mPerPixelLit(false),
      mEmissiveMultiplier(1),
      mSpecularRGB(0, 0, 0, 10),
      mSpecular2RGB(0, 0, 0, 10),
      mNormalMap(this),
      mEmissiveMap(this),
      mSpecularMap(this),
      mEnvironMap(this),
      mFur(this),
      mDeNormal(0),
      mAnisotropy(0),
      mScreenAligned(false),
      mShaderVariation(0),
      mRimRGB(0.35f, 0.35f, 0.35f, 4),
      mRimMap(this),
      mRimAlwaysShow(false),
      mExtraInt(0),
      mExtraColor(1, 1, 1, 1),
      mNormDetailMap(this),
      mNormDetailTiling(1),
      mNormDetailStrength(0),
      mPointLights(false),
      mProjLights(false),
      mFog(false),
      mFadeOut(false),
      mColorAdjust(false),
      mForceTrilinear(false),
      mAlphaMask(this),
      mColor2Flags(kColor2None),
      mColor2(1, 1, 1, 1),
      mDirty(kDirtyAll),
      mLoadedRev(kRev) {
  mTexXfm.Reset();
}

RndMat::~RndMat() {}

// Marked dirty too: a material the back-end has applied must be applied again to show white.
void RndMat::MakeWhite() {
  mUseEnviron = false;
  mPrelit = false;
  mColor.Set(1, 1, 1, 1);
  mDirty = kDirtyAll;
}

void RndMat::SetSpecularMap(RndTex* tex) {
  // Must run before the map is assigned, since it asks whether there was none. Only a first map on
  // a black specular colour turns that colour white; swapping or clearing a map leaves it alone,
  // and the alpha, which is the specular power, is kept.
  if (tex && !mSpecularMap && IsBlack(mSpecularRGB)) mSpecularRGB.Set(1, 1, 1, mSpecularRGB.a);
  mSpecularMap = tex;
  mDirty |= kDirtyOther;
}

void RndMat::AlphaMaskPostSync() {
  // The member can hold an object of another class after a load, a copy or a script's write, all
  // of which set it directly; only a RndScreenMask or null gets past this.
  if (mAlphaMask && !dynamic_cast<RndScreenMask*>(mAlphaMask.Ptr())) mAlphaMask = nullptr;
  mDirty |= kDirtyOther;
}

void RndMat::SetColor(const Cvn::Color& color) {
  // The alpha has its own setter and is kept here.
  mColor.Set(color.r, color.g, color.b, mColor.a);
  mDirty |= kDirtyColor;
}

void RndMat::SetColor2Flags(int mode, const Cvn::Color* color) {
  mColor2Flags = mode;
  // A null colour changes the flags alone and keeps the present second colour.
  if (color) mColor2 = *color;
  mDirty |= kDirtyOther;
}

void RndMat::SetAlpha(float alpha) {
  mColor.a = alpha;
  mDirty |= kDirtyColor;
}

void RndMat::SetZMode(int mode) {
  // Stored as given, so the caller must pass a mode from the table; MendEnums runs only for loads
  // and script writes.
  mZMode = mode;
  mDirty |= kDirtyOther;
}

void RndMat::SetTexXfm(const Transform& xfm) {
  mTexXfm = xfm;
  mDirty |= kDirtyOther;
}

void RndMat::SetDiffuseTex(RndTex* tex) {
  mDiffuseTex = tex;
  mDirty |= kDirtyOther;
}

void RndMat::SetNormalMap(RndTex* tex) {
  mNormalMap = tex;
  mDirty |= kDirtyOther;
}

// ---- Next passes and editor lists -----------------------------------------------------------------

namespace {
// The chain of next passes from start, each once: a chain that loops (made before it could be
// refused, by replacing objects) ends where it comes back.
std::vector<RndMat*> Chain(RndMat* start) {
  std::vector<RndMat*> chain;
  // A null start gives an empty chain. With A to B to C and back to B, the walk stops at the
  // second B and returns A, B, C.
  for (RndMat* m = start; m && std::find(chain.begin(), chain.end(), m) == chain.end(); m = m->NextPass()) {
    chain.push_back(m);
  }
  return chain;
}
}  // namespace

bool RndMat::SetNextPass(RndMat* mat) {
  // Linking to mat closes a loop exactly when this material is already in mat's chain, which
  // covers mat being this material itself. A null mat has an empty chain, so clearing the pass
  // always succeeds.
  std::vector<RndMat*> chain = Chain(mat);
  if (std::find(chain.begin(), chain.end(), this) != chain.end()) {
    TheDebug.Notify(kNoticeRnd, "%s: the next pass %s leads back to it; it has none", Cvn::PathName(this),
                    Cvn::PathName(mat));
    // A refusal also drops the pass the material had before, so callers can't count on the old one
    // staying.
    mNextPass = nullptr;
    return false;
  }
  mNextPass = mat;
  return true;
}

DataNode RndMat::OnAllowedNextPass(const DataArray*) {
  // The null entry lets the editor choose no next pass.
  std::vector<Cvn::Object*> allowed{nullptr};
  // The current pass is in this material's own chain, which the loop below leaves out, so it is
  // added by hand.
  if (mNextPass) allowed.push_back(mNextPass.Ptr());
  std::vector<RndMat*> chain = Chain(this);
  for (ObjDirItr<RndMat> m(Dir(), true); m; ++m) {
    if (std::find(chain.begin(), chain.end(), static_cast<RndMat*>(m)) == chain.end()) allowed.push_back(m);
  }
  return ObjectArray(allowed);
}

DataNode RndMat::OnAllowedNormalMap(const DataArray*) { return GetNormalMapTextures(Dir()); }

// ---- The saved form -------------------------------------------------------------------------------

namespace {
template <class T>
void ReadInt(BinStream& s, T& member) {
  // Goes through a 32-bit integer because Save writes these members as int32_t, whatever type the
  // member has.
  int32_t v = int32_t(member);
  s >> v;
  member = v;
}

// Strings, names and flags older revisions kept and nothing reads now.
void MatSkipString(BinStream& s) {
  char scratch[128];
  s.ReadString(scratch, sizeof(scratch));
}
void MatSkipBytes(BinStream& s, int n) {
  // n must not exceed these 32 bytes; the largest skip in Load is 20.
  char scratch[32];
  s.Read(scratch, n);
}
}  // namespace

void RndMat::Save(BinStream& s) {
  // Writes the current revision, not mLoadedRev, so an old material is saved in the new form. The
  // order below is the file format: Load reads the same order, and a new field needs a higher kRev
  // and its own condition there.
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << int32_t(mBlend) << mColor << mUseEnviron << mPrelit << int32_t(mZMode) << mAlphaCut
    << int32_t(mAlphaThreshold) << mAlphaWrite << int32_t(mTexGen) << int32_t(mTexWrap) << mTexXfm << mDiffuseTex
    << mNextPass << mIntensify << mCull << mEmissiveMultiplier << mSpecularRGB << mNormalMap << mEmissiveMap
    << mSpecularMap << mEnvironMap << mPerPixelLit << int32_t(mStencilMode) << mFur << mDeNormal << mAnisotropy
    << mNormDetailTiling << mNormDetailStrength << mNormDetailMap << mPointLights << mProjLights << mFog
    << mFadeOut << mColorAdjust << mRimRGB << mRimMap << mRimAlwaysShow << mScreenAligned
    << int32_t(mShaderVariation) << mSpecular2RGB << int32_t(mExtraInt) << mExtraColor << mAlphaMask
    << mForceTrilinear;
}

// The reads of every revision in stream order; a row's revisions are in its condition.
void RndMat::Load(BinStream& s) {
  uint32_t stored = 0;
  s >> stored;
  // Keeps the number as stored, even one above kRev, for the version message; the reads below use
  // the clamped rev.
  mLoadedRev = int(stored);
  // Compared unsigned, so a stored number with its top bit set counts as newer and not as
  // negative.
  int rev = int(std::min<uint32_t>(stored, kRev));
  if (stored > uint32_t(kRev)) {
    TheDebug.Notify(kNoticeRnd, "%s: material revision %d is newer than %d; it is read as %d", Cvn::PathName(this),
                    int(stored), kRev, kRev);
  }
  Cvn::Object::Load(s);
  ReadInt(s, mBlend);
  s >> mColor >> mUseEnviron >> mPrelit;
  ReadInt(s, mZMode);
  s >> mAlphaCut;
  if (rev > 37) ReadInt(s, mAlphaThreshold);
  s >> mAlphaWrite;
  ReadInt(s, mTexGen);
  ReadInt(s, mTexWrap);
  s >> mTexXfm >> mDiffuseTex;
  // Read through the setter, so a loop made by the files is refused when the material that would
  // close it loads.
  SetNextPass(ReadObjRef<RndMat>(s, this));
  s >> mIntensify;
  // The reads write the members without their setters, so nothing else marks the changes.
  mDirty = kDirtyAll;
  s >> mCull >> mEmissiveMultiplier >> mSpecularRGB >> mNormalMap >> mEmissiveMap >> mSpecularMap;
  if (rev < 51) MatSkipString(s);
  s >> mEnvironMap;
  // Files before revision 37 get a white specular colour whenever they have a map, whatever colour
  // they stored; the power stays. It has to follow the reads of both.
  if (rev < 37 && mSpecularMap) mSpecularRGB.Set(1, 1, 1, mSpecularRGB.a);
  if (rev > 25) s >> mPerPixelLit;
  if (rev >= 27 && rev <= 49) MatSkipBytes(s, 1);
  if (rev > 27) ReadInt(s, mStencilMode);
  if (rev >= 29 && rev <= 40) MatSkipString(s);
  // From revision 33 the fur is a reference to an object; revisions 30 to 32 hold the fur's own
  // data here, and older ones have none.
  if (rev > 32) {
    s >> mFur;
  } else if (rev >= 30) {
    LoadEmbeddedFur(s, rev);
  }
  if (rev >= 34 && rev <= 48) {
    MatSkipBytes(s, 1 + 4 * 4);
    if (rev >= 35) MatSkipString(s);
  }
  if (rev > 35) s >> mDeNormal >> mAnisotropy;
  // Revisions 39 to 41 carry dropped data in three places between the detail fields, so each skip
  // must stay exactly where it is or the following reads shift.
  if (rev >= 39 && rev <= 41) MatSkipBytes(s, 1);
  if (rev > 38) s >> mNormDetailTiling >> mNormDetailStrength;
  if (rev >= 39 && rev <= 41) MatSkipBytes(s, 4 + 4 * 4);
  if (rev > 38) s >> mNormDetailMap;
  if (rev >= 39 && rev <= 41) MatSkipString(s);
  // Revision 39's stored strength is read to keep the stream in step and then replaced with 0.
  if (rev == 39) mNormDetailStrength = 0;
  if (rev > 44) {
    s >> mPointLights;
  } else if (rev >= 43) {
    // Revisions 43 and 44 hold an integer here, not a flag: 0 and 1 load as off, 2 and above as
    // on.
    int32_t v = 0;
    s >> v;
    mPointLights = v > 1;
  }
  if (rev > 42) s >> mProjLights >> mFog >> mFadeOut;
  if (rev == 44 || rev == 45) MatSkipBytes(s, 1);
  if (rev > 46) s >> mColorAdjust;
  if (rev > 47) s >> mRimRGB >> mRimMap >> mRimAlwaysShow;
  if (rev > 48) s >> mScreenAligned;
  if (rev == 50) {
    uint8_t variation = 0;
    s >> variation;
    // Revision 50 holds one byte, and any value but 0 means variation 1; later revisions store the
    // number itself.
    if (variation) mShaderVariation = 1;
  }
  if (rev > 50) {
    ReadInt(s, mShaderVariation);
    s >> mSpecular2RGB;
  }
  if (rev == 52) MatSkipBytes(s, 1);
  if (rev > 52) {
    ReadInt(s, mExtraInt);
    s >> mExtraColor;
  }
  if (rev > 53) {
    s >> mAlphaMask;
    AlphaMaskPostSync();
  }
  if (rev > 54) s >> mForceTrilinear;
  // Comes after all the reads, so that the modes are checked once with their final values.
  MendEnums();
}

void RndMat::LoadEmbeddedFur(BinStream& s, int rev) {
  // Named after the material with .fur at the end; a material in no directory gets an unnamed fur.
  RndFur* fur = NewEdited<RndFur>(Dir() ? MakeString("%s.fur", FileGetBase(Name())) : nullptr, Dir());
  if (fur->LoadOld(s, rev)) {
    mFur = fur;
  } else {
    // The fur was made before its data could be judged, so a failed load must delete it; the
    // material is then left without fur.
    delete fur;
    mFur = nullptr;
  }
}

void RndMat::MendEnums() {
  struct Range {
    // A reference to the member itself, so writing the mended value below changes the material.
    int& value;
    int last;
    int mended;
    const char* what;
  };
  // A blend outside the table draws as alpha blending; the others take their defaults.
  const Range ranges[] = {{mBlend, kPreMultAlpha, kBlend, "blend"},
                          {mZMode, kZModeDecal, kZModeNormal, "z mode"},
                          {mTexGen, kTexGenEnviron, kTexGenNone, "texture generation"},
                          {mTexWrap, kTexWrapMirror2, kTexWrapRepeat, "texture wrap"}};
  for (const Range& r : ranges) {
    // Valid values pass without a notice, so running this again on a sound material changes
    // nothing. A texture wrap of -1, for example, becomes kTexWrapRepeat.
    if (r.value >= 0 && r.value <= r.last) continue;
    TheDebug.Notify(kNoticeRnd, "%s: %s %d is none of 0 to %d; it is %d", Cvn::PathName(this), r.what, r.value,
                    r.last, r.mended);
    r.value = r.mended;
  }
}

// ---- Copying --------------------------------------------------------------------------------------

void RndMat::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndMat* f = dynamic_cast<const RndMat*>(from);
  if (f && f != this) {
    if (type == kCopyContentOnly) {
      // True only when exactly one of the two has a diffuse texture: this material then gains the
      // source's or loses its own. When both have one, it keeps its own.
      if (!mDiffuseTex != !f->mDiffuseTex) mDiffuseTex = f->mDiffuseTex;
    } else {
      mIntensify = f->mIntensify;
      mBlend = f->mBlend;
      mColor = f->mColor;
      mUseEnviron = f->mUseEnviron;
      mZMode = f->mZMode;
      mStencilMode = f->mStencilMode;
      mTexGen = f->mTexGen;
      mTexWrap = f->mTexWrap;
      mTexXfm = f->mTexXfm;
      mDiffuseTex = f->mDiffuseTex;
      mPrelit = f->mPrelit;
      mAlphaCut = f->mAlphaCut;
      mAlphaThreshold = f->mAlphaThreshold;
      mAlphaWrite = f->mAlphaWrite;
      // The source's next pass can lead back here: with A passing on to B, copying A into B would
      // make B its own next pass. SetNextPass refuses that and leaves B with none.
      SetNextPass(f->mNextPass);
      mCull = f->mCull;
      mPerPixelLit = f->mPerPixelLit;
      mEmissiveMultiplier = f->mEmissiveMultiplier;
      mSpecularRGB = f->mSpecularRGB;
      mSpecular2RGB = f->mSpecular2RGB;
      mNormalMap = f->mNormalMap;
      mEmissiveMap = f->mEmissiveMap;
      mSpecularMap = f->mSpecularMap;
      mEnvironMap = f->mEnvironMap;
      mFur = f->mFur;
      mDeNormal = f->mDeNormal;
      mAnisotropy = f->mAnisotropy;
      mScreenAligned = f->mScreenAligned;
      mShaderVariation = f->mShaderVariation;
      mRimRGB = f->mRimRGB;
      mRimMap = f->mRimMap;
      mRimAlwaysShow = f->mRimAlwaysShow;
      mExtraInt = f->mExtraInt;
      mExtraColor = f->mExtraColor;
      mNormDetailMap = f->mNormDetailMap;
      mNormDetailTiling = f->mNormDetailTiling;
      mNormDetailStrength = f->mNormDetailStrength;
      mPointLights = f->mPointLights;
      mProjLights = f->mProjLights;
      mFog = f->mFog;
      mFadeOut = f->mFadeOut;
      mColorAdjust = f->mColorAdjust;
      mForceTrilinear = f->mForceTrilinear;
      mAlphaMask = f->mAlphaMask;
      mShaderOptions = f->mShaderOptions;
      AlphaMaskPostSync();
    }
  }
  // Marked whatever was copied, even when the source is no material and only the object part
  // changed.
  mDirty = kDirtyAll;
}

// ---- Messages and properties ----------------------------------------------------------------------

BEGIN_HANDLERS(RndMat)
  HANDLE(allowed_next_pass, OnAllowedNextPass)
  HANDLE(allowed_normal_map, OnAllowedNormalMap)
  HANDLE_EXPR(version, mLoadedRev)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// A write marks the flags; a read marks nothing.
#define SYNC_MAT_PROP(name, member, flags) SYNC_PROP_MODIFY(name, member, mDirty |= (flags))
// A mode outside its table is mended as loading mends it, before it is drawn or saved.
#define SYNC_MAT_MODE(name, member) SYNC_PROP_MODIFY(name, member, { mDirty |= kDirtyOther; MendEnums(); })

BEGIN_PROPSYNCS(RndMat)
  SYNC_MAT_PROP(intensify, mIntensify, kDirtyOther)
  SYNC_MAT_MODE(blend, mBlend)
  SYNC_MAT_PROP(color, mColor, kDirtyColor)
  SYNC_MAT_PROP(alpha, mColor.a, kDirtyColor)
  SYNC_MAT_PROP(use_environ, mUseEnviron, kDirtyOther)
  SYNC_MAT_MODE(z_mode, mZMode)
  SYNC_MAT_PROP(stencil_mode, mStencilMode, kDirtyOther)
  SYNC_MAT_MODE(tex_gen, mTexGen)
  SYNC_MAT_MODE(tex_wrap, mTexWrap)
  SYNC_MAT_PROP(tex_xfm, mTexXfm, kDirtyOther)
  SYNC_MAT_PROP(diffuse_tex, mDiffuseTex, kDirtyOther)
  SYNC_MAT_PROP(prelit, mPrelit, kDirtyOther)
  SYNC_MAT_PROP(alpha_cut, mAlphaCut, kDirtyOther)
  SYNC_MAT_PROP(alpha_threshold, mAlphaThreshold, kDirtyOther)
  SYNC_MAT_PROP(alpha_write, mAlphaWrite, kDirtyOther)
  SYNC_PROP_SET(next_pass, static_cast<Cvn::Object*>(mNextPass.Ptr()), SetNextPass(PropSyncObj<RndMat>(_val)))
  SYNC_MAT_PROP(cull, mCull, kDirtyOther)
  SYNC_MAT_PROP(per_pixel_lit, mPerPixelLit, kDirtyOther)
  SYNC_MAT_PROP(emissive_multiplier, mEmissiveMultiplier, kDirtyOther)
  SYNC_MAT_PROP(specular_rgb, mSpecularRGB, kDirtyColor)
  SYNC_MAT_PROP(specular_power, mSpecularRGB.a, kDirtyColor)
  SYNC_MAT_PROP(specular2_rgb, mSpecular2RGB, kDirtyColor)
  SYNC_MAT_PROP(specular2_power, mSpecular2RGB.a, kDirtyColor)
  SYNC_MAT_PROP(normal_map, mNormalMap, kDirtyOther)
  SYNC_MAT_PROP(emissive_map, mEmissiveMap, kDirtyOther)
  SYNC_PROP_SET(specular_map, static_cast<Cvn::Object*>(mSpecularMap.Ptr()), SetSpecularMap(PropSyncObj<RndTex>(_val)))
  SYNC_MAT_PROP(environ_map, mEnvironMap, kDirtyOther)
  SYNC_MAT_PROP(de_normal, mDeNormal, kDirtyOther)
  SYNC_MAT_PROP(anisotropy, mAnisotropy, kDirtyOther)
  SYNC_MAT_PROP(norm_detail_tiling, mNormDetailTiling, kDirtyOther)
  SYNC_MAT_PROP(norm_detail_strength, mNormDetailStrength, kDirtyOther)
  SYNC_MAT_PROP(norm_detail_map, mNormDetailMap, kDirtyOther)
  SYNC_MAT_PROP(rim_rgb, mRimRGB, kDirtyOther)
  SYNC_MAT_PROP(rim_power, mRimRGB.a, kDirtyOther)
  SYNC_MAT_PROP(rim_map, mRimMap, kDirtyOther)
  SYNC_MAT_PROP(rim_always_show, mRimAlwaysShow, kDirtyOther)
  SYNC_MAT_PROP(screen_aligned, mScreenAligned, kDirtyOther)
  SYNC_MAT_PROP(shader_variation, mShaderVariation, kDirtyOther)
  SYNC_PROP(point_lights, mPointLights)
  SYNC_PROP(proj_lights, mProjLights)
  SYNC_PROP(fog, mFog)
  SYNC_PROP(fade_out, mFadeOut)
  SYNC_PROP(color_adjust, mColorAdjust)
  SYNC_PROP(fur, mFur)
  SYNC_PROP_MODIFY(alpha_mask, mAlphaMask, AlphaMaskPostSync())
  SYNC_PROP(ps3_force_trilinear, mForceTrilinear)
END_PROPSYNCS

// ---- LookupOrCreateMat ------------------------------------------------------------------------------

RndMat* LookupOrCreateMat(const char* name, ObjectDir* dir) {
  // A null name is treated as an empty one.
  String base(FileGetBase(name ? name : ""));
  const char* matName = MakeString("%s.mat", base.c_str());
  if (dir) {
    // The name with .mat is tried first, then the bare one, so for a base of wood an object named
    // wood.mat wins over one named wood.
    if (RndMat* m = dir->Find<RndMat>(matName, false)) return m;
    if (RndMat* m = dir->Find<RndMat>(base.c_str(), false)) return m;
  }
  // With a directory the new material is named there, so the next call with the same name finds
  // it. Without one, each call returns a fresh unnamed material.
  return NewEdited<RndMat>(dir ? matName : nullptr, dir);
}

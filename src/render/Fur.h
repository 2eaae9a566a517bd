// RndFur: the settings of shell-rendered fur that a material points to: shell layers, hair
// thickness and curvature, how the hairs follow gravity and wind, their tint from root to tip and
// the detail texture that gives them structure. Drawing the shells is a platform's business
// through Prep and Shell; no platform here draws them, so fur is stored, copied, saved and edited.
#pragma once

#include "math/Color.h"
#include "script/ObjPtr.h"

class RndMat;
class RndMesh;
class RndTex;
class RndWind;

class RndFur : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Fur")
  static Cvn::Object* NewObject() { return new RndFur; }

  static constexpr int kRev = 3;

  RndFur();
  ~RndFur() override;

  // Revision 3; every older revision is read, a newer one as 3 (with a notice).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Every setting, whatever the copy type.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Prepare drawing the mesh with the material, and one of its shells: false, nothing drawn.
  virtual bool Prep(RndMesh* mesh, RndMat* mat) const { return false; }
  virtual bool Shell(int layer, RndMesh* mesh, RndMat* mat) const { return false; }

  // The block old material files carried inline (revisions 30 to 32): its fur-on flag first;
  // the settings follow when the flag is set or the revision is below 32. Answers the flag.
  bool LoadOld(BinStream& s, int rev);

  int Layers() const { return mLayers; }
  float Thickness() const { return mThickness; }
  float Curvature() const { return mCurvature; }
  float ShellOut() const { return mShellOut; }
  float AlphaFalloff() const { return mAlphaFalloff; }
  float Stretch() const { return mStretch; }
  float Slide() const { return mSlide; }
  float Gravity() const { return mGravity; }
  float Fluidity() const { return mFluidity; }
  const Cvn::Color& RootsTint() const { return mRootsTint; }
  const Cvn::Color& EndsTint() const { return mEndsTint; }
  RndTex* FurDetail() const { return mFurDetail; }
  float FurTiling() const { return mFurTiling; }
  RndWind* Wind() const { return mWind; }

 private:
  int mLayers;
  float mThickness;
  float mCurvature;
  float mShellOut;
  float mAlphaFalloff;
  float mStretch;
  float mSlide;
  float mGravity;
  float mFluidity;
  Cvn::Color mRootsTint;
  Cvn::Color mEndsTint;
  ObjPtr<RndTex> mFurDetail;
  float mFurTiling;
  ObjPtr<RndWind> mWind;
};

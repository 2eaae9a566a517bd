// VideoScreen: drives a screen mesh's material in the venue. Each frame it shows, first found,
// an override texture, a close-up of its target cut from the rendered frame, or its movie (else
// nothing), with a snow movie blended over it as interference.
#pragma once

#include "render/Poll.h"
#include "script/ObjPtr.h"

class RndDir;
class RndMat;
class RndMovie;
class RndTex;
class RndTransformable;

class VideoScreen : public RndPollable {
  OBJ_CLASS(VideoScreen)

 public:
  static constexpr int kRev = 2;

  VideoScreen();
  ~VideoScreen() override;

  // Revision 2; 0 and 1 load, a newer one changes nothing.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;

  void SetupMaterials();
  RndTex* BackBufferTex() const { return mBackBuffer; }
  RndMat* SnowMat() const { return mSnowMat; }

 private:
  // The close-up, when the target is on screen at a usable size. Sets stop when the poll must
  // end with nothing more changed (no camera).
  bool CloseUp(bool& stop);
  void SetOverride(RndTex* tex);

  RndTex* mBackBuffer;
  ObjPtr<RndMat> mScreenMat;
  ObjPtr<RndMovie> mSnowMovie;
  ObjPtr<RndMovie> mMovie;
  ObjPtr<RndDir> mTarget;
  ObjPtr<RndTransformable> mTargetPart;
  ObjPtr<RndTex> mOverrideTex;
  float mTargetMinSize;
  float mTargetScale;
  float mTargetMaxExpand;
  float mSnowBlend;
  float mMovieStart;
  RndMat* mSnowMat;
};

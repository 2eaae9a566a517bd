// RndCamAnim: keys of one camera's vertical field of view. Scene files name it "CamAnim".
#pragma once

#include "math/Key.h"
#include "render/Cam.h"
#include "render/KeyedAnim.h"

class RndCamAnim : public RndKeyedAnim<RndCamAnim, RndCam> {
  OBJ_CLASS_NAMED("CamAnim")
  static Cvn::Object* NewObject() { return new RndCamAnim; }

  // Revision 2: the object and animatable parts, the camera, the keys and the keys owner. Older
  // files kept the horizontal field of view, which loads as the vertical one of a 4:3 screen.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // The field of view at the frame, blended over the camera's, keeping its near and far planes.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override { return Played()->mFovKeys.LastFrame(); }
  void SetKey(float frame) override;

  RndCam* Cam() const { return mTarget; }
  void SetCam(RndCam* cam) { mTarget = cam; }
  // Radians; the keys owner's.
  Keys<float, float>& FovKeys() { return Played()->mFovKeys; }

 private:
  friend RndKeyedAnim;
  void CopyKeys(const RndCamAnim& played) { mFovKeys = played.mFovKeys; }

  Keys<float, float> mFovKeys;
};

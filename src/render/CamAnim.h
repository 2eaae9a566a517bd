// RndCamAnim: keys of one camera's vertical field of view. Scene files name it "CamAnim".
#pragma once

#include "math/Key.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/KeysOwner.h"

class RndCamAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("CamAnim")
  static Cvn::Object* NewObject() { return new RndCamAnim; }

  RndCamAnim();

  // Revision 2: the object and animatable parts, the camera, the keys and the keys owner. Older
  // files kept the horizontal field of view, which loads as the vertical one of a 4:3 screen.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  // The field of view at the frame, blended over the camera's, keeping its near and far planes.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override { return Played()->mFovKeys.LastFrame(); }
  Cvn::Object* AnimTarget() override { return mCam.Ptr(); }
  void SetKey(float frame) override;

  RndCam* Cam() const { return mCam; }
  void SetCam(RndCam* cam) { mCam = cam; }
  RndCamAnim* KeysOwner() const { return mKeysOwner; }
  void SetKeysOwner(RndCamAnim* owner) { mKeysOwner.Set(owner); }
  // Radians; the keys owner's.
  Keys<float, float>& FovKeys() { return Played()->mFovKeys; }

 private:
  RndCamAnim* Played() const { return mKeysOwner.Played(); }

  ObjPtr<RndCam> mCam;
  Keys<float, float> mFovKeys;
  KeysOwnerPtr<RndCamAnim> mKeysOwner;
};

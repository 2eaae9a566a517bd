// WiiDOFProc: the console's depth of field ("DOFProc"). Right after the world is drawn it blends
// the blurred half-size frame over the frame with an opacity looked up from each pixel's depth:
// the minimum at the focal plane, ramping to the maximum at the near end of the blur depth and
// as far behind the plane (with a tint, only behind it, and the blur tinted).
#pragma once

#include "render/DOFProc.h"
#include "render/PostProc.h"

class WiiTex;

class WiiDOFProc : public DOFProc, public PostProcessor {
 public:
  static Cvn::Object* NewObject() { return new WiiDOFProc; }

  // Registers itself with the renderer; the lookup is filled once.
  WiiDOFProc();
  ~WiiDOFProc() override;

  // The arguments through the debug overrides; enabled while the maximum blur is above 0.
  void Set(RndCam* cam, float focalPlane, float blurDepth, float maxBlur, float minBlur) override;
  void SetTint(bool on, Cvn::Color tint) override;
  void UnSet() override { mEnabled = false; }
  bool Enabled() const override { return mEnabled; }
  RndTex* Blur() override { return nullptr; }
  float FocalPlane() override { return mFocalPlane; }
  float BlurDepth() override { return mBlurDepth; }
  float MaxBlur() override { return mMaxBlur; }
  float MinBlur() override { return mMinBlur; }

  void EndWorld() override;
  void DoPost() override {}
  float Priority() override { return 1.1f; }

  // Projected depths in 8-bit depth units.
  float NearDepth() const { return mNearDepth; }
  float FarDepth() const { return mFarDepth; }
  WiiTex* LookupTex() const { return mLookup; }
  WiiTex* DepthTex() const { return mDepth; }

 private:
  bool mEnabled = false;
  WiiTex* mDepth;
  WiiTex* mLookup;
  float mFocalPlane = 0;
  float mBlurDepth = 0.001f;
  float mMinBlur = 0;
  float mMaxBlur = 0;
  float mFarDepth = 0;
  float mNearDepth = 0;
  RndCam* mCam = nullptr;
  bool mTint = false;
  Cvn::Color mTintColor;
};

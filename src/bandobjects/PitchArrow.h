// PitchArrow: the arrow at the vocal track's now bar whose height follows a microphone's pitch.
// The scene ("PitchArrowDir") is the artist's: the class only poses its named property
// animations, fires its named triggers and moves its effects group; the vocal track sets the
// state every frame from the singer's pitch detection. Also the vocal HUD's colour names.
#pragma once

#include "bandobjects/VocalHUDColor.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "script/ObjPtr.h"
#include "util/String.h"
#include "util/Symbol.h"

class PitchArrow : public RndDir {
  OBJ_CLASS_NAMED("PitchArrowDir")
  static Cvn::Object* NewObject() { return new PitchArrow; }
  static constexpr int32_t kRev = 1;

  PitchArrow();

  // Revision 1: the flags, the four values, the test colour, the colour fade and the spin, then
  // the directory. Revision 0 has no spin.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void SyncObjects() override;
  void Poll() override;

  // Each fires its trigger pair's trigger and stores the flag, only on a change and only when
  // both triggers of the pair exist.
  void SetPitched(bool pitched);
  void SetSpotlight(bool spotlight);
  void SetDeploying(bool deploying);
  void SetTiltDegrees(float degrees);
  void SetFrameScore(float score, VocalHUDColor color, float harmony);
  void SetColor(VocalHUDColor color);
  // Moves at most 0.1 a call towards f.
  void SetColorFade(float f);
  // Falls by at most 0.05 a call, rises at once.
  void SetVolume(float v);
  // Moves the split by 0.05 a call towards 1 or 0.
  void SetSplit(bool split);
  void SetGhostFade(float f);
  // Re-applies the whole state to the scene; with a group, the effects draw in it.
  void Reset(RndGroup* fxGroup);
  void Clear();
  void ClearParticles();
  static bool NeedSort(const PitchArrow* a) { return a && a->mNeedsSort; }

  bool Unclaimed() const { return mUnclaimed; }
  void SetUnclaimed(bool u) { mUnclaimed = u; }
  float Score() const { return mScore; }
  float HarmonyFx() const { return mHarmonyFx; }
  float Volume() const { return mVolume; }
  float Tilt() const { return mTilt; }
  VocalHUDColor Color() const { return mColor; }
  float ColorFade() const { return mColorFade; }
  bool Pitched() const { return mPitched; }
  bool IsSpotlight() const { return mSpotlight; }
  bool Deploying() const { return mDeploying; }
  RndGroup* FxGroup() const { return mArrowFxGroup; }

 private:
  // The frame of an animation that exists.
  static void ArrowPose(RndPropAnim* anim, float frame);
  static void ArrowFire(EventTrigger* trig);
  void PollHelix();
  bool SetFlag(bool& flag, bool value, EventTrigger* on, EventTrigger* off);

  bool mUnclaimed = false;
  float mScore = 0;
  float mHarmonyFx = 0;
  float mVolume = 1;
  float mTilt = 0;
  VocalHUDColor mColor = kVocalHUDColorNone;
  float mColorFade = 0;
  bool mSpotlight = false;
  bool mDeploying = false;
  bool mPitched = true;
  Symbol mTestColor;
  ObjPtr<RndPropAnim> mScoreAnim, mHarmonyAnim, mVolumeAnim, mTiltAnim, mColorAnim, mColorFadeAnim, mSplitAnim,
      mGhostFadeAnim;
  ObjPtr<EventTrigger> mPitchedTrig, mUnpitchedTrig, mSpotlightStartTrig, mSpotlightEndTrig, mDeployStartTrig,
      mDeployEndTrig;
  ObjPtr<RndGroup> mGhostGroup, mArrowFxGroup;
  bool mNeedsSort = false;
  float mSpinSpeed = 0;
  ObjPtr<RndPropAnim> mSpinAnim;
  float mSpinRestFrame = 0;
  float mSpinBeginFrame = 0;
  float mSpinEndFrame = 0;
  // The stored spin animation's name, until the directory's objects are read.
  String mSpinAnimName;
};

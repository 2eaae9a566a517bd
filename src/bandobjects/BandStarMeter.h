// BandStarMeter: each instrument track's band-energy meter. The shown level chases the target at
// a fixed speed on the song clock, a fill group shows while it moves, a ready group once it can
// be deployed, and the looping groups run at 30 frames a song second. The type's script handlers
// set the properties. Scene files know it as "BandStarMeterDir".
#pragma once

#include "render/Dir.h"
#include "script/ObjPtr.h"

class RndGroup;

class BandStarMeter : public RndDir {
  OBJ_CLASS_NAMED("BandStarMeterDir")
  static Cvn::Object* NewObject() { return new BandStarMeter; }

  // The chase speed: level units a millisecond of song time.
  static constexpr float kSpeed = 0.0005f;

  BandStarMeter();

  // Revision 5: as the root of its own file the six object names, then the value, the player,
  // the two engaging flags, then the directory part. Revisions 0 to 4 load.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Replaces the directory's poll: the meter's children are not polled by it.
  void Poll() override;
  // A parent animation does not drive the meter.
  void SetFrame(float frame, float blend) override {}

  void ChaseValue(float target, float deltaMs);
  void PollReadyGroup(float ms);

  float Value() const { return mValue; }
  void SetValue(float v) { mValue = v; }
  float DisplayValue() const { return mDisplayValue; }
  bool UsingStarPower() const { return mUsingStarPower; }
  int Player() const { return mPlayer; }
  bool Engaging1() const { return mEngaging1; }
  bool Engaging2() const { return mEngaging2; }
  RndGroup* MainGroup() const { return mMainGroup; }
  RndGroup* FillGroup() const { return mFillGroup; }
  RndGroup* ReadyGroup() const { return mReadyGroup; }
  RndGroup* AnimGroup() const { return mAnimGroup; }
  RndAnimatable* EngageAnim1() const { return mEngageAnim1; }
  RndAnimatable* EngageAnim2() const { return mEngageAnim2; }

 private:
  float mValue;
  float mDisplayValue;
  bool mUsingStarPower;
  ObjPtr<RndGroup> mMainGroup;
  ObjPtr<RndGroup> mFillGroup;
  ObjPtr<RndGroup> mReadyGroup;
  ObjPtr<RndGroup> mAnimGroup;
  ObjPtr<RndAnimatable> mEngageAnim1;
  ObjPtr<RndAnimatable> mEngageAnim2;
  bool mEngaging1;
  bool mEngaging2;
  float mReadyThreshold;
  int mPlayer;
  // The song clock at the previous poll.
  float mLastSeconds;
};

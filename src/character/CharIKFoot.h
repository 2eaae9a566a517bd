// CharIKFoot: keeps a foot planted on the floor while its animation says so, and lets it catch up
// at a limited speed and acceleration when the plant ends. The leg is solved as a hand whose
// target is the foot's own plant target; a data transform's animated position carries the plant
// channel (positive: planted).
#pragma once

#include "character/CharIKHand.h"

class Character;

class CharIKFoot : public CharIKHand {
  OBJ_CLASS(CharIKFoot)

  enum State { kFree = 0, kPlanted = 1, kReleasing = 2 };
  // How far a planted foot may slide, and how fast the released one may catch up.
  static constexpr float kMaxSlide = 0.5f;
  static constexpr float kMaxAccel = 800.0f;
  static constexpr float kMaxSpeed = 100.0f;

  CharIKFoot();
  ~CharIKFoot() override;

  // Revision 5: the whole hand record, the other foot, the data transform and its channel.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Enter() override;
  void SetName(const char* name, ObjectDir* dir) override;
  void Poll() override;

  void SetData(RndTransformable* data, int index) { mData = data, mDataIndex = index; }
  State PlantState() const { return State(mState); }
  float Speed() const { return mSpeed; }
  const Vector3& PlantPos() const { return mPlantPos; }
  RndTransformable* PlantTarget() const { return mPlantTarget; }

 private:
  ObjPtr<CharIKFoot> mOther;
  RndTransformable* mPlantTarget;
  int mState;
  ObjPtr<RndTransformable> mData;
  int mDataIndex;
  Vector3 mPlantPos;
  float mSpeed;
  ObjPtr<Character> mCharacter;
  bool mReportedIndex;
};

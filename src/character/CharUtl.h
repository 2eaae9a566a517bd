// CharUtl: the character utilities bones are found and merged with.
#pragma once

class ObjectDir;
class RndTransformable;

// The transform for a bone name: the name with what follows its last "." replaced by "trans"
// (".trans" appended when it has none), else the same with "mesh"; null when neither is one.
RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir);
// False for a skinned mesh, a camera, a directory, and a name beginning "spot_".
bool CharUtlIsAnimatable(RndTransformable* t);

#include "math/Vec.h"

class CharClip;

// Where a clip's root motion (its "bone_facing" channels) takes a root from a position and
// heading, without playing the clip. A clip without both channels moves nothing.
class ClipPredict {
 public:
  ClipPredict(CharClip* clip, const Vector3& pos, float angle);
  void SetClip(CharClip* clip);
  // The root moved by the motion between the two beats.
  void Predict(float from, float to);
  const Vector3& Pos() const { return mPos; }
  float Angle() const { return mAngle; }

 private:
  CharClip* mClip;
  const void* mAngleChannel;
  const void* mPosChannel;
  Vector3 mPos;
  float mAngle;
  Vector3 mEndPos;
  float mEndAngle;
};

// The world position of a bone of the clip's resource, posed at the beat; false without a
// resource or such a bone.
bool CharUtlPredictBonePos(CharClip* clip, float beat, const char* bone, Vector3& pos);

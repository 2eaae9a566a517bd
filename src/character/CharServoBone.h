// CharServoBone: a character's final bone buffer. Each frame it poses the bones, then applies
// the four facing channels, which move either the pelvis or the character itself, steering the
// character towards a waypoint when asked.
#pragma once

#include "character/CharBonesMeshes.h"
#include "character/CharPollable.h"
#include "character/Waypoint.h"
#include "math/Vec.h"
#include "script/ObjPtr.h"

class CharClip;
class CharClipDriver;
class Character;
class RndTransformable;

// The facing deltas are consumed every poll: clips add them in again each frame. Moving the
// character (move self, its switch, regulation) needs the servo to sit in a character.
class CharServoBone : public CharPollable, public CharBonesMeshes {
  OBJ_CLASS(CharServoBone)

  CharServoBone();
  ~CharServoBone() override;

  // Revision 1: the object part only; the bones are rebuilt from the clips.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The character is its directory when that is one.
  void SetName(const char* name, ObjectDir* dir) override;
  // The facing channels found again.
  void ReallocateInternal() override;
  // Deltas zeroed, the regulate waypoint cleared; move self when there are facing deltas.
  void Enter() override;
  void Poll() override;
  // The bone transforms are what it changes.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void ZeroDeltas();
  void SetMoveSelf(bool on);
  // Teleports the character to the regulate waypoint, when there is one.
  void Recenter();
  void MoveToFacing(Transform& t);
  void MoveToDeltaFacing(Transform& t);
  // Until the clip reaches the beat, the character is steered so that the bone (none: the root)
  // lands on the waypoint then.
  void RegulateOverride(CharClip* clip, float beat, Waypoint* waypoint, const char* bone);
  void Regulate();
  void DoRegulate(Waypoint* waypoint, CharClipDriver* driver, float beats, float converge);

  Waypoint* RegulateWaypoint() const { return mRegulate; }
  void SetRegulate(Waypoint* w) { mRegulate = w; }
  Waypoint* OverrideWaypoint() const { return mOverrideWaypoint; }
  Character* GetCharacter() const { return mCharacter; }
  bool MoveSelf() const { return mMoveSelf; }
  bool DeltaChanged() const { return mDeltaChanged; }

 private:
  DataNode OnRegulateOverride(DataArray* msg);

  RndTransformable* mPelvis;
  float* mFacingDeltaRotz;
  Vector3* mFacingDeltaPos;
  float* mFacingRotz;
  Vector3* mFacingPos;
  bool mMoveSelf;
  bool mDeltaChanged;
  Character* mCharacter;
  ObjPtr<Waypoint> mRegulate;
  ObjPtr<CharClip> mOverrideClip;
  float mOverrideBeat;
  ObjPtr<Waypoint> mOverrideWaypoint;
  Vector3 mRegulateOffset;
};

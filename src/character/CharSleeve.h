// CharSleeve: a loose sleeve's secondary motion. The sleeve bone is a point mass hanging below
// its parent (the arm): it swings with inertia, falls under gravity, is pulled back toward the
// arm's cross-section plane and its rest distance, and is turned to point back at the arm. An
// optional top sleeve bone takes the same swing without the part along the arm.
#pragma once

#include "character/CharPollable.h"
#include "character/Character.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharSleeve : public RndHighlightable, public CharPollable {
  OBJ_CLASS(CharSleeve)

  CharSleeve();

  // Revision 0: the object part, sleeve, top sleeve, inertia, gravity, stiffness, range,
  // neg_length and pos_length.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The references and the six numbers; not the simulation state.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SetName(const char* name, ObjectDir* dir) override;
  void Highlight() override {}
  void Poll() override;
  // Reads the sleeve's parent; writes the sleeve and the top sleeve.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void SetBones(RndTransformable* sleeve, RndTransformable* top) { mSleeve = sleeve, mTopSleeve = top; }
  void SetFactors(float inertia, float gravity, float stiffness) { mInertia = inertia, mGravity = gravity, mStiffness = stiffness; }
  void SetLimits(float range, float negLength, float posLength) { mRange = range, mNegLength = negLength, mPosLength = posLength; }
  const Vector3& Pos() const { return mPos; }

 private:
  ObjPtr<RndTransformable> mSleeve;
  ObjPtr<RndTransformable> mTopSleeve;
  Vector3 mPos;
  Vector3 mLastPos;
  float mLastDt;  // seconds; 0: no velocity known
  float mInertia;
  float mGravity;
  float mRange;
  float mNegLength;
  float mPosLength;
  float mStiffness;
  ObjPtr<Character> mCharacter;
};

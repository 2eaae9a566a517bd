// CharIKHand: the two-bone solver of an arm. Each frame it brings the hand (or a finger on it) onto
// its target, or onto a blend of several weighted by their nearness: the elbow bends by the law of
// cosines, the shoulder turns the shortest way, and the hand may take the target's orientation,
// keep its wrist within a bend and stretch past the arm's reach. The foot solver is one of these.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharIKHand : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharIKHand)

  // The blend keeps one weight per target for at most this many targets; later ones take no part.
  static constexpr int kMaxTargets = 16;

  CharIKHand();

  void Highlight() override {}
  // Revision 10: the object and weightable parts, hand, finger, targets, the four flags, the
  // elbow swing, two flags and the wrist bend. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }
  void Poll() override;
  // Reads the hand, finger and targets, changes the hand and finger; with the elbow solved, the
  // elbow and shoulder are read and changed too.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // The lengths are measured again before the next solve, even for the same hand.
  void SetHand(RndTransformable* hand);
  void UpdateHand();
  // The fore-arm and upper-arm lengths from the local positions of the hand and the elbow. A
  // zero length is refused with a notice, and the arm is then not solved until measured again.
  void MeasureLengths();
  // Bends the elbow and turns the shoulder toward the destination; nothing without both.
  void IKElbow(RndTransformable* elbow, RndTransformable* shoulder);

  RndTransformable* Hand() const { return mHand; }
  void SetFinger(RndTransformable* f) { mFinger = f; }
  ObjPtrList<RndTransformable>& Targets() { return mTargets; }
  void SetOrientation(bool b) { mOrientation = b; }
  void SetStretch(bool b) { mStretch = b; }
  void SetScalable(bool b) { mScalable = b; }
  void SetMoveElbow(bool b) { mMoveElbow = b; }
  void SetElbowSwing(float r) { mElbowSwing = r; }
  void SetAlwaysIKElbow(bool b) { mAlwaysIKElbow = b; }
  void SetConstrainWrist(bool b, float radians) { mConstrainWrist = b, mWristRadians = radians; }
  const Vector3& Destination() const { return mDestination; }

 protected:
  // The whole solve at a weight, toward the target list.
  void Solve();

  ObjPtr<RndTransformable> mHand;
  ObjPtr<RndTransformable> mFinger;
  ObjPtrList<RndTransformable> mTargets;
  bool mOrientation;
  bool mStretch;
  bool mScalable;
  bool mMoveElbow;
  float mElbowSwing;
  bool mAlwaysIKElbow;
  bool mLengthsDirty;
  Vector3 mDestination;
  float mInvLengthProduct;
  float mLengthSquareSum;
  bool mConstrainWrist;
  float mWristRadians;
  // The measured lengths can be solved with; false after a zero length.
  bool mLengthsValid;
  bool mReportedTargets;
};

// CharForeTwist: hands two fore-arm twist bones a third each of the hand's twist about the arm
// (plus an offset), and keeps the outer one at a measured share of the fore-arm's length.
#pragma once

#include "character/CharPollable.h"
#include "script/ObjPtr.h"

class RndTransformable;

class CharForeTwist : public CharPollable {
  OBJ_CLASS(CharForeTwist)

  CharForeTwist();

  // Revision 2: the object part, the offset in degrees, the hand, the outer twist bone and the
  // length share. Revision 1 has no share and places the bone half way.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the hand; changes the outer twist bone and its parent.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // The outer bone's distance along x as a share of the hand's; nothing without both bones or
  // with the hand at x 0.
  void MeasureLengthScale();

  void Set(RndTransformable* hand, RndTransformable* twist2, float offsetDegrees, float lengthScale);
  float LengthScale() const { return mLengthScale; }

 private:
  float mOffset;
  ObjPtr<RndTransformable> mHand;
  ObjPtr<RndTransformable> mTwist2;
  float mLengthScale;
};

// CharCollide: a collision volume on a character's body, a sphere or a capsule that follows its
// transform (a bone, usually), which hair and cloth strands keep out of or inside. Its size
// follows the world scale; ComputeRadius caches the radius in world units, the one the strands
// collide with.
#pragma once

#include "render/Trans.h"

class CharCollide : public RndTransformable {
  OBJ_CLASS(CharCollide)

  enum Shape : int {
    kCollidePlane = 0,  // not supported: strands ignore it
    kCollideSphere = 1,
    kCollideInsideSphere = 2,
    kCollideCigar = 3,  // the X axis segment from min length to max length, swept by the radius
    kCollideInsideCigar = 4,
  };

  CharCollide();

  // Revision 5: the object and transform parts, shape, radius, min and max length, flags and
  // world radius. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The radius in red and the world radius in white, as spheres or capsules.
  void Highlight() override;

  // World radius = radius × the length of the world Y row.
  void ComputeRadius();

  int GetShape() const { return mShape; }
  float Radius() const { return mWorldRadius; }
  float LocalRadius() const { return mRadius; }
  float MinLength() const { return mMinLength; }
  float MaxLength() const { return mMaxLength; }
  int Flags() const { return mFlags; }
  void SetShape(int shape) { mShape = shape; }
  // The world radius follows until the next ComputeRadius.
  void SetRadius(float r) { mRadius = mWorldRadius = r; }
  void SetLength(float min, float max) { mMinLength = min, mMaxLength = max; }
  void SetFlags(int flags) { mFlags = flags; }

 private:
  int mShape;
  float mRadius;
  float mMaxLength;
  float mMinLength;
  float mWorldRadius;
  int mFlags;
};

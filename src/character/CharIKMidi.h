// CharIKMidi: moves an IK target from spot to spot as the song asks ("new_spot" with a spot's
// name and a length in beats): the target eases onto the new spot over those beats and then stays
// locked to it. A long change can raise and lower another part's weight on the way.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharIKMidi : public RndHighlightable, public CharPollable {
  OBJ_CLASS(CharIKMidi)

  CharIKMidi();

  void Highlight() override {}
  // Revision 5: the object part, the bone, the weightable raised in changes and its highest
  // weight. Older revisions load, their obsolete fields read and dropped.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Forgets the spots and any change under way; the last weight given stays.
  void Enter() override;
  void Poll() override;
  // Reads the bone and the current spot; changes the bone.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // A change onto spot over that many beats (at least 0.1, except the very first, which may be
  // immediate); nothing when it is the spot already asked for.
  void NewSpot(RndTransformable* spot, float beats);

  void SetBone(RndTransformable* b) { mBone = b; }
  void SetAnimBlend(CharWeightable* w, float max) { mAnimBlendWeightable = w, mAnimBlendMax = max; }
  RndTransformable* CurSpot() const { return mCurSpot; }
  float Progress() const { return mProgress; }
  float Rate() const { return mRate; }
  float AnimBlendRate() const { return mAnimBlendRate; }
  float AnimBlendWeight() const { return mAnimBlendWeight; }

 private:
  DataNode OnNewSpot(DataArray* msg);

  ObjPtr<RndTransformable> mBone;
  ObjPtr<RndTransformable> mCurSpot;
  ObjPtr<RndTransformable> mNewSpot;
  Transform mStartOffset;
  Transform mBlend;
  float mProgress;
  float mRate;
  bool mChanged;
  ObjPtr<CharWeightable> mAnimBlendWeightable;
  float mAnimBlendMax;
  float mAnimBlendRate;
  float mAnimBlendWeight;
};

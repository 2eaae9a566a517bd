// CharWeightable: a blend weight for the character parts whose influence fades (drivers, weight
// setters, IK, look-ats, eyes), with a weight owner whose weight it follows, so that one setter
// can fade a whole group of parts. Plain weightables stand in scenes as such owners.
#pragma once

#include "script/ObjPtr.h"
#include "script/Object.h"

// The owner is never null: wherever it would be (deleted, replaced by something that is no
// weightable, a stored name not found, set to nothing) the object owns itself. Only one level is
// followed: the owner's own owner is not consulted.
class CharWeightable : public virtual Cvn::Object {
  OBJ_CLASS(CharWeightable)

  CharWeightable();

  // Revision 2: the weight, then the owner's name (the object's own when it owns itself). A plain
  // weightable writes nothing else; derived classes write it after their object part.
  void Save(BinStream& s) override;
  // Revision 1 has no owner: the owner stays as it was.
  void Load(BinStream& s) override;
  // Shared copies follow the source's owner; any other copy owns itself and takes the source's
  // effective weight.
  void Copy(const Cvn::Object* from, CopyType type) override;
  virtual void SetWeight(float weight) { mWeight = weight; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  float Weight() const { return mWeight; }
  // What the part applies: its owner's stored weight.
  float EffectiveWeight() const { return mWeightOwner->mWeight; }
  CharWeightable* WeightOwner() const { return mWeightOwner; }
  // Null makes the object its own owner.
  void SetWeightOwner(CharWeightable* owner) { mWeightOwner = owner ? owner : this; }

 protected:
  float mWeight;
  ObjOwnerPtr<CharWeightable> mWeightOwner;
};

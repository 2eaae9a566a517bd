// CharBlendBone: sets one bone to the weighted mean of other bones' world orientations (and,
// when asked, positions) after the animation has posed the skeleton.
#pragma once

#include "character/CharPollable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class CharBlendBone : public CharPollable {
  OBJ_CLASS(CharBlendBone)

  static constexpr uint32_t kRev = 2;

  struct BoneEntry {
    explicit BoneEntry(Cvn::Object* owner) : bone(owner) {}
    BoneEntry(const BoneEntry&) = default;
    BoneEntry& operator=(const BoneEntry& e) {
      bone = e.bone.Ptr();
      weight = e.weight;
      return *this;
    }
    ObjOwnerPtr<RndTransformable> bone;
    float weight = 0;
  };

  CharBlendBone();

  // Revision 2: the object part, the destination's name, blend positions, and each entry's
  // bone name and weight. Revision 1 carried an old transform per entry, read and dropped.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // An entry whose bone is replaced by something that is no transform, or deleted, leaves the
  // list; entries that had no bone stay.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Poll() override;
  // Reads every entry's bone, changes the destination.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  RndTransformable* Dest() const { return mDest; }
  void SetDest(RndTransformable* t) { mDest = t; }
  bool BlendPositions() const { return mBlendPositions; }
  void SetBlendPositions(bool on) { mBlendPositions = on; }
  ObjVector<BoneEntry>& Bones() { return mBones; }
  void AddBone(RndTransformable* bone, float weight);

 private:
  ObjPtr<RndTransformable> mDest;
  ObjVector<BoneEntry> mBones;
  bool mBlendPositions;
};

bool PropSync(CharBlendBone::BoneEntry& e, DataNode& val, DataArray* path, int i, PropOp op);

// CharBone: a transform that describes one bone of a skeleton: in which contexts its position,
// its scale and its one rotation channel are animated, with what weight, and a target bone.
#pragma once

#include <list>
#include <vector>

#include "character/CharBones.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

// Contexts are bit masks; a buffer built for a clip takes the channels whose contexts share a
// bit with the clip's. The object name is the bone name, a "." and more: the channels are named
// by replacing what follows the first "." with their suffix.
class CharBone : public RndTransformable {
  OBJ_CLASS(CharBone)
 public:
  static constexpr int kRev = 8;

  struct WeightContext {
    int context = 0;
    float weight = 0;
  };

  CharBone();
  ~CharBone() override;

  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  Symbol ChannelName(CharBones::Type t) const;
  // Position, scale, then the rotation channel, each for a context it shares, at that
  // context's weight.
  void StuffBones(std::list<CharBones::Bone>& bones, int context) const;
  // The first weight record sharing a bit with the context; 1 when none does.
  float GetWeight(int context) const;
  void ClearContext(int mask);
  bool Used() const;
  // Used, or the target of a bone, or above a child bone that is.
  bool UsedRecurse();

  int PositionContext() const { return mPositionContext; }
  int ScaleContext() const { return mScaleContext; }
  CharBones::Type Rotation() const { return mRotation; }
  int RotationContext() const { return mRotationContext; }
  CharBone* Target() const { return mTarget; }
  const std::vector<WeightContext>& Weights() const { return mWeights; }
  void SetPositionContext(int c) { mPositionContext = c; }
  void SetScaleContext(int c) { mScaleContext = c; }
  // A quaternion or one axis (2 to 5), or CharBones::kNumTypes for none.
  void SetRotation(CharBones::Type t, int context);
  void SetTarget(CharBone* target) { mTarget = target; }
  void SetWeights(const std::vector<WeightContext>& weights) { mWeights = weights; }

 private:
  DataNode OnGetContextFlags();

  int mPositionContext;
  int mScaleContext;
  CharBones::Type mRotation;
  int mRotationContext;
  ObjPtr<CharBone> mTarget;
  std::vector<WeightContext> mWeights;
};

bool PropSync(CharBone::WeightContext& w, DataNode& val, DataArray* path, int i, PropOp op);

// CharBlendBone: the weighted mean on the shorter arc, references, and the stored form.
#include "character/CharBlendBone.h"

#include <cmath>

#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "render/Trans.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Each Poll reads the world transforms of the listed bones, adds up their weighted quaternions
// and, if asked, their positions, and writes the result to the destination. The source bones must
// therefore be posed before it runs, which is what PollDeps declares. Entries hold references that
// may become empty, and Poll passes over those.
CharBlendBone::CharBlendBone() : mDest(this), mBones(this), mBlendPositions(false) {}

void CharBlendBone::AddBone(RndTransformable* bone, float weight) {
  mBones.push_back(mBones.MakeElem());
  mBones.back().bone = bone;
  mBones.back().weight = weight;
}

void CharBlendBone::Poll() {
  RndTransformable* dest = mDest.Ptr();
  if (!dest) return;
  Vector3 pos(0, 0, 0);
  // Without position blending the destination keeps its own place and only its orientation
  // changes.
  if (!mBlendPositions) pos = dest->WorldXfm().v;
  Cvn::Quat sum(0, 0, 0, 0);
  float total = 0;
  for (BoneEntry& e : mBones) {
    RndTransformable* bone = e.bone.Ptr();
    if (!bone) continue;
    const float w = e.weight;
    const Transform& world = bone->WorldXfm();
    Cvn::Quat b;
    b.Set(world.m);
    const float a = std::fabs(w);
    // A negative weight adds the inverse rotation: (0, 0, 0.6, 0.8) at -0.5 becomes (0, 0, 0.3,
    // -0.4), the same turn as (0, 0, -0.6, 0.8).
    b.Set(b.x * a, b.y * a, b.z * a, b.w * w);
    // Each bone joins the sum on the sum's side of the sphere: the mean takes the shorter arc.
    if (Dot(b, sum) < 0) {
      sum.Set(sum.x - b.x, sum.y - b.y, sum.z - b.z, sum.w - b.w);
    } else {
      sum.Set(sum.x + b.x, sum.y + b.y, sum.z + b.z, sum.w + b.w);
    }
    if (mBlendPositions) pos += world.v * w;
    total += w;
  }
  // Also true for no bones and for a NaN total; the destination is then left as it was.
  if (!(total > 0)) return;
  Normalize(sum, sum);
  Transform t;
  MakeRotMatrix(sum, t.m);
  // Only positions need dividing, as the quaternion was normalized: x of 0 and 8 at weights 1 and
  // 3 gives 24 / 4 = 6.
  t.v = mBlendPositions ? pos * (1 / total) : pos;
  dest->SetWorldXfm(t);
}

void CharBlendBone::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  change.push_back(mDest.Ptr());
  for (BoneEntry& e : mBones) changedBy.push_back(e.bone.TargetObj());
}

void CharBlendBone::Replace(Cvn::Object* from, Cvn::Object* to) {
  Cvn::Object::Replace(from, to);
  RndTransformable* t = dynamic_cast<RndTransformable*>(to);
  for (auto it = mBones.begin(); it != mBones.end();) {
    // A null from would match the entries without a bone, so it is ruled out.
    if (it->bone.TargetObj() != from || !from) {
      ++it;
      continue;
    }
    it->bone = t;
    it = t ? it + 1 : mBones.erase(it);
  }
}

void CharBlendBone::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  s << mDest << mBlendPositions << int32_t(mBones.size());
  for (BoneEntry& e : mBones) s << e.bone << e.weight;
}

void CharBlendBone::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // The revision is the low 16 bits; the upper half is ignored.
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  mDest = ReadObjRef<RndTransformable>(s, this);
  mBlendPositions = false;
  if (rev > 1) s >> mBlendPositions;
  int32_t count = 0;
  s >> count;
  mBones.clear();
  for (int i = 0; i < count && !s.Fail(); i++) {
    RndTransformable* bone = ReadObjRef<RndTransformable>(s, this);
    float weight = 0;
    s >> weight;
    if (rev < 2) {
      // These have to be read to bring the stream to the next entry.
      float old[12];
      for (float& f : old) s >> f;
    }
    AddBone(bone, weight);
  }
}

void CharBlendBone::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharBlendBone* b = dynamic_cast<const CharBlendBone*>(from);
  if (!b) return;
  mDest = b->mDest.Ptr();
  mBlendPositions = b->mBlendPositions;
  mBones = b->mBones;
}

bool PropSync(CharBlendBone::BoneEntry& e, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the entry itself succeeds and leaves val alone.
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kBone("bone"), kWeight("weight");
  if (s == kBone) return PropSync(e.bone, val, path, i + 1, op);
  if (s == kWeight) return PropSync(e.weight, val, path, i + 1, op);
  return false;
}

BEGIN_HANDLERS(CharBlendBone)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharBlendBone)
  SYNC_PROP(dest, mDest)
  SYNC_PROP(bones, mBones)
  SYNC_PROP_SET(pos, mBlendPositions, mBlendPositions = _val.Int() != 0)
END_PROPSYNCS

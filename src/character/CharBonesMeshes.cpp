// CharBonesMeshes: binding channels to transforms, seeding them and posing them.
#include "character/CharBonesMeshes.h"

#include "character/CharUtl.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "render/Trans.h"
#include "script/PropSync.h"

namespace {
// Binds each channel to a transform and moves values both ways: ReallocateInternal finds the
// transforms by name and seeds the buffer from them, and PoseMeshes writes the buffer back.
// mMeshes runs parallel to mBones, so one index serves both, and mDummy stands in wherever no
// transform is found. The two free functions at the top work on a plain matrix or transform and
// touch no buffer.
constexpr int kVectorBytes = 16;

void BonesMeshesNormalizeRow(Vector3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0) v.Set(v.x / len, v.y / len, v.z / len);
}

// The rotation of an angle about one axis, replacing the whole rotation part.
void BonesMeshesAxisRot(int type, float a, Cvn::Matrix3& m) {
  // The cosine is taken as the sine a quarter turn ahead. For a turn of pi/2 about z, c is 0 and s
  // is 1, so the x row becomes (0, 1, 0).
  const float c = Sine(kHalfPi + a), s = Sine(a);
  if (type == CharBones::kRotX) {
    m.x.Set(1, 0, 0);
    m.y.Set(0, c, s);
    m.z.Set(0, -s, c);
  } else if (type == CharBones::kRotY) {
    m.x.Set(c, 0, -s);
    m.y.Set(0, 1, 0);
    m.z.Set(s, 0, c);
  } else {
    m.x.Set(c, s, 0);
    m.y.Set(-s, c, 0);
    m.z.Set(0, 0, 1);
  }
}
}  // namespace

// The y row keeps its direction; x is rebuilt perpendicular to y and z, then z from the two unit
// rows, which is why z needs no normalising of its own.
void CharOrthonormalize(Cvn::Matrix3& m) {
  BonesMeshesNormalizeRow(m.y);
  Cross(m.y, m.z, m.x);
  BonesMeshesNormalizeRow(m.x);
  Cross(m.x, m.y, m.z);
}

void CharMoveToFacing(Transform& t, const float* angle, const Vector3* pos) {
  if (angle) {
    const float a = *angle;
    Cvn::Matrix3 m;
    RotateAboutZ(t.m, a, m);
    t.m = m;
    const float c = Sine(kHalfPi + a), s = Sine(a);
    // Both coordinates are copied first because the first assignment overwrites x. A quarter turn
    // takes (1, 0) to (0, 1).
    const float x = t.v.x, y = t.v.y;
    t.v.x = x * c - y * s;
    t.v.y = x * s + y * c;
    CharOrthonormalize(t.m);
  }
  // Added after the turn, so the offset itself is not rotated.
  if (pos) t.v.Set(t.v.x + pos->x, t.v.y + pos->y, t.v.z + pos->z);
}

CharBonesMeshes::CharBonesMeshes() : mDummy(new RndTransformable) {}

CharBonesMeshes::~CharBonesMeshes() {
  // The bindings go first, since some may still point at the dummy.
  mMeshes.clear();
  delete mDummy;
}

void CharBonesMeshes::ReallocateInternal() {
  CharBonesAlloc::ReallocateInternal();
  mMeshes.clear();
  mMeshes.reserve(mBones.size());
  for (const Bone& b : mBones) {
    RndTransformable* t = CharUtlFindBone(b.name.Str(), Dir());
    mMeshes.emplace_back(this, t ? t : mDummy);
  }
  // Seeding comes after the binding and after the base class has made the block, because
  // WriteChannel stores into it.
  if (mBones.empty()) return;
  for (int i = 0; i < NumBones(); i++) {
    const Transform& x = mMeshes[i]->LocalXfm();
    float v[4] = {0, 0, 0, 0};
    switch (TypeOfIndex(i)) {
      case kPos:
        v[0] = x.v.x, v[1] = x.v.y, v[2] = x.v.z;
        break;
      case kScale: {
        Vector3 s;
        MakeScale(x.m, s);
        v[0] = s.x, v[1] = s.y, v[2] = s.z;
        break;
      }
      case kQuat: {
        Cvn::Quat q;
        q.Set(x.m);
        v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
        break;
      }
      case kRotX: v[0] = GetXAngle(x.m); break;
      case kRotY: v[0] = GetYAngle(x.m); break;
      default: v[0] = GetZAngle(x.m); break;
    }
    WriteChannel(i, v);
  }
}

void CharBonesMeshes::PoseMeshes() {
  const int n = int(mMeshes.size());
  if (n == 0 || !mStart) return;
  // Vectors take 16 bytes each uncompressed.
  const char* pos = mStart + mOffsets[kPos];
  // The start of the next type ends this run: with 2 positions, 1 scale and 3 quaternions the
  // starts are 0, 2 and 3, so this loop takes 0 and 1.
  for (int i = 0; i < mCounts[kScale] && i < n; i++, pos += kVectorBytes) {
    mMeshes[i]->DirtyLocalXfm().v = *reinterpret_cast<const Vector3*>(pos);
  }
  if (mCounts[kQuat] < n) {
    Cvn::Quat* q = reinterpret_cast<Cvn::Quat*>(mStart + mOffsets[kQuat]);
    for (int i = mCounts[kQuat]; i < mCounts[kRotX] && i < n; i++, q++) {
      // Normalised in place, so posing also changes the value held in the buffer.
      Normalize(*q, *q);
      MakeRotMatrix(*q, mMeshes[i]->DirtyLocalXfm().m);
    }
    const float* a = reinterpret_cast<const float*>(mStart + mOffsets[kRotX]);
    for (int i = mCounts[kRotX]; i < mCounts[kNumTypes] && i < n; i++, a++) {
      BonesMeshesAxisRot(TypeOfIndex(i), *a, mMeshes[i]->DirtyLocalXfm().m);
    }
  }
  if (mCounts[kScale] < n) {
    const char* scale = mStart + mOffsets[kScale];
    for (int i = mCounts[kScale]; i < mCounts[kQuat] && i < n; i++, scale += kVectorBytes) {
      const Vector3* sc = reinterpret_cast<const Vector3*>(scale);
      Cvn::Matrix3& m = mMeshes[i]->DirtyLocalXfm().m;
      Vector3 cur;
      MakeScale(m, cur);
      // The factor is the wanted length over the present one, so a row of length 2 with a wanted
      // scale of 3 is multiplied by 1.5. A row of length 0 gets 0 instead of a division by zero.
      const float fx = cur.x != 0 ? sc->x / cur.x : 0, fy = cur.y != 0 ? sc->y / cur.y : 0,
                  fz = cur.z != 0 ? sc->z / cur.z : 0;
      m.x.Set(m.x.x * fx, m.x.y * fx, m.x.z * fx);
      m.y.Set(m.y.x * fy, m.y.y * fy, m.y.z * fy);
      m.z.Set(m.z.x * fz, m.z.y * fz, m.z.z * fz);
    }
  }
}

void CharBonesMeshes::StuffMeshes(std::list<Cvn::Object*>& meshes) {
  for (const ObjOwnerPtr<RndTransformable>& t : mMeshes) meshes.push_back(t.Ptr());
}

void CharBonesMeshes::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from == static_cast<Cvn::Object*>(mDummy)) return;
  for (ObjOwnerPtr<RndTransformable>& t : mMeshes) {
    if (t.TargetObj() == from) {
      RndTransformable* r = dynamic_cast<RndTransformable*>(to);
      // A null or a non-transform replacement falls back to the dummy, so PoseMeshes can still
      // write through the entry.
      t = r ? r : mDummy;
      return;
    }
  }
}

bool CharBonesMeshes::SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol sMeshes("meshes");
  if (Cvn::PathKey(path, i) == sMeshes) {
    if (op == kPropSize && i + 1 == path->Size()) {
      val = DataNode(int(mMeshes.size()));
      return true;
    }
    if (op == kPropGet && i + 2 == path->Size()) {
      const int k = path->Int(i + 1);
      if (k < 0 || k >= int(mMeshes.size())) return false;
      val = DataNode(static_cast<Cvn::Object*>(mMeshes[k].Ptr()));
      return true;
    }
    if (op == kPropSet && i + 2 == path->Size()) {
      const int k = path->Int(i + 1);
      if (k < 0 || k >= int(mMeshes.size())) return false;
      RndTransformable* t = PropSyncObj<RndTransformable>(val);
      mMeshes[k] = t ? t : mDummy;
      return true;
    }
    return false;
  }
  return CharBonesObject::SyncProperty(val, path, i, op);
}

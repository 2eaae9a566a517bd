// RndMeshDeform: the "exo_" chains, re-skinning, the saved form, copying and printing.
#include "render/MeshDeform.h"

#include <cmath>
#include <strings.h>

#include "platform/Debug.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// The skip flag starts false although the inverse starts as identity, which only costs a multiply
// without effect until SetMeshInverse works the flag out.
RndMeshDeform::RndMeshDeform()
    : mNumVerts(0), mMesh(this), mBones(this), mSkipInverse(false), mDeformed(false) {
  mMeshInverse.Reset();
}

RndMeshDeform::~RndMeshDeform() {
  mBones.clear();
  mMesh = nullptr;
}

// A negative count empties the list. The bone count is also the row length of the weight table, so
// changing it calls for a matching SetWeights.
void RndMeshDeform::SetNumBones(int n) { mBones.resize(size_t(n < 0 ? 0 : n)); }

bool RndMeshDeform::IsExoBone(RndTransformable* t) { return t && strncasecmp(t->Name(), "exo_", 4) == 0; }

// Starts from identity and appends each local transform while walking up the parents, stopping at
// the first bone without the prefix. For exo_a under exo_b under an ordinary bone, the result is
// exo_a's local, then exo_b's, then exportBase; an ordinary bone yields exportBase alone.
Transform& RndMeshDeform::BoneDesc::ExportWorldXfm(Transform& out) const {
  out.Reset();
  for (RndTransformable* x = bone; x && IsExoBone(x); x = x->TransParent()) Multiply(out, x->LocalXfm(), out);
  Multiply(out, exportBase, out);
  return out;
}

void RndMeshDeform::SetMutable() {
  if (mMesh) mMesh->GeomOwner()->SetMutable(RndMesh::kSyncVertPos | RndMesh::kSyncVertNorm | RndMesh::kSyncFaces);
}

void RndMeshDeform::SetMutableAll(ObjectDir* dir) {
  for (ObjDirItr<RndMeshDeform> it(dir, true); it; ++it) it->SetMutable();
}

void RndMeshDeform::ReskinAll(ObjectDir* dir, SyncMeshCB* cb, bool force) {
  for (ObjDirItr<RndMeshDeform> it(dir, true); it; ++it) it->Reskin(cb, force);
}

// Nothing is checked here; Reskin compares the sizes before it indexes. The weight of bone b on
// vertex v sits at v × bones + b, so with 3 bones vertex 2 starts at entry 6.
void RndMeshDeform::SetWeights(int numVerts, const std::vector<float>& weights) {
  mNumVerts = numVerts;
  mWeights = weights;
}

void RndMeshDeform::SetMeshInverse(const Transform& t) {
  mMeshInverse = t;
  Transform identity;
  identity.Reset();
  // The flag is derived from the matrix and is not saved, so Load comes through here to keep the
  // two in step.
  mSkipInverse = t == identity;
}

namespace {
// The axis of n's smallest component, as the walk of the tangents picks it.
Vector3 LeastAxis(const Vector3& n) {
  float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
  if (x <= y && x <= z) return {1, 0, 0};
  if (y < x && y < z) return {0, 1, 0};
  return {0, 0, 1};
}
}  // namespace

void RndMeshDeform::Reskin(SyncMeshCB* cb, bool force) {
  if (!mMesh) return;
  bool held = cb && cb->HasMesh(mMesh);
  if (!held && !force && mDeformed) return;
  RndMesh::VertVector& verts = mMesh->Verts();
  // This test comes before the callback and the flag, so a mismatched mesh is neither reported nor
  // marked as deformed.
  if (mNumVerts != 0 && mNumVerts != verts.size()) return;
  if (cb) cb->SyncMesh(mMesh, RndMesh::kSyncVertPos | RndMesh::kSyncVertNorm);
  // Vertices are overwritten in place, so another run would bend the already bent result unless
  // the earlier geometry was put back; this flag stops unforced repeats.
  mDeformed = true;
  const int numBones = int(mBones.size());
  // A table short of num_verts × bones (a damaged file) deforms nothing.
  if (int64_t(mWeights.size()) < int64_t(mNumVerts) * numBones) return;
  if (numBones > kMaxBones) {
    TheDebug.Notify(kNoticeRnd, "%s: only the first %d of its %d bones take part", Cvn::PathName(this), kMaxBones,
                    numBones);
  }
  Transform skin[kMaxBones];
  int used = 0;
  for (; used < numBones && used < kMaxBones; used++) {
    const BoneDesc& b = mBones[size_t(used)];
    // The first empty bone ends the list: bones after it take no part either, even if they are
    // set.
    if (!b.bone) break;
    Transform exported;
    Multiply(b.offset, b.ExportWorldXfm(exported), skin[used]);
  }
  for (int v = 0; v < mNumVerts; v++) {
    Transform m;
    // The matrix is a weighted sum, so it starts at zero, not identity. The sum is not divided by
    // the total weight, so a row should add up to 1, such as 0.25 and 0.75, to keep the mesh's
    // scale.
    m.m.Zero();
    m.v.Zero();
    // The row length is the full bone count, even when fewer bones are used.
    const float* w = &mWeights[size_t(v) * size_t(numBones)];
    for (int b = 0; b < used; b++) {
      if (w[b] != 0) AddWeighted(skin[b], w[b], m);
    }
    if (!mSkipInverse) Multiply(m, mMeshInverse, m);
    RndMesh::Vert& vert = verts[v];
    Multiply(vert.pos, m, vert.pos);
    // The normal is carried by two tangents, so that uneven scale needs no inverse.
    const Vector3 n = vert.norm;
    // For a unit normal, u and t are perpendicular to it and u × t points along it. With n = (0,
    // 0, 1), e is (1, 0, 0), u is (1, 0, 0) and t is (0, 1, 0). Taking the least axis keeps u well
    // away from zero length.
    Vector3 e = LeastAxis(n);
    Vector3 u = e - n * Dot(n, e);
    Vector3 t = Cross(n, u);
    Multiply(u, m.m, u);
    Multiply(t, m.m, t);
    Normalize(Cross(u, t), vert.norm);
  }
}

// ---- Copying, replacement, printing -----------------------------------------------------------

void RndMeshDeform::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndMeshDeform* d = dynamic_cast<const RndMeshDeform*>(from);
  if (!d) return;
  mNumVerts = d->mNumVerts;
  mMesh = d->mMesh.Ptr();
  mMeshInverse = d->mMeshInverse;
  mBones = d->mBones;
  mSkipInverse = d->mSkipInverse;
  mWeights = d->mWeights;
}

void RndMeshDeform::Replace(Cvn::Object* from, Cvn::Object* to) {
  // A replacement that is null or not a mesh leaves the pointer null, and Reskin then returns at
  // once.
  if (from == mMesh.TargetObj()) mMesh = dynamic_cast<RndMesh*>(to);
}

void RndMeshDeform::Print() {
  TheDebug << "num_verts " << mNumVerts << "\n";
  TheDebug << "mesh_inverse " << mMeshInverse << "\n";
  TheDebug << "skip_inverse " << mSkipInverse << "\n";
  TheDebug << "mesh " << (mMesh ? mMesh->Name() : "<null>") << "\n";
  for (size_t i = 0; i < mBones.size(); i++) {
    const BoneDesc& b = mBones[i];
    TheDebug << "bone" << int(i) << ":\n";
    TheDebug << "   " << (b.bone ? b.bone->Name() : "<null>") << "\n";
    TheDebug << "   " << b.offset << "\n";
    TheDebug << "   " << b.exportBase << "\n";
  }
  const size_t numBones = mBones.size();
  for (int v = 0; v < mNumVerts && numBones; v++) {
    // Stops at the first row the table does not hold in full: with 4 bones and 10 weights, rows 0
    // and 1 are printed.
    if ((size_t(v) + 1) * numBones > mWeights.size()) break;
    TheDebug << "weights" << v << ": ";
    for (size_t b = 0; b < numBones; b++) TheDebug << mWeights[size_t(v) * numBones + b] << " ";
    TheDebug << "\n";
  }
}

// ---- Saved form -------------------------------------------------------------------------------

void RndMeshDeform::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  s << mMesh << uint32_t(mNumVerts) << uint32_t(mBones.size());
  // The table's own length is not written. Load expects exactly vertices × bones floats, so any
  // other length would shift everything after them.
  for (float w : mWeights) s << w;
  for (const BoneDesc& b : mBones) s << b.bone << b.offset << b.exportBase;
  s << mMeshInverse;
}

void RndMeshDeform::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  s >> mMesh;
  uint32_t numVerts = 0, numBones = 0;
  s >> numVerts >> numBones;
  // Clamped so that the conversion to int cannot turn negative.
  mNumVerts = int(numVerts > 0x7fffffff ? 0x7fffffff : numVerts);
  mBones.clear();
  mWeights.clear();
  // The table grows as its floats arrive: a damaged count costs no more than the stream holds.
  const uint64_t count = uint64_t(numVerts) * numBones;
  // The product is taken in 64 bits: 65536 × 65536 would wrap to 0 in 32.
  for (uint64_t i = 0; i < count && !s.Fail(); i++) {
    float w = 0;
    s >> w;
    if (!s.Fail()) mWeights.push_back(w);
  }
  for (uint32_t i = 0; i < numBones && !s.Fail(); i++) {
    BoneDesc b = mBones.MakeElem();
    b.bone = ReadObjRef<RndTransformable>(s, this);
    s >> b.offset >> b.exportBase;
    if (!s.Fail()) mBones.push_back(b);
  }
  Transform inv;
  s >> inv;
  SetMeshInverse(inv);
  if (s.Fail() && uint64_t(mWeights.size()) < count) {
    TheDebug.Notify(kNoticeRnd, "%s holds %d of its %u × %u weights; it deforms nothing", Cvn::PathName(this),
                    int(mWeights.size()), numVerts, numBones);
  }
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndMeshDeform)
  HANDLE_EXPR(num_bones, int(mBones.size()))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMeshDeform)
  SYNC_PROP(mesh, mMesh)
  {
    OBJ_NAME_MATCHES(num_verts) {
      // Read-only: a set, or a path that goes on past this name, is refused.
      if (_op != kPropGet || _i + 1 != _prop->Size()) return false;
      _val = DataNode(mNumVerts);
      return true;
    }
  }
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

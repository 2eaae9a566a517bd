// RndMesh: the vertex array, geometry edits and Sync, skinning, copying, collision volumes and
// tests, bounds, messages and properties. The saved form is in MeshFile.cpp, the patch builders
// in MeshPatch.cpp.
#include "render/Mesh.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "math/BSP.h"
#include "platform/Debug.h"
#include "render/DefaultShaderOpts.h"
#include "render/Mat.h"
#include "render/Utl.h"
#include "render/UtlMesh.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "util/MemMgr.h"
#include "util/TextStream.h"

// Holds a mesh's geometry and answers edits, skinning, collision tests and script messages on it.
// Vertices, faces, patches, the collision volume and its tree belong to the geometry owner, which
// is the mesh itself or another one it borrows from; material, bones and the keep flag are each
// mesh's own. Code that says mVerts or mFaces means this mesh's arrays, while mGeomOwner leads to
// the shared ones. Most edits end in Sync, which passes the changed parts on to OnSync. Collision
// queries are carried into mesh space, tested there, and any plane they hit is carried back to
// world space.
void RndMesh::Init() { REGISTER_OBJ_FACTORY(RndMesh); }

// The names stand in the order of the enum, with kVolumeBox last; a value outside it gives an
// empty string.
const char* VolumeName(RndMesh::Volume v) {
  static const char* const kNames[] = {"Empty", "Triangles", "BSP", "Box"};
  return v >= 0 && v <= RndMesh::kVolumeBox ? kNames[v] : "";
}

// A path that ends at the bone itself succeeds without reading or writing anything; only its two
// fields carry values.
bool PropSync(RndBone& b, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol kBone("bone"), kOffset("offset");
  Symbol key = Cvn::PathKey(path, i);
  if (key == kBone) return PropSync(b.bone, val, path, i + 1, op);
  if (key == kOffset) return PropSync(b.offset, val, path, i + 1, op);
  return false;
}

// ---- The vertex array -------------------------------------------------------------------------

namespace {
// The heaps are looked up once; a program without them allocates from the current heap.
void* AllocVerts(int n, bool fast) {
  static const int sFast = MemFindHeap("fast");
  static const int sMain = MemFindHeap("main");
  int heap = fast ? sFast : sMain;
  if (heap < 0) return MemAlloc(n * int(sizeof(RndMesh::Vert)), alignof(RndMesh::Vert));
  // The heap is pushed for this one allocation and popped at once, so that later allocations go
  // where the caller expects.
  MemPushHeap(heap);
  void* p = MemAlloc(n * int(sizeof(RndMesh::Vert)), alignof(RndMesh::Vert));
  MemPopHeap();
  return p;
}
}  // namespace

// Going from 8 to 12 vertices copies 8 and default-constructs 4; going to 0 leaves a null array. A
// refused count changes nothing. Any other change of size moves the array, so pointers and
// references to vertices do not outlive it.
void RndMesh::VertVector::resize(int n, bool fast) {
  if (n == mNumVerts) return;
  if (n < 0 || n > kMaxVerts) {
    TheDebug.Notify(kNoticeRnd, "a mesh of %d vertices is refused (at most %d)", n, kMaxVerts);
    return;
  }
  Vert* old = mVerts;
  Vert* fresh = nullptr;
  if (n > 0) {
    fresh = static_cast<Vert*>(AllocVerts(n, fast));
    int keep = std::min(mNumVerts, n);
    if (keep) std::memcpy(static_cast<void*>(fresh), old, size_t(keep) * sizeof(Vert));
    for (int i = keep; i < n; i++) new (&fresh[i]) Vert;
  }
  mVerts = fresh;
  mNumVerts = n;
  MemFree(old);
}

RndMesh::VertVector& RndMesh::VertVector::operator=(const VertVector& other) {
  if (this == &other) return *this;
  if (other.mNumVerts != mNumVerts) {
    // Emptying first frees the old array before the new one is allocated, and spares resize from
    // copying vertices that are overwritten below.
    resize(0, true);
    resize(other.mNumVerts, true);
  }
  if (mNumVerts) std::memcpy(static_cast<void*>(mVerts), other.mVerts, size_t(mNumVerts) * sizeof(Vert));
  return *this;
}

// ---- Construction and geometry ----------------------------------------------------------------

RndMesh::RndMesh()
    : mMat(this),
      mGeomOwner(this, this),
      mBones(this),
      mMutable(0),
      mVolume(kVolumeTriangles),
      mBSP(nullptr),
      mKeepMeshData(false),
      mNumCompressedVerts(0) {}

RndMesh::~RndMesh() {
  // Each mesh owns the tree that SetVolume built in it; borrowing meshes only read it through
  // mGeomOwner.
  delete mBSP;
  mBSP = nullptr;
  ClearCompressedVerts();
  mBones.clear();
  mMat = nullptr;
  mGeomOwner = this;
  mVerts.resize(0, true);
}

// Resizes the geometry owner's array. Faces are not adjusted, so after shrinking some may name
// vertices that are gone; the volume and collision code checks FaceInRange before it reads their
// positions.
void RndMesh::SetNumVerts(int n) {
  Verts().resize(n, true);
  Sync(kSyncAll);
}

void RndMesh::SetNumFaces(int n) {
  if (n < 0 || n > kMaxFaces) {
    TheDebug.Notify(kNoticeRnd, "%s: %d faces are refused (at most %d)", Cvn::PathName(this), n, kMaxFaces);
    return;
  }
  Faces().resize(size_t(n));
  Sync(kSyncAll);
}

void RndMesh::SetKeepMeshData(bool keep) {
  if (keep == mKeepMeshData) return;
  // Stored before the call, because Sync reads the flag to decide on kSyncKeepData.
  mKeepMeshData = keep;
  Sync(kSyncAll);
}

void RndMesh::ClearCompressedVerts() { mNumCompressedVerts = 0; }

void RndMesh::Sync(int bits) { OnSync(mKeepMeshData ? bits | kSyncKeepData : bits); }

// ---- Skinning ---------------------------------------------------------------------------------

void RndMesh::SetBone(int i, RndTransformable* t, bool calcOffset) {
  if (i < 0 || i >= NumBones()) {
    TheDebug.Notify(kNoticeRnd, "%s: bone %d is outside its %d bones", Cvn::PathName(this), i, NumBones());
    return;
  }
  // The list does not grow here, so the bone slot must exist already. A null t empties the slot
  // and leaves its offset as it was.
  RndBone& b = mBones[size_t(i)];
  b.bone = t;
  if (calcOffset && t) {
    // The offset carries mesh space into the bone's space at the present pose, so SkinVertex at
    // once gives the vertex its unskinned place. With the mesh at x = 5 and the bone at x = 3 the
    // offset is 2; when the bone moves to 10, the mesh's origin lands at 12.
    Transform inv;
    Invert(t->WorldXfm(), inv);
    Multiply(WorldXfm(), inv, b.offset);
  }
}

void RndMesh::ScaleBones(float s) {
  // Only the translation part is scaled; the offsets' matrices stay as they are.
  for (RndBone& b : mBones) b.offset.v *= s;
}

// Slots without weight repeat slot 0's bone: indices 5, 0, 0, 0 with weights 1, 0, 0, 0 become 5,
// 5, 5, 5. SkinVertex skips slots of zero weight, so its result does not change.
void RndMesh::SetZeroWeightBones() {
  if (mBones.size() < 2) return;
  for (Vert& v : mVerts) {
    for (int i = 1; i < 4; i++) {
      if (v.Weight(i) == 0) v.boneIndices[i] = v.boneIndices[0];
    }
  }
}

// Answers the world position of a vertex, from the weighted sum of up to four bone transforms or,
// without bones, from the mesh's own. The weights are used as they stand, without being brought to
// a sum of 1.
Vector3 RndMesh::SkinVertex(const Vert& v, Vector3* normal) {
  Transform m;
  if (mBones.empty()) {
    m = WorldXfm();
  } else {
    // The sum must start from zero, not identity, or an unweighted transform would be mixed in.
    m.m.Zero();
    m.v.Zero();
    for (int i = 0; i < 4; i++) {
      int b = v.boneIndices[i];
      float w = v.Weight(i);
      if (b < 0 || b >= NumBones() || w == 0) continue;
      RndBone& bone = mBones[size_t(b)];
      if (!bone.bone) continue;
      Transform skin;
      Multiply(bone.offset, bone.bone->WorldXfm(), skin);
      AddWeighted(skin, w, m);
    }
  }
  Vector3 out;
  Multiply(v.pos, m, out);
  // Normals go through the inverse transpose, which keeps them perpendicular to the surface under
  // uneven scale: with x doubled, (1, 1, 0) becomes (0.5, 1, 0). The result is not brought to unit
  // length.
  if (normal) {
    Cvn::Matrix3 inv;
    FastInvert(m.m, inv);
    MultiplyTranspose(v.norm, inv, *normal);
  }
  return out;
}

void RndMesh::BurnXfm() {
  // A borrowing mesh does nothing, since the vertices are another mesh's.
  if (!OwnsGeometry()) return;
  const Transform& local = LocalXfm();
  // Each child takes this mesh's local transform into its own: a child at x = 1 under a mesh at x
  // = 4 gets x = 5. This is done before ::BurnXfm because local is a reference to the mesh's own
  // transform.
  for (RndTransformable* c : TransChildren()) {
    Transform t;
    Multiply(c->LocalXfm(), local, t);
    c->SetLocalXfm(t);
  }
  ::BurnXfm(this);
}

// ---- Copying ----------------------------------------------------------------------------------

void RndMesh::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const RndMesh* m = dynamic_cast<const RndMesh*>(from)) {
    mMat = m->mMat.Ptr();
    mKeepMeshData = m->mKeepMeshData;
    // A content-only copy adds the source's mutable bits to those already here; the others replace
    // them.
    if (type == kCopyContentOnly) {
      mMutable |= m->mMutable;
    } else {
      mMutable = m->mMutable;
    }
    // Geometry is shared for a shared copy, and for a content-only copy of a mesh that itself
    // borrows. The new owner is the source's owner and not the source, so borrowing does not form
    // a chain.
    if (type == kCopyShared || (type == kCopyContentOnly && !m->OwnsGeometry())) {
      SetGeomOwner(m->mGeomOwner);
      mBones = m->mBones;
    } else {
      CopyGeometry(m, type != kCopyContentOnly);
    }
  }
  // The patches were copied or are shared along with the geometry, hence kSyncKeepPatches.
  Sync(kSyncAll | kSyncKeepPatches);
}

void RndMesh::CopyGeometry(const RndMesh* m, bool setVolume) {
  // The source's owner is fetched before SetGeomOwner, because m may be this very mesh: a borrower
  // passed to itself thus gets its own copy of what it borrowed. When src is this mesh, the arrays
  // are already in place.
  const RndMesh* src = m->mGeomOwner;
  SetGeomOwner(this);
  if (src != this) {
    mVerts = src->mVerts;
    mFaces = src->mFaces;
    mPatches = src->mPatches;
  }
  // Must follow the arrays, since the tree is not copied but rebuilt from them.
  if (setVolume) SetVolume(src->mVolume);
  // Bones come from m, not from its geometry owner, as each mesh has its own.
  if (m != this) mBones = m->mBones;
}

void RndMesh::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  // The cast gives null when the replacement is not a mesh.
  if (from == mGeomOwner.TargetObj()) SetGeomOwner(dynamic_cast<RndMesh*>(to));
}

// ---- Collision volumes and tests --------------------------------------------------------------

namespace {
// The box's six planes as a chain: the solid lies behind all of them.
BSPNode* BoxTree(const Box& box) {
  // Nodes hang from one another by their back links, so a point is inside only if it lies behind
  // every plane. For x from 0 to 2, planes 0 and 3 are (1, 0, 0, -2) and (-1, 0, 0, 0): x = 1
  // gives -1 on both, while x = 3 gives 1 on the first. The caller owns the root.
  BSPNode* root = nullptr;
  BSPNode** link = &root;
  for (int i = 0; i < 6; i++) {
    Vector3 n;
    n[i % 3] = i < 3 ? 1.0f : -1.0f;
    const Vector3& corner = i < 3 ? box.max : box.min;
    BSPNode* node = new BSPNode;
    node->plane = Plane(n.x, n.y, n.z, -Dot(n, corner));
    *link = node;
    link = &node->back;
  }
  return root;
}

Box VertBox(const RndMesh::VertVector& verts) {
  Box box;
  // The first vertex starts the box afresh; the later ones extend it.
  for (int i = 0; i < verts.size(); i++) box.GrowToContain(verts[i].pos, i == 0);
  return box;
}
}  // namespace

// The old tree is dropped even when the volume stays the same, so calling this again rebuilds it
// after the geometry changed. Without vertices or faces the volume is recorded but no tree is
// made.
void RndMesh::SetVolume(Volume v) {
  if (!OwnsGeometry()) {
    mGeomOwner->SetVolume(v);
    return;
  }
  mVolume = v;
  delete mBSP;
  mBSP = nullptr;
  if (mVerts.empty() || mFaces.empty()) return;
  if (v == kVolumeBox) {
    mBSP = BoxTree(VertBox(mVerts));
  } else if (v == kVolumeBSP) {
    std::list<BSPFace> faces;
    for (auto it = mFaces.rbegin(); it != mFaces.rend(); ++it) {
      // A face with an index outside the vertex array has no positions to read, so it is left out
      // of the tree.
      if (!FaceInRange(*it)) continue;
      BSPFace f;
      f.Set(mVerts[it->idx[0]].pos, mVerts[it->idx[1]].pos, mVerts[it->idx[2]].pos);
      faces.push_back(std::move(f));
    }
    if (!MakeBSPTree(mBSP, faces, 0)) {
      delete mBSP;
      mBSP = nullptr;
    }
    if (mBSP && !CheckBSPTree(mBSP, VertBox(mVerts))) {
      delete mBSP;
      mBSP = nullptr;
    }
    // When building or checking fails, the volume falls back to empty, and that is what the
    // "volume" property then reports.
    if (!mBSP) mVolume = kVolumeEmpty;
  }
}

void RndMesh::UpdateSphere() {
  // Bones can carry the vertices away from the mesh's own transform, so no sphere is measured for
  // a skinned mesh and a default one is set.
  if (!mBones.empty()) {
    SetSphere(Sphere());
    return;
  }
  Sphere s;
  MakeWorldSphere(s, true);
  Transform inv;
  FastInvert(WorldXfm(), inv);
  // Only the centre goes back to mesh space. The radius stays in world measure, and
  // MakeWorldSphere hands it out again unscaled.
  Multiply(s.center, inv, s.center);
  SetSphere(s);
}

bool RndMesh::MakeWorldSphere(Sphere& s, bool force) {
  if (force) {
    Box box;
    CalcBox(this, box);
    // The radius is the distance to the farthest vertex, which can be less than half the box's
    // diagonal: six points at distance 1 along the axes give 1, not about 1.73.
    s.center = (box.min + box.max) * 0.5f;
    s.radius = 0;
    const Transform& w = WorldXfm();
    for (const Vert& v : Verts()) {
      Vector3 p;
      Multiply(v.pos, w, p);
      s.radius = std::max(s.radius, Distance(p, s.center));
    }
    return true;
  }
  const Sphere& local = GetSphere();
  // A radius of 0 means that no sphere is set; s is then left untouched.
  if (local.radius == 0) return false;
  Multiply(local.center, WorldXfm(), s.center);
  s.radius = local.radius;
  return true;
}

// On a hit, dist is the fraction of the segment travelled and plane is in world space. The tree,
// if there is one, is tested instead of the triangles.
RndDrawable* RndMesh::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  const Transform& world = WorldXfm();
  Transform inv;
  FastInvert(world, inv);
  Segment local;
  Multiply(seg.start, inv, local.start);
  Multiply(seg.end, inv, local.end);
  RndMesh* owner = mGeomOwner;
  if (owner->mBSP) {
    // A tree hit at the very start of the segment does not count.
    if (Intersect(local, owner->mBSP, dist, plane) && dist != 0) {
      Multiply(plane, world, plane);
      return this;
    }
    return nullptr;
  }
  if (owner->mVolume != kVolumeTriangles) return nullptr;
  dist = 1;
  bool hit = false;
  const VertVector& verts = owner->mVerts;
  for (const Face& f : owner->mFaces) {
    if (!FaceInRange(f)) continue;
    Triangle tri;
    tri.origin = verts[f.idx[0]].pos;
    tri.edge1 = verts[f.idx[1]].pos - tri.origin;
    tri.edge2 = verts[f.idx[2]].pos - tri.origin;
    tri.normal = Cross(tri.edge1, tri.edge2);
    float t = 0;
    // Back faces do not count.
    if (!Intersect(local, tri, true, t)) continue;
    // The segment is cut at each hit, so later faces can only hit at the same distance or nearer,
    // and the last plane stored is the nearest. The fractions multiply: a hit at 0.5, then one at
    // 0.4 of what is left, gives 0.2 of the whole.
    if (t == 0) {
      local.end = local.start;
    } else if (t != 1) {
      local.end = local.start + (local.end - local.start) * t;
    }
    dist *= t;
    plane = Plane(tri.normal.x, tri.normal.y, tri.normal.z, -Dot(tri.normal, tri.origin));
    hit = true;
  }
  if (!hit) return nullptr;
  Multiply(plane, world, plane);
  return this;
}

// Answers 1 when all is in front of the plane, -1 when all is behind, and 0 when it crosses or
// cannot be told. The drawable's own test comes first, and the faces are looked at only if it
// leaves the matter open.
int RndMesh::CollidePlane(const Plane& p) {
  int side = RndDrawable::CollidePlane(p);
  if (side != 0) return side;
  Transform inv;
  Invert(WorldXfm(), inv);
  Plane local;
  // Bringing the one plane into mesh space saves transforming every vertex.
  Multiply(p, inv, local);
  const RndMesh* owner = mGeomOwner;
  if (owner->mVolume != kVolumeTriangles) return 0;
  if (owner->mFaces.empty()) return -1;
  int first = CollidePlane(owner->mFaces.front(), local);
  if (first == 0) return 0;
  for (const Face& f : owner->mFaces) {
    // One face on another side, or crossing the plane, settles it: results 1, 1, -1 give 0.
    if (CollidePlane(f, local) != first) return 0;
  }
  return first;
}

int RndMesh::CollidePlane(const Face& f, const Plane& p) const {
  if (!FaceInRange(f)) return 0;
  const VertVector& verts = Verts();
  int front = 0;
  for (int i = 0; i < 3; i++) {
    // A vertex on the plane counts as in front: distances 0, 2, 3 give 1, but 0, -1, -1 give 0.
    if (p.Dot(verts[f.idx[i]].pos) >= 0) front++;
  }
  return front == 3 ? 1 : front == 0 ? -1 : 0;
}

// ---- The drawable's hooks ---------------------------------------------------------------------

void RndMesh::Mats(std::list<RndMat*>& mats, bool) {
  if (!mMat) return;
  // The options depend on this mesh as well as on the material, so a material shared by several
  // meshes holds those of the mesh asked last.
  mMat->SetShaderOptions(GetDefaultMatShaderOpts(this, mMat));
  mats.push_back(mMat);
}

void RndMesh::Print() {
  TheDebug << "   mat: " << (mMat ? mMat->Name() : "<null>") << "\n";
  TheDebug << "   geomOwner: " << mGeomOwner->Name() << "\n";
  TheDebug << "   mutable: " << mMutable << "\n";
  TheDebug << "   volume: " << VolumeName(mVolume) << "\n";
  TheDebug << "   bones: TODO\n";
  TheDebug << "   geometry: TODO\n";
}

// ---- Messages ---------------------------------------------------------------------------------

// Element i as a face of the mesh's own list; -1, with a notice, when there is none.
int RndMesh::FaceArg(DataArray* msg, int i) {
  int n = msg->Int(i);
  return DataArgIndex(msg, n, int(mFaces.size()), "a mesh of %d faces") ? n : -1;
}

// Element i as a vertex of the mesh's own array (or of the geometry owner's).
int RndMesh::VertArg(DataArray* msg, int i, bool own) {
  int n = msg->Int(i);
  return DataArgIndex(msg, n, own ? mVerts.size() : Verts().size(), "a mesh of %d vertices") ? n : -1;
}

DataNode RndMesh::OnAttachMesh(DataArray* msg) {
  RndMesh* other = msg->Obj<RndMesh>(2);
  if (!other) return DataNode(0);
  if (other == this) {
    TheDebug.Notify(kNoticeRnd, "%s: a mesh is not attached to itself", Cvn::PathName(this));
    return DataNode(0);
  }
  // After a successful merge the other mesh is deleted, which is why attaching a mesh to itself is
  // refused above.
  if (AttachMesh(this, other)) delete other;
  return DataNode(0);
}

DataNode RndMesh::OnGetFace(DataArray* msg) {
  int f = FaceArg(msg, 2);
  if (f < 0) return DataNode(0);
  // Elements 3 to 5 of the message are variables that receive the indices; a bad face number
  // leaves them unset.
  for (int k = 0; k < 3; k++) *msg->Var(3 + k) = DataNode(int(mFaces[size_t(f)].idx[k]));
  return DataNode(0);
}

DataNode RndMesh::OnSetFace(DataArray* msg) {
  int f = FaceArg(msg, 2);
  if (f < 0) return DataNode(0);
  // All three indices are checked before the face is touched, so one bad index leaves it whole.
  // They are checked against the geometry owner's vertices, though the face is in this mesh's
  // list.
  uint16_t idx[3];
  for (int k = 0; k < 3; k++) {
    int v = VertArg(msg, 3 + k, false);
    if (v < 0) return DataNode(0);
    idx[k] = uint16_t(v);
  }
  mFaces[size_t(f)].Set(idx[0], idx[1], idx[2]);
  Sync(kSyncFaces);
  return DataNode(0);
}

DataNode RndMesh::OnGetVertPos(DataArray* msg) {
  int v = VertArg(msg, 2, true);
  if (v < 0) return DataNode(0);
  const Vector3& p = mVerts[v].pos;
  *msg->Var(3) = DataNode(p.x);
  *msg->Var(4) = DataNode(p.y);
  *msg->Var(5) = DataNode(p.z);
  return DataNode(0);
}

DataNode RndMesh::OnSetVertPos(DataArray* msg) {
  int v = VertArg(msg, 2, true);
  if (v < 0) return DataNode(0);
  mVerts[v].pos.Set(msg->Float(3), msg->Float(4), msg->Float(5));
  Sync(kSyncVerts);
  return DataNode(0);
}

DataNode RndMesh::OnGetVertUV(DataArray* msg) {
  int v = VertArg(msg, 2, true);
  if (v < 0) return DataNode(0);
  *msg->Var(3) = DataNode(mVerts[v].uv.x);
  *msg->Var(4) = DataNode(mVerts[v].uv.y);
  return DataNode(0);
}

DataNode RndMesh::OnSetVertUV(DataArray* msg) {
  int v = VertArg(msg, 2, true);
  if (v < 0) return DataNode(0);
  mVerts[v].uv.Set(msg->Float(3), msg->Float(4));
  Sync(kSyncVerts);
  return DataNode(0);
}

DataNode RndMesh::OnUnitizeNormals(DataArray*) {
  // Works on the geometry owner's vertices, so the change is shared by all meshes that borrow
  // them.
  for (Vert& v : Verts()) Normalize(v.norm, v.norm);
  return DataNode(0);
}

DataNode RndMesh::OnPointCollide(DataArray* msg) {
  const BSPNode* tree = mGeomOwner->mBSP;
  if (!tree) return DataNode(0);
  const Transform& w = WorldXfm();
  Vector3 p = Vector3(msg->Float(2), msg->Float(3), msg->Float(4)) - w.v;
  // The transposed matrix serves as the inverse, which holds for a rotation without scale.
  MultiplyTranspose(p, w.m, p);
  return DataNode(Intersect(p, tree) ? 1 : 0);
}

DataNode RndMesh::OnConfigureMesh(DataArray*) {
  static const Symbol kConfigurable("configurable_mesh"), kLeft("left"), kRight("right"), kHeight("height");
  if (Type() != kConfigurable) {
    TheDebug << MakeString("Can't configure nonconfigurable mesh %s\n", Name());
    return DataNode(0);
  }
  if (mVerts.size() < 4) {
    TheDebug.Notify(kNoticeRnd, "%s: a configurable mesh needs 4 vertices, not %d", Cvn::PathName(this),
                    mVerts.size());
    return DataNode(0);
  }
  auto prop = [this](Symbol name) {
    const DataNode* n = Property(name, true);
    return n ? n->Float() : 0.0f;
  };
  float left = prop(kLeft), right = prop(kRight), height = prop(kHeight);
  // The quad stands in the y = 0 plane, from the upper left down and round to the upper right.
  // With left -1, right 1 and height 2 the corners in x and z are (-1, 2), (-1, 0), (1, 0), (1,
  // 2). A missing property counts as 0.
  mVerts[0].pos.Set(left, 0, height);
  mVerts[1].pos.Set(left, 0, 0);
  mVerts[2].pos.Set(right, 0, 0);
  mVerts[3].pos.Set(right, 0, height);
  Sync(kSyncAll);
  return DataNode(0);
}

BEGIN_HANDLERS(RndMesh)
  HANDLE_EXPR(compare_edge_verts, 0)
  HANDLE(attach_mesh, OnAttachMesh)
  HANDLE(get_face, OnGetFace)
  HANDLE(set_face, OnSetFace)
  HANDLE(get_vert_pos, OnGetVertPos)
  HANDLE(set_vert_pos, OnSetVertPos)
  HANDLE(get_vert_uv, OnGetVertUV)
  HANDLE(set_vert_uv, OnSetVertUV)
  HANDLE_EXPR(num_bones, NumBones())
  HANDLE(unitize_normals, OnUnitizeNormals)
  HANDLE_ACTION(build_from_bsp, BuildFromBSP(this))
  HANDLE(point_collide, OnPointCollide)
  HANDLE(configure_mesh, OnConfigureMesh)
  HANDLE_ACTION(burn_xfm, BurnXfm())
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// ---- Properties -------------------------------------------------------------------------------

// The geometry owner's bits; a further element names one bit, as an int or as "BIT_" and the
// name of a macro holding it.
bool RndMesh::SyncMutable(DataNode& val, DataArray* path, int i, PropOp op) {
  int& bits = mGeomOwner->mMutable;
  if (i == path->Size()) return PropSync(bits, val, path, i, op);
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  int bit = 0;
  if (path->Type(i) == kDataInt) {
    // The number is a mask, not a bit position: with bits at 5, element 4 reads 1, and setting it
    // to 0 leaves 1.
    bit = path->Node(i).LiteralInt();
  } else if (path->Type(i) == kDataSymbol) {
    const char* name = path->Node(i).LiteralSym().Str();
    if (std::strncmp(name, "BIT_", 4) != 0) return false;
    // "BIT_" is cut off before the lookup, and the macro's first element must be an int.
    DataArray* macro = DataGetMacro(Symbol(name + 4));
    if (!macro || macro->Size() < 1 || macro->Type(0) != kDataInt) {
      TheDebug.Notify(kNoticeRnd, "%s: no macro %s gives a mutable bit", Cvn::PathName(this), name + 4);
      return false;
    }
    bit = macro->Node(0).LiteralInt();
  } else {
    return false;
  }
  if (op == kPropGet) {
    val = DataNode((bits & bit) ? 1 : 0);
  } else if (val.Int() != 0) {
    bits |= bit;
  } else {
    bits &= ~bit;
  }
  return true;
}

BEGIN_PROPSYNCS(RndMesh)
  SYNC_PROP(mat, mMat)
  SYNC_PROP_SET(geom_owner, static_cast<Cvn::Object*>(mGeomOwner.Ptr()),
                SetGeomOwner(PropSyncObj<RndMesh>(_val)))
  {
    // Handled apart from the other properties because SyncMutable needs the rest of the path to
    // reach a single bit.
    OBJ_NAME_MATCHES(mutable) {
      return SyncMutable(_val, _prop, _i + 1, _op);
    }
  }
  SYNC_PROP_SET(num_verts, Verts().size(), SetNumVerts(_val.Int()))
  SYNC_PROP_SET(num_faces, int(Faces().size()), SetNumFaces(_val.Int()))
  SYNC_PROP_SET(volume, int(mGeomOwner->mVolume), SetVolume(Volume(_val.Int())))
  SYNC_PROP(bones, mBones)
  SYNC_PROP_SET(keep_mesh_data, mKeepMeshData ? 1 : 0, SetKeepMeshData(_val.Int() > 0))
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

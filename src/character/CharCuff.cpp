// CharCuff: the rivalry of cuffs on one bone, the mesh tuck-in and the stored form.
#include "character/CharCuff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "character/OutfitLoader.h"
#include "platform/Debug.h"
#include "render/MeshDeform.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharCuffRev = 8;
// A vertex takes part through its bone indices; a mask holds bits for the first 32 slots.
constexpr int kCuffMaskBits = 32;

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined.
bool CuffIndexInMask(int index, uint32_t mask) { return index >= 0 && index < kCuffMaskBits && (mask >> index) & 1; }

// The transform and, depth first, its children, taking and descending only "bone_" names.
void CuffBoneSet(RndTransformable* t, std::vector<RndTransformable*>& out) {
  // A child with another name cuts off its whole subtree, even "bone_" nodes below it. A cuff bone
  // that lacks the prefix gives an empty set, and then DeformObjects changes no mesh.
  if (!t || std::strncmp(t->Name(), "bone_", 5) != 0) return;
  out.push_back(t);
  for (RndTransformable* c : t->TransChildren()) CuffBoneSet(c, out);
}
}  // namespace

// The offsets rise from the narrow end to the wide one, as DeformMesh expects. The outer radius is
// the middle ring's plus 0.5, the rule Load also applies to revision 1.
CharCuff::CharCuff()
    : mOffsets{-2.9f, 0, 2.0f},
      mRadius{1.9f, 2.6f, 3.5f},
      mOuterRadius(2.6f + 0.5f),
      mOpenEnd(false),
      mIgnore(this),
      mBone(this),
      mEccentricity(1) {}

// The length of dir cancels out, but dir must not be zero. With eccentricity 2, direction (1, 0)
// gives 1 and (0, 1) gives sqrt(1 / (1/4)) = 2, so the ring is stretched along Y.
float CharCuff::Eccentricity(const Vector2& dir) const {
  const float x2 = dir.x * dir.x, y2 = dir.y * dir.y;
  return std::sqrt((x2 + y2) / (x2 + y2 / (mEccentricity * mEccentricity)));
}

void CharCuff::DeformAll(ObjectDir* dir, SyncMeshCB* cb) {
  if (!dir) return;
  for (ObjDirItr<CharCuff> c(dir, false); c; ++c) c->Deform(cb);
}

void CharCuff::Deform(SyncMeshCB* cb) {
  ObjectDir* dir = Dir();
  if (!dir) return;
  OutfitLoader* loader = nullptr;
  // The loop ends at the first loader found; later ones in the directory are not consulted.
  for (ObjDirItr<OutfitLoader> o(dir, false); o && !loader; ++o) loader = o;
  if (!loader) return;
  if (OutfitLoader::Category* category = loader->FindCategory(mCategory, false)) DeformObjects(category->mObjects, cb);
}

void CharCuff::DeformObjects(const ObjPtrList<Cvn::Object>& objects, SyncMeshCB* cb) {
  if (!mBone) return;
  ObjPtrList<RndMesh> ignore(nullptr);
  if (ObjectDir* dir = Dir()) {
    for (ObjDirItr<CharCuff> c(dir, false); c; ++c) {
      if (c == this || c->mBone.Ptr() != mBone.Ptr()) continue;
      // One cuff per bone acts: the one with the largest outer radius, or on a tie the one whose
      // name sorts last. Of two cuffs with 3.1 and 3.5, the first returns here before touching a
      // mesh.
      if (c->mOuterRadius > mOuterRadius ||
          (c->mOuterRadius == mOuterRadius && std::strcmp(c->Name(), Name()) > 0)) {
        return;
      }
      // The acting cuff also respects the ignore lists of the rivals it beats.
      for (RndMesh* m : c->mIgnore) ignore.push_back(m);
    }
  }
  std::vector<RndTransformable*> bones;
  CuffBoneSet(mBone, bones);
  for (Cvn::Object* o : objects) {
    RndMesh* mesh = dynamic_cast<RndMesh*>(o);
    if (!mesh || ignore.find(mesh) != ignore.end()) continue;
    uint32_t mask = 0;
    const int n = mesh->NumBones();
    for (int i = 0; i < n; i++) {
      RndTransformable* b = mesh->Bones()[i].bone;
      if (!b || std::find(bones.begin(), bones.end(), b) == bones.end()) continue;
      if (i >= kCuffMaskBits) {
        TheDebug.Notify(kNoticeChar, "%s: bone slot %d of %s is past the %d a cuff can tuck; its vertices stay",
                        Cvn::PathName(this), i, mesh->Name(), kCuffMaskBits);
        continue;
      }
      mask |= 1u << i;
    }
    if (!mask) continue;
    // Adding the mesh here keeps one that is listed twice in objects from being tucked twice.
    ignore.push_back(mesh);
    DeformMesh(mesh, int(mask), cb);
  }
}

bool CharCuff::DeformMesh(RndMesh* mesh, int boneMask, SyncMeshCB* cb) {
  if (!mesh) return false;
  const uint32_t mask = uint32_t(boneMask);
  float e = mEccentricity;
  // Written as a negated test so that NaN is caught as well as zero and negative values.
  if (!(e > 0)) {
    TheDebug.Notify(kNoticeChar, "%s: eccentricity %g is not positive; 1 is used", Cvn::PathName(this), e);
    e = 1;
  }
  const float k = 1 / (e * e);

  Transform b;
  RndTransformable* parent = TransParent();
  // Vertices are in mesh space, so the cuff must be brought there. Its world transform is taken
  // through the inverse of slot 0's bone and then the inverse of that slot's offset. A mesh
  // without a first bone gives no such path and is left alone. A cuff with no parent, or parented
  // to the directory itself, has its local transform used as mesh space directly.
  if (parent && parent != dynamic_cast<RndTransformable*>(Dir())) {
    if (mesh->NumBones() == 0 || !mesh->Bones()[0].bone) return false;
    const RndBone& slot = mesh->Bones()[0];
    Transform invBone, invOffset, t;
    FastInvert(slot.bone->WorldXfm(), invBone);
    FastInvert(slot.offset, invOffset);
    Multiply(WorldXfm(), invBone, t);
    Multiply(t, invOffset, b);
  } else {
    b = LocalXfm();
  }
  const Vector3 a = b.m.z;
  // With d0, Dot(a, p) + d0 is the position of p along the axis, measured from the cuff's origin.
  // This relies on a having unit length.
  const float d0 = -Dot(a, b.v);

  bool synced = false;
  auto sync = [&] {
    // The callback comes before the first write to the mesh and once per call. synced is set even
    // without a callback, because it is also the return value.
    if (!synced && cb) cb->SyncMesh(mesh, 0xA1);
    synced = true;
  };

  RndMesh::VertVector& verts = mesh->Verts();
  const int nv = verts.size();
  // Which vertices are bound to the mask and lie at the narrow end, for the faces.
  std::vector<uint8_t> atEnd(size_t(nv), 0);
  for (int vi = 0; vi < nv; vi++) {
    RndMesh::Vert& v = verts[vi];
    bool bound = false;
    // One bone index in the mask is enough to bind a vertex; its weight is not looked at.
    for (int16_t idx : v.boneIndices) bound = bound || CuffIndexInMask(idx, mask);
    if (!bound) continue;
    const float t = Dot(a, v.pos) + d0;
    // Judged on the position before the tuck. The 0.01 margin lets vertices lying on the end ring
    // count: with offset -2.9, everything up to -2.89.
    if (t <= mOffsets[0] + 0.01f) atEnd[size_t(vi)] = 1;
    if (t >= mOffsets[2]) continue;
    const Vector3 c = b.v + a * t;
    const Vector3 r = v.pos - c;
    const float x = Dot(r, b.m.x), y = Dot(r, b.m.y);
    const float xy = x * x + y * y;
    // A vertex on the axis has no direction to be moved in, and the next line would divide by
    // zero.
    if (xy == 0) continue;
    // q is the squared distance from the axis with the eccentricity taken out, so it compares
    // directly with a ring radius. For eccentricity 2 and a vertex at x = 0, y = 4: k = 0.25 and q
    // = 16 * 4 / 16 = 4, a distance of 2. A ring of 1.9 then scales r by 0.95, to y = 3.8, which
    // is 1.9 * 2.
    const float q = LengthSquared(r) * (x * x + k * y * y) / xy;
    // Past the narrow end each vertex goes onto the end ring, including those nearer the axis than
    // the ring, which move outwards. With an open end they stay where they are.
    if (t < mOffsets[0]) {
      if (!mOpenEnd) {
        sync();
        v.pos = (b.v + a * mOffsets[0]) + r * (mRadius[0] / std::sqrt(q));
      }
      continue;
    }
    float ring;
    if (t < mOffsets[1]) {
      // Linear between two rings: with the default values, t = -1.45 is halfway and gives 1.9 +
      // 0.7 * 0.5 = 2.25. The tests on t guarantee a positive divisor in both branches, even when
      // two offsets are equal.
      ring = mRadius[0] + (mRadius[1] - mRadius[0]) * (t - mOffsets[0]) / (mOffsets[1] - mOffsets[0]);
    } else {
      ring = mRadius[1] + (mRadius[2] - mRadius[1]) * (t - mOffsets[1]) / (mOffsets[2] - mOffsets[1]);
    }
    // Along the profile vertices are pulled inwards and not pushed out: those already inside the
    // ring stay.
    if (ring * ring < q) {
      sync();
      v.pos = c + r * (ring / std::sqrt(q));
    }
  }

  if (!mOpenEnd) {
    std::vector<RndMesh::Face>& faces = mesh->Faces();
    auto gone = [&](const RndMesh::Face& f) {
      for (uint16_t i : f.idx) {
        // A face goes when all its corners are at the narrow end; one corner elsewhere, or an
        // index past the vertices, keeps it.
        if (i >= nv || !atEnd[i]) return false;
      }
      return true;
    };
    for (size_t fi = 0; fi < faces.size();) {
      if (!gone(faces[fi])) {
        fi++;
        continue;
      }
      sync();
      // The last face fills the gap, so fi stays put to test it next. The order of the faces is
      // not preserved.
      faces[fi] = faces.back();
      faces.pop_back();
    }
  }
  return synced;
}

void CharCuff::Save(BinStream& s) {
  s << kCharCuffRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  for (int i = 0; i < 3; i++) s << mRadius[i] << mOffsets[i];
  s << mOuterRadius << mOpenEnd << mBone << mEccentricity << mCategory << mIgnore;
}

void CharCuff::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharCuffRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharCuffRev));
    // Leaves before any member has changed.
    return;
  }
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  for (int i = 0; i < 3; i++) s >> mRadius[i] >> mOffsets[i];
  if (rev >= 2) {
    s >> mOuterRadius;
  } else {
    mOuterRadius = mRadius[1] + 0.5f;
  }
  if (rev >= 3) {
    s >> mOpenEnd;
  } else {
    mOpenEnd = false;
  }
  if (rev >= 4) {
    s >> mBone;
  } else {
    // Relies on RndTransformable::Load above having restored the parent: before revision 4 the
    // parent served as the bone.
    mBone = TransParent();
  }
  if (rev >= 5) {
    s >> mEccentricity;
  } else {
    mEccentricity = 1;
  }
  if (rev >= 6) {
    s >> mCategory;
  } else {
    mCategory = Symbol();
  }
  if (rev >= 8) {
    mIgnore.Load(s, false);
  } else {
    mIgnore.clear();
  }
}

void CharCuff::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  if (const CharCuff* c = dynamic_cast<const CharCuff*>(from)) {
    for (int i = 0; i < 3; i++) mOffsets[i] = c->mOffsets[i], mRadius[i] = c->mRadius[i];
    mOuterRadius = c->mOuterRadius;
    mOpenEnd = c->mOpenEnd;
    mBone = c->mBone.Ptr();
    mEccentricity = c->mEccentricity;
    mCategory = c->mCategory;
    mIgnore = c->mIgnore;
  }
}

BEGIN_HANDLERS(CharCuff)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharCuff)
  SYNC_PROP(offset0, mOffsets[0])
  SYNC_PROP(radius0, mRadius[0])
  SYNC_PROP(offset1, mOffsets[1])
  SYNC_PROP(radius1, mRadius[1])
  SYNC_PROP(offset2, mOffsets[2])
  SYNC_PROP(radius2, mRadius[2])
  SYNC_PROP(outer_radius, mOuterRadius)
  SYNC_PROP(open_end, mOpenEnd)
  SYNC_PROP(bone, mBone)
  SYNC_PROP(eccentricity, mEccentricity)
  SYNC_PROP(category, mCategory)
  SYNC_PROP(ignore, mIgnore)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS

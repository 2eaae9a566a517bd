// CharUtl: bone lookup and merging, hair and outfit loaders, the mesh cache, and the clip
// predictions; the script functions.
#include "character/CharUtl.h"

#include <cmath>
#include <cstring>

#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharClip.h"
#include "character/CharCollide.h"
#include "character/CharCuff.h"
#include "character/CharHair.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "math/Trig.h"
#include "platform/File.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Trans.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/DirLoader.h"

namespace {
// Bones are matched between directories by name, trying one extension and then another, and the
// merge, the bone predictor and GrabBone all rest on that lookup. The mesh cache keeps geometry
// from the first report until its destructor puts it back. The two predictors work out clip motion
// ahead of time: one moves a position and heading by the facing channels, the other poses real
// bones through a scratch buffer. The script functions at the end check their arguments and pass
// them on to the utilities, once CharUtlInit has registered them.
RndTransformable* UtlFindWithExtension(const char* name, const char* ext, ObjectDir* dir) {
  char buf[260];
  const char* dot = std::strrchr(name, '.');
  size_t head = dot ? size_t(dot - name) : std::strlen(name);
  // Counts the dot and the closing null: a name that would not fit in the buffer is reported as
  // not found rather than cut short.
  if (head + 1 + std::strlen(ext) >= sizeof(buf)) return nullptr;
  std::memcpy(buf, name, head);
  buf[head] = '.';
  std::strcpy(buf + head + 1, ext);
  return dynamic_cast<RndTransformable*>(dir->FindObject(buf, false));
}
}  // namespace

RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir) {
  if (!name || !dir) return nullptr;
  if (RndTransformable* t = UtlFindWithExtension(name, "trans", dir)) return t;
  return UtlFindWithExtension(name, "mesh", dir);
}

CharBone* GrabBone(CharBone* bone, ObjectDir* dir) {
  // A ".trans" object that is a transform but no CharBone gives null here, even if a ".mesh" of
  // that name is a CharBone, because the lookup stops at the first transform.
  return bone ? dynamic_cast<CharBone*>(CharUtlFindBone(bone->Name(), dir)) : nullptr;
}

void CharUtlMergeBones(ObjectDir* src, ObjectDir* dst, int context) {
  if (!src || !dst) return;
  for (ObjDirItr<CharBone> b(src, true); b; ++b) {
    CharBone* d = GrabBone(b, dst);
    if (d && b->Target() && !d->Target()) {
      // The target is looked up again in dst, so no bone of dst ends up pointing into src. A
      // target dst already has is kept.
      d->SetTarget(dynamic_cast<CharBone*>(CharUtlFindBone(b->Target()->Name(), dst)));
    }
    d = GrabBone(b, dst);
    // The source's bits only say whether the channel is in use; the bits added are the caller's.
    // With 0x4 in the source, 0x1 in dst and context 0x2, dst ends with 0x3.
    if (d && b->PositionContext() != 0) d->SetPositionContext(d->PositionContext() | context);
    d = GrabBone(b, dst);
    if (d && b->ScaleContext() != 0) d->SetScaleContext(d->ScaleContext() | context);
    d = GrabBone(b, dst);
    // kNumTypes stands for no rotation channel. A bone of dst that already rotates in a different
    // way keeps both its type and its context.
    if (d && b->RotationContext() != 0 && b->Rotation() != CharBones::kNumTypes &&
        (d->Rotation() == CharBones::kNumTypes || d->Rotation() == b->Rotation())) {
      d->SetRotation(b->Rotation(), d->RotationContext() | context);
    }
  }
}

bool CharUtlIsAnimatable(RndTransformable* t) {
  if (!t) return false;
  // A mesh without bones of its own passes this test and can be animated as a plain transform.
  if (RndMesh* m = dynamic_cast<RndMesh*>(t); m && m->NumBones() > 0) return false;
  if (dynamic_cast<RndCam*>(t) || dynamic_cast<RndDir*>(t)) return false;
  if (dynamic_cast<CharCollide*>(t) || dynamic_cast<CharCuff*>(t)) return false;
  return std::strncmp(t->Name(), "spot_", 5) != 0;
}

void CharUtlResetHair(Character* c) {
  if (!c) return;
  for (ObjDirItr<CharHair> h(c, true); h; ++h) h->Enter();
}

void CharUtlClearOutfitLoaders(ObjectDir* dir) {
  if (!dir) return;
  for (ObjDirItr<OutfitLoader> o(dir, true); o; ++o) o->Clear();
}

void CharUtlRestoreOutfitLoaders(ObjectDir* dir, bool skip) {
  if (skip || !dir) return;
  // Collected first: the loads may add and remove objects under the directory.
  std::vector<ObjPtr<OutfitLoader>> loaders;
  for (ObjDirItr<OutfitLoader> o(dir, true); o; ++o) loaders.emplace_back(nullptr, o);
  for (ObjPtr<OutfitLoader>& o : loaders) {
    // A loader deleted by an earlier load reads as null by now and is passed over.
    if (o) o->StartLoad(false);
  }
}

float CharUtlWrapAngle(float x) {
  // fmod keeps the sign of its first argument, hence the two cases. For 4, m is 0.858 and the
  // result -2.283; for -4, m is -0.858 and the result 2.283. Pi itself comes out as about -pi.
  const float m = float(std::fmod(double(x + kPi), double(kTwoPi)));
  return m < 0 ? m + kPi : m - kPi;
}

// ---- The mesh cache ---------------------------------------------------------------------------

MeshCacheMgr::MeshCacher* MeshCacheMgr::Find(RndMesh* mesh) {
  for (auto& m : mMeshes) {
    if (m->mesh.Ptr() == mesh) return m.get();
  }
  return nullptr;
}

// The null test matters: an entry whose mesh was deleted holds null, and Find would match it.
bool MeshCacheMgr::HasMesh(RndMesh* mesh) { return mesh && Find(mesh); }

void MeshCacheMgr::SyncMesh(RndMesh* mesh, int flags) {
  if (!mesh) return;
  MeshCacher* c = Find(mesh);
  if (!c) {
    mMeshes.push_back(std::make_unique<MeshCacher>(mesh));
    c = mMeshes.back().get();
  }
  // Flags from all reports are gathered, since the destructor syncs with their union.
  c->flags |= flags;
  RndMesh* owner = mesh->GeomOwner();
  // Filled once only: by a later report the vertices may already be deformed, and copying them
  // again would lose the originals. They are read from the geometry's owner, which need not be the
  // mesh itself.
  if ((c->flags & RndMesh::kSyncVertPos) && c->verts.empty()) {
    c->verts.reserve(size_t(owner->Verts().size()));
    for (const RndMesh::Vert& v : owner->Verts()) c->verts.push_back({v.pos, v.norm});
  }
  if ((c->flags & RndMesh::kSyncFaces) && c->faces.empty()) c->faces = owner->Faces();
}

void MeshCacheMgr::StuffMeshes(ObjPtrList<RndMesh>& list) {
  for (auto& m : mMeshes) {
    if (m->mesh) list.push_back(m->mesh.Ptr());
  }
}

MeshCacheMgr::~MeshCacheMgr() {
  for (auto& c : mMeshes) {
    RndMesh* mesh = c->mesh.Ptr();
    if (!mesh) continue;
    RndMesh* owner = mesh->GeomOwner();
    owner->SetMutable(0);
    // Must come before the restore below, or the sync would see the original geometry instead of
    // the deformed one.
    mesh->Sync(c->flags | 0x2a0);
    RndMesh::VertVector& verts = owner->Verts();
    // The vertex count may have changed since caching, so only the part common to both is
    // restored; this is 0 when no vertices were cached.
    const int n = std::min(verts.size(), int(c->verts.size()));
    for (int i = 0; i < n; i++) {
      verts[i].pos = c->verts[size_t(i)].pos;
      verts[i].norm = c->verts[size_t(i)].norm;
    }
    if (!c->faces.empty()) owner->Faces() = c->faces;
  }
}

// ---- Root motion ------------------------------------------------------------------------------

ClipPredict::ClipPredict(CharClip* clip, const Vector3& pos, float angle)
    : mClip(nullptr), mAngleChannel(nullptr), mPosChannel(nullptr), mPos(pos), mAngle(angle), mEndAngle(0) {
  mEndPos.Set(0, 0, 0);
  // mClip starts as null so that SetClip sees a change for a real clip and looks up its channels;
  // for a null clip they are null already.
  SetClip(clip);
}

void ClipPredict::SetClip(CharClip* clip) {
  // The channels belong to one clip and are found again for each new one. Position and heading
  // stay, so a prediction can run on from one clip into the next.
  if (clip == mClip) return;
  mClip = clip;
  static const Symbol kRotz("bone_facing.rotz"), kPos("bone_facing.pos");
  mAngleChannel = clip ? clip->GetChannel(kRotz) : nullptr;
  mPosChannel = clip ? clip->GetChannel(kPos) : nullptr;
}

void ClipPredict::Predict(float from, float to) {
  if (!mClip || !mAngleChannel || !mPosChannel) return;
  Vector3 p0;
  float a0 = 0;
  mClip->EvaluateChannel(&p0, mPosChannel, from);
  mClip->EvaluateChannel(&mEndPos, mPosChannel, to);
  mClip->EvaluateChannel(&a0, mAngleChannel, from);
  mClip->EvaluateChannel(&mEndAngle, mAngleChannel, to);
  // The turn from the clip's own heading at the first beat to the root's present heading. It has
  // to be taken before mAngle is updated below.
  const float r = CharUtlWrapAngle(mAngle - a0);
  const float c = Sine(kHalfPi + r), s = Sine(r);
  const Vector3 d(mEndPos.x - p0.x, mEndPos.y - p0.y, mEndPos.z - p0.z);
  // Sine(kHalfPi + r) serves as the cosine. With r a quarter turn, a clip step of (0, 2, 0) moves
  // the root by (-2, 0, 0); height is not turned. The result replaces the start, so successive
  // calls add up.
  mPos.Set(mPos.x + d.x * c - d.y * s, mPos.y + d.x * s + d.y * c, mPos.z + d.z);
  // The inner wrap takes the short way round: a clip heading going from 3.0 to -3.0 counts as a
  // turn of 0.283, not -6.
  mAngle = CharUtlWrapAngle(mAngle + CharUtlWrapAngle(mEndAngle - a0));
}

// ---- Bone prediction --------------------------------------------------------------------------

ClipBonePredict::ClipBonePredict(const char** names, CharBoneDir* resource, int context)
    : mPosValue(nullptr), mAngleValue(nullptr) {
  mBase.Reset();
  mResult.Reset();
  mTransforms.reserve(30);
  if (resource) {
    mBones.SetName("tmp_bones", resource);
    resource->StuffBones(mBones, context);
  }
  // Bones that are not found are still added, as null, so that Bone(i) matches names[i].
  for (int i = 0; names && names[i]; i++) mTransforms.push_back(CharUtlFindBone(names[i], resource));
  static const Symbol kPos("bone_facing.pos"), kRotz("bone_facing.rotz");
  // Taken after StuffBones, which supplies the channels; a null position here makes Predict return
  // the base.
  mPosValue = static_cast<Vector3*>(mBones.FindPtr(kPos));
  mAngleValue = static_cast<float*>(mBones.FindPtr(kRotz));
}

// Takes the scratch pose's name away and with it its place in the resource.
ClipBonePredict::~ClipBonePredict() { mBones.SetName(nullptr, nullptr); }

const Transform& ClipBonePredict::Predict(CharClip* clip, float beat) {
  if (clip) {
    // Clears what the previous prediction left, so that the clip added at weight 1 is the whole
    // pose. Without a clip the pose stays as it was.
    clip->ScaleDown(mBones, 0);
    clip->ScaleAdd(mBones, 1, beat, beat - clip->StartBeat());
    mBones.PoseMeshes();
  }
  mResult.Reset();
  if (mPosValue) CharMoveToFacing(mResult, mAngleValue, mPosValue);
  // The facing is relative to the base, so the base is applied after it. The returned reference is
  // to mResult, which the next call overwrites.
  Multiply(mResult, mBase, mResult);
  return mResult;
}

// ---- Script functions -------------------------------------------------------------------------

namespace {
DataNode UtlResetHair(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode(0);
  CharUtlResetHair(dynamic_cast<Character*>(a->GetObj(1)));
  return DataNode(0);
}

// Takes the path of the source, the directory to merge into and the context bits, in that order.
DataNode UtlMergeBones(DataArray* a) {
  if (!DataHasArgs(a, 3)) return DataNode(0);
  ObjectDir* dst = dynamic_cast<ObjectDir*>(a->GetObj(2));
  // Tested before the load, so that this early return has no loaded directory to delete.
  if (!dst) return DataArgError(a, 0, "no directory to merge into");
  const int context = a->Int(3);
  ObjectDir* src = DirLoader::LoadObjects(FilePath(FileRoot(), a->Str(1)), nullptr, nullptr);
  if (!src) return DataArgError(a, 0, "%s does not load", a->Str(1));
  CharUtlMergeBones(src, dst, context);
  // The source is owned here and is needed only during the merge, which leaves dst with numbers
  // and with targets of its own.
  delete src;
  return DataNode(0);
}

DataNode UtlClearOutfitLoaders(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode(0);
  CharUtlClearOutfitLoaders(dynamic_cast<ObjectDir*>(a->GetObj(1)));
  return DataNode(0);
}

DataNode UtlRestoreOutfitLoaders(DataArray* a) {
  if (!DataHasArgs(a, 2)) return DataNode(0);
  // A nonzero second argument means skip, so 0 is what starts the loaders.
  CharUtlRestoreOutfitLoaders(dynamic_cast<ObjectDir*>(a->GetObj(1)), a->Int(2) != 0);
  return DataNode(0);
}
}  // namespace

void CharUtlInit() {
  DataRegisterFunc(Symbol("reset_hair"), UtlResetHair);
  DataRegisterFunc(Symbol("char_merge_bones"), UtlMergeBones);
  DataRegisterFunc(Symbol("char_clear_outfit_loaders"), UtlClearOutfitLoaders);
  DataRegisterFunc(Symbol("char_restore_outfit_loaders"), UtlRestoreOutfitLoaders);
}

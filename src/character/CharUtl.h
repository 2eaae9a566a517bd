// CharUtl: the character utilities: bones found and merged by name, the test of what bone
// channels may animate, hair reset and outfit loaders paused around saving, the cache that
// restores meshes after deformers changed them, and predictions of where a clip takes its root
// or its bones.
#pragma once

#include <memory>
#include <vector>

#include "character/CharBonesMeshes.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "script/ObjPtr.h"

class CharBone;
class CharBoneDir;
class CharClip;
class Character;
class ObjectDir;
class RndTransformable;

// The script functions "reset_hair", "char_merge_bones", "char_clear_outfit_loaders" and
// "char_restore_outfit_loaders".
void CharUtlInit();

// The transform for a bone name: the name with what follows its last "." replaced by "trans"
// (".trans" appended when it has none), else the same with "mesh"; null when neither is one.
RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir);
// The bone of dir named as bone is, when it is a CharBone.
CharBone* GrabBone(CharBone* bone, ObjectDir* dir);
// The contexts, rotations and targets of src's bones (and its subdirectories') added to the
// bones of dst of the same names, each under context.
void CharUtlMergeBones(ObjectDir* src, ObjectDir* dst, int context);
// False for a skinned mesh, a camera, a collision or cuff shape, a directory, and a name
// beginning "spot_".
bool CharUtlIsAnimatable(RndTransformable* t);
// Every hair of the character entered again.
void CharUtlResetHair(Character* c);
void CharUtlClearOutfitLoaders(ObjectDir* dir);
// With skip nothing; otherwise every outfit loader under dir starts loading again.
void CharUtlRestoreOutfitLoaders(ObjectDir* dir, bool skip);
// The difference of two angles brought into -pi to pi: fmod(x + pi, 2 pi), then pi added when
// that is negative, else taken away.
float CharUtlWrapAngle(float x);
// v held to [lo, hi]: lo when below it, else hi when above that, so bounds from data in the wrong
// order give a value rather than undefined behaviour.
inline float CharUtlClamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Records the meshes deformers are about to change, with the first positions, normals and faces
// they had; gone, it syncs each mesh as deformed and then puts that geometry back.
class MeshCacheMgr : public SyncMeshCB {
 public:
  struct Vert {
    Vector3 pos;
    Vector3 norm;
  };
  struct MeshCacher {
    explicit MeshCacher(RndMesh* m) : mesh(nullptr, m) {}
    // Held through a reference, so that a mesh deleted during the pass is passed over.
    ObjPtr<RndMesh> mesh;
    int flags = 0;
    std::vector<Vert> verts;
    std::vector<RndMesh::Face> faces;
  };

  MeshCacheMgr() {}
  ~MeshCacheMgr() override;
  MeshCacheMgr(const MeshCacheMgr&) = delete;
  MeshCacheMgr& operator=(const MeshCacheMgr&) = delete;

  // Bit 0x1 caches the vertices and 0x20 the faces, each at its first report.
  void SyncMesh(RndMesh* mesh, int flags) override;
  bool HasMesh(RndMesh* mesh) override;
  // Every recorded mesh appended, in the order of first report.
  void StuffMeshes(ObjPtrList<RndMesh>& list);

 private:
  MeshCacher* Find(RndMesh* mesh);

  std::vector<std::unique_ptr<MeshCacher>> mMeshes;
};

// Where a clip's root motion (its "bone_facing" channels) takes a root from a position and
// heading, without playing the clip. A clip without both channels moves nothing.
class ClipPredict {
 public:
  ClipPredict(CharClip* clip, const Vector3& pos, float angle);
  void SetClip(CharClip* clip);
  // The root moved by the motion between the two beats.
  void Predict(float from, float to);
  const Vector3& Pos() const { return mPos; }
  float Angle() const { return mAngle; }

 private:
  CharClip* mClip;
  const void* mAngleChannel;
  const void* mPosChannel;
  Vector3 mPos;
  float mAngle;
  Vector3 mEndPos;
  float mEndAngle;
};

// Poses a bone resource's transforms as a clip would at a beat, through a scratch pose named
// "tmp_bones" in the resource for the predictor's lifetime.
class ClipBonePredict {
 public:
  // names ends with a null entry; each becomes the resource's transform of that bone (null when
  // it has none).
  ClipBonePredict(const char** names, CharBoneDir* resource, int context);
  ~ClipBonePredict();
  ClipBonePredict(const ClipBonePredict&) = delete;
  ClipBonePredict& operator=(const ClipBonePredict&) = delete;

  // The root transform at that beat of the clip (the base when the pose has no facing
  // position); the bone transforms then hold the predicted pose.
  const Transform& Predict(CharClip* clip, float beat);
  void SetBase(const Transform& t) { mBase = t; }
  RndTransformable* Bone(int i) const { return mTransforms[size_t(i)]; }

 private:
  Transform mBase;
  Transform mResult;
  CharBonesMeshes mBones;
  Vector3* mPosValue;
  float* mAngleValue;
  std::vector<RndTransformable*> mTransforms;
};

// RndMeshDeform: bends a mesh once, in place, by weighted bones. Bones named "exo_..." travel
// with the deformed geometry: their current local placements, up to the first ordinary bone,
// decide where the vertices go; ordinary bones contribute stored transforms only. Characters
// re-skin every deformer of a directory in their deform step; a deformer is neither drawn,
// polled nor animated.
#pragma once

#include <vector>

#include "math/Mtx.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"

// Told before a mesh's geometry changes, so that it can keep what was there.
class SyncMeshCB {
 public:
  virtual ~SyncMeshCB() {}
  virtual void SyncMesh(RndMesh* mesh, int bits) = 0;
  virtual bool HasMesh(RndMesh* mesh) = 0;
};

class RndMeshDeform : public Cvn::Object {
  OBJ_CLASS_NAMED("MeshDeform")
  static Cvn::Object* NewObject() { return new RndMeshDeform; }
  static constexpr uint32_t kRev = 0;
  // Bones past this many do not take part.
  static constexpr int kMaxBones = 64;

  struct BoneDesc {
    explicit BoneDesc(Cvn::Object* owner) : bone(owner) {
      offset.Reset();
      exportBase.Reset();
    }
    // The local transforms of the "exo_" chain from the bone up, then export_base.
    Transform& ExportWorldXfm(Transform& out) const;

    ObjPtr<RndTransformable> bone;
    Transform offset;      // from mesh space into the bone's space
    Transform exportBase;  // completes the world transform below the "exo_" chain
  };

  RndMeshDeform();
  ~RndMeshDeform() override;

  // Revision 0: the object part, the mesh, the vertex and bone counts, the weights vertex by
  // vertex, each bone with its offset and export base, the mesh inverse.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Every copy type: all but the deformed flag.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  void SetNumBones(int n);
  static bool IsExoBone(RndTransformable* t);
  // The mesh's geometry owner may change positions, normals and faces: mutable 0x25.
  void SetMutable();
  static void SetMutableAll(ObjectDir* dir);
  // Deforms the mesh once (again when forced, or while cb still holds the mesh); a vertex count
  // that does not match skips it. The caller syncs the meshes afterwards.
  void Reskin(SyncMeshCB* cb, bool force);
  static void ReskinAll(ObjectDir* dir, SyncMeshCB* cb, bool force);

  RndMesh* Mesh() const { return mMesh; }
  void SetMesh(RndMesh* mesh) { mMesh = mesh; }
  int NumVerts() const { return mNumVerts; }
  // The table must hold num_verts × bones weights.
  void SetWeights(int numVerts, const std::vector<float>& weights);
  const std::vector<float>& Weights() const { return mWeights; }
  ObjVector<BoneDesc>& Bones() { return mBones; }
  const Transform& MeshInverse() const { return mMeshInverse; }
  void SetMeshInverse(const Transform& t);
  bool SkipInverse() const { return mSkipInverse; }
  bool Deformed() const { return mDeformed; }

 private:
  std::vector<float> mWeights;
  int mNumVerts;
  ObjOwnerPtr<RndMesh> mMesh;
  Transform mMeshInverse;
  ObjVector<BoneDesc> mBones;
  bool mSkipInverse;
  bool mDeformed;
};

// RndMesh: the renderer's triangle mesh: a vertex array, triangles, the patches the triangles
// are split into for the back-end, a material, bones for skinning, a collision volume and the
// bits that say what may change at run time. A mesh may take its geometry (vertices, faces,
// patches, volume and collision tree) from another mesh, its geometry owner; it is its own by
// default. Whoever edits the arrays ends with Sync(bits), naming what changed.
//
// What the console back-end reads, all public and plain: the geometry owner's vertex array
// (64-byte RndMesh::Vert records, 16-byte aligned, layout below), its face list (three 16-bit
// indices a face, 6 bytes), its patch list (the faces' runs in face order, one face count per
// patch, covering every face; made within 76 vertices and 255 faces each), the mutable bits,
// keep_mesh_data, the bones and CreateStrip; it overrides OnSync, calling this class's first.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/Draw.h"
#include "render/Mat.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

struct BSPNode;
class Striper;
struct STRIPERRESULT;

// A skinning bone: a transform and the offset that took mesh space into its space when the mesh
// was bound.
struct RndBone {
  explicit RndBone(Cvn::Object* owner) : bone(owner) { offset.Reset(); }

  ObjPtr<RndTransformable> bone;
  Transform offset;
};
// The fields "bone" and "offset".
bool PropSync(RndBone& b, DataNode& val, DataArray* path, int i, PropOp op);

class RndMesh : public RndDrawable, public RndTransformable {
  OBJ_CLASS_NAMED("Mesh")
  static Cvn::Object* NewObject() { return new RndMesh; }
  static constexpr uint32_t kRev = 36;
  // More faces than this are refused (a file's, a script's).
  static constexpr int kMaxFaces = 1 << 24;

  // Stored as a 32-bit value: a scene file may hold any; only 1 collides with the faces, 2 and 3
  // with the tree.
  enum Volume : int { kVolumeEmpty = 0, kVolumeTriangles = 1, kVolumeBSP = 2, kVolumeBox = 3 };

  // What Sync is told has changed, and, as the mutable bits, what may change at run time.
  enum SyncBits : int {
    kSyncVertPos = 0x01,
    kSyncVertNorm = 0x04,
    kSyncVertColor = 0x08,
    kSyncVertUV = 0x10,
    kSyncVerts = 0x1f,
    kSyncFaces = 0x20,
    kSyncAll = 0x3f,
    kSyncKeepPatches = 0x80,    // the patch list is valid as it is (loaded or copied)
    kSyncOrderedPatches = 0x100,  // rebuild patches without reordering the faces
    kSyncKeepData = 0x200,        // keep the main-memory copy (added when keep_mesh_data is set)
  };

  // One vertex, 64 bytes: pos at 0, norm at 16, color at 32, uv at 48, bone indices at 56. With
  // bones, color holds the four weights, weight i going with bone index i.
  struct alignas(16) Vert {
    Vector3 pos;
    float pad0 = 0;
    Vector3 norm{0, 1, 0};
    float pad1 = 0;
    Cvn::Color color{1, 1, 1, 1};
    Vector2 uv;
    int16_t boneIndices[4] = {0, 1, 2, 3};

    float Weight(int i) const { return i == 0 ? color.r : i == 1 ? color.g : i == 2 ? color.b : color.a; }
    void SetWeight(int i, float w) { (i == 0 ? color.r : i == 1 ? color.g : i == 2 ? color.b : color.a) = w; }
  };

  // Three corners, indices into the geometry owner's vertices.
  struct Face {
    uint16_t idx[3] = {0, 0, 0};

    uint16_t operator[](int i) const { return idx[i]; }
    void Set(uint16_t a, uint16_t b, uint16_t c) { idx[0] = a, idx[1] = b, idx[2] = c; }
    bool operator==(const Face&) const = default;
  };

  // The vertices in one block on the "fast" heap (the "main" one for text). Counts above
  // kMaxVerts are refused.
  class VertVector {
   public:
    static constexpr int kMaxVerts = 0x7fffffff / int(sizeof(Vert));

    VertVector() = default;
    ~VertVector() { resize(0, true); }
    VertVector(const VertVector&) = delete;
    // Always on the "fast" heap.
    VertVector& operator=(const VertVector& other);

    // The first min(old, n) vertices kept, the rest default; 0 releases the block.
    void resize(int n, bool fast);
    int size() const { return mNumVerts; }
    bool empty() const { return mNumVerts == 0; }
    Vert* begin() { return mVerts; }
    Vert* end() { return mVerts + mNumVerts; }
    const Vert* begin() const { return mVerts; }
    const Vert* end() const { return mVerts + mNumVerts; }
    Vert& operator[](int i) { return mVerts[i]; }
    const Vert& operator[](int i) const { return mVerts[i]; }

   private:
    Vert* mVerts = nullptr;
    int mNumVerts = 0;
  };

  RndMesh();
  ~RndMesh() override;

  // ---- Geometry ------------------------------------------------------------------------------
  // The geometry owner's arrays: callers size and write them, then Sync.
  VertVector& Verts() { return mGeomOwner->mVerts; }
  const VertVector& Verts() const { return mGeomOwner->mVerts; }
  std::vector<Face>& Faces() { return mGeomOwner->mFaces; }
  const std::vector<Face>& Faces() const { return mGeomOwner->mFaces; }
  std::vector<uint8_t>& Patches() { return mGeomOwner->mPatches; }
  const std::vector<uint8_t>& Patches() const { return mGeomOwner->mPatches; }
  // This mesh's own arrays, whoever owns its geometry.
  VertVector& OwnVerts() { return mVerts; }
  std::vector<Face>& OwnFaces() { return mFaces; }
  bool OwnsGeometry() const { return mGeomOwner == this; }
  RndMesh* GeomOwner() const { return mGeomOwner; }
  // None makes the mesh its own owner.
  void SetGeomOwner(RndMesh* owner) { mGeomOwner = owner ? owner : this; }
  // Whether every corner of f names a vertex of the geometry owner.
  bool FaceInRange(const Face& f) const {
    int n = Verts().size();
    return f.idx[0] < n && f.idx[1] < n && f.idx[2] < n;
  }

  // Resize the geometry owner's array, then Sync(0x3f).
  void SetNumVerts(int n);
  void SetNumFaces(int n);
  RndMat* Mat() const { return mMat; }
  void SetMat(RndMat* mat) { mMat = mat; }
  int Mutable() const { return mMutable; }
  void SetMutable(int bits) { mMutable = bits; }
  bool KeepMeshData() const { return mKeepMeshData; }
  // Sync(0x3f) when it changes.
  void SetKeepMeshData(bool keep);
  Volume GetVolume() const { return mVolume; }
  const BSPNode* GetBSPTree() const { return mBSP; }
  BSPNode* GetBSPTree() { return mBSP; }
  // The packed vertices a scene file brought for the back-end (this platform's form holds no
  // bytes, only a count).
  int NumCompressedVerts() const { return mNumCompressedVerts; }
  void ClearCompressedVerts();

  // ---- Synchronisation and patches -----------------------------------------------------------
  // OnSync(bits), with kSyncKeepData added while keep_mesh_data is set.
  void Sync(int bits);
  // Rebuilds the patch list when the mesh owns its geometry, its faces changed and the patches
  // are not to be kept: one patch when the whole mesh fits, else ordered or compact patching.
  virtual void OnSync(int bits);
  // The vertex and face budget of one patch: 4.31 × verts + 0.25 × faces < 329.
  static bool PatchOkay(int verts, int faces);

  // The strips of count faces from first (16-bit indices); the result's lengths become running
  // end offsets. False when the builder refuses.
  bool CreateStrip(int first, int count, Striper& striper, STRIPERRESULT& result, bool oneSided);
  // Strips are stored with the mesh only in cached streams for the "ps2" platform.
  bool CacheStrips(BinStream& s) const;
  // What such streams brought, in file order, one record a patch: the running ends, then the
  // indices, in one block.
  struct StripRecord {
    int numStrips = 0;
    std::vector<uint32_t> block;
    const uint32_t* Ends() const { return block.data(); }
    const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(block.data() + numStrips); }
  };
  static std::list<StripRecord> sStriperResults;

  // ---- Skinning ------------------------------------------------------------------------------
  const ObjVector<RndBone>& Bones() const { return mBones; }
  ObjVector<RndBone>& Bones() { return mBones; }
  int NumBones() const { return int(mBones.size()); }
  // Slot i's transform; with calcOffset the current pose becomes the bind pose. i must be a slot.
  void SetBone(int i, RndTransformable* t, bool calcOffset);
  // Scales the position part of every bone offset.
  void ScaleBones(float s);
  // With two bones or more: influences of exactly zero weight point at bone index 0.
  void SetZeroWeightBones();
  // The world position of v under the current pose, and its normal when asked (not
  // renormalised). Weights are used as they are.
  Vector3 SkinVertex(const Vert& v, Vector3* normal);
  // Bakes the local transform into the geometry; the transform children keep their places.
  void BurnXfm();

  // ---- Copying -------------------------------------------------------------------------------
  void Copy(const Cvn::Object* from, CopyType type) override;
  // This mesh's own copy of m's geometry (the owner's arrays), and m's bones.
  void CopyGeometry(const RndMesh* m, bool setVolume);
  // The geometry owner replaced: the replacement when it is a mesh, otherwise the mesh itself.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // ---- Collision and bounds ------------------------------------------------------------------
  // Rebuilds the collision tree of the geometry owner: six planes for a box, a BSP tree from the
  // faces (Empty when none can be built), none otherwise.
  void SetVolume(Volume v);
  // A mesh with bones has none; others fit their vertices.
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool force) override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& p) override;
  // 1 all three corners in front (or on), -1 all behind, 0 across.
  int CollidePlane(const Face& f, const Plane& p) const;

  // ---- The drawable's hooks ------------------------------------------------------------------
  void Mats(std::list<RndMat*>& mats, bool children) override;
  void Highlight() override { RndDrawable::Highlight(); }
  // The back-end draws the faces; the base draws nothing.
  virtual void DrawFaces() {}
  void Print() override;

  // ---- Saved form ----------------------------------------------------------------------------
  // Revision 36: the object, transform and drawable parts, the material, the geometry owner,
  // mutable, volume, the tree, the vertices, faces, patches and bones, strips for cached "ps2"
  // streams, keep_mesh_data. Every older revision loads; nothing newer is refused.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The vertex records (72 bytes each, 80 in cached "xbox" and "ps3" streams).
  virtual void SaveVertices(BinStream& s);
  virtual void LoadVertices(BinStream& s);

  static void Init();

 private:
  void OrderedPatches();
  void CompactPatches();
  void LoadOldBones(BinStream& s, uint32_t rev);
  bool ReadFaces(BinStream& s, uint32_t rev);
  void SaveStrips(BinStream& s);
  void LoadStrips(BinStream& s);
  // Faces naming vertices past the array (of a file) become (0, 0, 0), with a notice.
  void RefuseFacesOutOfRange();
  int FaceArg(DataArray* msg, int i);
  int VertArg(DataArray* msg, int i, bool own);

  DataNode OnAttachMesh(DataArray* msg);
  DataNode OnGetFace(DataArray* msg);
  DataNode OnSetFace(DataArray* msg);
  DataNode OnGetVertPos(DataArray* msg);
  DataNode OnSetVertPos(DataArray* msg);
  DataNode OnGetVertUV(DataArray* msg);
  DataNode OnSetVertUV(DataArray* msg);
  DataNode OnUnitizeNormals(DataArray* msg);
  DataNode OnPointCollide(DataArray* msg);
  DataNode OnConfigureMesh(DataArray* msg);
  bool SyncMutable(DataNode& val, DataArray* path, int i, PropOp op);

  VertVector mVerts;
  std::vector<Face> mFaces;
  ObjPtr<RndMat> mMat;
  std::vector<uint8_t> mPatches;
  ObjOwnerPtr<RndMesh> mGeomOwner;
  ObjVector<RndBone> mBones;
  int mMutable;
  Volume mVolume;
  BSPNode* mBSP;
  bool mKeepMeshData;
  int mNumCompressedVerts;
};

// The text of a volume ("Empty" ... "Box"); empty for any other value.
const char* VolumeName(RndMesh::Volume v);
